/*
 * Walks every block's statement list and does two rewrites. One replaces NASSERT nodes that have
 * no operand or a pure one with the constant 0 and drops statements left with nothing. The other
 * splits a store whose value is built from the target with bitwise operators into a run of
 * compound assignments to that target; a Folder, made per statement, collects them in order and
 * the caller splices them into the block. Both require purity, because they discard or repeat
 * evaluations.
 */
#include "optimize/nasserts.hpp"

#include <algorithm>
#include <set>

#include "optimize/deadasg.hpp"
#include "optimize/cfgedit.hpp"
#include "optimize/fold.hpp"
#include "optimize/printer.hpp"
#include "optimize/simpcfg.hpp"
#include "optimize/writer.hpp"

namespace kv::refine {

using namespace icode;

// An NASSERT whose operand has effects stays, but its children are still searched for others.
// Statements where nothing was replaced are not simplified again.
void strip_nasserts(Context& ctx, FlowGraph& g) {
    bool changed = false;
    for (auto& bp : g.layout) {
        std::vector<Stmt>& stmts = bp->stmts;
        for (std::size_t i = 0; i < stmts.size();) {
            Stmt& s = stmts[i];
            bool replaced = false;
            // Holds owning slots rather than nodes, so a match is overwritten in place within its
            // parent, even at the root.
            std::vector<TreePtr*> stack{&s.tree};
            while (!stack.empty()) {
                TreePtr* slot = stack.back();
                stack.pop_back();
                if (!*slot) continue;
                if ((*slot)->node.op == NASSERT && (!(*slot)->left || is_pure_value(*(*slot)->left))) {
                    free_tree(std::move(*slot));
                    *slot = make_icon(T_INT, 0);
                    replaced = true;
                    continue;
                }
                stack.push_back(&(*slot)->left);
                stack.push_back(&(*slot)->right);
            }
            if (!replaced) {
                ++i;
                continue;
            }
            changed = true;
            s.tree = keep_side_effects(simplify(std::move(s.tree)));
            // A null tree means nothing worth keeping remained. After the erase the next statement
            // sits at i, so i must not advance.
            if (s.tree) {
                ++i;
            } else {
                stmts.erase(stmts.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    // The cleanup passes run only after a replacement, since a removed operand may have been the
    // last use of some assignment.
    if (!changed) return;
    elim_dead_assigns(ctx, g);
    simpcfg(ctx, g, 0);
}

namespace {

bool is_memory_access(const Tree& t) {
    return t.node.op == NAME || t.node.op == UMULT || t.node.op == STDOT || t.node.op == STREF;
}

std::uint8_t compound_of(std::uint8_t op) {
    switch (op) {
        case ANDB: return ANDBASG;
        case ORB: return ORBASG;
        case XORB: return XORBASG;
        default: return ILLOP;
    }
}

// Lives for one statement. The access pointer borrows the left side of the assignment, so that
// side must stay untouched while promote rewrites the right.
struct Folder {
    Context& ctx;
    const std::set<std::uint32_t>& plain_locals;  // locals whose address is never taken
    bool constants_only;
    const Tree* access = nullptr;  // the statement's target
    std::vector<TreePtr> before;   // compound statements made, in order

    // The tree reads memory the target may share: anything but a constant
    // and a local whose address is never taken.
    bool touches(const Tree* t) const {
        std::vector<const Tree*> stack{t};
        while (!stack.empty()) {
            const Tree* x = stack.back();
            stack.pop_back();
            if (!x) continue;
            // Tested before is_memory_access, which counts any NAME as memory and would reject
            // plain locals too.
            if (x->node.op == NAME) {
                if (!plain_locals.count(x->node.value)) return true;
                continue;
            }
            if (is_memory_access(*x)) return true;
            stack.push_back(x->left.get());
            stack.push_back(x->right.get());
        }
        return false;
    }

    // Recurses down the left operand, then turns this operator into a compound assignment and
    // hands back a copy of the target as its value. For *p = (*p & 3) | 4, the inner call pushes
    // *p &= 3 and returns *p, the outer pushes *p |= 4 and returns *p, leaving *p = *p. At most
    // two operators are folded.
    TreePtr promote(TreePtr t, int depth) {
        if (!is_integral_type(t->node.type) || (t->node.type & ~0xFu) != 0) return t;
        std::uint8_t compound = compound_of(t->node.op);
        if (compound == ILLOP || depth >= 2 || !t->left || !t->right) return t;
        if (constants_only && t->right->node.op != ICON) return t;
        // Brings the target, or the ANDB that starts with it, to the left. The swap remains even
        // if promotion then gives up, which is harmless for commutative operators on pure
        // operands.
        if (same_tree(t->right.get(), access) ||
            (depth == 0 && t->right->node.op == ANDB && same_tree(t->right->left.get(), access)))
            std::swap(t->left, t->right);
        // An earlier compound store could change what this operand reads. Checking before the
        // recursion also means no inner statement is pushed when the outer operator cannot follow.
        if (touches(t->right.get())) return t;
        t->left = promote(std::move(t->left), depth + 1);
        if (!same_tree(t->left.get(), access) || t->left->node.type != access->node.type) return t;
        t->node.op = compound;
        t->node.type = t->left->node.type;
        before.push_back(std::move(t));
        return copy_tree(*access);
    }
};

}  // namespace

void fold_andbasgs(Context& ctx, FlowGraph& g) {
    if (ctx.version != 70) return;
    ctx.debug("\n\n\t\t\t---------- ENTERING 'fold_ANDBASGs' ---------\n");
    // Locals whose address is never taken: never folded, never memory.
    std::set<std::uint32_t> plain;
    for (const Symbol* s : ctx.fn.locals)
        if (s->rec.storage_class == C_AUTO || s->rec.storage_class == C_REG ||
            s->rec.storage_class == C_VREG || s->rec.storage_class == C_REGPARM)
            plain.insert(s->id);
    for (std::uint32_t id : addressed_names(g)) plain.erase(id);
    auto names = [&ctx](const Node& n) { return name_of(ctx, n); };
    for (auto& bp : g.layout) {
        std::vector<Stmt>& stmts = bp->stmts;
        for (std::size_t i = 0; i < stmts.size(); ++i) {
            Stmt& s = stmts[i];
            Tree* t = s.tree.get();
            if (!t || t->node.op != ASG || !t->left || !t->right || !is_integral_type(t->node.type) ||
                (t->node.type & ~0xFu) != 0)
                continue;
            const Tree* target = t->left.get();
            // The split evaluates the target once per compound statement, so effects in it would
            // be repeated.
            if (!is_memory_access(*target) || !is_pure_value(*target) || !is_pure_value(*t->right)) continue;
            if (target->node.op == NAME && plain.count(target->node.value)) continue;
            // Unless optimizing for size, only constant right operands are folded.
            Folder f{ctx, plain, !ctx.opt.size};
            f.access = target;
            // Printed now because promote dismantles the tree.
            std::string from = tree2infix(*t, names);
            t->right = f.promote(std::move(t->right), 0);
            if (f.before.empty()) continue;
            std::vector<Stmt> made;
            for (TreePtr& c : f.before) {
                ctx.debug("\n(" + std::to_string(s.rline) + "," + std::to_string(s.line) + ")");
                ctx.debug(" Promoting " + tree2infix(*c, names));
                ctx.debug(" from " + from + "\n");
                Stmt m;
                m.tree = std::move(c);
                m.line = s.line;
                m.rline = s.rline;
                made.push_back(std::move(m));
            }
            std::size_t n = made.size();
            // The value has shrunk to the target itself, so the store is redundant and the
            // compounds replace it.
            if (same_tree(stmts[i].tree->left.get(), stmts[i].tree->right.get())) {
                free_tree(std::move(stmts[i].tree));
                stmts.erase(stmts.begin() + static_cast<std::ptrdiff_t>(i));
                --n;  // the statement itself is gone
                stmts.insert(stmts.begin() + static_cast<std::ptrdiff_t>(i),
                             std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
                // With two compounds n is now 1, so i lands on the second and the loop increment
                // steps past it.
                i += n;
            } else {
                stmts.insert(stmts.begin() + static_cast<std::ptrdiff_t>(i),
                             std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
                i += n;
            }
        }
    }
}

}  // namespace kv::refine
