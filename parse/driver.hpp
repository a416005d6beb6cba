// kvparse's main: start of run, the per-file loop, end of run.
#pragma once

#include <string>
#include <vector>

namespace kv::parse {

struct ParserContext;

// Runs the parser over the command line (program name first) and returns
// the exit status.
int run_parser(ParserContext& ctx, const std::vector<std::string>& args);

// Opens an input for reading; nullptr (the caller's cannot-open message)
// for a directory or for a file this run writes, whose target the run then
// leaves as it stands.
std::FILE* open_input(ParserContext& ctx, const std::string& name);

// Closes the outputs and returns the exit status.
int end_of_run(ParserContext& ctx);

// The progress line of a function definition, unless quiet or the function
// is a static inline one.
void function_progress(ParserContext& ctx, const std::string& name, bool static_inline);

}  // namespace kv::parse
