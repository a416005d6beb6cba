// The archiver tool's command line for the IDE.
#pragma once

#include <string>
#include <string_view>

namespace kvidehook::archiver {

// The output file the options name: the value of the first "-o" that
// begins a word (quoted, up to the closing quote or the end; else up to the
// first blank), blanks trimmed; "a.lib" without "-o".
std::string output_file(std::string_view options);

// kvpack @"FILE"; empty for no file.
std::string command(std::string_view file);

// False for a name that the quotes of the command cannot carry (one that
// holds '"' or a control character).
bool usable_file_name(std::string_view file);

}  // namespace kvidehook::archiver
