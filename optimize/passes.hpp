// The pass order of one function: one table, read top to bottom.
#pragma once

#include <span>
#include <string_view>

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

enum class RunWhen {
    always,          // every level
    from_level1,     // local passes: not at level 0
    global,          // level 2 and above with at least two blocks
};

struct Pass {
    std::string_view name;
    void (*run)(Context&, FlowGraph&);  // null: a step not built yet
    RunWhen when;
};

std::span<const Pass> function_passes();

// Runs the table over the function just read and writes it.
void compile_function(Context& ctx);

}  // namespace kv::refine
