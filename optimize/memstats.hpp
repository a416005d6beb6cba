// The storage statistics of the debug file, written after each function:
// what the optimizer held for it (its trees, statements and blocks, the
// "local zone") and for the whole run (the symbols, the "global zone"), and
// the free lists, which this implementation does not keep (all empty).
#pragma once

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

// Counts the function's storage from its flow graph (before the blocks are
// written and freed) into `stats`.
void count_function_storage(const Context& ctx, const FlowGraph& g, MemoryStats& stats);

// The free-list report and "\n ==== MEMORY USAGE STATISTICS ====\n" with
// its ten lines; nothing without the debug file.
void print_memory_stats(Context& ctx, const MemoryStats& stats);

}  // namespace kv::refine
