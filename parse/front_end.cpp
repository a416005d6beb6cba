#include "parse/front_end.hpp"

#include <memory>

#include "parse/context.hpp"
#include "parse/preprocessor.hpp"

namespace kv::parse {

void init_front_end(ParserContext& ctx) {
    // The lexer's line text and token array.
    ctx.memory.count(MemCategory::text, kTextBufferSize);
    ctx.memory.count(MemCategory::tok, kTokenSlots * 12);
    ctx.prep = std::make_unique<Preprocessor>(ctx);
    ctx.prep->start_file(ctx.source);
}

void restart_front_end(ParserContext& ctx) { ctx.prep->start_file(ctx.source); }

void preprocess_file(ParserContext& ctx) { ctx.prep->run_to_end(); }

// Until the grammar takes the tokens, the whole file is preprocessed so
// that its diagnostics and the .pp file come out.
bool parse_file(ParserContext& ctx) {
    ctx.prep->run_to_end();
    return true;
}

void end_of_file(ParserContext&) {}

StreamToken yylex(ParserContext& ctx, IsTypedefName is_typedef) {
    StreamToken t = ctx.prep->next();
    if (t.token.number == TK_NAME && is_typedef && is_typedef(ctx, t.spelling)) t.token.number = TK_TNAME;
    return t;
}

}  // namespace kv::parse
