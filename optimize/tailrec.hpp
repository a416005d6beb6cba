// Tail recursion: at level 2 and above, a call of the function itself that
// is the last thing a block does before the function returns becomes
// assignments of its arguments to the parameters' local copies and a
// branch back behind the copies made on entry.
#pragma once

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

// Runs over every block of a freshly built graph; the edges are rebuilt
// when a call was replaced.
void remove_tail_recursion(Context& ctx, FlowGraph& g);

}  // namespace kv::refine
