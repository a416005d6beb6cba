// Late statement passes: assertions that generate no code are removed
// before register allocation, and on the 70 generation stores of a memory
// word combined with a constant by &, | or ^ become the compound
// assignments the processor makes in one instruction.
#pragma once

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

// Every assertion whose operand has no effect goes; a statement left with
// nothing to do is dropped. When anything changed, the neighbouring
// assignments and the flow graph are simplified once more.
void strip_nasserts(Context& ctx, FlowGraph& g);

// M = M op c, M = (M op c) op d (op &, |, ^; c and d constants, or any
// operand under -z that reads no memory) become M op= c statements, on the
// 70 generation only. A store to a local whose address is never taken, and
// any statement that reads or writes a volatile object, are left alone.
void fold_andbasgs(Context& ctx, FlowGraph& g);

}  // namespace kv::refine
