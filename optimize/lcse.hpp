// Local common subexpressions: an expression computed again later in the
// same block, while none of the variables it reads can have changed, is
// computed once into a compiler temporary "C$n" placed before its first
// use:
//
//   a = x*y + 1; b = x*y + 2;   ->  C$1 = x*y; a = C$1 + 1; b = C$1 + 2;
//
// Only expressions of variables and constants are taken (no access through
// a pointer, no call), evaluated for certain in both statements (not under
// &&, || or ?:), with a multiplication, division or remainder in them or at
// least two operators. A store to one of the variables, and for variables
// in memory any call or store through a pointer, ends the search.
#pragma once

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

void lcse(Context& ctx, FlowGraph& g);

}  // namespace kv::refine
