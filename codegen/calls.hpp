// Calls of functions and of run-time routines.
#pragma once

#include <string_view>

#include "codegen/context.hpp"

namespace kv::codegen {

// One call of a run-time routine (or of a function named by text), with
// ARP = AR1; the caller adjusts the stack depth for what the routine pops.
void call_runtime(EmitContext& ctx, std::string_view name, bool written_call);
// COMMA: the arguments pushed on the software stack, the last one first.
void n_arglist(EmitContext& ctx, GenNode* list);
// CALL, UCALL, XCALL, UXCALL (structure calls are reported).
void n_call(EmitContext& ctx, GenNode* n);

}  // namespace kv::codegen
