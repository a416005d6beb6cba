// The call scan of one function (the first pass of level 3): which
// functions it calls and how, its size, and what it may assign or read
// (FUN_no_ind_asg, FUN_no_global_asg, FUN_is_pure_fun), with the file-level
// facts and the reference bits of file-level variables on the way.
#pragma once

#include <cstdint>

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

// Bits the optimizer keeps in a file-level symbol's scqual (never written).
inline constexpr std::uint16_t CQ_ALIASED = 0x2000;
inline constexpr std::uint16_t CQ_WRITTEN = 0x4000;
inline constexpr std::uint16_t CQ_REFERENCED = 0x8000;

// Scans the current function (ctx.fn.symbol) over its flow graph, updating
// its record, the records of the functions it names and ctx.functions'
// file-level lists and facts.
void scan_function_calls(Context& ctx, const FlowGraph& g);

}  // namespace kv::refine
