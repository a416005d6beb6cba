// What the driver asks of the preprocessor and the grammar for one source
// file. The lexer, preprocessor and grammar modules take these over.
#pragma once

#include <string_view>

#include "parse/preprocessor.hpp"

namespace kv::parse {

struct ParserContext;

// Whether a name is a typedef in scope; the symbol table answers.
using IsTypedefName = bool (*)(ParserContext& ctx, std::string_view name);

// The grammar's next token: keywords are already turned; an identifier
// that names a typedef becomes TK_TNAME.
StreamToken yylex(ParserContext& ctx, IsTypedefName is_typedef);

// Sets up the lexer, the preprocessor (predefined macros, -d, -u, -i) and
// the symbol table before the first file.
void init_front_end(ParserContext& ctx);

// Sets the per-file state up again for the next source of program mode.
void restart_front_end(ParserContext& ctx);

// -o: takes preprocessed tokens to the end of the file.
void preprocess_file(ParserContext& ctx);

// Parses the current source file. False when the parser gave up while
// tokens remained.
bool parse_file(ParserContext& ctx);

// After a successful parse: pending tentative definitions and the
// end-of-file checks.
void end_of_file(ParserContext& ctx);

}  // namespace kv::parse
