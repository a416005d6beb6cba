// The linker's state for one run: options, message state, the records that
// pass 1 builds from inputs and command files, and the global symbols.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "asm/coff/coff.hpp"
#include "common/timestamp.hpp"

#include "link/expr.hpp"
#include "link/messages.hpp"
#include "link/symbols.hpp"

namespace kv::link {

using kv::coff::CoffVersion;

struct LinkOptions {
    bool absolute = false;
    bool no_tag_merge = false;        // -b
    int init_model = 0;               // -c 1, -cr 2
    int trace_level = 0;              // -d
    bool parser_trace = false;        // -d...y
    std::string entry_name;           // -e
    std::uint32_t fill = 0;           // -f
    bool make_static = false;         // -h
    std::uint32_t heap_size = 0;      // -heap
    std::vector<std::string> lib_dirs;  // -i -I -L
    std::vector<std::string> env_dirs;  // C_DIR or A_DIR
    bool no_conditional = false;      // -j
    bool ignore_alignment = false;    // -k
    std::string map_name;             // -m
    std::string output_name = "a.out";  // -o
    bool quiet = false;               // -q
    bool relocatable = false;         // -r
    bool strip = false;               // -s
    std::uint32_t stack_size = 0;     // -stack
    bool task = false;                // -t
    std::string task_name;
    CoffVersion version = CoffVersion::COFF1;  // -v0 -v1 -v2
    std::int32_t version_stamp = 704;       // -vs
    bool warn = false;                // -w
    bool rescan = false;              // -x
    int tm_info = 0;                  // --tm_info
    std::string feedback_name;        // --tm_feedback
};

// Capacities of the option fields.
inline constexpr std::size_t kMaxLibDirs = 32;
inline constexpr std::size_t kMaxLibDirLength = 1024;
inline constexpr std::size_t kMaxEnvDirs = 10;
inline constexpr std::size_t kMaxEntryName = 512;
inline constexpr std::size_t kMaxFileName = 255;
inline constexpr std::size_t kMaxTaskName = 32;

struct InputSection;

// A symbol-table entry kept for debug-tag merging, with its auxiliary entry.
struct TagEntry {
    SymbolImage sym;
    std::optional<AuxEntry> aux;
    std::uint32_t index = 0;       // in its file's symbol table
    std::optional<std::uint32_t> tag_index;  // the tag a structured entry refers to
    long tag_link = -1;            // that tag's record in the file's list, once known
};

// A structure, union or enumeration tag with its member entries (the end of
// structure last), taken in by pass 1 for the tag merge.
struct TagRecord {
    TagEntry tag;
    std::uint32_t entry_count = 0;  // tag, members and end of structure, aux entries included
    std::vector<TagEntry> members;
};

struct InputFile {
    std::string name;    // the file's path; for a member, the archive's
    std::string member;  // empty for a plain file
    bool is_member() const { return !member.empty(); }
    std::size_t base = 0;  // offset of the object in its file
    CoffVersion version = CoffVersion::COFF2;
    bool swapped = false;
    kv::coff::CoffFileHeader header;
    std::vector<InputSection*> sections;
    long local_count = 0;
    kv::coff::CoffStringTable strings;
    // Pending relocation references: (section number, symbol index).
    std::vector<std::pair<int, long>> pending_refs;
    // Debug tags: the file's tag records, found by symbol index; the other
    // entries of structured type (the type map) and type definitions.
    std::vector<TagRecord> tags;
    std::map<std::uint32_t, std::size_t> tag_by_index;
    std::vector<TagEntry> type_refs;
    std::vector<TagEntry> typedefs;
    std::vector<std::uint8_t> bytes;  // the object as read, for the output writer
    std::map<std::uint32_t, struct MergedTag*> tag_map;  // tag index -> surviving merged tag
    long first_index = 0;             // its first local entry in the output symbol table
};

struct InputSection {
    std::string name;
    kv::coff::CoffSectionHeader header;  // widened to the 48-byte form
    int number = 0;  // from 1
    std::vector<InputSection*> section_refs;  // through static symbols, each once
    std::unordered_set<const InputSection*> section_ref_set;  // the same, once the list is long
    InputFile* file = nullptr;
    long local_count = 0;
    // Placement in the output.
    OutputSection* out = nullptr;
    std::uint32_t offset = 0;  // words, in its output section
    std::uint32_t fill = 0;
    bool fill_given = false;
    std::uint32_t new_paddr = 0, new_vaddr = 0;
    std::uint32_t reloc_pos = 0, line_pos = 0;  // entries before it in its output section
    bool dropped() const { return header.s_flags & 0x4000; }  // conditionally left out
};

// Memory attributes.
inline constexpr std::uint16_t kAttrR = 1, kAttrW = 2, kAttrX = 4, kAttrI = 8;

struct MemoryArea {
    std::string name;  // first 8 characters
    bool has_origin = false;
    std::uint32_t origin = 0;
    std::uint32_t length = 0;
    bool length_given = false;
    std::uint16_t attr = 0;
    bool attr_given = false;
    int page = 0;
    std::uint32_t fill = 0;
    bool fill_given = false;
    bool whole = false;  // the length is 2^32
};

// Which fields of an allocation request were given.
inline constexpr std::uint16_t kAllocBind = 0x01, kAllocArea = 0x02, kAllocAttr = 0x04,
                               kAllocAlign = 0x20, kAllocPage = 0x40, kAllocBlock = 0x80;

struct SectionDirective;

struct OutputSection;

struct AllocRecord {
    std::uint16_t given = 0;
    std::uint32_t bind = 0;
    std::string area;  // first 8 characters
    std::uint16_t attr = 0;
    std::uint32_t align = 0;
    std::uint32_t block = 0;
    int page = 0;
    SectionDirective* directive = nullptr;
};

// Member of a section's list.
struct SectionEntry {
    enum Kind { Assignment = 1, SectionName = 2, File = 3 } kind = File;
    CmdExpr* expr = nullptr;     // Assignment
    std::string section;         // SectionName
    std::optional<std::string> file;  // SectionName, File: none means every file
    int name_count = 0;          // File: section names listed after it
    std::uint32_t fill = 0;      // File
    bool fill_given = false;
    std::string cmd_file;
    int line = 0;
};

// Section type flags.
inline constexpr std::uint32_t kTypeDsect = 0x0001, kTypeCopy = 0x0011, kTypeNoload = 0x0002,
                               kTypePass = 0x2000;

struct SectionDirective {
    enum Kind { Section = 0, Group = 4, Union = 8 } kind = Section;
    std::string name;  // full name
    std::uint32_t type_flags = 0;
    bool type_given = false;
    std::uint32_t fill = 0;
    bool fill_given = false;
    AllocRecord load, run;
    std::vector<SectionEntry> entries;   // a section's members
    std::vector<SectionDirective*> members;    // a GROUP's or UNION's sections
};

struct OutputSection;

// One allocation request of an output section.
struct AllocReq {
    enum Kind { Null = 0, Run = 1, Load = 2, Both = 3, Done = 4 } kind = Null;
    AllocRecord asked;  // what was asked for (given bits, binding, area, ...)
    bool page_defaulted = false;  // page filled in by the defaults, not asked for
    OutputSection* owner = nullptr;
};

// Kind bits of an output section.
inline constexpr unsigned kOutFillGiven = 0x1, kOutInitialized = 0x2, kOutGroup = 0x4, kOutUnion = 0x8;

struct OutputSection {
    std::string name;
    std::uint32_t paddr = 0xFFFFFFFFu;  // run address
    std::uint32_t vaddr = 0xFFFFFFFFu;  // load address
    std::uint32_t size = 0;
    std::uint32_t flags = 0;
    int page = 0;
    int number = 0;  // in the output, from 1
    std::uint32_t fill = 0;
    unsigned kind = 0;
    std::uint32_t align = 0;  // largest member alignment
    std::uint32_t block = 0;  // 128 or 0
    std::uint32_t nreloc = 0, nlnno = 0;
    AllocReq run, load;
    bool run_alone = false, load_alone = false;  // allocated by a record of its own
    SectionDirective* directive = nullptr;  // its SECTIONS entry, if any
    std::vector<InputSection*> pending;
    std::vector<InputSection*> members;        // placed input sections, in offset order
    std::vector<OutputSection*> group;         // GROUP or UNION members
    std::uint32_t group_offset = 0;            // offset in its GROUP

    bool initialized() const { return kind & kOutInitialized; }
    bool fill_given() const { return kind & kOutFillGiven; }
    bool is_group() const { return kind & (kOutGroup | kOutUnion); }
};

// A piece of configured memory, free or used.
struct AvailNode {
    bool used = false;
    std::uint64_t start = 0;
    std::uint64_t size = 0;  // 2^32 for a whole address space
    OutputSection* owner = nullptr;
    std::size_t area = 0;  // index into LinkContext::memory
    std::uint64_t end() const { return start + size; }
};

// A tag in the merged table, or merged into one there.
struct MergedTag {
    InputFile* file = nullptr;
    std::size_t rec = 0;  // in file->tags
    MergedTag* into = nullptr;
    long out_index = -1;
    const TagRecord& record() const { return file->tags[rec]; }
};

struct MergedTypedef {
    TagEntry entry;
    MergedTag* tag = nullptr;
    long out_index = -1;
};

struct AbsStatic {
    SymbolImage sym;
    long out_index = -1;
};

inline constexpr std::size_t kTagChains = 53;

struct TagTables {
    std::deque<MergedTag> store;
    // Newest last; the extra chain holds the tags whose names begin with '.'.
    std::array<std::vector<MergedTag*>, kTagChains + 1> chains;
    std::array<std::vector<MergedTypedef>, kTagChains> typedefs;
    std::array<std::vector<AbsStatic>, kTagChains> statics;
};

// Template-instantiation information of the plain objects.
struct TemplateObject {
    InputFile* file = nullptr;
    std::string path;  // its information file
    std::string options, directory;
    std::vector<std::string> held, needed, capable;
    bool update = false;
};

struct Instantiation {
    std::string name;
    std::vector<TemplateObject*> capable, needing, sites;
};

inline constexpr std::size_t kInstantiationChains = 127;

struct TemplateState {
    std::deque<TemplateObject> objects;
    std::deque<Instantiation> store;
    std::array<std::vector<Instantiation*>, kInstantiationChains> chains;  // newest last
    bool multiple_sites = false;
};

// A command-file assignment, with where it was written.
struct Assignment {
    CmdExpr* tree = nullptr;  // an EQ node
    std::string cmd_file;
    int line = 0;
};

struct MessageState {
    int highest = 0;  // 0 warnings only, 1 error, 2 fatal
    std::string file = msg::kCommandLine;
    int line = 0;
};

struct LinkContext {
    LinkOptions opt;
    MessageState messages;
    kv::TimeStamp stamp;  // taken once at start, for the output file
    SymbolTable symbols;
    bool object_read = false;  // an object or archive was read: -v is refused
    std::optional<std::uint16_t> proc_flags;  // processor bits of the output
    std::uint16_t byte_order_flags = 0;
    long max_rel_symbols = 0;

    std::deque<InputFile> inputs;
    // Per input, the global record that each of its global entries was
    // entered as, by symbol index (null for other entries), so that the
    // output writer need not look the names up again. Kept beside the
    // inputs, not in them: the size of an input's record shows in a trace.
    std::unordered_map<const InputFile*, std::vector<GlobalSymbol*>> global_records;
    // The first input of each name and member, both lower-cased and joined
    // by a NUL: inputs are found again without a scan of all of them.
    std::unordered_map<std::string, InputFile*> input_index;
    std::deque<InputSection> input_sections;
    std::vector<std::string> archives;        // the archive ring, in reading order
    std::vector<std::string> command_files;   // command files read
    std::vector<std::string> named_inputs;    // file names on the command line
    bool output_opened = false;  // the output file was opened for writing: a fatal error removes it
    std::optional<std::size_t> rescan_marker;  // index into archives
    std::map<std::string, std::set<std::size_t>> loaded_members;  // by archive, header offsets

    std::vector<MemoryArea> memory;  // in order of origin
    std::deque<SectionDirective> directive_store;
    std::vector<SectionDirective*> output_directives;  // top-level, in order of appearance
    std::vector<Assignment> assignments;   // global, in order
    std::deque<CmdExpr> expr_store;

    int command_depth = 0;  // command files open at once
    long dot_count = 0;

    // Pass 2.
    std::deque<OutputSection> out_store;
    std::vector<OutputSection*> outputs;   // the output-section list
    std::vector<AllocReq*> alloc_list;     // in creation order
    std::vector<AvailNode> avail;          // sorted by start
    std::vector<std::pair<GlobalSymbol*, OutputSection*>> dot_symbols;
    GlobalSymbol* entry = nullptr;
    TagTables tags;
    TemplateState templates;
};

}  // namespace kv::link
