// Reading the parser's icode file: file-level material passes straight
// through, a function comes back as its statement list.
#pragma once

#include "optimize/context.hpp"

namespace kv::refine {

// Opens the input, checks its header; a mismatch stops the run.
void check_header(Context& ctx);
// True when a function has been read into ctx.fn; false at the end.
bool read_function(Context& ctx);

}  // namespace kv::refine
