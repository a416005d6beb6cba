// Small edits of the flow graph and its statements shared by the
// control-flow passes: tree copies, side effects of a discarded value,
// statement comparison, labels and branches of blocks.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "optimize/context.hpp"
#include "optimize/flow.hpp"
#include "optimize/ops.hpp"
#include "optimize/temps.hpp"

namespace kv::refine {

// What must still be evaluated of a tree whose value is not used: null when
// nothing has an effect, else the parts with effects joined by commas.
TreePtr keep_side_effects(TreePtr t);
// A comment statement: an asm comment record, or asm text that begins with
// "*" or, after white space, with ";".
bool is_comment_stmt(const Stmt& s);
// Two statements that are the same code: trees equal node for node, asm
// texts equal, and jumps equal when they reach the same block of `g`.
bool same_stmt(const FlowGraph& g, const Stmt& a, const Stmt& b);
bool same_stmt_lists(const FlowGraph& g, const std::vector<Stmt>& a, const std::vector<Stmt>& b);
// A number equal for statement lists that are the same code by
// same_stmt_lists (lists that are not may share it too).
std::uint64_t stmt_list_hash(const FlowGraph& g, const std::vector<Stmt>& stmts);
// The number of nodes of a tree, counting stops at `limit`.
int tree_size(const Tree* t, int limit);
// The symbol numbers of the variables whose address (or a member's) some
// statement of the function takes.
std::unordered_set<std::uint32_t> addressed_names(const FlowGraph& g);
// The same over one statement list, added to `out`.
void add_addressed_names(const std::vector<Stmt>& stmts, std::unordered_set<std::uint32_t>& out);
// A block that only passes control on: its first statement (asm comments
// aside) a branch, a bare return or a return of a constant.
bool skipped_block(const Block& b);

// True when the tree holds a call, SQRT or MEMCPY.
bool has_call(const Tree* t);

// The block's first label; a new one is made when it has none.
int first_label(Context& ctx, FlowGraph& g, Block& b);
// The block a label number names (null when none).
Block* label_target(const FlowGraph& g, int label);
// A statement BRANCH to a label, with the given line numbers.
Stmt make_branch_stmt(int label, std::uint16_t line, std::uint16_t rline);
// The label jumps of a block's last statement, left before right (none for
// a return).
std::vector<Tree*> block_jumps(Block& b);
// An IF's nonzero and zero LABELREF nodes.
Tree* if_nonzero(Tree& t);
Tree* if_zero(Tree& t);
// Frees a block's statements.
void clear_block(Block& b);

}  // namespace kv::refine
