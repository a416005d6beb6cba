// Control-flow simplification: jumps to forwarding blocks go straight to
// where the chain of branches ends, a two-way branch whose arms meet and
// whose test only computes a value becomes a branch, and blocks left
// without a way in are dropped. Sweeps repeat while they change something,
// at most 20 times.
#pragma once

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

inline constexpr int kMaxJumpHops = 16;
inline constexpr int kMaxCfgSweeps = 20;

// The label a jump from block `from` to `label` may name instead: the chain
// of blocks that begin with a branch is followed, at most 16 branches; a
// chain that would need a 17th gives `label` back, a cycle stops at the
// first block seen twice, and reaching `from` stops there.
int follow_jump_chain(const FlowGraph& g, int label, const Block* from);

// One sweep's worth of retargeting over the graph; true when a label changed.
bool retarget_all_jumps(FlowGraph& g);

// The pass: sweeps until nothing changes (at most 20), edges and depth-first
// numbers rebuilt after each sweep.
void simplify_cfg(Context& ctx, FlowGraph& g);

}  // namespace kv::refine
