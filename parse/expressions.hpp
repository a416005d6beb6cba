// Expressions, statements and initializers as the grammar's actions call
// them. Constant expressions fold to ICON nodes so that declarations get
// their array sizes, enumerator values and bit-field widths; other
// expressions give a NAME node, and statements and initializers only free
// their trees and keep the scopes in step.
#pragma once

#include <cstdint>
#include <string>

#include "parse/memory.hpp"

namespace kv::parse {

struct ParserContext;
struct ParserSymbol;

// A grammar token as the lexer hands it over.
struct TokenValue {
    int number = 0;
    std::uint32_t value = 0;
    std::string text;
};

void free_tree(ParserContext& ctx, ExprNode* node);

ExprNode* build_constant(ParserContext& ctx, const TokenValue& t, bool floating);
ExprNode* build_string(ParserContext& ctx, ExprNode* list, const TokenValue& t);
ExprNode* build_name(ParserContext& ctx, ParserSymbol* sym, bool called);
ExprNode* build_unary(ParserContext& ctx, int op, ExprNode* e);
ExprNode* build_binary(ParserContext& ctx, ExprNode* a, int op, ExprNode* b);
ExprNode* build_conditional(ParserContext& ctx, ExprNode* c, ExprNode* a, ExprNode* b);
ExprNode* build_comma(ParserContext& ctx, ExprNode* a, ExprNode* b);
ExprNode* build_assignment(ParserContext& ctx, ExprNode* a, int op, ExprNode* b);
ExprNode* build_index(ParserContext& ctx, ExprNode* a, ExprNode* b);
ExprNode* build_call(ParserContext& ctx, ExprNode* f, ExprNode* args);
ExprNode* build_argument_list(ParserContext& ctx, ExprNode* list, ExprNode* e);
ExprNode* begin_member_reference(ParserContext& ctx, ExprNode* e, int op);
ExprNode* build_member(ParserContext& ctx, ExprNode* ref, ParserSymbol* member);
ExprNode* build_address(ParserContext& ctx, ExprNode* e);
ExprNode* build_indirection(ParserContext& ctx, ExprNode* e);
// `sizeof` (TK_SIZEOF) or `_va_argref` (TK_ARGREF) of an expression or a
// type name.
ExprNode* build_sizeof(ParserContext& ctx, ExprNode* e, int token);
ExprNode* build_cast(ParserContext& ctx, ExprNode* type_name, ExprNode* e);
ExprNode* make_integer(ParserContext& ctx, long value, std::uint32_t type_word);
ExprNode* make_labelref(ParserContext& ctx, int number);
// A node from the pool with every operand field cleared.
ExprNode* make_node(ParserContext& ctx, std::uint8_t op, ExprNode* left, ExprNode* right);

// Operand checks and conversions of the expression builders.
bool is_lvalue(const ParserContext& ctx, const ExprNode* e);
bool is_null_pointer_constant(const ExprNode* e);
ExprNode* decay_operand(ParserContext& ctx, ExprNode* e);
ExprNode* promote_operand(ParserContext& ctx, ExprNode* e);
// The only maker of conversion nodes: e converted to t.
ExprNode* convert(ParserContext& ctx, ExprNode* e, const TypeDesc& t);
void check_binary_operands(ParserContext& ctx, ExprNode* node);
void check_unary_operand(ParserContext& ctx, ExprNode* node);
void usual_conversions(ParserContext& ctx, ExprNode* node);
ExprNode* scale_index(ParserContext& ctx, ExprNode* index, const TypeDesc& pointer);
ExprNode* pointer_difference(ParserContext& ctx, ExprNode* minus);
// Arguments converted for the parameter list `params` (nullptr: none).
ExprNode* convert_arguments(ParserContext& ctx, ExprNode* args, ParserSymbol*& params);

void expression_statement(ParserContext& ctx, ExprNode* e);
void goto_statement(ParserContext& ctx, ParserSymbol* name);
void continue_statement(ParserContext& ctx);
void break_statement(ParserContext& ctx);
void build_return(ParserContext& ctx, ExprNode* e);
void label_statement(ParserContext& ctx, ParserSymbol* name);
void case_label(ParserContext& ctx, ExprNode* e);
void default_label(ParserContext& ctx);
void begin_if(ParserContext& ctx, ExprNode* e);
void begin_else(ParserContext& ctx, ExprNode* e);
void end_if(ParserContext& ctx);
void begin_switch(ParserContext& ctx, ExprNode* e);
void end_switch(ParserContext& ctx);
enum LoopKind { kLoopWhileFor = 0, kLoopDo = 1 };
void begin_loop(ParserContext& ctx, int kind, ExprNode* init, ExprNode* test, ExprNode* step);
void end_loop(ParserContext& ctx, ExprNode* test);
void asm_statement(ParserContext& ctx, ExprNode* text);

void begin_initializer(ParserContext& ctx);
void end_initializer(ParserContext& ctx);
void initializer_expression(ParserContext& ctx, ExprNode* e);
void open_brace(ParserContext& ctx);
void close_brace(ParserContext& ctx);

// A parameter that arrives in another type than declared (or a register
// parameter) is copied into its local of the same name at the body's start.
void queue_parameter_copy(ParserContext& ctx, ParserSymbol* local, ParserSymbol* param);

}  // namespace kv::parse
