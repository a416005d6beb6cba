// Common subexpressions of the whole function by partial redundancy
// elimination, over the triples and sets of `annotate_cfg`.
#pragma once

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

void gcse(Context& ctx, FlowGraph& g);

}  // namespace kv::refine
