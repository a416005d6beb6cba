#include "parse/expressions.hpp"

#include "parse/context.hpp"
#include "parse/semantics.hpp"

namespace kv::parse {

void begin_initializer(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    s.top().decl_flags |= DF_DEFINED | DF_INIT;
    s.initialized.push_back(declare(ctx));
}

void end_initializer(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    if (s.initialized.empty()) return;
    ParserSymbol* sym = s.initialized.back();
    s.initialized.pop_back();
    if (sym && sym->sclass != C_TPDEF && !(sym->flags & SF_COPY)) ifile_symbol(ctx, sym);
}

void initializer_expression(ParserContext& ctx, ExprNode* e) { free_tree(ctx, e); }
void open_brace(ParserContext&) {}
void close_brace(ParserContext&) {}

}  // namespace kv::parse
