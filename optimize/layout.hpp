// The predecessor-order layout of the blocks (debug switch x2, in place of
// loop rotation): every block is written after the predecessors that a
// depth-first walk over predecessor edges finds first.
#pragma once

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

// Reorders the depth-first chain: the entry block first (number 1), then
// the blocks in the order a depth-first search over predecessor edges
// finishes them. The searches start from the blocks without successors
// (last on the chain first), then from the others (last first); each
// block's predecessors are taken by ascending number. Only the chain and
// the numbers change, never a statement or an edge.
void predecessor_order_layout(FlowGraph& g);

}  // namespace kv::refine
