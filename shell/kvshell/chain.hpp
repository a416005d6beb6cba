// The per-file chain of children (parse, optimize, generate, interlist,
// assemble) and the link at the end.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "shell/kvshell/runner.hpp"
#include "shell/kvshell/settings.hpp"

namespace kv::shell {

// True when the name holds a wildcard character ('*' or '?').
bool has_wildcard(const std::string& name);

class Chain {
public:
    Chain(Settings& settings, Runner& runner) : s_(settings), runner_(runner) {}

    // Prints a warning for every two inputs that make one object file.
    void warn_shared_objects();

    // True (after a message) when the link's output or map file named in
    // the linker arguments is one of the shell's inputs.
    bool refuse_link_overwrites();

    bool compile_c_file(std::size_t index);
    bool assemble_file(std::size_t index);
    bool link_files();

private:
    std::vector<std::string> vector_for(Tool tool) const;
    // The input is refused when one of its chain files is an input or
    // another of its chain files.
    bool refuse_overwrites(const std::string& input, const std::vector<std::string>& files);
    // Runs the parser (through a list file when there are many inputs in
    // program mode), the icode temporary made just before.
    bool run_parser(const std::vector<std::string>& argv, const std::string& input, const std::string& icode);
    std::string object_of(const Input& input) const;
    // The file names among the linker arguments: with `outputs_only` the
    // values of -o and -m, else those and every argument that is no option.
    std::vector<std::string> link_file_names(bool outputs_only) const;

    Settings& s_;
    Runner& runner_;
    bool first_c_done_ = false;
};

}  // namespace kv::shell
