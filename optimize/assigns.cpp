/*
 * Shortens runs of adjacent assignments to the same local, block by block. A scan of the whole
 * function first yields a sorted list of symbol ids that is then used for each block. The combiner
 * walks a statement list with one index, asks the helpers whether a neighbouring pair qualifies,
 * and edits trees and list in place. Pairs are not matched across block boundaries.
 */
#include "optimize/assigns.hpp"

#include <algorithm>

#include "optimize/fold.hpp"
#include "optimize/printer.hpp"
#include "optimize/writer.hpp"

namespace kv::refine {

using namespace icode;

namespace {

// Symbol ids count from 1, so id 1 is element 0; id 0 or an id past the table gives null.
const Symbol* symbol_of(const Context& ctx, const Node& n) {
    if (n.value == 0 || n.value > ctx.symbols.size()) return nullptr;
    return &ctx.symbols[n.value - 1];
}

// The reads of `id` in a tree.
int count_reads(const Tree* root, std::uint32_t id) {
    int n = 0;
    std::vector<const Tree*> stack{root};
    while (!stack.empty()) {
        const Tree* t = stack.back();
        stack.pop_back();
        if (!t) continue;
        if (t->node.op == NAME && t->node.value == id) ++n;
        stack.push_back(t->left.get());
        stack.push_back(t->right.get());
    }
    return n;
}

// The slot of the one NAME of `id` in a tree.
TreePtr* find_read(TreePtr& root, std::uint32_t id) {
    // Returns the owning pointer, not the node, so the caller can replace the subtree in place.
    std::vector<TreePtr*> stack{&root};
    while (!stack.empty()) {
        TreePtr* slot = stack.back();
        stack.pop_back();
        if (!*slot) continue;
        if ((*slot)->node.op == NAME && (*slot)->node.value == id) return slot;
        stack.push_back(&(*slot)->left);
        stack.push_back(&(*slot)->right);
    }
    return nullptr;
}

// The target of a plain assignment to a candidate, or 0.
std::uint32_t candidate_target(const Stmt& s, const std::vector<std::uint32_t>& candidates) {
    const Tree* t = s.tree.get();
    if (!t || t->node.op != ASG || !t->left || !t->right) return 0;
    const Tree* x = t->left.get();
    // Only a bare name counts as target; 0 can mean "no" because symbol ids start at 1.
    if (x->node.op != NAME || x->left || x->right || (x->node.qual & Q_VOLATILE)) return 0;
    if (x->node.type != t->node.type || type_bits(t->node.type) == 0) return 0;
    if (!std::binary_search(candidates.begin(), candidates.end(), x->node.value)) return 0;
    return x->node.value;
}

// The right side of the first assignment copies the parameter that the
// local stands for (a parameter's copy made on entry).
bool is_entry_copy(const Context& ctx, const Tree& value, const Symbol& x) {
    // Looks through conversions, then wants a different symbol with the same name.
    const Tree* v = &value;
    while ((v->node.op == PCONV || v->node.op == SCONV) && v->left) v = v->left.get();
    if (v->node.op != NAME) return false;
    const Symbol* p = symbol_of(ctx, v->node);
    return p && p != &x && p->rec.name == x.rec.name;
}

}  // namespace

std::vector<std::uint32_t> assignment_candidates(const Context& ctx, const FlowGraph& g) {
    std::vector<std::uint32_t> ids;
    for (const Symbol* s : ctx.fn.locals) {
        if (s->rec.storage_class != C_AUTO && s->rec.storage_class != C_REG) continue;
        if (s->rec.squal & Q_VOLATILE) continue;
        ids.push_back(s->id);
    }
    // Both binary searches on this list need the order, and erase_if keeps it.
    std::sort(ids.begin(), ids.end());
    // A local whose address is taken anywhere may be read through a pointer.
    std::vector<std::uint32_t> addressed;
    std::vector<const Tree*> stack;
    for (const auto& b : g.layout)
        for (const Stmt& s : b->stmts) {
            stack.assign(1, s.tree.get());
            while (!stack.empty()) {
                const Tree* t = stack.back();
                stack.pop_back();
                if (!t) continue;
                if (t->node.op == UAND && t->left && t->left->node.op == NAME)
                    addressed.push_back(t->left->node.value);
                // One volatile use is enough to drop the local, even if its symbol is not marked
                // volatile.
                if (t->node.op == NAME && (t->node.qual & Q_VOLATILE)) addressed.push_back(t->node.value);
                stack.push_back(t->left.get());
                stack.push_back(t->right.get());
            }
        }
    std::sort(addressed.begin(), addressed.end());
    std::erase_if(ids, [&](std::uint32_t id) { return std::binary_search(addressed.begin(), addressed.end(), id); });
    return ids;
}

bool combine_neighbour_assignments(Context& ctx, std::vector<Stmt>& stmts,
                                   const std::vector<std::uint32_t>& candidates) {
    bool changed = false;
    auto names = [&ctx](const Node& n) { return name_of(ctx, n); };
    std::size_t i = 0;
    // Written as i + 1 so that an empty list does not wrap below zero.
    while (i + 1 < stmts.size()) {
        Stmt& a = stmts[i];
        Stmt& b = stmts[i + 1];
        std::uint32_t x = candidate_target(a, candidates);
        // The first value must be pure in both cases, since it is either dropped or moved into the
        // second statement.
        if (x == 0 || candidate_target(b, candidates) != x || !is_pure_value(*a.tree->right)) {
            ++i;
            continue;
        }
        int reads = count_reads(b.tree->right.get(), x);
        if (reads == 0) {
            // The first value is never read.
            free_tree(std::move(a.tree));
            // The index stays put so the survivor meets its new neighbour: x = 1; x = 2; x = 3
            // shrinks to x = 3 in two rounds.
            stmts.erase(stmts.begin() + static_cast<std::ptrdiff_t>(i));
            changed = true;
            continue;
        }
        const Symbol* sx = symbol_of(ctx, a.tree->left->node);
        // Two reads would need e1 twice, and a differing type would lose the conversion the store
        // makes. A parameter's entry copy is not merged, though the dead case above can still
        // remove it.
        if (reads != 1 || !is_pure_value(*b.tree->right) ||
            a.tree->right->node.type != a.tree->node.type || !sx ||
            is_entry_copy(ctx, *a.tree->right, *sx)) {
            ++i;
            continue;
        }
        ctx.debug("\n\tCombining the assignments " + tree2infix(*a.tree, names) + "\n");
        ctx.debug("\t......................and " + tree2infix(*b.tree, names) + "\n");
        // x = a + 1; x = x * 2 becomes x = (a + 1) * 2. The slot points into the second tree, so
        // it is filled before simplify takes that tree.
        TreePtr* slot = find_read(b.tree->right, x);
        free_tree(std::move(*slot));
        *slot = std::move(a.tree->right);
        b.tree->right = simplify(std::move(b.tree->right));
        free_tree(std::move(a.tree));
        a.tree = std::move(b.tree);
        // The merged statement keeps the first one's position unless its rline is 0.
        if (a.rline == 0) {
            a.line = b.line;
            a.rline = b.rline;
        }
        ctx.debug("\t...................to get " + tree2infix(*a.tree, names) + "\n");
        stmts.erase(stmts.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        changed = true;
    }
    return changed;
}

void elim_neighbour_assignments(Context& ctx, FlowGraph& g) {
    // Built once over all blocks, because an address taken in one block rules the local out in the
    // others too.
    std::vector<std::uint32_t> candidates = assignment_candidates(ctx, g);
    if (candidates.empty()) return;
    for (auto& b : g.layout) combine_neighbour_assignments(ctx, b->stmts, candidates);
}

}  // namespace kv::refine
