// Dead and combined assignments between two neighbouring statements of a
// block, for locals whose every access is by name: an automatic or
// register variable of the function, not volatile, whose address is never
// taken, of an arithmetic or pointer type.
//
//   x = e1; x = e2;   e2 does not read x, e1 only computes a value: the
//                     first assignment is dead and goes.
//   x = e1; x = e2;   e2 reads x once and both only compute values: one
//                     assignment x = e2 with e1 in place of the read.
#pragma once

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

// The candidates of the current function: symbol ids of the locals above
// whose address no statement takes.
std::vector<std::uint32_t> assignment_candidates(const Context& ctx, const FlowGraph& g);

// Applies both rules to one statement list while they apply; true when
// something changed. `candidates` is sorted.
bool combine_neighbour_assignments(Context& ctx, std::vector<Stmt>& stmts,
                                   const std::vector<std::uint32_t>& candidates);

// The pass over every block.
void elim_neighbour_assignments(Context& ctx, FlowGraph& g);

}  // namespace kv::refine
