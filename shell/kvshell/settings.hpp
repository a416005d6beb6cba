// What the command line of the compiler shell decides: the option lists of
// the children, the inputs and the shell's own settings.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kv::shell {

enum Tool { kParser, kOptimizer, kEmitter, kWeaver, kAssembler, kToolCount };

// One child's options, in the order they were met.
struct ToolList {
    const char* program;  // the bare program name, slot 0 of the vector
    const char* label;    // as the "too many" message names the list
    std::size_t capacity;
    std::vector<std::string> options;
};

enum InputKind { kCSource = 1, kAsmSource = 2, kObject = 4 };

struct Input {
    std::string path;
    int kind = kCSource;
};

inline constexpr std::size_t kMaxLinkArgs = 1024;
inline constexpr std::size_t kLinkVersionLength = 10;

struct Settings {
    std::array<ToolList, kToolCount> tools{{
        {"kvparse", "parser", 128, {}},
        {"kvrefine", "optimizer", 64, {}},
        {"kvemit", "code generator", 64, {}},
        {"kvweave", "interlist", 64, {}},
        {"kvasm", "assembler", 64, {}},
    }};
    std::vector<std::string> link_args;
    std::optional<std::string> link_version;

    std::vector<Input> inputs;
    int c_count = 0;

    std::string tmp_dir;  // empty: the current directory
    std::string asm_dir;
    std::string obj_dir;
    std::string asm_ext = "asm";
    std::string obj_ext = "obj";

    int quiet = 0;
    int interlist = 0;
    int verbose = 0;
    bool keep_asm = false;
    bool no_asm = false;
    bool no_link = false;
    bool link_wanted = false;
    bool debug = false;
    bool optimize = false;
    int level = 0;
    bool level_chosen = false;
    bool size_over_speed = false;
    bool program_mode = false;
    bool preprocess_only = false;
    std::optional<std::string> program_name;

    bool link_runs = false;  // decided once parsing ends
};

}  // namespace kv::shell
