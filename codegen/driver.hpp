#pragma once

#include <string>
#include <vector>

#include "codegen/context.hpp"

namespace kv::codegen {

// The whole run over the program's arguments (program name first); returns
// the exit status.
int run_codegen(EmitContext& ctx, const std::vector<std::string>& args);

}  // namespace kv::codegen
