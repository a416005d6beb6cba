// The tree rewriting pass: the first step for every expression tree, before
// numbering and code generation. Local rules are applied in a fixed chain
// until none changes the tree: identities, strength reduction, constants
// moved together, values nobody uses, tests, conversions, member access,
// ASSERT/NASSERT, and the folding of integer and float constants.
#pragma once

#include <cstdint>

#include "codegen/context.hpp"

namespace kv::codegen {

// Rewrites the tree in place and returns its (possibly new) root. Nodes it
// drops are released to the statement's pool.
GenNode* fold_tree(EmitContext& ctx, GenNode* root);

// An integer operator over two constants becomes its result in place
// (false: not such a node, or an operator the folding does not compute).
bool fold_integer_pair(EmitContext& ctx, GenNode* n);

// A value cut to one word: two's complement for signed types and enum,
// the low 16 bits for every other type.
long truncate_to_word(long value, std::uint32_t type);

}  // namespace kv::codegen
