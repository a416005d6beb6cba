// The parser's run state: options, names, open files, position, counters.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "parse/icode_out.hpp"
#include "parse/memory.hpp"

namespace kv::parse {

class Preprocessor;
struct Semantics;

// Unwinds from a fatal condition to the end of the run.
struct EndRun {};

inline constexpr int kMaxDefines = 64;
inline constexpr int kMaxUndefines = 64;
inline constexpr int kMaxIncludes = 512;
inline constexpr int kMaxSources = 2000;
inline constexpr int kMaxCommandFileDepth = 16;
inline constexpr std::size_t kPromptLength = 79;
inline constexpr int kErrorLimit = 30;

struct Options {
    int quiet = 0;
    bool program_mode = false;
    bool pp_listing = false;       // -l
    bool preprocess_only = false;  // -o
    bool no_line_directives = false;  // -n
    bool trigraphs = false;        // -g, -?
    bool prototypes = false;       // -f
    bool error_listing = false;    // -r
    bool kr_mode = false;          // -k
    int warning_threshold = 0;     // -w
    int error_threshold = 0;       // -e
    bool no_builtins = false;      // -x0
    bool inline_expansion = false; // -x
    bool relaxed_prototypes = false;  // -tf
    bool relaxed_pointers = false;    // -tp
    bool trace_icode = false;      // --i
    bool trace_scopes = false;     // --s
    bool trace_memory = false;     // --m
    bool trace_parser = false;     // --y
    std::vector<std::string> defines;    // raw -d texts
    std::vector<std::string> undefines;  // -u
    std::vector<std::string> includes;   // -i
};

// Target options read from the command line.
struct TargetState {
    static constexpr int kTargetGeneration = 400;  // -v4xx
    int version = 45;
};

// Where the reader stands: the file diagnostics name and its line.
struct SourcePosition {
    std::string file;  // the source, or the included file while inside one
    int line = 0;
};

struct ParserContext {
    Options opt;
    TargetState target;
    std::vector<std::string> command_line;  // words of the tool stamp

    // Names: the first source, then the outputs as given or derived.
    std::vector<std::string> sources;  // first source, then program-mode ones
    int positionals = 0;
    std::string icode_name, pp_name, pro_name, err_name;

    std::string source_name;  // current source file
    std::size_t source_number = 0;  // index into sources
    std::vector<std::string> done_sources;  // files finished in program mode
    std::FILE* source = nullptr;
    std::FILE* pp = nullptr;
    std::FILE* pro = nullptr;
    std::FILE* err = nullptr;
    // Command files read for the arguments, and the files this run writes:
    // no input may be one of them.
    std::vector<std::string> command_files;
    OutputFile icode_file, pp_file, pro_file, err_file;

    SourcePosition pos;

    // Diagnostics.
    int errors = 0;
    int printed_this_file = 0;
    bool listing_written = false;

    ParserMemory memory;
    NodePool pool;
    IcodeOut icode;
    std::unique_ptr<Preprocessor> prep;
    std::unique_ptr<Semantics> sem;  // symbol table, declarations, scopes

    ParserContext();
    ParserContext(const ParserContext&) = delete;
    ParserContext& operator=(const ParserContext&) = delete;
    ~ParserContext();
};

}  // namespace kv::parse
