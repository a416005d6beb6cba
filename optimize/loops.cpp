/*
 * Removes loops that only count, and reorders blocks so that a loop's exit test comes last.
 * remove_empty_loop handles a block that branches to itself: if its statements are a single step
 * of a counter and stores of constants, the closing test is replaced by one assignment of the
 * counter's final value and a branch to the exit. rotate_loops changes only the chain of blocks,
 * not their statements or edges. It finds loops by comparing dfn numbers, which must equal each
 * block's position in the chain plus one, so the chain is renumbered after each move.
 */
#include "optimize/loops.hpp"

#include <algorithm>

#include "optimize/cfgedit.hpp"
#include "optimize/layout.hpp"
#include "optimize/fold.hpp"
#include "optimize/printer.hpp"
#include "optimize/relations.hpp"
#include "optimize/rules.hpp"
#include "optimize/writer.hpp"

namespace kv::refine {

using namespace icode;

namespace {

// A variable of an integral basic type that the loop may count.
bool is_count_variable(const Tree* x) {
    return is_bare_name(x) && !(x->node.qual & Q_VOLATILE) && is_integral_type(x->node.type);
}

// Storing such a value once leaves the same result as storing it on every pass, so these stores
// can stay in the block when the loop around them goes.
bool is_constant_value(const Tree* t) {
    while (t && (t->node.op == SCONV || t->node.op == PCONV)) t = t->left.get();
    if (!t) return false;
    if (t->node.op == ICON || t->node.op == FCON || t->node.op == SCON) return true;
    return t->node.op == UAND && is_bare_name(t->left.get());
}

// x = x + 1 (or x += 1, x++ as a statement) on an integral variable.
const Tree* increment_target(const Tree& t) {
    const Tree* x = t.left.get();
    if (!is_count_variable(x) || t.node.type != x->node.type) return nullptr;
    const Tree* v = t.right.get();
    if (!v) return nullptr;
    auto is_one = [](const Tree* c) { return c && c->node.op == ICON && icon_value(c->node) == 1; };
    if ((t.node.op == PLUSASG || t.node.op == PLUSPLUS) && is_one(v)) return x;
    if (t.node.op == ASG && v->node.op == PLUS && v->node.type == x->node.type &&
        same_tree(v->left.get(), x) && is_one(v->right.get()))
        return x;
    return nullptr;
}

// The address of a store target is a constant or the target is a variable.
bool is_simple_store_target(const Tree* t) {
    if (is_bare_name(t)) return !(t->node.qual & Q_VOLATILE);
    if (t && t->node.op == UMULT && !(t->node.qual & Q_VOLATILE)) return is_constant_value(t->left.get());
    return false;
}

bool reads_memory(const Tree* t) {
    std::vector<const Tree*> stack{t};
    while (!stack.empty()) {
        const Tree* x = stack.back();
        stack.pop_back();
        if (!x) continue;
        if (x->node.op == UMULT || x->node.op == STREF) return true;
        stack.push_back(x->left.get());
        stack.push_back(x->right.get());
    }
    return false;
}

// A store to `t` may change the value of `b`: the same variable, or one
// side goes through memory (any variable may be reached through a pointer).
bool may_write(const Tree* t, const Tree* b) {
    while (t && t->node.op == STDOT) t = t->left.get();
    if (is_bare_name(t)) return names_var(b, t->node.value) || reads_memory(b);
    return true;
}

// The relation that holds while the loop goes on: the test when its
// nonzero target is the head, the opposite test when its zero target is.
TreePtr stay_condition(const Tree& test, bool back_on_nonzero) {
    if (back_on_nonzero) return copy_tree(test);
    // Only integral tests are turned round: with a NaN both `a < b` and `a >= b` are false, so for
    // floating types the opposite relation is not the negation. `if (i >= 10)` leaving the loop
    // gives `i < 10`.
    std::uint8_t n = negate_rel(test.node.op);
    if (n == ILLOP || !test.left || !test.right || !is_integral_type(test.left->node.type))
        return nullptr;
    TreePtr c = copy_tree(test);
    c->node.op = n;
    return c;
}

// Every way into the loop from outside tests the loop's condition true.
bool entered_true(const FlowGraph& g, const Block& h, const Tree& stay, std::uint32_t counter) {
    if (entry_repeats_back_test(h, counter)) return true;
    bool any = false;
    for (const Block* p : h.preds) {
        if (p == &h) continue;
        any = true;
        if (p->stmts.empty() || !p->stmts.back().tree) return false;
        const Tree& t = *p->stmts.back().tree;
        if (t.node.op != IF || !t.left || !t.right || t.right->node.op != COMMA) return false;
        const Block* nz = label_target(g, static_cast<int>(t.right->left->node.value));
        const Block* z = label_target(g, static_cast<int>(t.right->right->node.value));
        // If both targets or neither is the head, the branch says nothing about the condition on
        // entry.
        if ((nz == &h) == (z == &h)) return false;
        if (!test_implies(*t.left, nz == &h, stay, true)) return false;
    }
    return any;
}

// The final value of a count down to 0 by the test itself: x += -1,
// x -= 1, x = x - 1, x = x + (-1), bare or compared unequal to 0.
const Tree* count_down_variable(const Tree* t) {
    if (t->node.op == NEQ && t->right && t->right->node.op == ICON && icon_value(t->right->node) == 0)
        t = t->left.get();
    if (!t || !is_count_variable(t->left.get()) || !t->right) return nullptr;
    const Tree* x = t->left.get();
    const Tree* c = t->right.get();
    // Both sides are wrapped to the type of x, so in an unsigned 16-bit type a step of 65535
    // counts as -1.
    auto minus_one = [x](const Tree* k) {
        return k->node.op == ICON &&
               wrap_to_type(icon_value(k->node), x->node.type) == wrap_to_type(-1, x->node.type);
    };
    if (t->node.type != x->node.type) return nullptr;
    if (t->node.op == PLUSASG && minus_one(c)) return x;
    if (t->node.op == MINUSASG && c->node.op == ICON && icon_value(c->node) == 1) return x;
    if (t->node.op == ASG && c->node.type == x->node.type && same_tree(c->left.get(), x)) {
        if (c->node.op == MINUS && c->right && c->right->node.op == ICON && icon_value(c->right->node) == 1)
            return x;
        if (c->node.op == PLUS && c->right && minus_one(c->right.get())) return x;
    }
    return nullptr;
}

}  // namespace

// Every check is made before the first change, so a false result leaves the block as it was.
bool remove_empty_loop(Context& ctx, FlowGraph& g, Block& h) {
    if (h.stmts.empty()) return false;
    std::size_t i = 0;
    if (h.stmts[0].tree && h.stmts[0].tree->node.op == LOOP) ++i;
    const Tree* increment = nullptr;
    std::vector<const Tree*> stores;
    for (; i < h.stmts.size(); ++i) {
        const Stmt& s = h.stmts[i];
        if (!s.tree) break;
        const Tree& t = *s.tree;
        if (t.node.op == NASSERT || is_comment_stmt(s)) continue;
        if (t.node.op == ASG && is_simple_store_target(t.left.get()) && is_constant_value(t.right.get())) {
            stores.push_back(t.left.get());
            continue;
        }
        // Only one step is accepted. A second one ends the scan before the last statement, and the
        // loop is kept.
        if (!increment) {
            if (const Tree* x = increment_target(t)) {
                increment = x;
                continue;
            }
        }
        break;
    }
    // The scan must have stopped at the last statement, which has to be the IF; anything else left
    // over is work the loop does.
    if (i + 1 != h.stmts.size()) return false;
    Tree& iff = *h.stmts[i].tree;
    if (iff.node.op != IF || !iff.left || !if_nonzero(iff) || !if_zero(iff)) return false;
    Block* nz = label_target(g, static_cast<int>(if_nonzero(iff)->node.value));
    Block* z = label_target(g, static_cast<int>(if_zero(iff)->node.value));
    if ((nz == &h) == (z == &h)) return false;
    const Tree* test = iff.left.get();
    if (test->node.op == ENDLOOP && test->left) test = test->left.get();
    TreePtr final_value;
    const Tree* x = nullptr;
    // No entry condition is needed here: whatever value x starts with, the loop is left only when
    // x has become 0.
    if (!increment) {
        // A count down to 0 made by the test.
        if (nz != &h || !(x = count_down_variable(test))) return false;
        for (const Tree* st : stores)
            if (may_write(st, x)) return false;
        final_value = make_icon(x->node.type, 0);
    } else {
        TreePtr stay = stay_condition(*test, nz == &h);
        if (!stay) return false;
        std::uint8_t op = stay->node.op;
        bool below = op == LT || op == ULT;
        bool up_to = op == LE || op == ULE;
        const Tree* b = stay->right.get();
        // A step of 1 towards a bound that does not change cannot jump over it, so the exit value
        // is known. The bound must be free of effects, as it is now evaluated once, and must not
        // name the counter.
        bool ok = (below || up_to) && stay->left && b && same_tree(stay->left.get(), increment) &&
                  b->node.type == increment->node.type && is_pure_value(*b) &&
                  !names_var(b, increment->node.value) && entered_true(g, h, *stay, increment->node.value);
        // Nothing the loop stores may change the bound or the count.
        for (const Tree* st : stores)
            if (ok && (may_write(st, b) || may_write(st, increment))) ok = false;
        if (!ok) return false;
        x = increment;
        final_value = copy_tree(*b);
        // With `x <= 9` the loop goes on at 9 and is left at 9 + 1 = 10.
        if (up_to)
            final_value = simplify(make_node(PLUS, x->node.type, std::move(final_value),
                                             make_icon(x->node.type, 1)));
    }
    ctx.debug("\t\tThe loop [" + std::to_string(h.dfn) + "] is essentially empty.\n");
    int exit_label = static_cast<int>((nz == &h ? if_zero(iff) : if_nonzero(iff))->node.value);
    Stmt& last = h.stmts[i];
    std::uint16_t line = last.line, rline = last.rline;
    // In the count-down case x points into the IF tree, so it is copied before that tree is freed;
    // the exit label and line numbers are read earlier for the same reason.
    TreePtr asg = make_node(ASG, x->node.type, copy_tree(*x), std::move(final_value));
    free_tree(std::move(last.tree));
    last.tree = std::move(asg);
    if (h.stmts[0].tree && h.stmts[0].tree->node.op == LOOP) {
        free_tree(std::move(h.stmts[0].tree));
        // Erasing moves the later statements down, so `last` must not be used after this.
        h.stmts.erase(h.stmts.begin());
    }
    if (ctx.opt.comments && !(h.loop_flags & 4)) {
        Stmt c;
        c.tree = make_node(ASM, 0);
        c.kind = kComment;
        c.text = "*       ----------------------- /* EMPTY LOOP DELETED */ ";
        c.line = line;
        c.rline = rline;
        h.stmts.push_back(std::move(c));
    }
    // Only statements and flags change here. The block's succs and preds still hold the edge back
    // to itself when the function returns.
    h.stmts.push_back(make_branch_stmt(exit_label, line, rline));
    h.loop_flags &= ~7;
    return true;
}

namespace {

// Numbers the chain from 1 and links it in its order.
void number_chain(FlowGraph& g, const std::vector<Block*>& chain) {
    for (std::size_t i = 0; i < chain.size(); ++i) {
        chain[i]->dfn = static_cast<int>(i) + 1;
        chain[i]->next = i + 1 < chain.size() ? chain[i + 1] : nullptr;
    }
    g.entry = chain.front();
}

}  // namespace

void rotate_loops(Context& ctx, FlowGraph& g) {
    std::vector<Block*> chain;
    for (Block* b = g.entry; b; b = b->next) chain.push_back(b);
    if (chain.size() < 3) return;
    ctx.debug("\n\n\t\t\t---------- ENTERING 'rotate_loops' ----------\n");
    if (ctx.opt.switches[1]) return;
    if (ctx.opt.switches[2]) {
        predecessor_order_layout(g);
        return;
    }
    number_chain(g, chain);
    auto names = [&ctx](const Node& n) { return name_of(ctx, n); };
    std::size_t li = chain.size() - 1;
    while (li > 0) {
        Block* l = chain[li];
        // Every successor of the latch lies before it.
        Block* m = nullptr;
        // The successor with the highest number decides: if even that one lies before the latch,
        // they all do.
        for (Block* s : l->succs)
            if (!m || s->dfn > m->dfn) m = s;
        if (!m || m == g.entry || m->dfn >= l->dfn) {
            --li;
            continue;
        }
        Block* f = li + 1 < chain.size() ? chain[li + 1] : nullptr;
        // The exit test: the last block before the latch that leaves to F,
        // or else that leaves the loop.
        Block* c = nullptr;
        if (f)
            for (Block* p : f->preds)
                if (p->dfn < l->dfn && (!c || p->dfn > c->dfn)) c = p;
        if (!c) {
            // Stops before index 0, so the entry block is never taken as the exit test.
            for (std::size_t j = li - 1; j >= 1 && !c; --j) {
                Block* x = chain[j];
                bool leaves = x->succs.empty();
                for (Block* s : x->succs) leaves |= s->dfn > l->dfn;
                if (leaves) c = x;
            }
        }
        if (!c || c == g.entry) {
            --li;
            continue;
        }
        Block* h = nullptr;
        // Takes the nearest latch successor at or before the test as the head. The entry is
        // refused, so a block A always stands before the head and chain[hi - 1] exists.
        for (Block* s : l->succs)
            if (s->dfn <= c->dfn && (!h || s->dfn > h->dfn)) h = s;
        if (!h || h == g.entry) {
            --li;
            continue;
        }
        std::size_t hi = static_cast<std::size_t>(h->dfn) - 1;
        std::size_t ci = static_cast<std::size_t>(c->dfn) - 1;
        Block* a = chain[hi - 1];
        Block* d = chain[ci + 1];
        if (ctx.odb) {
            char buf[128];
            std::snprintf(buf, sizeof buf, "\n\tCandidate: A=%d, B=%d, C=%d, D=%d, E=%d, F=%d\n", a->dfn, h->dfn,
                          c->dfn, d->dfn, l->dfn, f ? f->dfn : -1);
            ctx.debug(buf);
            if (ctx.opt.debug <= 1)
                ctx.debug(list_block_statements(l, l, names));
            else
                ctx.debug(list_block_statements(a, f ? f : l, names));
        }
        // Moves the blocks from head to test behind those from D to the latch: A B C D E F becomes
        // A D E B C F. The latch E now stands right before the head B, and the test C right before
        // F.
        std::rotate(chain.begin() + static_cast<std::ptrdiff_t>(hi),
                    chain.begin() + static_cast<std::ptrdiff_t>(ci) + 1,
                    chain.begin() + static_cast<std::ptrdiff_t>(li) + 1);
        number_chain(g, chain);
        if (ctx.odb) {
            ctx.debug("\n\tAfter loop rotation:\n\n");
            ctx.debug(list_block_statements(a, f ? f : c, names));
        }
        // The test now stands where the latch was, and the search goes on with the block before
        // it. In the example C has number 5, so li becomes 3, which is B. The index falls by one
        // with each rotation, so the loop ends.
        li = static_cast<std::size_t>(c->dfn) - 2;
    }
}

}  // namespace kv::refine
