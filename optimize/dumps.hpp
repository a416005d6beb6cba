// The debug file's dumps of trees and statement lists: every node with its
// fields, one line each, and each statement's C text above its dump.
#pragma once

#include <string>
#include <vector>

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

// The dump of a tree in prefix order (left subtree, then right). `g`, when
// given, names the blocks of labels.
std::string dump_tree_text(const Context& ctx, const Tree* t, const FlowGraph* g = nullptr);
// Each statement numbered from 1 with its lines, its C text and its dump.
std::string dump_stmts_text(const Context& ctx, const std::vector<Stmt>& stmts, const FlowGraph* g = nullptr);

// Both into the debug file; nothing when it is not open.
void dump_tree(const Context& ctx, const Tree* t, const FlowGraph* g = nullptr);
void dump_stmts(const Context& ctx, const std::vector<Stmt>& stmts, const FlowGraph* g = nullptr);

}  // namespace kv::refine
