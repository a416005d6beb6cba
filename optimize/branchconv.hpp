// Branch conversion and cross jumping, parts of control-flow
// simplification: a two-way branch whose arms differ only in their first
// statement becomes straight code (bit operations in either mode, a
// conditional expression in the late mode); in the late mode consecutive
// tests are merged, blocks that end the function the same way or go on the
// same way with the same statements are kept once, and a branch whose test
// repeats one of another block on the same way is shared.
#pragma once

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

// `b` ends in an IF; each returns true when it changed the graph (the
// caller rebuilds the edges).
bool convert_if_arms(Context& ctx, FlowGraph& g, Block& b, int mode);
bool skip_repeated_if(Context& ctx, FlowGraph& g, Block& b);
bool combine_if_or(Context& ctx, FlowGraph& g, Block& b);

// Late mode, once before the sweeps (edges rebuilt when anything changed).
void cross_jump(Context& ctx, FlowGraph& g);
void share_redundant_ifs(Context& ctx, FlowGraph& g);

}  // namespace kv::refine
