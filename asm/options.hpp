// The assembler's command line.
#pragma once

#include <string>
#include <vector>

#include "asm/context.hpp"

namespace kvasm {

struct CommandLine {
    Options opt;
    std::vector<std::string> files;  // source, object, listing
    bool stop = false;               // "-?"
    bool version_given = false;
};

// Reads the arguments (argv[0] excluded). With `loud` the option messages
// are printed. Throws ProgramExit for a fatal command line.
CommandLine read_command_line(const std::vector<std::string>& args, bool loud);

}  // namespace kvasm
