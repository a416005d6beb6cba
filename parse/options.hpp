// The parser's command line: options, positional names, command files.
#pragma once

#include <string>
#include <vector>

namespace kv::parse {

struct ParserContext;

// Processes the arguments (without the program name) left to right.
void process_arguments(ParserContext& ctx, const std::vector<std::string>& args);

// One argument, from the command line or a command file.
void process_argument(ParserContext& ctx, const std::string& arg, int depth = 0);

// The rest of an option argument that no letter of the parser claims.
void target_options(ParserContext& ctx, const std::string& text);

}  // namespace kv::parse
