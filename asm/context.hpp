// The assembler's run state: options, tables, sections and the current line,
// owned by the driver and passed to every part.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "asm/expr.hpp"
#include "asm/lang_state.hpp"
#include "asm/listing.hpp"
#include "asm/messages.hpp"
#include "asm/object_writer.hpp"
#include "asm/scanner.hpp"
#include "asm/sections.hpp"
#include "asm/symbols.hpp"
#include "common/timestamp.hpp"

namespace kvasm {

struct HeaderFile {
    std::string name;
    bool include = false;  // else copy
};

struct Options {
    bool listing = false;
    bool xref = false;
    bool absolute = false;
    bool quiet = false;
    bool debug_trace = false;
    bool source_debug = false;
    bool keep_labels = false;
    bool case_insensitive = false;
    int pipeline_checks = 0;
    int porting = 0;
    int version = 45;
    std::vector<std::string> defines;
    std::vector<std::string> include_dirs;
    std::vector<HeaderFile> headers;
    std::string maclib;
    bool maclib_given = false;
};

struct VersionState {
    int code = 45;    // 30, 40, 45, 49 or 70
    int exact = 45;   // as given
    int column = 1;   // opcode column
    int selected = -1;  // last value selected
};

struct NamedValue {
    std::string name;
    std::uint32_t value;
};

// .option listing letters.
struct ListOptions {
    bool all = false, bytes = false, words = false, longs = false, strings = false;
    bool none = false;
};

class SourceReader;

// Instruction-sequence state of the pipeline checks (pass 2).
struct PipelineState {
    int delayed = 0;  // words left in a delayed sequence
    bool context_switch = false;
    int norm = 0;
    bool zap = false;
    bool register_access = false;
    bool repeat = false, previous_repeat = false;
};

struct AsmContext {
    Options opt;
    SourceReader* source = nullptr;
    std::vector<std::string> command_words;
    std::string source_name, object_name, listing_name;
    // The files this run writes, as (what, name): no input may be one of them.
    std::vector<std::pair<std::string, std::string>> output_files;
    // Storage the expression evaluator reuses from one operand to the next.
    ExprScratch expr_scratch;
    kv::TimeStamp stamp;

    int pass = 1;
    VersionState ver;
    SymbolTable syms;
    ReservedTable reserved;
    SectionList sections;
    Reporter messages;
    Scanner scan;
    Listing listing;
    ObjectTable obj;
    PipelineState pipe;
    // Pass-1 word counts of the instructions in order; a line with an error
    // keeps its pass-1 size in pass 2, so later addresses stay in step.
    struct InsnPlan {
        std::uint8_t size = 0;
        std::uint8_t records = 0;  // values it put on the record-and-replay list
        std::uint8_t porting = 0;  // the porting switch when pass 1 met it
    };
    std::vector<InsnPlan> insn_sizes;
    std::size_t insn_pos = 0;
    int insn_pass = 0;

    // Line state.
    std::string line;          // current line without its line feed
    int line_number = 0;
    char file_letter = ' ';
    std::string file_name;     // current file's name as written
    std::string label;         // label of the line ("" when none)
    bool label_consumed = false;
    bool source_ended = false;  // .end met
    bool uses_location = false;

    int block_number = 0;
    int macro_invocation = 0;
    bool in_macro = false;
    bool file_symbol_seen = false;  // pass 1 met a .file
    bool instruction_assembled = false;
    bool in_struct = false;

    // Pass-1 values replayed in pass 2.
    std::vector<std::int64_t> recorded;
    std::size_t replay_pos = 0;

    std::vector<NamedValue> setsyms, setsects;
    LangState lang;

    ListOptions list_options;
    int list_depth = 1;
    std::string title;
    int page_length = 60, page_width = 132, tab_size = 8;

    // Set by the driver: reads the next source line into `line` (false at
    // the end of the source), and ends a line (checks, listing, messages).
    std::function<bool(AsmContext&)> next_line;
    std::function<void(AsmContext&)> finish_line;

    void report(std::uint16_t code) { messages.report(pass, code); }
    SectionRecord& cur() { return *sections.current; }
};

}  // namespace kvasm
