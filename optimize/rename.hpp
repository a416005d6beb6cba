// Live-range renaming (level 2 and up, functions of two or more blocks): a
// local assigned in several places is split into one variable per set of
// definitions that reach a common use, so that each range can be placed on
// its own by register allocation.
#pragma once

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

// The tracked variables are the scalar and pointer automatics that are not
// volatile and whose address no statement takes. A definition is a plain
// assignment x = e where e does not read x (or is x itself); x = x + 1 is
// none. Reaching definitions are found per block to a fixed point; the
// definitions that reach one use are united, and each class gets a copy of
// the variable's symbol. A use that no definition reaches keeps the
// variable it named. A variable assigned inside an operand that is not
// evaluated for certain (&&, ||, ?:) is left alone. When new symbols were
// made, one round of fast copy propagation follows.
void rename_symbols(Context& ctx, FlowGraph& g);

// The renaming alone (the pass without its fast copy propagation): true
// when new symbols were made. The graph's edges must be linked.
bool rename_live_ranges(Context& ctx, FlowGraph& g);

}  // namespace kv::refine
