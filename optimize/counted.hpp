// Counted loops at register allocation: the counters that may live in the
// block-repeat counter BRCR (version 70), and the loops whose counter got
// no register turned back into ordinary loops.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

// The symbols counting innermost counted loops that may use BRCR: a head
// whose first statement is LOOP(c), entered from one block before it and
// closed by one latch at or after it whose IF tests ENDLOOP(c = ...); no
// block of the loop but the head is entered from later blocks, and the
// loop makes no call, no copy of more than 48 bits, no other LOOP or
// ENDLOOP.
std::unordered_set<std::uint32_t> brcr_loop_counters(const FlowGraph& g);

// Every counted loop whose counter is not in a register (class C_REG)
// becomes an ordinary loop: ENDLOOP(c = c - 1) as (c = c - 1) != 0, the
// pre-header's INITLOOP decrement one higher (or c = c + 1 before its
// branch), the LOOP statement dropped.
void fix_loops(Context& ctx, FlowGraph& g);

}  // namespace kv::refine
