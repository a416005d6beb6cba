#include "optimize/incprop.hpp"

#include <unordered_set>

#include "optimize/fold.hpp"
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

    // Moves the increment at `i` into an earlier statement; true when done.
    bool merge_back(std::vector<Stmt>& stmts, std::size_t i, const Increment& inc) {
        for (std::size_t j = i; j-- > 0 && i - j <= kSearchStatements;) {
            Stmt& s = stmts[j];
            if (!s.tree) continue;
            if (s.tree->node.op == ASM) return false;
            Search sr{inc, true};
            Found f = sr.find(s.tree, false);
            if (f == Found::none) continue;
            if (f == Found::blocked) {
                // *p = *p + 1; p = p + 1 as A$n = *p + 1; *p++ = A$n.
                if (!splittable(*s.tree, inc)) return false;
                sr = Search{inc, true};
                if (sr.find(s.tree->left, false) != Found::found) return false;
                split_value(stmts, j, s);
                ++i;
            }
            TreePtr& addr = *sr.access;
            if (addr->node.op == NAME) {
                TreePtr step = step_node(*stmts[i].tree, inc);
                free_tree(std::move(addr));
                addr = std::move(step);
                free_tree(std::move(stmts[i].tree));
            } else {
                free_tree(std::move(addr));
                addr = std::move(stmts[i].tree);
            }
            stmts.erase(stmts.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
        return false;
    }

    // Moves the increment at `i` into a later statement; true when done.
    bool sink(std::vector<Stmt>& stmts, std::size_t i, const Increment& inc) {
        for (std::size_t j = i + 1; j < stmts.size() && j - i <= kSearchStatements; ++j) {
            Stmt& s = stmts[j];
            if (!s.tree) continue;
            if (s.tree->node.op == ASM) return false;
            Search sr{inc, false};
            Found f = sr.find(s.tree, false);
            if (f == Found::none) {
                std::uint8_t op = s.tree->node.op;
                if (op == IF || op == SWITCH || op == BRANCH || op == RETURN || op == URETURN)
                    return false;
                continue;
            }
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
                stmts.insert(stmts.begin() + static_cast<std::ptrdiff_t>(j) + 1, std::move(store));
            }
            TreePtr& addr = *sr.access;
            if (addr->node.op == NAME) {
                free_tree(std::move(addr));
                addr = std::move(stmts[i].tree);
            } else {
                TreePtr step = step_node(*stmts[i].tree, inc);
                free_tree(std::move(addr));
                addr = std::move(step);
                free_tree(std::move(stmts[i].tree));
            }
            stmts.erase(stmts.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
        return false;
    }

    bool run(std::vector<Stmt>& stmts) {
        bool any = false;
        for (std::size_t i = stmts.size(); i-- > 0;) {
            Increment inc;
            if (i < stmts.size() && increment_of(stmts[i], inc) && merge_back(stmts, i, inc))
                any = true;
        }
        for (std::size_t i = 0; i < stmts.size();) {
            Increment inc;
            if (increment_of(stmts[i], inc) && sink(stmts, i, inc)) {
                any = true;
                continue;
            }
            ++i;
        }
        return any;
    }
};

std::unordered_set<std::uint32_t> addressed_names(const std::vector<const std::vector<Stmt>*>& lists) {
    std::unordered_set<std::uint32_t> out;
    for (const auto* list : lists)
        for (const Stmt& s : *list) {
            std::vector<const Tree*> stack{s.tree.get()};
            while (!stack.empty()) {
                const Tree* t = stack.back();
                stack.pop_back();
                if (!t) continue;
                if (t->node.op == UAND) {
                    const Tree* x = t->left.get();
                    while (x && x->node.op == STDOT) x = x->left.get();
                    if (x && x->node.op == NAME) out.insert(x->node.value);
                }
                stack.push_back(t->left.get());
                stack.push_back(t->right.get());
            }
        }
    return out;
}

}  // namespace

bool propagate_increments_in(Context& ctx, std::vector<Stmt>& stmts) {
    Pass p{ctx, addressed_names({&stmts})};
    return p.run(stmts);
}

void propagate_increments(Context& ctx, FlowGraph& g) {
    ctx.debug("\n\n\t\t\t---------- ENTERING 'propagate_increments' --------\n");
    std::vector<const std::vector<Stmt>*> lists;
    for (auto& b : g.layout) lists.push_back(&b->stmts);
    Pass p{ctx, addressed_names(lists)};
    for (auto& b : g.layout) p.run(b->stmts);
}

}  // namespace kv::refine
