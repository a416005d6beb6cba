// Bit-field expansion: every read and every statement store of a bit-field
// member becomes an operation on the whole memory word that holds it (word
// accesses, masks and shifts), so that the later passes and the code
// generator see only ordinary loads and stores.
#pragma once

#include <vector>

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

// The pass: at level 1 and above, for a function that refers to a member of
// class C_FIELD; each statement it changes is simplified again.
void expand_bitfields(Context& ctx, FlowGraph& g);

// One tree: `context` 0 when its value is used, 1 when only its truth is,
// 2 when neither (a statement). Returns the rewritten tree and sets
// `changed` when a word access was built.
TreePtr expand_bitfield_tree(Context& ctx, TreePtr t, int context, bool& changed);

// A statement's tree cut at its commas, in evaluation order: (a, b) is a
// then b, and op((a, b), c) is a then op(b, c).
std::vector<TreePtr> split_commas(TreePtr t);

}  // namespace kv::refine
