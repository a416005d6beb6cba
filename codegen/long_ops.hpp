// 32-bit operations of long and unsigned long values.
#pragma once

#include <cstdint>

#include "codegen/context.hpp"

namespace kv::codegen {

// The value into ACC with all 32 bits valid (state ACCL).
void load_acc32(EmitContext& ctx, GenNode* n);
// The value into a two-word frame temporary the node owns (state VARDATA).
void spill_long(EmitContext& ctx, GenNode* n);
// A 32-bit value in memory into P (LT, MPYK 1, LPH; state PREG).
void load_preg32(EmitContext& ctx, GenNode* n);
// The value pushed on the software stack, low word first (state STKVAL).
void long_push(EmitContext& ctx, GenNode* n);
// Both operands of a 32-bit binary node generated: each ends as a
// constant, a 32-bit value in memory or a value in ACC (at most one).
void long_gen_operands(EmitContext& ctx, GenNode* n);
// long or unsigned long (not a pointer, not a float).
bool is_long_type(std::uint32_t type);

// The long-compare machine: operand classes 0 ACCL, 1 PREG, 2 ICON,
// 3 memory, 4 ACCB, and the step its table gives for a (left, right) pair.
// A swap exchanges the operands and reverses the relation; the machine ends
// at Done (SPAC, or SBB for ACCB) within kLongCmpMaxSteps steps.
enum class LongCmpStep : std::uint8_t { Error, Done, Swap, PRight, AccLeft, AccRight, SpillRight };
inline constexpr int kLongCmpClasses = 5;
inline constexpr int kLongCmpMaxSteps = 7;
LongCmpStep long_cmp_step(int left_class, int right_class);

// Relations of 32-bit operands (long_compare.cpp): the node becomes its
// 32-bit relation (LLT ... LUGT, EQ, NEQ) on ACC = left - right, consumed
// by the test or the condition value like any relation.
void n_long_compare(EmitContext& ctx, GenNode* n);
// A 32-bit value met by a test: loaded into ACC whole, tested against 0.
void long_test_value(EmitContext& ctx, GenNode* x);
// Compound assignments, ++ and -- of long and unsigned long destinations;
// false when the node is not one of them.
bool long_opasg_node(EmitContext& ctx, GenNode* n);

// PLUS, MINUS, ANDB, ORB, XORB, SRL and SLL by constants; MULT, DIV and MOD
// through the L$$ routines.
void n_long_arith(EmitContext& ctx, GenNode* n);
void n_long_bitwise3(EmitContext& ctx, GenNode* n);  // AND3, OR3, XOR3: destination, two operands
void n_long_neg(EmitContext& ctx, GenNode* n);    // UMINUS (NEG), NOTB (CMPL)
void n_long_conv(EmitContext& ctx, GenNode* n);   // SCONV to or from a 32-bit integer type
void n_long_asg(EmitContext& ctx, GenNode* n);    // ASG into a 32-bit variable
// &=, |=, ^= of a long variable: the result built in the variable itself.
void n_long_bitasg(EmitContext& ctx, GenNode* n);

}  // namespace kv::codegen
