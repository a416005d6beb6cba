// Level 3: the file read twice. The first pass scans every function (its
// calls, size and properties); the file-level summary builds the call graph
// and decides between the passes; the second pass compiles the functions
// that are called, callees before their callers, each body read again from
// its remembered position.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "optimize/context.hpp"

namespace kv::refine {

// The whole of level 3, from the first function to the last body written.
void compile_file_two_pass(Context& ctx);

// The call-graph order: a depth-first walk from `root` over the callees,
// each record listed when its callees are done, the list then reversed, so
// that a caller comes before the functions it reaches first. Numbers the
// records listed from 0; the others keep -1.
std::vector<FunctionRecord*> number_call_graph(FunctionRecord& root);

// Small enough to be integrated at its call sites (the inlining choice):
// below 21 units (its own and those of the integrated functions it calls)
// with at most one function of the file called, or its size times its uses
// (one more when it is also compiled on its own: address taken, called back
// up the call-graph order, or a root) within the threshold of -i.
bool small_enough_to_inline(const FunctionRecord& f, int threshold);

// The closing lines of standard output: "   FILE   ==> NAME", blanks up to
// 21 characters of name, then `what` (" (not called, so not compiled)").
std::string function_note_line(const std::string& file, const std::string& name, const std::string& what);

}  // namespace kv::refine
