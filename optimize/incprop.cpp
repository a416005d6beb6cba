#include "optimize/incprop.hpp"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "optimize/cfgedit.hpp"
#include "optimize/deadasg.hpp"
#include "optimize/fold.hpp"
#include "optimize/printer.hpp"
#include "optimize/writer.hpp"
#include "optimize/temps.hpp"
#include "optimize/ops.hpp"

namespace kv::refine {

using namespace icode;

namespace {

struct Increment {
    std::uint32_t id = 0;
    std::int64_t step = 0;
};

enum class Found { none, found, blocked };

// The most statements searched on either side of a step.
constexpr std::size_t kSearchStatements = 64;

struct Search {
    Increment inc;
    bool before;              // the access lies before the increment
    TreePtr* access = nullptr;  // the UMULT's address slot

    bool fits(const Tree& u) const {
        std::int64_t bits = 16 * inc.step;
        std::int64_t size = static_cast<std::int64_t>(u.node.value);
        if (size == bits || size == -bits) return true;
        return u.node.type < 16 && type_bits(u.node.type) == (bits < 0 ? -bits : bits);
    }

    bool is_p(const Tree* t) const {
        return t && t->node.op == NAME && t->node.value == inc.id && !t->left && !t->right;
    }

    // The address forms that may take the increment.
    bool fitting_address(const Tree* a) const {
        if (is_p(a)) return true;
        if (!a || a->node.op != PLUS || !is_p(a->left.get()) || !a->right ||
            a->right->node.op != ICON)
            return false;
        std::int64_t c = icon_value(a->right->node);
        return c == (before ? inc.step : -inc.step);
    }

    static Found combine(Found a, Found b) {
        if (a == Found::blocked || b == Found::blocked) return Found::blocked;
        if (a == Found::found && b == Found::found) return Found::blocked;
        return a == Found::found || b == Found::found ? Found::found : Found::none;
    }

    Found find(TreePtr& slot, bool conditional) {
        Tree* t = slot.get();
        if (!t) return Found::none;
        if (t->node.op == NAME) return is_p(t) ? Found::blocked : Found::none;
        if (t->node.op == UMULT && fits(*t) && fitting_address(t->left.get())) {
            // An access that may not be evaluated cannot carry the step.
            if (conditional) return Found::blocked;
            access = &t->left;
            return Found::found;
        }
        bool cond_right = t->node.op == QUEST || t->node.op == ANDAND || t->node.op == OROR;
        Found l = find(t->left, conditional);
        TreePtr* saved = access;
        Found r = find(t->right, conditional || cond_right);
        if (l == Found::found && r != Found::found) access = saved;
        return combine(l, r);
    }
};

struct Pass {
    Context& ctx;
    std::unordered_set<std::uint32_t> addressed;

    bool increment_of(const Stmt& s, Increment& inc) const {
        const Tree* t = s.tree.get();
        if (!t || t->node.op != ASG || !is_pointer(t->node.type) || !t->left ||
            t->left->node.op != NAME || t->left->left || !t->right)
            return false;
        const Tree* r = t->right.get();
        if ((r->node.op != PLUS && r->node.op != MINUS) || r->node.type != t->node.type ||
            !r->left || !r->right ||
            r->left->node.op != NAME || r->left->node.value != t->left->node.value ||
            r->right->node.op != ICON)
            return false;
        const Symbol* p = symbol_of(ctx, t->left->node);
        if (!p || p->level != 2 || p->rec.storage_class != C_AUTO || addressed.count(p->id) ||
            (node_qualifier(p->rec.stype, p->rec.squal) & Q_VOLATILE) ||
            (t->left->node.qual & Q_VOLATILE))
            return false;
        inc.id = p->id;
        inc.step = icon_value(r->right->node);
        if (r->node.op == MINUS) inc.step = -inc.step;
        return inc.step != 0;
    }

    TreePtr step_node(const Tree& inc_tree, const Increment& inc) {
        std::uint16_t type = inc_tree.node.type;
        const Tree& c = *inc_tree.right->right;
        std::int64_t k = inc.step < 0 ? -inc.step : inc.step;
        return make_node(inc.step < 0 ? MINMIN : PLUSPLUS, type, copy_tree(*inc_tree.left),
                         make_icon(c.node.type, k));
    }

    // A statement target = value that may be cut in two through a
    // temporary: a plain assignment of a scalar or pointer whose parts do
    // not assign p.
    bool splittable(const Tree& s, const Increment& inc) const {
        if (s.node.op != ASG || !s.left || !s.right) return false;
        std::uint16_t type = s.node.type;
        if (!is_pointer(type) && !(type < 16 && type_bits(type) > 0)) return false;
        std::vector<const Tree*> stack{s.left.get(), s.right.get()};
        while (!stack.empty()) {
            const Tree* t = stack.back();
            stack.pop_back();
            if (!t) continue;
            std::uint8_t op = t->node.op;
            bool assigns = op == ASG || op == PLUSASG || op == MINUSASG || op == MULTASG ||
                           op == ANDBASG || op == ORBASG || op == XORBASG || op == DIVASG ||
                           op == MODASG || op == SLLASG || op == SRLASG || op == PLUSPLUS ||
                           op == MINMIN;
            if (assigns && t->left && t->left->node.op == NAME && t->left->node.value == inc.id)
                return false;
            stack.push_back(t->left.get());
            stack.push_back(t->right.get());
        }
        return true;
    }

    // A$n = value as a statement of its own at `at`; `s` keeps A$n as value.
    void split_value(std::vector<Stmt>& stmts, std::size_t at, Stmt& s) {
        std::uint16_t type = s.tree->node.type;
        Symbol& temp = new_temp(ctx, 'A', type, static_cast<std::uint32_t>(type_bits(type)));
        Stmt def;
        def.tree = make_node(ASG, type, make_name(temp, type), std::move(s.tree->right));
        def.line = s.line;
        def.rline = s.rline;
        s.tree->right = make_name(temp, type);
        stmts.insert(stmts.begin() + static_cast<std::ptrdiff_t>(at), std::move(def));
    }

    // ---- across blocks (numbers are places in the block chain) ----

    std::unordered_map<const Block*, int> num;
    std::vector<Block*> chain;
    bool around = false;   // an increment went around a loop's back edge
    bool in_loop = false;  // a search that came around a back edge already

    int n(const Block* b) const {
        auto it = num.find(b);
        return it == num.end() ? 0 : it->second;
    }
    Block* at(int k) const {
        return k >= 1 && k <= static_cast<int>(chain.size()) ? chain[static_cast<std::size_t>(k - 1)]
                                                              : nullptr;
    }

    // Moves the increment at `i` of `home` into an earlier statement, of
    // its own block or of the blocks before it that lead only towards it
    // (5 blocks back at most); true when done.
    bool merge_back(Block& home, std::size_t i, const Increment& inc) {
        Block* cur = &home;
        std::size_t j = i;
        const int limit = n(&home);
        int start = limit;
        std::size_t seen = 0;
        for (;;) {
            while (j-- > 0) {
                if (++seen > kSearchStatements) return false;
                Stmt& s = cur->stmts[j];
                if (!s.tree) continue;
                if (s.tree->node.op == ASM) return false;
                Search sr{inc, true};
                Found f = sr.find(s.tree, false);
                if (f == Found::none) continue;
                // Only a block that every path to the increment passes.
                if (n(cur) != start) return false;
                if (f == Found::blocked) {
                    // *p = *p + 1; p = p + 1 as A$n = *p + 1; *p++ = A$n.
                    if (!splittable(*s.tree, inc)) return false;
                    sr = Search{inc, true};
                    if (sr.find(s.tree->left, false) != Found::found) return false;
                    split_value(cur->stmts, j, s);
                    if (cur == &home) ++i;
                }
                TreePtr& addr = *sr.access;
                if (addr->node.op == NAME) {
                    TreePtr step = step_node(*home.stmts[i].tree, inc);
                    free_tree(std::move(addr));
                    addr = std::move(step);
                    free_tree(std::move(home.stmts[i].tree));
                } else {
                    free_tree(std::move(addr));
                    addr = std::move(home.stmts[i].tree);
                }
                home.stmts.erase(home.stmts.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
            // The block before, when it leads only into the stretch.
            if (limit - n(cur) >= 6 || n(cur) <= 1) return false;
            Block* v = at(n(cur) - 1);
            if (!v) return false;
            bool has_v = false;
            for (const Block* p : cur->preds) {
                if (n(p) == 0 || n(p) >= n(cur)) return false;
                if (p == v) has_v = true;
                start = std::min(start, n(p));
            }
            if (!has_v) return false;
            for (const Block* x : v->succs)
                if (n(x) < n(cur) || n(x) > limit) return false;
            cur = v;
            j = v->stmts.size();
        }
    }

    // Moves the increment at `i` of `home` into a later statement, of its
    // own block, of the blocks after it that only the stretch leads to (4
    // at most), or around the back edge of a loop into the loop's head;
    // true when done.
    bool sink(Block& home, std::size_t i, const Increment& inc) {
        return sink_from(home, i, inc, home, i + 1, n(&home), n(&home), 5);
    }

    bool sink_from(Block& home, std::size_t i, const Increment& inc, Block& from, std::size_t j,
                   int limit, int start, int depth) {
        Block* cur = &from;
        std::size_t seen = 0;
        for (;;) {
            for (; j < cur->stmts.size(); ++j) {
                if (++seen > kSearchStatements) return false;
                if (cur == &home && j == i) return false;  // came around to the increment
                Stmt& s = cur->stmts[j];
                if (!s.tree) continue;
                if (s.tree->node.op == ASM) return false;
                Search sr{inc, false};
                Found f = sr.find(s.tree, false);
                if (f == Found::none) continue;
                // Only a block that every path from the increment reaches.
                if (n(cur) != limit) return false;
                if (f == Found::blocked) {
                    // p = p + 1; *p = *p + 1 as A$n = *(p = p + 1) + 1; *p = A$n.
                    if (!splittable(*s.tree, inc)) return false;
                    sr = Search{inc, false};
                    if (sr.find(s.tree->right, false) != Found::found) return false;
                    TreePtr target = std::move(s.tree->left);
                    std::uint16_t type = s.tree->node.type;
                    Symbol& temp = new_temp(ctx, 'A', type, static_cast<std::uint32_t>(type_bits(type)));
                    s.tree->left = make_name(temp, type);
                    Stmt store;
                    store.tree = make_node(ASG, type, std::move(target), make_name(temp, type));
                    store.line = s.line;
                    store.rline = s.rline;
                    cur->stmts.insert(cur->stmts.begin() + static_cast<std::ptrdiff_t>(j) + 1,
                                      std::move(store));
                    // Come around the back edge into the increment's own
                    // block, the store went in front of the increment.
                    if (cur == &home && j < i) ++i;
                }
                TreePtr& addr = *sr.access;
                if (addr->node.op == NAME) {
                    free_tree(std::move(addr));
                    addr = std::move(home.stmts[i].tree);
                } else {
                    TreePtr step = step_node(*home.stmts[i].tree, inc);
                    free_tree(std::move(addr));
                    addr = std::move(step);
                    free_tree(std::move(home.stmts[i].tree));
                }
                home.stmts.erase(home.stmts.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
            // The next block, when only the stretch leads to it.
            bool next_ok = depth > 1;
            Block* nb = next_ok ? at(n(cur) + 1) : nullptr;
            int new_limit = limit;
            if (next_ok) {
                if (cur->succs.empty() || !nb) next_ok = false;
                bool has_n = false;
                for (const Block* x : cur->succs) {
                    if (n(x) <= n(cur)) next_ok = false;
                    if (x == nb) has_n = true;
                    new_limit = std::max(new_limit, n(x));
                }
                if (!has_n) next_ok = false;
                if (next_ok && new_limit - n(nb) > depth - 1) next_ok = false;
                if (next_ok)
                    for (const Block* p : nb->preds)
                        if (n(p) < start || n(p) > n(cur)) next_ok = false;
            }
            if (next_ok) {
                --depth;
                limit = new_limit;
                cur = nb;
                j = 0;
                continue;
            }
            if (n(cur) >= limit) return around_loop(home, i, inc, *cur, depth);
            return false;
        }
    }

    // The step at the end of a loop's last block goes to the first fitting
    // access in the loop's head: that access steps first, the pre-header
    // steps back once and the exit steps once.
    bool around_loop(Block& home, std::size_t i, const Increment& inc, Block& latch, int depth) {
        if (in_loop || latch.succs.size() != 2) return false;
        Block* h = latch.succs[0];
        Block* x = latch.succs[1];
        if (n(x) < n(h)) std::swap(h, x);
        if (h == x || n(h) <= 1 || n(h) > n(&latch)) return false;
        if (h->preds.size() != 2) return false;
        Block* pre = h->preds[0] == &latch ? h->preds[1] : h->preds[0];
        if (pre == &latch || pre->succs.size() != 1 || pre->succs.front() != h) return false;
        auto inside = [&](const Block* b) { return n(b) >= n(h) && n(b) <= n(&latch); };
        if (inside(pre) || inside(x)) return false;
        // The exit's own copy of the step must be on no other path: an exit
        // that other blocks reach too keeps the loop as it is.
        if (x->preds.size() != 1 || x->preds.front() != &latch) return false;
        TreePtr k = copy_tree(*home.stmts[i].tree);
        in_loop = true;
        bool placed = sink_from(home, i, inc, *h, 0, n(h), n(h), depth + 1);
        in_loop = false;
        if (!placed) {
            free_tree(std::move(k));
            return false;
        }
        around = true;
        auto names = [this](const Node& nd) { return name_of(ctx, nd); };
        if (ctx.odb) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "\n\tBB->DFN [%d-%d] with pre-header %d and exit %d\n",
                          n(h), n(&latch), n(pre), n(x));
            ctx.debug(buf);
            ctx.debug("\tAssignment propagated around back edge of loop: " + tree2infix(*k, names) + "\n");
            ctx.debug("\t(Original assignment has not yet been removed.)\n");
        }
        // The pre-header steps back after its statements (before its jump).
        TreePtr back = copy_tree(*k);
        back->right->node.op = back->right->node.op == PLUS ? MINUS : PLUS;
        back->right = simplify(std::move(back->right));
        Stmt down;
        down.tree = std::move(back);
        std::size_t where = pre->stmts.size();
        if (where > 0 && pre->stmts.back().tree) {
            std::uint8_t op = pre->stmts.back().tree->node.op;
            if (op == BRANCH || op == IF || op == SWITCH) --where;
        }
        pre->stmts.insert(pre->stmts.begin() + static_cast<std::ptrdiff_t>(where), std::move(down));
        // The exit makes the step the loop's last pass made before.
        Stmt up;
        up.tree = std::move(k);
        x->stmts.insert(x->stmts.begin(), std::move(up));
        return true;
    }

    void number(FlowGraph& g) {
        chain.clear();
        num.clear();
        for (Block* b = g.entry; b; b = b->next) {
            chain.push_back(b);
            num[b] = static_cast<int>(chain.size());
        }
    }

    bool run_blocks() {
        bool any = false;
        for (std::size_t k = chain.size(); k-- > 0;) {
            Block& b = *chain[k];
            for (std::size_t i = b.stmts.size(); i-- > 0;) {
                Increment inc;
                if (i < b.stmts.size() && increment_of(b.stmts[i], inc) && merge_back(b, i, inc))
                    any = true;
            }
        }
        for (Block* bp : chain) {
            Block& b = *bp;
            for (std::size_t i = 0; i < b.stmts.size();) {
                Increment inc;
                if (increment_of(b.stmts[i], inc) && sink(b, i, inc)) {
                    any = true;
                    continue;
                }
                ++i;
            }
        }
        return any;
    }
};

std::unordered_set<std::uint32_t> addressed_names(const std::vector<const std::vector<Stmt>*>& lists) {
    std::unordered_set<std::uint32_t> out;
    for (const auto* list : lists) add_addressed_names(*list, out);
    return out;
}

}  // namespace

bool propagate_increments_in(Context& ctx, std::vector<Stmt>& stmts) {
    Pass p{ctx, addressed_names({&stmts})};
    Block b;
    b.stmts = std::move(stmts);
    p.chain = {&b};
    p.num[&b] = 1;
    bool any = p.run_blocks();
    stmts = std::move(b.stmts);
    return any;
}

void propagate_increments(Context& ctx, FlowGraph& g) {
    ctx.debug("\n\n\t\t\t---------- ENTERING 'propagate_increments' --------\n");
    std::vector<const std::vector<Stmt>*> lists;
    for (auto& b : g.layout) lists.push_back(&b->stmts);
    Pass p{ctx, addressed_names(lists)};
    p.number(g);
    p.run_blocks();
    // The copies on the loop's edges leave steps that nothing reads.
    if (p.around) elim_dead_assigns(ctx, g);
}

}  // namespace kv::refine
