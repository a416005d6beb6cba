/*
 * Takes nested stores and steps of locals out into statements of their own, and moves simple
 * stores down towards their first use. hoist_nested_assignments works on one block, placing stores
 * in front of their statement and then steps behind it, with the variable's name left in their
 * place. delay_assignments walks the block chain from its end and carries each movable store past
 * statements, loops and branches that do not mention its variable. Both look candidates up by
 * binary search, so the list must be ascending. The live sets are read as given and not updated by
 * the moves.
 */
#include "optimize/delay.hpp"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "optimize/assigns.hpp"
#include "optimize/cfgedit.hpp"
#include "optimize/fold.hpp"
#include "optimize/ops.hpp"
#include "optimize/printer.hpp"
#include "optimize/temps.hpp"
#include "optimize/writer.hpp"

namespace kv::refine {

using namespace icode;

namespace {

constexpr std::uint8_t INITLOOP = 156;
// Trees deeper than this are left as they are.
constexpr int kMaxDepth = 200;

// What evaluating an operator does besides computing its value: 0 nothing,
// 1 a store, 2 a jump, -1 anything else (calls, sequences, loop forms).
int op_effect(std::uint8_t op) {
    // The result is handed to the operands as `parent_effect`, and a nested store or step is taken
    // out only where that is 0. So `a = b = 1` stays whole, the inner store sitting right under
    // another store, while the inner store of `a = (b = 1) + 2` can leave.
    if (op == ASG || op == STASG || op == PLUSPLUS || op == MINMIN || is_opassign(op)) return 1;
    switch (op) {
        case RETURN: case URETURN: case SWITCH: case CBRANCH: case BRANCH: case IF: case LABELDEF:
            return 2;
        case CALL: case UCALL: case STCALL: case USTCALL: case XCALL: case UXCALL: case ARASG: case PCOMMA:
        case COMMAOP: case LOOP: case ENDLOOP: case INITLOOP: case NASSERT: case ASSERT: case MEMCPY: case ASM:
        case NOP: case UPLUS: case INDEX: case INIT: case ZINIT: case ILLOP:
            return -1;
        default:
            return 0;
    }
}

bool refers(const Tree* root, std::uint32_t id) {
    std::vector<const Tree*> stack{root};
    while (!stack.empty()) {
        const Tree* t = stack.back();
        stack.pop_back();
        if (!t) continue;
        if (t->node.op == NAME && t->node.value == id) return true;
        stack.push_back(t->left.get());
        stack.push_back(t->right.get());
    }
    return false;
}

bool block_refers(const Block& b, std::uint32_t id) {
    for (const Stmt& s : b.stmts)
        if (refers(s.tree.get(), id)) return true;
    return false;
}

bool is_icon_zero(const Tree* t) { return t && t->node.op == ICON && !t->left && t->node.value == 0; }

// `out` holds the statements made from one tree and is emptied before each tree, while `changed`
// stays set for the whole block. In both walks `protect` spares just the root of the tree it is
// passed with; the nodes below it are judged on their own.
struct Hoister {
    const std::vector<std::uint32_t>& cands;
    std::vector<TreePtr> out;  // statements made, in order
    bool changed = false;

    bool qualifies(const Tree* x) const {
        return x && x->node.op == NAME && !x->left && !x->right && !(x->node.qual & Q_VOLATILE) &&
               std::binary_search(cands.begin(), cands.end(), x->node.value);
    }

    static bool is_store(std::uint8_t op) { return op == ASG || is_opassign(op); }

    // Nested assignments and first parts of commas, in front.
    void assignments(TreePtr& slot, int parent_effect, bool protect, int depth) {
        Tree* t = slot.get();
        if (!t || depth > kMaxDepth) return;
        std::uint8_t op = t->node.op;
        if (!protect && op == COMMAOP && t->left && t->right) {
            // `x = (f(), b) + 1` becomes `f()` followed by `x = b + 1`. The first part's own
            // nested stores go out before it, and keep_side_effects may leave nothing of it to
            // emit. The rest takes the comma's slot and is walked again under the same parent,
            // since it may itself be a store or another comma.
            TreePtr first = std::move(t->left);
            TreePtr rest = std::move(t->right);
            assignments(first, -1, true, depth + 1);
            first = keep_side_effects(std::move(first));
            if (first) out.push_back(std::move(first));
            free_tree(std::move(slot));
            slot = std::move(rest);
            changed = true;
            assignments(slot, parent_effect, protect, depth + 1);
            return;
        }
        if (!protect && parent_effect == 0 && is_store(op) && qualifies(t->left.get())) {
            // Inner stores must come out before the store that reads them: `a = (b = (c = 1) + 2)
            // + 3` gives `c = 1`, then `b = c + 2`, and leaves `a = b + 3`.
            operands(*t, depth);
            TreePtr name = copy_tree(*t->left);
            out.push_back(std::move(slot));
            slot = std::move(name);
            changed = true;
            return;
        }
        operands(*t, depth);
    }

    void operands(Tree& t, int depth) {
        std::uint8_t op = t.node.op;
        int e = op_effect(op);
        switch (op) {
            case LOOP: case ENDLOOP:
                // A loop form such as ENDLOOP(c = c - 1) carries its step inside it, so nothing is
                // taken out of it.
                return;
            case EQ: case NEQ: case LT: case GE:
                // A store compared with zero keeps its place: `(a = b) != 0` stays as it is, while
                // `(a = b) != 5` becomes `a = b` and `a != 5`.
                if (is_icon_zero(t.right.get())) {
                    assignments(t.left, e, true, depth + 1);
                    return;
                }
                break;
            case ACONV:
                if (t.left && (t.left->node.type == t.node.type ||
                               (is_pointer(t.node.type) && is_pointer(t.left->node.type)))) {
                    assignments(t.left, e, true, depth + 1);
                    return;
                }
                break;
            case RETURN: case COMMA: case PCOMMA:
                assignments(t.left, e, true, depth + 1);
                assignments(t.right, e, true, depth + 1);
                return;
            case COMMAOP:
                // A sequence left in place: its second part runs after its
                // first, so nothing of the second part may move in front of
                // a first part that does something.
                assignments(t.left, e, false, depth + 1);
                // Purity is asked after the first part has been walked, because by then its nested
                // stores may have gone to the front and left a plain value.
                if (t.left && is_pure_value(*t.left)) assignments(t.right, e, false, depth + 1);
                return;
            case INITLOOP:
                assignments(t.right, e, true, depth + 1);
                return;
            case QUEST: case ANDAND: case OROR: case SWITCH: case NASSERT: case ASSERT: case IF:
                // Only the first operand is sure to run. In `p && (a = 1)` the store depends on p,
                // and in front of the statement it would happen regardless, so the right side is
                // not entered.
                assignments(t.left, e, true, depth + 1);
                return;
            default:
                break;
        }
        assignments(t.left, e, false, depth + 1);
        assignments(t.right, e, false, depth + 1);
    }

    // Steps by a constant whose old value is used, behind the statement.
    void steps(TreePtr& slot, int parent_effect, bool protect, int depth) {
        Tree* t = slot.get();
        if (!t || depth > kMaxDepth) return;
        std::uint8_t op = t->node.op;
        if (!protect && parent_effect == 0 && (op == PLUSPLUS || op == MINMIN) && qualifies(t->left.get()) &&
            t->right && t->right->node.op == ICON) {
            // The expression keeps reading the old value and the step follows as a compound
            // assignment: `a = i++ + 1` becomes `a = i + 1` and then `i += 1`.
            out.push_back(make_node(op == PLUSPLUS ? PLUSASG : MINUSASG, t->node.type, copy_tree(*t->left),
                                    copy_tree(*t->right)));
            TreePtr name = copy_tree(*t->left);
            free_tree(std::move(slot));
            slot = std::move(name);
            changed = true;
            return;
        }
        int e = op_effect(op);
        switch (op) {
            case QUEST: case ANDAND: case OROR: case RETURN: case SWITCH: case CALL: case STCALL: case XCALL:
            case LOOP: case ENDLOOP: case IF:
                // Even the operand that is sure to run is left alone here. In `i++ && i` the right
                // side must see the stepped value, and behind a RETURN or a taken IF the new
                // statement would not be reached.
                return;
            case PCOMMA:
                steps(t->left, e, true, depth + 1);
                steps(t->right, e, true, depth + 1);
                return;
            case COMMAOP: case INITLOOP:
                // A step in the first part of a comma has to be done before the second part runs,
                // so it cannot wait until after the statement; only the second part is searched.
                steps(t->right, e, true, depth + 1);
                return;
            case NASSERT: case ASSERT:
                steps(t->left, e, true, depth + 1);
                return;
            default:
                steps(t->left, e, false, depth + 1);
                steps(t->right, e, false, depth + 1);
        }
    }
};

Stmt made_stmt(TreePtr t, const Stmt& like) {
    Stmt s;
    s.tree = std::move(t);
    s.line = like.line;
    s.rline = like.rline;
    return s;
}

}  // namespace

bool hoist_nested_assignments(Context&, Block& b, const std::vector<std::uint32_t>& candidates) {
    Hoister h{candidates, {}, false};
    std::vector<Stmt>& st = b.stmts;
    // Going backwards, the statements inserted at i are not visited again. The root is passed as
    // protected, so a statement that is itself a store is not pulled out of its own place.
    for (std::size_t i = st.size(); i-- > 0;) {
        if (!st[i].tree || st[i].tree->node.op == ASM) continue;
        h.out.clear();
        h.assignments(st[i].tree, 2, true, 0);
        if (h.out.empty()) continue;
        // The new statements take their line numbers from st[i] and are built before the
        // insertion, which shifts that element.
        std::vector<Stmt> made;
        for (TreePtr& t : h.out) made.push_back(made_stmt(std::move(t), st[i]));
        st.insert(st.begin() + static_cast<std::ptrdiff_t>(i), std::make_move_iterator(made.begin()),
                  std::make_move_iterator(made.end()));
    }
    // This pass comes second so that it also sees the stores just moved to the front: `x = (a =
    // i++ + 1) + 2` ends as `a = i + 1`, `i += 1`, `x = a + 2`. The block's last statement is
    // skipped, so no step is put behind a closing jump.
    for (std::size_t i = 0; i + 1 < st.size();) {
        if (!st[i].tree || st[i].tree->node.op == ASM) {
            ++i;
            continue;
        }
        h.out.clear();
        h.steps(st[i].tree, 2, true, 0);
        std::vector<Stmt> made;
        for (TreePtr& t : h.out) made.push_back(made_stmt(std::move(t), st[i]));
        st.insert(st.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::make_move_iterator(made.begin()),
                  std::make_move_iterator(made.end()));
        i += 1 + made.size();
    }
    return h.changed;
}

namespace {

// `chain` is the block order and `pos` its inverse. The region tests compare these positions, so
// they hold only while the chain keeps its order; moves shift statements between blocks and leave
// the blocks themselves alone.
struct Delayer {
    Context& ctx;
    FlowGraph& g;
    const LiveVars& lv;
    const std::vector<std::uint32_t>& cands;
    std::vector<Block*> chain;
    std::unordered_map<const Block*, std::size_t> pos;

    std::string text(const Tree& t) const {
        return tree2infix(t, [this](const Node& n) { return name_of(ctx, n); });
    }

    bool qualifies(const Tree* x) const {
        return x && x->node.op == NAME && !x->left && !x->right && !(x->node.qual & Q_VOLATILE) &&
               std::binary_search(cands.begin(), cands.end(), x->node.value) &&
               (is_pointer(x->node.type) || type_bits(x->node.type) > 0);
    }

    // The variable of a statement that stores a constant or an address or
    // steps by a constant; 0 for any other statement.
    std::uint32_t delayable(const Tree* t) const {
        // The accepted values do not depend on where they are computed: constants, and addresses
        // of named variables, possibly under SCONV or PCONV. A step depends on its own variable
        // alone, which no statement it passes refers to. Id 0 can mean "none" because symbol ids
        // start at 1.
        if (!t) return 0;
        if ((t->node.op == PLUSPLUS || t->node.op == MINMIN) && qualifies(t->left.get()) && t->right &&
            t->right->node.op == ICON)
            return t->left->node.value;
        if (t->node.op != ASG || !qualifies(t->left.get())) return 0;
        const Tree* v = t->right.get();
        while (v && (v->node.op == SCONV || v->node.op == PCONV)) v = v->left.get();
        if (!v) return 0;
        if ((v->node.op == ICON || v->node.op == SCON || v->node.op == FCON) && !v->left && !v->right)
            return t->left->node.value;
        if (v->node.op == UAND && v->left && v->left->node.op == NAME && !v->left->left && !v->left->right)
            return t->left->node.value;
        return 0;
    }

    bool live(const Block* b, std::uint32_t id, bool out) const {
        // A variable without a live number counts as not live, which makes next_block give up on
        // it.
        if (id >= lv.lva.size() || lv.lva[id] < 0) return false;
        const LiveSets* sets = lv.sets_of(b);
        if (!sets) return false;
        return (out ? sets->out : sets->in).test(lv.lva[id]);
    }

    std::size_t at(const Block* b) const {
        auto it = pos.find(b);
        // A block off the chain also gives 0, the entry's position, so callers ask on_chain first
        // where that can happen.
        return it == pos.end() ? 0 : it->second;
    }
    bool on_chain(const Block* b) const { return pos.count(b) != 0; }

    // Blocks from chain position `first` up to (not including) `end`: none
    // refers to the variable, their predecessors lie in [lo, hi] and their
    // successors in [first, end].
    bool closed_region(std::size_t first, std::size_t end, std::size_t lo, std::size_t hi, std::uint32_t id) const {
        // With no reference inside and no edge in or out beyond the given bounds, control that
        // enters the region can only come out at `end`, and the variable's value makes no
        // difference on the way. An empty range is refused.
        if (first >= end || end > chain.size()) return false;
        for (std::size_t i = first; i < end; ++i) {
            const Block* r = chain[i];
            if (block_refers(*r, id)) return false;
            for (const Block* p : r->preds)
                if (!on_chain(p) || at(p) < lo || at(p) > hi) return false;
            for (const Block* s : r->succs)
                if (!on_chain(s) || at(s) < first || at(s) > end) return false;
        }
        return true;
    }

    Block* next_block(std::uint32_t id, Block* c) const {
        // Finds the block where the search goes on after c, or null. Each block returned lies
        // further down the chain than c, and the shapes are tried before the plain case of a
        // single live successor.
        if (c->succs.empty() || !live(c, id, true)) return nullptr;
        std::size_t pc = at(c);
        if (c->succs.size() == 1) {
            Block* s1 = c->succs[0];
            // Past a loop that does not refer to the variable.
            if (pc + 1 < chain.size() && chain[pc + 1] == s1 && s1->preds.size() == 2) {
                // p is the latch, the other way into the loop head s1, and may be s1 itself. With
                // c at position 3, s1 at 4, p at 6 and the exit q at 7, blocks 4 to 6 may be
                // entered only from 3 to 6 and may leave only to 4 to 7.
                Block* p = s1->preds[0] == c ? s1->preds[1] : s1->preds[0];
                if (p != c && on_chain(p) && p->succs.size() == 2) {
                    Block* q = p->succs[0] == s1 ? p->succs[1] : p->succs[0];
                    if (q != s1 && on_chain(q) && at(q) == at(p) + 1 && q->preds.size() == 1 &&
                        q->preds[0] == p && closed_region(at(s1), at(q), pc, at(p), id))
                        return q;
                }
            }
        } else if (c->succs.size() == 2) {
            Block* l = c->succs[0];
            Block* h = c->succs[1];
            if (on_chain(l) && on_chain(h) && l != h) {
                if (at(l) > at(h)) std::swap(l, h);
                if (at(l) > pc && live(l, id, false) && live(h, id, false)) {
                    // Past two arms that meet again.
                    if (l->preds.size() == 1 && h->preds.size() == 1 && l->succs.size() == 1 &&
                        h->succs.size() == 1 && l->succs[0] == h->succs[0]) {
                        // The join must have just the two arms as predecessors. Another way in
                        // would run the moved store on a path that did not have it.
                        Block* j = l->succs[0];
                        if (on_chain(j) && at(j) > at(h) && j->preds.size() == 2 && !block_refers(*l, id) &&
                            !block_refers(*h, id))
                            return j;
                    }
                    // Past a region that flows into the other successor.
                    if (at(l) == pc + 1 && h->preds.size() == 2 && at(h) > 0) {
                        // This is a branch around a region: with c at 3 and h at 6, blocks 4 and 5
                        // form the region, and h may be entered only from c and from block 5. Both
                        // ways passed the store in c, so at h it still runs once on each.
                        Block* before = chain[at(h) - 1];
                        bool from_before = h->preds[0] == before || h->preds[1] == before;
                        bool from_c = h->preds[0] == c || h->preds[1] == c;
                        if (from_before && from_c && closed_region(at(l), at(h), pc, at(h) - 1, id)) return h;
                    }
                }
            }
        }
        // The one successor where the variable is live, entered from here alone.
        Block* only = nullptr;
        // Successors where the variable is dead do not miss the store. Two live ones would need
        // two copies, and a successor with another predecessor would run the store on a path that
        // lacked it, so both cases give null.
        int n = 0;
        for (Block* s : c->succs)
            if (live(s, id, false)) {
                only = s;
                ++n;
            }
        if (n != 1 || !on_chain(only) || at(only) <= pc || only->preds.size() != 1) return nullptr;
        return only;
    }

    // Moves statement `si` of block `b` down; true when it moved.
    bool consider(Block& b, std::size_t si, std::uint32_t id) {
        std::vector<Stmt>& st = b.stmts;
        const Tree& a = *st[si].tree;
        // The store already stands right before its first use.
        if (si + 1 < st.size() && refers(st[si + 1].tree.get(), id)) return false;
        if (ctx.odb) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "\n\tBB %d (line %d): Considering delaying ", b.dfn, st[si].rline);
            ctx.debug(buf + text(a) + "\n");
            ctx.debug(list_block_statements(&b, &b, [this](const Node& n) { return name_of(ctx, n); }));
        }
        Block* d = &b;
        // k is the index in d of the first statement that refers to the variable, and the search
        // starts just below the store.
        std::size_t k = si + 1;
        std::unordered_set<const Block*> seen{&b};
        for (;;) {
            while (k < d->stmts.size() && !refers(d->stmts[k].tree.get(), id)) ++k;
            if (k < d->stmts.size()) break;
            Block* nb = next_block(id, d);
            if (!nb || !seen.insert(nb).second) {
                // With no reference found and nowhere further to go, the store is to stand in
                // front of the last block's last statement, so that a closing jump stays last.
                k = d->stmts.empty() ? 0 : d->stmts.size() - 1;
                break;
            }
            d = nb;
            k = 0;
        }
        if (d->stmts.empty()) return false;
        if (d == &b) {
            // In its own block, a place right below the store is the one it already has.
            if (k <= si + 1) return false;
            // A step whose variable is not mentioned further down its own block stays where it is.
            // A constant store may still sink to just before the last statement.
            bool step = a.node.op == PLUSPLUS || a.node.op == MINMIN;
            if (k == st.size() - 1 && !refers(st[k].tree.get(), id) && (step || refers(a.right.get(), id)))
                return false;
        }
        const Stmt& target = d->stmts[k];
        if (ctx.odb) {
            const std::string& name = ctx.symbols[id - 1].rec.name;
            char buf[160];
            std::snprintf(buf, sizeof buf, "\n\tDelaying assignment to '%s' from BB %d to BB %d\n", name.c_str(),
                          b.dfn, d->dfn);
            ctx.debug(buf);
            ctx.debug("\tInserting   '" + text(a) + "'\n");
            ctx.debug("\tin front of '" + (target.tree ? text(*target.tree) : std::string()) + "'\n");
        }
        Stmt moved = std::move(st[si]);
        st.erase(st.begin() + static_cast<std::ptrdiff_t>(si));
        // The erase shifted the target down by one. In `x = 1; a = 2; b = 3; y = x` the store is
        // at 0 and k is 3; after the erase k is 2, which puts `x = 1` right before `y = x`.
        if (d == &b) --k;
        d->stmts.insert(d->stmts.begin() + static_cast<std::ptrdiff_t>(k), std::move(moved));
        // In its new block the store may have landed beside another assignment to the same
        // variable, so neighbours there are combined.
        if (d != &b) combine_neighbour_assignments(ctx, d->stmts, cands);
        return true;
    }
};

}  // namespace

bool delay_assignments(Context& ctx, FlowGraph& g, const LiveVars& lv,
                       const std::vector<std::uint32_t>& candidates) {
    if (!g.entry) return false;
    ctx.debug("\n\n\t\t\t---------- ENTERING 'delay_assignments' ----------\n");
    Delayer d{ctx, g, lv, candidates, {}, {}};
    for (Block* b = g.entry; b; b = b->next) {
        d.pos[b] = d.chain.size();
        d.chain.push_back(b);
    }
    if (ctx.odb && ctx.opt.debug >= 2)
        ctx.debug(list_block_statements(d.chain.front(), d.chain.back(),
                                        [&ctx](const Node& n) { return name_of(ctx, n); }));
    bool emptied = false;
    // Blocks are taken from the end of the chain, so a store that moves to a later block lands
    // where the walk has already been and is not considered again.
    for (auto it = d.chain.rbegin(); it != d.chain.rend(); ++it) {
        Block& b = **it;
        // A block that already starts with a jump has nothing to move, and skipping it means
        // `emptied` reports only blocks that the moves brought to that state.
        if (b.stmts.empty() || (b.stmts.front().tree && b.stmts.front().tree->node.op == BRANCH)) continue;
        bool moved = false;
        // From the bottom up, a lower store has found its place before the one above it starts
        // looking.
        for (std::size_t i = b.stmts.size(); i-- > 0;) {
            if (i >= b.stmts.size()) continue;
            std::uint32_t id = d.delayable(b.stmts[i].tree.get());
            if (id != 0 && d.consider(b, i, id)) moved = true;
        }
        if (moved && !b.stmts.empty() && b.stmts.front().tree && b.stmts.front().tree->node.op == BRANCH)
            emptied = true;
    }
    return emptied;
}

}  // namespace kv::refine
