// Control-flow simplification: jumps through blocks that only branch go
// straight to where the chain ends, a block joins its only predecessor,
// small blocks are copied into the blocks that jump to them, two-way
// branches on constants, on equal arms and on tests that an earlier test
// decides are folded, switch cases are pruned, and blocks left without a
// way in are dropped. Sweeps repeat while they change something, at most 20.
#pragma once

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

inline constexpr int kMaxJumpHops = 16;
inline constexpr int kMaxCfgSweeps = 20;

// The label a jump from block `from` to `label` may name instead: the chain
// of blocks that begin with a branch is followed, at most 16 branches; a
// chain that would need a 17th gives `label` back, a cycle stops at the
// first block seen twice, and reaching `from` stops there. A block marked
// as the head of a loop whose entry test repeats its back test ends the
// chain.
int follow_jump_chain(const FlowGraph& g, int label, const Block* from);

// One sweep's worth of retargeting over the graph; true when a label changed.
bool retarget_all_jumps(FlowGraph& g);

// The pass in early mode (0) or late mode (1): sweeps until nothing changes
// (at most 20), edges and depth-first numbers rebuilt after each change.
void simpcfg(Context& ctx, FlowGraph& g, int mode);
// simpcfg in early mode.
void simplify_cfg(Context& ctx, FlowGraph& g);

}  // namespace kv::refine
