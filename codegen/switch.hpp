// The SWITCH handler.
#pragma once

#include "codegen/context.hpp"

namespace kv::codegen {

// A jump table for `cases` case values spread over `range` (largest minus
// smallest): more than 6 cases and at most 10 holes, or at most range / 3.
bool use_jump_table(long cases, long range);
void n_switch(EmitContext& ctx, GenNode* n);

}  // namespace kv::codegen
