#include "optimize/copyprop.hpp"

#include <unordered_map>
#include <unordered_set>

#include "optimize/fastcp.hpp"
#include "optimize/fold.hpp"
#include "optimize/simpcfg.hpp"
#include "optimize/temps.hpp"
#include "optimize/ops.hpp"
#include "optimize/cfgedit.hpp"

namespace kv::refine {

using namespace icode;

namespace {

bool modifies(std::uint8_t op) {
    switch (op) {
        case PLUSASG: case MINUSASG: case MULTASG: case ANDBASG: case ORBASG: case XORBASG:
        case DIVASG: case MODASG: case SLLASG: case SRLASG: case PLUSPLUS: case MINMIN:
        case STASG: case ARASG:
            return true;
        default:
            return false;
    }
}

struct Candidate {
    bool ok = true;
    TreePtr value;  // the one value every assignment gives
};

struct Copyprop {
    Context& ctx;
    FlowGraph& g;
    std::unordered_map<std::uint32_t, Candidate> cands;
    std::unordered_map<std::uint32_t, TreePtr> constants;  // resolved values
    bool changed_stmt = false;

    Copyprop(Context& c, FlowGraph& graph) : ctx(c), g(graph) {}

    void find_candidates() {
        cands.clear();
        std::unordered_set<std::uint32_t> addressed;
        addressed = addressed_names(g);
        for (Symbol* s : ctx.fn.locals) {
            std::uint8_t c = s->rec.storage_class;
            if (c != C_AUTO && c != C_REG && c != C_VREG) continue;
            if (node_qualifier(s->rec.stype, s->rec.squal) & Q_VOLATILE) continue;
            std::uint32_t t = s->rec.stype;
            bool scalar = (t < 16 && type_bits(static_cast<std::uint16_t>(t)) > 0) ||
                          (t >> 4 & 3) == D_PTR;
            if (!scalar || addressed.count(s->id)) continue;
            cands[s->id];
        }
    }

    bool usable_value(const Tree* v) const {
        if (!v) return false;
        switch (v->node.op) {
            case ICON: case FCON: case SCON: return true;
            case UAND: {
                const Tree* x = v->left.get();
                while (x && x->node.op == STDOT) x = x->left.get();
                if (!x || x->node.op != NAME) return false;
                if (ctx.opt.ext_not_const) {
                    const Symbol* s = symbol_of(ctx, x->node);
                    if (s && s->rec.storage_class == C_EXTREF) return false;
                }
                return true;
            }
            case PCONV:
                return v->left && v->left->node.op == ICON && icon_value(v->left->node) == 0;
            case NAME: {
                const Symbol* s = symbol_of(ctx, v->node);
                return s && s->level != 1 && cands.count(s->id) > 0;
            }
            default: return false;
        }
    }

    void note_assignment(const Tree& asg) {
        auto it = cands.find(asg.left->node.value);
        if (it == cands.end() || !it->second.ok) return;
        Candidate& c = it->second;
        const Tree* v = asg.right.get();
        while (v && v->node.op == ASG && v->node.type == asg.node.type) v = v->right.get();
        if (asg.left->node.type != asg.node.type || !usable_value(v)) {
            c.ok = false;
            return;
        }
        if (!c.value) {
            c.value = copy_tree(*v);
        } else if (!same_tree(c.value.get(), v)) {
            c.ok = false;
        }
    }

    void count() {
        for (auto& b : g.layout)
            for (const Stmt& s : b->stmts) {
                if (!s.tree) continue;
                if (s.tree->node.op == ASM) {
                    // Inline assembly may change any local.
                    for (auto& [id, c] : cands) c.ok = false;
                    continue;
                }
                std::vector<const Tree*> stack{s.tree.get()};
                while (!stack.empty()) {
                    const Tree* t = stack.back();
                    stack.pop_back();
                    if (!t) continue;
                    if (t->left && t->left->node.op == NAME) {
                        if (t->node.op == ASG) note_assignment(*t);
                        else if (modifies(t->node.op)) {
                            auto it = cands.find(t->left->node.value);
                            if (it != cands.end()) it->second.ok = false;
                        }
                    }
                    stack.push_back(t->left.get());
                    stack.push_back(t->right.get());
                }
            }
    }

    // The values that resolve to constants, through other candidates.
    void finish() {
        constants.clear();
        std::unordered_map<std::uint32_t, TreePtr> pending;
        for (auto& [id, c] : cands)
            if (c.ok && c.value) pending[id] = std::move(c.value);
        bool moved = true;
        while (moved) {
            moved = false;
            for (auto it = pending.begin(); it != pending.end();) {
                const Tree* v = it->second.get();
                if (v->node.op == NAME) {
                    auto k = constants.find(v->node.value);
                    if (k == constants.end()) {
                        ++it;
                        continue;
                    }
                    std::uint16_t type = v->node.type;
                    TreePtr r = copy_tree(*k->second);
                    if (r->node.type != type) r = make_node(is_pointer(type) ? PCONV : SCONV, type, std::move(r));
                    free_tree(std::move(it->second));
                    it->second = simplify(std::move(r));
                }
                constants[it->first] = std::move(it->second);
                it = pending.erase(it);
                moved = true;
            }
        }
        for (auto& [id, t] : pending) free_tree(std::move(t));
    }

    void substitute(TreePtr& slot, bool target) {
        Tree* t = slot.get();
        if (!t) return;
        if (t->node.op == NAME) {
            if (target) return;
            auto k = constants.find(t->node.value);
            if (k == constants.end()) return;
            std::uint16_t type = t->node.type;
            TreePtr r = copy_tree(*k->second);
            if (r->node.type != type) r = make_node(is_pointer(type) ? PCONV : SCONV, type, std::move(r));
            free_tree(std::move(slot));
            slot = simplify(std::move(r));
            changed_stmt = true;
            return;
        }
        bool assigns = t->node.op == ASG || modifies(t->node.op);
        substitute(t->left, assigns);
        substitute(t->right, false);
    }

    // A load of a character of a string literal at a constant index is
    // that character: *("abc" + 1) is 98.
    bool fold_string_loads(TreePtr& slot) {
        Tree* t = slot.get();
        if (!t) return false;
        bool any = fold_string_loads(t->left) | fold_string_loads(t->right);
        if (t->node.op != UMULT || !is_integral_type(t->node.type) || t->node.type >= 16 ||
            type_bits(t->node.type) != 16 || (t->node.qual & Q_VOLATILE))
            return any;
        const Tree* a = t->left.get();
        std::int64_t k = 0;
        if (a && a->node.op == PLUS && a->right && a->right->node.op == ICON) {
            k = icon_value(a->right->node);
            a = a->left.get();
        }
        while (a && a->node.op == PCONV && a->left) a = a->left.get();
        if (!a || a->node.op != SCON || k < 0 || k >= static_cast<std::int64_t>(a->node.text.size()))
            return any;
        unsigned char c = static_cast<unsigned char>(a->node.text[static_cast<std::size_t>(k)]);
        if (c >= 128) return any;
        std::uint16_t type = t->node.type;
        free_tree(std::move(slot));
        slot = make_icon(type, c);
        return true;
    }

    bool run_once() {
        for (auto& b : g.layout)
            for (Stmt& s : b->stmts)
                if (s.tree && s.tree->node.op != ASM && fold_string_loads(s.tree))
                    s.tree = simplify(std::move(s.tree));
        find_candidates();
        count();
        finish();
        if (constants.empty()) return false;
        bool branch = false;
        for (auto& b : g.layout) {
            auto& stmts = b->stmts;
            for (std::size_t i = 0; i < stmts.size();) {
                Stmt& s = stmts[i];
                if (!s.tree || s.tree->node.op == ASM) {
                    ++i;
                    continue;
                }
                changed_stmt = false;
                substitute(s.tree, false);
                if (changed_stmt) {
                    s.tree = simplify(std::move(s.tree));
                    if (is_pure_value(*s.tree) && i + 1 < stmts.size()) {
                        free_tree(std::move(s.tree));
                        stmts.erase(stmts.begin() + static_cast<std::ptrdiff_t>(i));
                        continue;
                    }
                }
                ++i;
            }
            if (!stmts.empty() && stmts.back().tree) {
                const Tree& last = *stmts.back().tree;
                if ((last.node.op == IF || last.node.op == SWITCH) && last.left &&
                    last.left->node.op == ICON)
                    branch = true;
            }
        }
        for (auto& [id, t] : constants) free_tree(std::move(t));
        constants.clear();
        return branch;
    }
};

}  // namespace

int copyprop(Context& ctx, FlowGraph& g) {
    Copyprop p(ctx, g);
    int n = 0;
    while (n < kCopypropIterations) {
        ++n;
        ctx.debug("\n\n\t\t\t---------- ENTERING 'copyprop' -----------------\n");
        if (!p.run_once()) break;
        fold_constant_branches(ctx, g);
        link_blocks(ctx, g);
        simplify_cfg(ctx, g);
    }
    return n;
}

}  // namespace kv::refine
