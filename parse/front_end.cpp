/*
 * Joins the preprocessor and the semantic state for the run over one or more source files.
 * init_front_end comes first, since the other functions use the preprocessor it creates; in
 * preprocess-only mode ctx.sem stays null.
 */
#include "parse/front_end.hpp"

#include <memory>

#include "parse/context.hpp"
#include "parse/grammar.hpp"
#include "parse/preprocessor.hpp"
#include "parse/semantics.hpp"

namespace kv::parse {

void init_front_end(ParserContext& ctx) {
    // The lexer's line text and token array.
    ctx.memory.count(MemCategory::text, kTextBufferSize);
    ctx.memory.count(MemCategory::tok, kTokenSlots * 12);
    ctx.prep = std::make_unique<Preprocessor>(ctx);
    if (!ctx.opt.preprocess_only) ctx.sem = std::make_unique<Semantics>(ctx);
    ctx.prep->start_file(ctx.source);
}

// Macros and symbols live in objects that are kept, not rebuilt; the semantic reset is skipped
// when there is no ctx.sem.
void restart_front_end(ParserContext& ctx) {
    ctx.prep->start_file(ctx.source);
    if (ctx.sem) new_source_file(ctx);
}

void preprocess_file(ParserContext& ctx) { ctx.prep->run_to_end(); }

bool parse_file(ParserContext& ctx) { return parse_source(ctx) == 0; }

void end_of_file(ParserContext& ctx) {
    if (!ctx.sem) return;
    resolve_tentative(ctx);
    check_pending_pragmas(ctx);
}

// Only TK_NAME is looked up, so keywords keep their number; a null is_typedef turns the lookup
// off.
StreamToken yylex(ParserContext& ctx, IsTypedefName is_typedef) {
    StreamToken t = ctx.prep->next();
    if (t.token.number == TK_NAME && is_typedef && is_typedef(ctx, t.spelling)) t.token.number = TK_TNAME;
    return t;
}

}  // namespace kv::parse
