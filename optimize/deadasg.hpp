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
// The same, and then with `hoist` nested assignments and steps of locals
// pulled out of the statements of each block that has any, and with
// `delay` stores of constants moved down to their first use
// (`hoist_nested_assignments` and `delay_assignments` of delay.hpp).
void elim_dead_assigns(Context& ctx, FlowGraph& g, bool delay, bool hoist);

}  // namespace kv::refine
