// Increment propagation: a pointer step p = p + c moves into a neighbouring
// access through p in the same block, so that the code generator can use
// auto-increment addressing:
//
//   x = *p; p = p + 1;   ->  x = *p++;
//   p = p + 1; x = *p;   ->  x = *(p = p + 1);
//   x = *p; p = p - 1;   ->  x = *p--;
//
// p is an automatic whose address is never taken, not volatile; the access
// must fit the step (its width is the step's words) and be p's only use in
// the statement, evaluated for certain; the statements between must not
// name p.
#pragma once

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

void propagate_increments(Context& ctx, FlowGraph& g);

// One statement list; true when an increment moved.
bool propagate_increments_in(Context& ctx, std::vector<Stmt>& stmts);

}  // namespace kv::refine
