// Loop clean-up on the flow graph: a loop of one block whose body only
// counts is replaced by the variable's final value; loop rotation puts the
// part of a loop from its head to its exit test behind the loop's latch.
#pragma once

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

// `h` ends in a test that jumps back to `h`. When its statements only store
// constants and count a variable up by one, or the test counts a variable
// down to 0, the loop is replaced by the variable's final value and a
// branch to the exit. The final value of an upward count to a bound is
// used only when the loop is known to be entered with its test true.
// True when the loop went.
bool remove_empty_loop(Context& ctx, FlowGraph& g, Block& h);

// Reorders the depth-first chain (the order the blocks are written in) so
// that the part of a loop from its head to its exit test follows the
// loop's latch: the latch falls into the head and the exit test out of the
// loop. No statement or edge changes. Debug switch x1 turns it off.
void rotate_loops(Context& ctx, FlowGraph& g);

}  // namespace kv::refine
