// Stores to memory objects inside a block: a value stored to a variable
// that lives in memory (a global, a static, a local whose address is
// taken, a member of one, an element at a constant offset) reaches later
// loads of the same location, and a store that a later store of the same
// location overwrites before any read is deleted.
//
//   g = 5; ... y = g;        ->  g = 5; ... y = 5;
//   s.a = 1; s.a = 2;        ->  s.a = 2;
//
// What may read or change the object ends what is known: a store through
// a pointer whose object is unknown, a call, an inline assembly statement,
// another access to the same object. Stores made under &&, || or ?: are
// never taken as made.
#pragma once

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

void lcse_subrange_assignments(Context& ctx, FlowGraph& g);
void elim_dead_subrange_assigns(Context& ctx, FlowGraph& g);

}  // namespace kv::refine
