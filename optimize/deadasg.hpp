// Dead assignments by the live-variable sets: an assignment to a local
// whose value no path reads before it is written again goes (its value's
// effects stay), then neighbouring assignments to one local are combined.
#pragma once

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

// At level 1 and above the live-variable sets decide; at every level the
// neighbouring assignments are combined. Locals only: automatic or register
// variables, not volatile, whose address no statement takes; a function
// with asm text keeps every assignment.
void elim_dead_assigns(Context& ctx, FlowGraph& g);

}  // namespace kv::refine
