// The call scan of one function (the first pass of level 3): which
// functions it calls and how, its size, and what it may assign or read
// (FUN_no_ind_asg, FUN_no_global_asg, FUN_is_pure_fun), with the file-level
// facts and the reference bits of file-level variables on the way.
#pragma once

#include <cstdint>

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

// Bits the optimizer keeps in a file-level symbol's scqual (never written).
inline constexpr std::uint16_t CQ_ALIASED = 0x2000;
inline constexpr std::uint16_t CQ_WRITTEN = 0x4000;
inline constexpr std::uint16_t CQ_REFERENCED = 0x8000;

// Scans the current function (ctx.fn.symbol) over its flow graph, updating
// its record, the records of the functions it names and ctx.functions'
// file-level lists and facts.
void scan_function_calls(Context& ctx, const FlowGraph& g);

// One tree of a data initializer read in the first pass: a function named
// there has its address taken (it may be called from anywhere), and a
// file-level variable named there is referenced and may be reached through
// the address the initializer stores.
// A scalar's one constant (`first`: the first tree of its initializer) is
// kept as its `init`.
void scan_initializer(Context& ctx, Symbol& var, const icode::Tree& t, bool first);

// Before the first pass's constant propagation: every function whose
// address the body takes other than as the callee of a call has its
// address taken, though the propagation may turn a call through a pointer
// that holds it into a direct call and drop the store (the second pass
// fixes the call sites of specialized functions before it propagates).
void note_function_addresses(Context& ctx, const FlowGraph& g);

}  // namespace kv::refine
