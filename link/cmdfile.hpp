// Command files: reading, parsing, and the actions of the grammar's rules.
#pragma once

#include <string>
#include <string_view>

namespace kv::lalr {
struct Tables;
}

namespace kv::link {

struct LinkContext;

extern const kv::lalr::Tables kGrammarTables;

// The parser's state stack holds this many entries.
inline constexpr std::size_t kParserDepth = 150;
// Command files open at once.
inline constexpr int kMaxCommandDepth = 15;

// Parses and obeys the command file `name` whose contents are `text`,
// unless too many command files are open already.
void read_command_file(LinkContext& ctx, const std::string& name, std::string_view text);

// Parses command-file text without the nesting check.
void parse_command_text(LinkContext& ctx, std::string_view text, const std::string& name);

}  // namespace kv::link
