#include "parse/expressions.hpp"

#include "parse/context.hpp"
#include "parse/semantics.hpp"

namespace kv::parse {

void expression_statement(ParserContext& ctx, ExprNode* e) { free_tree(ctx, e); }
void goto_statement(ParserContext& ctx, ParserSymbol* name) {
    if (name) declare_label(ctx, name, C_ULABEL);
}
void continue_statement(ParserContext&) {}
void break_statement(ParserContext&) {}
void build_return(ParserContext& ctx, ExprNode* e) { free_tree(ctx, e); }
void label_statement(ParserContext& ctx, ParserSymbol* name) {
    if (name) declare_label(ctx, name, C_LABEL);
}
void case_label(ParserContext& ctx, ExprNode* e) { free_tree(ctx, e); }
void default_label(ParserContext&) {}
void begin_if(ParserContext& ctx, ExprNode* e) { free_tree(ctx, e); }
void begin_else(ParserContext& ctx, ExprNode* e) { free_tree(ctx, e); }
void end_if(ParserContext&) {}
void begin_switch(ParserContext& ctx, ExprNode* e) { free_tree(ctx, e); }
void end_switch(ParserContext&) {}
void begin_loop(ParserContext& ctx, int, ExprNode* init, ExprNode* test, ExprNode* step) {
    free_tree(ctx, init);
    free_tree(ctx, test);
    free_tree(ctx, step);
}
void end_loop(ParserContext& ctx, ExprNode* test) { free_tree(ctx, test); }

void asm_statement(ParserContext& ctx, ExprNode* text) {
    if (text) ctx.icode.asm_text(ctx, ctx.pos.line, text->text);
    free_tree(ctx, text);
}

void queue_parameter_copy(ParserContext&, ParserSymbol*, ParserSymbol*) {}

}  // namespace kv::parse
