// Assignments moved within and between blocks, for the dead-assignment
// pass: nested assignments and increments of locals pulled out of their
// statements, and stores of constants moved down to where their value is
// first needed.
#pragma once

#include <cstdint>
#include <vector>

#include "optimize/context.hpp"
#include "optimize/flow.hpp"
#include "optimize/livevars.hpp"

namespace kv::refine {

// In one block, for the locals of `candidates` (sorted symbol ids; automatic,
// not volatile, address never taken):
//  - an assignment to such a local whose value an operator without effects
//    uses becomes a statement of its own in front of its statement, a copy
//    of the variable in its place ((x = e) + 1 as x = e; x + 1), and the
//    first part of a comma operator goes in front the same way;
//  - in every statement but the last, x++ or x-- by a constant whose value
//    such an operator uses becomes x and, after the statement, x += c
//    (a[i++] = 0 as a[i] = 0; i += 1).
// Operands evaluated only under a condition (&&, ||, ?:) are left alone.
// True when something changed.
bool hoist_nested_assignments(Context& ctx, Block& b, const std::vector<std::uint32_t>& candidates);

// Stores of a constant or an address (and steps by a constant) to such
// locals, each a statement of its own, move down in front of the first
// statement that refers to the variable: within the block, into the one
// successor where the variable is live (when it has no other predecessor),
// past a loop or a two-armed choice that does not refer to it. `lv` holds
// the live sets of the dead-assignment mode. True when a block was left
// holding only a branch.
bool delay_assignments(Context& ctx, FlowGraph& g, const LiveVars& lv,
                       const std::vector<std::uint32_t>& candidates);

}  // namespace kv::refine
