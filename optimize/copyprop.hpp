// Copy propagation of globally constant assignments: a scalar local
// (automatic, not volatile, address never taken) whose every assignment in
// the function gives it one same constant, directly or through another
// such local, has that constant at each use:
//
//   if (k) x = 5; else x = 5; return x + k;   ->   return 5 + k;
//
// Along a region (a stretch of blocks, each entered only from the one
// before it), x = v makes v available for later uses of x while neither x
// nor what v reads may have changed (any store to memory or call ends a
// value that reads memory); a use takes v when the statement is then no
// costlier: x = y; z = x + 1 as z = y + 1.
//
// A character of a string literal read at a constant index is a constant
// too: *("abc" + 1) is 98. A test or switch that becomes constant turns into a branch and the pass
// runs again, 19 times at most.
#pragma once

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

inline constexpr int kCopypropIterations = 19;

// The pass; returns the number of iterations made. The dead assignments
// go at its end (`elim_dead_assigns`).
int copyprop(Context& ctx, FlowGraph& g);

// The iterations alone.
int copyprop_rounds(Context& ctx, FlowGraph& g);

}  // namespace kv::refine
