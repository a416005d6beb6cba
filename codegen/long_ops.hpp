// 32-bit operations of long and unsigned long values.
#pragma once

#include "codegen/context.hpp"

namespace kv::codegen {

// The value into ACC with all 32 bits valid (state ACCL).
void load_acc32(EmitContext& ctx, GenNode* n);
// The value into a two-word frame temporary the node owns (state VARDATA).
void spill_long(EmitContext& ctx, GenNode* n);

// PLUS, MINUS, ANDB, ORB, XORB, SRL and SLL by constants; MULT, DIV and MOD
// through the L$$ routines.
void n_long_arith(EmitContext& ctx, GenNode* n);
void n_long_bitwise3(EmitContext& ctx, GenNode* n);  // AND3, OR3, XOR3: destination, two operands
void n_long_neg(EmitContext& ctx, GenNode* n);    // UMINUS
void n_long_conv(EmitContext& ctx, GenNode* n);   // SCONV to or from a 32-bit integer type
void n_long_asg(EmitContext& ctx, GenNode* n);    // ASG into a 32-bit variable

}  // namespace kv::codegen
