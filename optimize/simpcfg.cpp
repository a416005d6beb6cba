#include "optimize/simpcfg.hpp"

#include <set>

#include "optimize/fold.hpp"

namespace kv::refine {

using namespace icode;

namespace {

// The label a block that begins with a branch jumps to, or -1.
int forward_label(const Block& b) {
    if (b.stmts.empty() || !b.stmts.front().tree) return -1;
    const Tree& t = *b.stmts.front().tree;
    if (t.node.op != BRANCH || !t.left || t.left->node.op != LABELREF) return -1;
    return static_cast<int>(t.left->node.value);
}

const Block* block_of(const FlowGraph& g, int label) {
    auto it = g.label_block.find(label);
    return it == g.label_block.end() ? nullptr : it->second;
}

// The jumps of a block's last statement, left before right.
void jump_refs(Block& b, std::vector<Tree*>& out) {
    if (b.stmts.empty() || !b.stmts.back().tree) return;
    std::uint8_t op = b.stmts.back().tree->node.op;
    if (op == RETURN || op == URETURN) return;
    collect_labelrefs(b.stmts.back().tree.get(), out);
}

// A two-way branch whose targets are one block and whose test only
// computes a value is a plain branch.
bool merge_equal_targets(const FlowGraph& g, Block& b) {
    if (b.stmts.empty() || !b.stmts.back().tree) return false;
    TreePtr& t = b.stmts.back().tree;
    if (t->node.op != IF || !t->left || !t->right) return false;
    const Tree* arms = t->right.get();
    if (arms->node.op != COMMA || !arms->left || !arms->right ||
        arms->left->node.op != LABELREF || arms->right->node.op != LABELREF ||
        block_of(g, static_cast<int>(arms->left->node.value)) !=
            block_of(g, static_cast<int>(arms->right->node.value)) ||
        !is_pure_value(*t->left))
        return false;
    TreePtr ref = std::move(t->right->left);
    free_tree(std::move(t));
    t = make_node(BRANCH, T_INT, std::move(ref));
    return true;
}

}  // namespace

int follow_jump_chain(const FlowGraph& g, int label, const Block* from) {
    std::set<const Block*> seen;
    int cur = label;
    int hops = 0;
    for (;;) {
        const Block* b = block_of(g, cur);
        if (!b || b == from) return cur;
        int next = forward_label(*b);
        if (next < 0) return cur;
        if (!seen.insert(b).second) return cur;
        if (hops == kMaxJumpHops) return label;
        cur = next;
        ++hops;
    }
}

bool retarget_all_jumps(FlowGraph& g) {
    bool changed = false;
    for (auto& bp : g.layout) {
        Block& b = *bp;
        std::vector<Tree*> refs;
        jump_refs(b, refs);
        for (Tree* r : refs) {
            int old = static_cast<int>(r->node.value);
            int found = follow_jump_chain(g, old, &b);
            if (found != old && block_of(g, found) != block_of(g, old)) {
                r->node.value = static_cast<std::uint32_t>(found);
                changed = true;
            }
        }
        if (merge_equal_targets(g, b)) changed = true;
    }
    return changed;
}

void simplify_cfg(Context& ctx, FlowGraph& g) {
    for (int sweep = 0; sweep < kMaxCfgSweeps; ++sweep) {
        bool changed = retarget_all_jumps(g);
        if (!changed) break;
        link_blocks(ctx, g);
    }
}

}  // namespace kv::refine
