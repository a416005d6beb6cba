// State of the source-language layer: the input stack (source, copied files,
// macro expansions), conditional and repeat blocks, substitution symbols,
// macro definitions and libraries, and the debug-directive counters.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "asm/source_reader.hpp"

namespace kvasm {

struct ReservedEntry;

inline constexpr std::size_t kMaxIncludeDepth = 10;
inline constexpr std::size_t kMaxBlocks = 32;
inline constexpr std::size_t kMaxExpansions = 32;
inline constexpr std::size_t kMaxLocals = 32;
inline constexpr std::size_t kMaxArguments = 32;
inline constexpr std::size_t kMaxSubstText = 1024;
inline constexpr int kDefaultLoopCount = 1024;

// One level of input: a file or a macro expansion read from the library.
struct InputFrame {
    SourceReader* reader = nullptr;
    std::size_t pos = 0;
    bool macro = false;
    // Saved state of the input this frame interrupts.
    std::string saved_name;
    char saved_letter = ' ';
    int saved_line = 0;
    bool saved_listing = true;
    std::string saved_dir;
    int saved_invocation = 0;
    bool saved_in_macro = false;
    std::size_t saved_blocks = 0;     // conditional and loop blocks open at the call
    std::vector<std::string> locals;  // macro-local substitution symbols
};

inline constexpr int kBlockIf = 1;
inline constexpr int kBlockLoop = 2;

struct CondBlock {
    int kind = kBlockIf;
    bool else_seen = false;
    std::size_t frame = 0;  // input level that holds the .loop line
    std::size_t pos = 0;    // position after the .loop line
    std::int64_t count = 0;
    int line = 0;
};

// A substitution symbol; bound entries share their text.
struct SubstEntry {
    std::string name;
    std::shared_ptr<std::string> text;
};

// A macro library opened by .mlib: its bytes and the member of each macro.
struct MacroLibraryFile {
    std::vector<std::uint8_t> bytes;
};
struct LibraryMacro {
    std::size_t library = 0;
    std::size_t header_offset = 0;
    std::string member;  // the member's name without its extension
};

// A reserved word a macro took over in this pass, with its former meaning.
struct ReplacedWord {
    ReservedEntry* entry;
    int kind;
    int code;
};

// Debug tag defined by .stag/.utag/.etag.
struct DebugTag {
    std::string name;
    int function = 0;
    int level = 0;
    std::int32_t index = 0;
};

struct LangState {
    // Input.
    std::unique_ptr<SourceReader> macro_text;  // the temporary macro library
    std::vector<std::unique_ptr<SourceReader>> files;  // copied files kept open
    std::vector<InputFrame> frames;  // frames[0] is the main source
    std::string current_dir;         // directory of the current file
    bool listing_on = true;
    char next_letter = 'A';
    int included_open = 0;
    int expansions = 0;
    int invocation_counter = 0;

    // Blocks.
    std::vector<CondBlock> blocks;
    int repeat_depth = 0;

    // For the listing: the current line is passed over by a skip (a false
    // branch, the scan of a loop body, the rest of a loop after .break or of
    // a macro after .mexit), and whether such a skip lists its lines at all
    // (conditional branches and loop scans outside executing bodies do,
    // subject to .fclist; .break and .mexit never); the current line is a
    // body line of a macro definition.
    bool skipping = false;
    bool skip_listed = false;
    bool skip_conditional = false;  // a false branch (subject to .fclist)
    bool in_definition = false;
    // The current line as read, before the colon forms of a macro line.
    std::string line_as_read;

    // Substitution symbols: the innermost entry of a name is last.
    std::unordered_map<std::string, std::vector<SubstEntry>> subst;

    // Macros.
    std::vector<MacroLibraryFile> libraries;
    std::vector<LibraryMacro> library_macros;
    std::vector<ReplacedWord> replaced;

    // Built-in functions being evaluated (their arguments nest).
    int builtin_depth = 0;

    // Debug directives.
    int function_number = 0;
    int block_level = 0;
    bool in_tag = false;
    std::deque<DebugTag> tags;  // fix-ups point at their indexes
    int tag_pass1_count = 0;
};

}  // namespace kvasm
