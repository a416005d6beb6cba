// `fold_tests`: the relations that branch conditions and assertions
// establish, carried over the flow graph (backward, then forward), decide
// later tests and assertions; a decided test becomes a jump, a decided
// assertion leaves a comment.
#include <algorithm>
#include <cstdio>

#include "optimize/cfgedit.hpp"
#include "optimize/dataflow.hpp"
#include "optimize/fold.hpp"
#include "optimize/ops.hpp"
#include "optimize/relations.hpp"
#include "optimize/temps.hpp"

namespace kv::refine {

using namespace icode;

namespace {

bool is_relation(std::uint8_t op) { return negate_rel(op) != ILLOP; }
bool is_unsigned_rel(std::uint8_t op) { return op == ULE || op == ULT || op == UGE || op == UGT; }

std::uint64_t relation_key(std::uint8_t op, int l, int r) {
    return static_cast<std::uint64_t>(op) << 56 ^ static_cast<std::uint64_t>(static_cast<std::uint32_t>(l)) << 28 ^
           static_cast<std::uint32_t>(r);
}

int find_relation(Dataflow& df, std::uint8_t op, int l, int r) {
    auto match = [&](std::uint8_t o, int x, int y) {
        auto it = df.rel_index.find(relation_key(o, x, y));
        if (it == df.rel_index.end()) return -1;
        const Relation& e = df.relations[static_cast<std::size_t>(it->second)];
        return e.op == o && e.left == x && e.right == y ? it->second : -1;
    };
    int k = match(op, l, r);
    if (k >= 0) return k;
    std::uint8_t s = swap_rel(op);
    return s != ILLOP ? match(s, r, l) : -1;
}

int make_relation(Dataflow& df, std::uint8_t op, const Tree* l, const Tree* r) {
    int lt = df.depnum(l), rt = df.depnum(r);
    int k = find_relation(df, op, lt, rt);
    if (k >= 0) return k;
    Relation e;
    e.op = op;
    e.left = lt;
    e.right = rt;
    e.left_tree = l;
    e.right_tree = r;
    df.relations.push_back(std::move(e));
    k = static_cast<int>(df.relations.size()) - 1;
    df.rel_index.emplace(relation_key(op, lt, rt), k);
    return k;
}

// x op1 c1 implies x op2 c2 for constants of one type.
bool constants_imply(std::uint8_t op1, const Node& k1, std::uint8_t op2, const Node& k2) {
    if (k1.type != k2.type) return false;
    int bits = type_bits(k1.type);
    if (bits != 16 && bits != 32) return false;
    std::uint64_t mask = bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    std::uint64_t u1 = k1.value & mask, u2 = k2.value & mask;
    auto sext = [bits](std::uint64_t u) {
        return bits == 16 ? static_cast<std::int64_t>(static_cast<std::int16_t>(u)) : static_cast<std::int64_t>(static_cast<std::int32_t>(u));
    };
    std::int64_t s1 = sext(u1), s2 = sext(u2);
    std::int64_t smax = bits == 16 ? 32767 : 2147483647LL;
    std::int64_t smin = -smax - 1;
    if (op1 == EQ) {
        switch (op2) {
            case NEQ: return u1 != u2;
            case LE: return s1 <= s2;
            case LT: return s1 < s2;
            case GE: return s1 >= s2;
            case GT: return s1 > s2;
            case ULE: return u1 <= u2;
            case ULT: return u1 < u2;
            case UGE: return u1 >= u2;
            case UGT: return u1 > u2;
            default: return false;
        }
    }
    bool uns = is_unsigned_rel(op1);
    if (uns != is_unsigned_rel(op2) && op2 != NEQ) return false;
    std::int64_t c1 = uns ? static_cast<std::int64_t>(u1) : s1;
    std::int64_t c2 = uns ? static_cast<std::int64_t>(u2) : s2;
    std::int64_t hi = uns ? static_cast<std::int64_t>(mask) : smax;
    std::int64_t lo = uns ? 0 : smin;
    switch (op1) {
        case LE: case ULE:
            if (op2 == NEQ) return c1 < c2;
            if (op2 == op1) return c1 <= c2;
            if (op2 == (uns ? ULT : LT)) return c1 < c2;
            return false;
        case LT: case ULT:
            if (op2 == NEQ) return c1 <= c2;
            if (op2 == op1) return c1 <= c2;
            if (op2 == (uns ? ULE : LE)) return c2 + 1 <= hi && c1 <= c2 + 1;
            return false;
        case GE: case UGE:
            if (op2 == NEQ) return c1 > c2;
            if (op2 == op1) return c1 >= c2;
            if (op2 == (uns ? UGT : GT)) return c1 > c2;
            return false;
        case GT: case UGT:
            if (op2 == NEQ) return c1 >= c2;
            if (op2 == op1) return c1 >= c2;
            if (op2 == (uns ? UGE : GE)) return c2 - 1 >= lo && c1 >= c2 - 1;
            return false;
        default:
            return false;
    }
}

std::uint64_t constant_bits(const Node& k) {
    return k.value & (type_bits(k.type) == 16 ? 0xFFFFu : 0xFFFFFFFFu);
}

// Facts implied by op(a, b), a and b given as triples and b's tree.
void implied_by(Dataflow& df, std::uint8_t op, int a, int b, const Tree* btree, TripleSet& facts) {
    auto it = df.rel_views.find(a);
    if (it == df.rel_views.end()) return;
    const RelationViews& views = it->second;
    // Other right operands matter only when both are constants, and a
    // relation found unequal says nothing of other constants.
    if (!btree || btree->node.op != ICON || op == NEQ) {
        auto at = std::lower_bound(views.all.begin(), views.all.end(), b,
                                   [](const RelationView& v, int r) { return v.right < r; });
        for (; at != views.all.end() && at->right == b; ++at)
            if (operator_implies(op, at->op)) facts.set(at->number);
        return;
    }
    if (op != EQ) {
        for (const RelationView& v : views.all) {
            bool yes = false;
            if (v.right == b) yes = operator_implies(op, v.op);
            else if (v.right_tree && v.right_tree->node.op == ICON)
                yes = constants_imply(op, btree->node, v.op, v.right_tree->node);
            if (yes) facts.set(v.number);
        }
        return;
    }
    // Equal to a constant: the relations on b itself, those on other
    // constants, and every inequality with another constant of b's type.
    auto at = std::lower_bound(views.all.begin(), views.all.end(), b,
                               [](const RelationView& v, int r) { return v.right < r; });
    for (; at != views.all.end() && at->right == b; ++at)
        if (operator_implies(op, at->op)) facts.set(at->number);
    for (const RelationView& v : views.constants)
        if (v.right != b && constants_imply(op, btree->node, v.op, v.right_tree->node)) facts.set(v.number);
    for (const RelationViews::Unequal& u : views.unequal) {
        if (u.type != btree->node.type) continue;
        TripleSet implied = u.numbers;
        auto same = u.by_value.find(constant_bits(btree->node));
        if (same != u.by_value.end())
            for (int number : same->second) implied.reset(number);
        facts.unite(implied);
    }
}

}  // namespace

void build_relations(Dataflow& df) {
    df.relations.clear();
    df.rel_index.clear();
    for (int t = 0; t < df.n; ++t) {
        const Tree* x = df.table[static_cast<std::size_t>(t)];
        if (!is_relation(x->node.op) || !x->left || !x->right) continue;
        if (df.depnum(x->left.get()) < 0 || df.depnum(x->right.get()) < 0) continue;
        int k = make_relation(df, x->node.op, x->left.get(), x->right.get());
        if (df.relations[static_cast<std::size_t>(k)].number < 0) df.relations[static_cast<std::size_t>(k)].number = t;
        make_relation(df, negate_rel(x->node.op), x->left.get(), x->right.get());
        if (x->node.op != EQ && x->node.op != NEQ) {
            make_relation(df, EQ, x->left.get(), x->right.get());
            make_relation(df, NEQ, x->left.get(), x->right.get());
        }
    }
    df.rel_views.clear();
    auto file = [&](int left, std::uint8_t op, int right, const Tree* right_tree, int number) {
        RelationViews& views = df.rel_views[left];
        views.all.push_back({op, right, right_tree, number});
        if (!right_tree || right_tree->node.op != ICON) return;
        std::uint16_t type = right_tree->node.type;
        // Another constant never implies equality.
        if (op == EQ) return;
        if (op != NEQ) {
            views.constants.push_back({op, right, right_tree, number});
            return;
        }
        int bits = type_bits(type);
        if (bits != 16 && bits != 32) return;  // implied by nothing but itself
        auto u = std::find_if(views.unequal.begin(), views.unequal.end(),
                              [&](const RelationViews::Unequal& x) { return x.type == type; });
        if (u == views.unequal.end()) {
            views.unequal.push_back({type, TripleSet(df.n), {}});
            u = views.unequal.end() - 1;
        }
        u->numbers.set(number);
        u->by_value[constant_bits(right_tree->node)].push_back(number);
    };
    for (const Relation& e : df.relations) {
        if (e.number < 0) continue;
        file(e.left, e.op, e.right, e.right_tree, e.number);
        std::uint8_t s = swap_rel(e.op);
        if (s != ILLOP) file(e.right, s, e.left, e.left_tree, e.number);
    }
    for (auto& [left, views] : df.rel_views)
        std::stable_sort(views.all.begin(), views.all.end(),
                         [](const RelationView& x, const RelationView& y) { return x.right < y.right; });
}

void add_relation_facts(Dataflow& df, const Tree& rel, bool sense, TripleSet& facts) {
    std::uint8_t op = rel.node.op == ASG ? static_cast<std::uint8_t>(EQ) : rel.node.op;
    if (!is_relation(op) || !rel.left || !rel.right) return;
    int l = df.depnum(rel.left.get()), r = df.depnum(rel.right.get());
    if (l < 0 || r < 0) return;
    if (!sense) op = negate_rel(op);
    if (op == ILLOP) return;
    implied_by(df, op, l, r, rel.right.get(), facts);
    std::uint8_t s = swap_rel(op);
    if (s != ILLOP) implied_by(df, s, r, l, rel.left.get(), facts);
}

namespace {

struct Folder {
    Dataflow& df;
    TripleSet facts, killed;

    explicit Folder(Dataflow& d) : df(d), facts(d.n), killed(d.n) {}

    bool any_killed(const Tree* t) const {
        if (!t) return false;
        if (killed.test(df.depnum(t))) return true;
        return any_killed(t->left.get()) || any_killed(t->right.get());
    }

    bool known_true(const Tree& test) const {
        int t = df.depnum(&test);
        return t >= 0 && facts.test(t) && !any_killed(&test);
    }

    bool known_false(const Tree& test) const {
        if (!is_relation(test.node.op) || !test.left || !test.right) return false;
        int l = df.depnum(test.left.get()), r = df.depnum(test.right.get());
        if (l < 0 || r < 0) return false;
        int k = find_relation(df, negate_rel(test.node.op), l, r);
        if (k < 0) return false;
        const Relation& e = df.relations[static_cast<std::size_t>(k)];
        // The entry may be stored turned around; its number is the same relation.
        return e.number >= 0 && facts.test(e.number) && !any_killed(test.left.get()) && !any_killed(test.right.get());
    }

    void walk(Tree* n) {
        if (!n) return;
        std::uint8_t op = n->node.op;
        if (is_assignment(op)) {
            walk(n->right.get());
            walk(n->left.get());
            if (n->left) store_kills(df, *n->left, killed);
            else killed.fill();
            return;
        }
        if (is_call_op(op)) {
            walk(n->right.get());
            walk(n->left.get());
            call_kills(df, *n, killed);
            return;
        }
        if (op == ASSERT || op == NASSERT) {
            if (op == ASSERT) walk(n->left.get());
            close_altered(df, killed);
            facts.subtract(killed);
            killed.clear();
            if (const Tree* test = test_of(*n)) add_relation_facts(df, *test, true, facts);
            return;
        }
        if (op == MEMCPY) {
            walk(n->left.get());
            walk(n->right.get());
            killed.fill();
            return;
        }
        walk(n->right.get());
        walk(n->left.get());
    }
};

}  // namespace

void fold_tests(Dataflow& df) {
    Context& ctx = *df.ctx;
    ctx.debug("\n\n\t\t\t---------- ENTERING 'fold_tests()' ----------\n");
    std::size_t nb = df.blocks.size();
    df.ASIN.assign(nb, TripleSet(df.n));
    df.ASOUT.assign(nb, TripleSet(df.n));
    for (std::size_t d = 1; d < nb; ++d) df.ASIN[d].fill();
    TripleSet all(df.n);
    all.fill();
    // Branch facts.
    for (std::size_t d = 2; d < nb; ++d) {
        Block* b = df.blocks[d];
        TripleSet f = all;
        for (Block* p : b->preds) {
            TripleSet g = df.ASAVLOC[static_cast<std::size_t>(p->dfn)];
            const Tree* last = p->stmts.empty() ? nullptr : p->stmts.back().tree.get();
            if (last && last->node.op == IF && last->left && last->right && last->right->left && last->right->right) {
                Block* t = label_target(*df.g, static_cast<int>(last->right->left->node.value));
                Block* e = label_target(*df.g, static_cast<int>(last->right->right->node.value));
                if (t == b && e != b) add_relation_facts(df, *last->left, true, g);
                else if (e == b && t != b) add_relation_facts(df, *last->left, false, g);
            }
            f.intersect(g);
        }
        if (b->preds.empty()) f.clear();
        df.ASANTLOC[d].unite(f);
    }
    // Backward.
    int sweeps = 0;
    bool changed = true;
    // Working sets kept across blocks: an assignment reuses their storage.
    TripleSet in, out;
    SweepStamps backward(nb);
    while (changed) {
        ++sweeps;
        ctx.debug("\n\tNext iteration of global ASIN/ASOUT loop (BW)\n");
        changed = false;
        for (std::size_t d = nb - 1; d >= 1; --d) {
            Block* b = df.blocks[d];
            if (!backward.stale(d, b->succs, dfn_index)) continue;
            backward.reading(d);
            if (!b->succs.empty()) {
                out = all;
                bool forward = true;
                for (Block* s : b->succs) {
                    out.intersect(df.ASIN[static_cast<std::size_t>(s->dfn)]);
                    if (s->dfn <= b->dfn) forward = false;
                }
                if (!forward) out.clear();
                df.ASOUT[d] = out;
            }
            in = df.ASOUT[d];
            in.subtract(df.ALTERED[d]);
            in.subtract(df.CANDSR[d]);
            in.unite(df.ASANTLOC[d]);
            if (!(in == df.ASIN[d])) {
                changed = true;
                df.ASIN[d] = in;
                backward.changed(d);
            }
        }
    }
    df.largest_sweeps = std::max(df.largest_sweeps, sweeps);
    // Forward.
    for (std::size_t d = 1; d < nb; ++d) {
        df.ASANTLOC[d] = df.ASIN[d];
        df.ASIN[d].fill();
        df.ASOUT[d].fill();
    }
    df.ASOUT[1] = df.ASAVLOC[1];
    df.ASIN[1].clear();
    sweeps = 0;
    changed = true;
    SweepStamps forward(nb);
    while (changed) {
        ++sweeps;
        ctx.debug("\n\tNext iteration of global ASIN/ASOUT loop (FW)\n");
        changed = false;
        for (std::size_t d = 2; d < nb; ++d) {
            Block* b = df.blocks[d];
            if (!forward.stale(d, b->preds, dfn_index)) continue;
            forward.reading(d);
            in = all;
            for (Block* p : b->preds) in.intersect(df.ASOUT[static_cast<std::size_t>(p->dfn)]);
            if (b->preds.empty()) in.clear();
            in.unite(df.ASANTLOC[d]);
            df.ASIN[d] = in;
            out = df.ASIN[d];
            out.subtract(df.ALTERED[d]);
            out.subtract(df.CANDSR[d]);
            out.unite(df.ASAVLOC[d]);
            if (!(out == df.ASOUT[d])) {
                changed = true;
                df.ASOUT[d] = out;
                forward.changed(d);
            }
        }
    }
    df.largest_sweeps = std::max(df.largest_sweeps, sweeps);
    df.ASIN[1].clear();
    // Folding.
    for (std::size_t d = 1; d < nb; ++d) {
        Block* b = df.blocks[d];
        Folder f(df);
        f.facts = df.ASIN[d];
        for (std::size_t i = 0; i < b->stmts.size(); ++i) {
            Stmt& s = b->stmts[i];
            if (is_inline_asm(s)) {
                // Inline assembly may change anything.
                f.facts.clear();
                f.killed.fill();
                continue;
            }
            if (!s.tree || s.tree->node.op == ASM) continue;
            Tree* t = s.tree.get();
            if (t->node.op == ASSERT && test_of(*t) && f.known_true(*test_of(*t))) {
                std::string text = df.infix(*t);
                if (!text.empty() && text.back() == ';') text.pop_back();
                ctx.debug("\n\tEliminating an ASSERT in fold_tests(): " + text + "\n");
                // The assertion still holds for what follows.
                add_relation_facts(df, *test_of(*t), true, f.facts);
                // Kept: its nodes may represent triples.
                df.copies.push_back(std::move(s.tree));
                s.tree = make_node(ASM, 0);
                s.kind = kComment;
                s.text = ";\n; redundant assertion removed: " + text;
                continue;
            }
            if (t->node.op == IF && t->left && t->right && t->right->left && t->right->right) {
                int known = f.known_true(*t->left) ? 1 : f.known_false(*t->left) ? 0 : -1;
                if (known < 0) {
                    f.walk(t->left.get());
                    continue;
                }
                Block* keep = label_target(*df.g, static_cast<int>((known ? t->right->left : t->right->right)->node.value));
                Block* drop = label_target(*df.g, static_cast<int>((known ? t->right->right : t->right->left)->node.value));
                // The test reads nothing but values (it has a triple): it goes.
                TreePtr ref = known ? std::move(t->right->left) : std::move(t->right->right);
                TreePtr old = std::move(s.tree);
                s.tree = make_node(BRANCH, T_INT, std::move(ref));
                df.copies.push_back(std::move(old));
                if (keep != drop && drop) {
                    b->succs.erase(std::remove(b->succs.begin(), b->succs.end(), drop), b->succs.end());
                    drop->preds.erase(std::remove(drop->preds.begin(), drop->preds.end(), b), drop->preds.end());
                }
                df.folded = true;
                continue;
            }
            f.walk(t);
        }
    }
}

}  // namespace kv::refine
