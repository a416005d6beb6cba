// Command-line arguments, the prompt on standard input, and the program's
// single exit path.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kv {

// The arguments with argv[0] first. A file-name argument (one that does not
// start with '-') holding '*' or '?' is replaced by the names it matches, in
// sorted order; when it matches nothing it stays as it is.
std::vector<std::string> expand_wildcards(int argc, char** argv);

// One file-name word expanded as expand_wildcards expands a command-line
// argument: the sorted names it matches, else the word itself.
std::vector<std::string> expand_wildcard_word(const std::string& word);

// One line from standard input without its line end, or nothing at end of
// input (a program that prompts must then stop cleanly).
std::optional<std::string> read_prompt_line();

// Runs a program's body over its expanded arguments and returns its exit
// status. ProgramExit unwinds to here; exhausted memory (std::bad_alloc)
// stops the program as alloc_or_stop does. Standard output is flushed.
int run_program(int argc, char** argv,
                const std::function<int(std::vector<std::string>& args)>& body);

}  // namespace kv
