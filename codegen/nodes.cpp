/*
 * Makes, links, releases and queries expression nodes; a released node keeps its memory until the
 * pool is cleared, with operator 0 marking it dead.
 */
#include "codegen/core.hpp"
#include "codegen/operator_table.hpp"

namespace kv::codegen {

GenNode* NodePool::make() {
    // Each node has its own allocation, so its address holds while the vector grows.
    nodes_.push_back(std::make_unique<GenNode>());
    return nodes_.back().get();
}

GenNode* new_node(EmitContext& ctx, int op, GenNode* left, GenNode* right, std::uint32_t type) {
    GenNode* n = ctx.nodes.make();
    n->op = op;
    n->op_class = operator_row(op).op_class;
    n->type = type;
    n->result_type = type;
    n->left = left;
    n->right = right;
    // Only the child's parent link moves; a former parent still points at it.
    if (left) left->parent = n;
    if (right) right->parent = n;
    return n;
}

void free_node(GenNode*& slot, EmitContext& ctx) {
    if (!slot || slot->op == 0) {
        compiler_error(ctx, strf("IN NFREE, %lx, %lx", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(&slot)),
                                 static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(slot))),
                       true);
    }
    // Neither accumulator may go on naming a released node as its owner.
    if (ctx.acc_owner == slot) ctx.acc_owner = nullptr;
    if (ctx.accb_owner == slot) ctx.accb_owner = nullptr;
    slot->owned.reset();
    slot->op = 0;
    slot = nullptr;
}

// Zero for op_or_class accepts any parent; which is 1 for left, 2 for right, otherwise either
// side.
bool is_child(const GenNode* node, int op_or_class, int which) {
    const GenNode* p = node->parent;
    if (!p) return false;
    if (op_or_class != 0 && p->op != op_or_class && p->op_class != op_or_class) return false;
    if (which == 1) return p->left == node;
    if (which == 2) return p->right == node;
    return true;
}

}  // namespace kv::codegen
