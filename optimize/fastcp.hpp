// Fast copy and constant propagation: without dataflow sets, the uses of
// the function's scalar locals (automatic, not volatile, address never
// taken) are replaced by values known for certain:
//
//   - the value of a variable's only assignment, when that value is a
//     constant (a number, a string, an address of a variable, a null
//     pointer, a const automatic that is a parameter's copy or whose one
//     assignment is made once in the entry block);
//   - the constant of the variable's last assignment inside the current
//     region: a stretch of blocks, each the only successor-entry of the
//     block before it.
//
// A statement left without an effect is deleted; a test or switch that
// became constant makes the flow graph simpler and another iteration run.
// On request, consecutive stores to one memory object are combined first
// (x += 3; x += 4 -> x += 7; *p = a; *p = *p + b -> T$n = a; *p = T$n + b).
#pragma once

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

// Merges consecutive assignments to one memory object; true when any merged.
bool combine_asgs_to_memory(Context& ctx, FlowGraph& g);

// The pass: at most `iterations` rounds; nothing at level 0. Then, when
// stores were combined or any use was replaced, the dead assignments go
// (`elim_dead_assigns`).
void fast_cp(Context& ctx, FlowGraph& g, int iterations, bool combine);

// The rounds alone; true when the dead assignments are due.
bool fast_cp_rounds(Context& ctx, FlowGraph& g, int iterations, bool combine);

// A two-way branch or a switch whose selector is a constant becomes a
// branch to the one target it can take; true when any did.
bool fold_constant_branches(Context& ctx, FlowGraph& g);

}  // namespace kv::refine
