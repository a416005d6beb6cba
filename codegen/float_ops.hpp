// Floating point (float and double are both IEEE single, two words, low
// word first) through the F$$ routines of the run-time library.
#pragma once

#include <cstdint>
#include <string_view>

#include "codegen/context.hpp"

namespace kv::codegen {

// float, double or long double (not a pointer).
bool is_float_type(std::uint32_t type);

// The handler of a node with floating operands or result: arithmetic,
// negation, absolute value, assignment, compound assignment, ++ and --,
// conversions to and from every integer type, constants. False when the
// node is not one of these (its ordinary handler runs).
bool float_node(EmitContext& ctx, GenNode* n);

// A relation of two floating operands: the node becomes ACCL (an int, 0 or
// 1, owning the accumulator), tested or used like any value.
void float_compare(EmitContext& ctx, GenNode* n);
// A floating value met by a test: compared with 0 through F$$ZERO; ACC is 0
// for +-0.0, else 1.
void float_test_zero(EmitContext& ctx, GenNode* x);

// A floating operand onto the software stack (state STKVAL, two words).
void float_push(EmitContext& ctx, GenNode* n);
// A floating operand into ACC, all 32 bits (state ACCL).
void float_load_acc(EmitContext& ctx, GenNode* n);
// Any operand (floating, or integer and converted) generated and pushed
// as a float.
void float_push_value(EmitContext& ctx, GenNode* n);
// Its value generated: a variable stays in memory, a constant gets its
// pool entry, anything else runs its handler.
void float_operand(EmitContext& ctx, GenNode* n);

// RETURN of a floating value: the value into ACC.
void float_return(EmitContext& ctx, GenNode* value);

// The pool of floating constants: an entry with the same normalised text
// is shared; written at the end of the module as FL n.
int float_pool_index(EmitContext& ctx, std::string_view text);
void write_float_pool(EmitContext& ctx);

}  // namespace kv::codegen
