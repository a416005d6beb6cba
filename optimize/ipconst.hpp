// Interprocedural constants (level 3): a parameter that receives one value
// at every call site in the file is deleted from its function (the value is
// assigned on entry instead) and its argument from every call; the return
// values of a function whose value no caller uses are dropped.
#pragma once

#include <vector>

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

// First pass, after the call scan of the current function: its parameters
// and the arguments of the calls it makes.
void collect_ipcp_facts(Context& ctx, const FlowGraph& g);

// Between the passes: the values that reach each parameter, over the
// call-graph order (`ordered`, the outside record first).
void analyze_cg_for_ipcp(Context& ctx, const std::vector<FunctionRecord*>& ordered);

// Second pass, on the current function before its flow graph is refined:
// the arguments of specialized callees dropped, its own specialized
// parameters assigned on entry, return values nobody uses dropped.
void beta_convert(Context& ctx, FlowGraph& g);

// Second pass, as the reader meets the parameters of a function (after
// `begin_parameters` at its BF): false for a parameter that is deleted (not
// written); every other one takes the next output number from 0.
bool renumber_parameter(Context& ctx, Symbol& s);
void begin_parameters(Context& ctx);

}  // namespace kv::refine
