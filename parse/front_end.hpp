// What the driver asks of the preprocessor and the grammar for one source
// file. The lexer, preprocessor and grammar modules take these over.
#pragma once

namespace kv::parse {

struct ParserContext;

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
