// Constant folding of expression nodes: integer and floating operators over
// constants, constant conditions, reductions to a type's width, conversions
// between integer and floating constants, and constant addresses.
#pragma once

#include <cstdint>
#include <string>

#include "parse/memory.hpp"

namespace kv::parse {

struct ParserContext;

// The node itself, or the constant that replaces it.
ExprNode* fold(ParserContext& ctx, ExprNode* node);
ExprNode* fold_integer_binary(ParserContext& ctx, ExprNode* node);
ExprNode* fold_integer_unary(ParserContext& ctx, ExprNode* node);
ExprNode* fold_floating(ParserContext& ctx, ExprNode* node);
ExprNode* fold_conditional(ParserContext& ctx, ExprNode* node);
// A floating expression of constants left to the run time by a division by
// zero (reported when it was built), made a constant for data: the
// target's value, or 0 for an infinity or a NaN, which data cannot hold.
ExprNode* fold_for_data(ParserContext& ctx, ExprNode* node);
// Such an expression converted to the integer type t: the target's value,
// 0 for an infinity or a NaN. False when it is no such expression.
bool float_tree_to_int(ParserContext& ctx, ExprNode* node, const TypeDesc& t);
ExprNode* fold_address(ParserContext& ctx, ExprNode* uand);
ExprNode* fold_pointer_constant(ParserContext& ctx, ExprNode* node);

// v reduced to a type of `bits` bits: its low bits, sign-extended for a
// signed type (pointers, unsigned types and non-negative enums keep them).
std::int32_t reduce_constant(std::int64_t v, std::uint32_t type_word, std::uint32_t bits);
// ICON to FCON (the caller sets the floating type).
void int_constant_to_float(ExprNode* node);
// FCON to an ICON of type t (message 132 on overflow).
void float_constant_to_int(ParserContext& ctx, ExprNode* node, const TypeDesc& t);
std::string format_float(double x);
// The text of a floating constant, rewritten as the single it reads as
// when it lies half-way between two singles (the even one is taken, as
// the run-time reading of numbers does).
std::string constant_text(const std::string& text);
// False when the text does not read as a finite double. The value is the
// target's: a single, denormals flushed to a zero of their sign.
bool constant_value(const ExprNode* node, double& out);
// The negation of a zero constant: how a negative zero constant is kept.
bool is_negative_zero(const ExprNode* node);
// An FCON or a negative zero.
bool is_float_constant(const ExprNode* node);

}  // namespace kv::parse
