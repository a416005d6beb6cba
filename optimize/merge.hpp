// Induction-variable merging (level 2 and up, the last global pass): works
// on locals whose every assignment is an init (x = value) or an increment
// (x = x + constant, x += constant, x -= constant, x++, x--). The constant
// variables (one never incremented whose inits all store one constant has
// that constant at every use, and its stores die in the dead-assignment
// pass that follows), the uses, the groups, and per group: splitting of
// pointers whose accesses lie far apart, skewing (a variable holds what
// most of its uses add to it, so they read it bare), single-use
// temporaries under -z, rebasing of pointers stepped alike onto one base,
// test mapping and the index to pointer conversion.
#pragma once

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

// Candidates: automatics, not volatile, address never taken, of pointer or
// integral type. A variable is disqualified by any other store to it (a
// compound assignment, ++, --, a store inside another statement, a value
// with effects, the copy of a parameter), by an unsigned variable's init,
// and by an init in the block of its previous init or increment. Returns
// true when a use was replaced.
bool merge_constant_srivs(Context& ctx, FlowGraph& g);

// The constant variables, then the groups of the rest: split, skew,
// single-use temporaries, rebasing, test mapping; an integral variable
// used only to index arrays at one scale becomes a pointer (a 'W'
// temporary) stepped by the scaled steps; accesses through other known
// objects add their word difference, kept in a 'Q' temporary set after
// each init. True when anything changed.
bool merge_induction_variables(Context& ctx, FlowGraph& g);

// The pass: its debug banner, the constant variables, the block dump, the
// groups, then dead-assignment elimination when anything changed.
void merge_symbols(Context& ctx, FlowGraph& g);

}  // namespace kv::refine
