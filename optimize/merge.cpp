#include "optimize/merge.hpp"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "optimize/cfgedit.hpp"
#include "optimize/deadasg.hpp"
#include "optimize/fold.hpp"
#include "optimize/livevars.hpp"
#include "optimize/ops.hpp"
#include "optimize/temps.hpp"

namespace kv::refine {

using namespace icode;

namespace {

constexpr int kLiveCandidate = 0x01;
constexpr int kDisqualified = 0x80;
constexpr std::uint8_t kInitLoop = 156;  // INITLOOP: its left operand is the counter

struct Site {
    Tree* stmt = nullptr;
    const Block* block = nullptr;
};

struct Sriv {
    Symbol* var = nullptr;
    std::vector<Site> inits;       // newest first: the blocks are visited last to first
    std::vector<Site> increments;  // newest first
    int flags = 0;
};

// The local's parameter copy: x = (conversions of) the parameter named x.
bool param_copy(Context& ctx, const Tree& s) {
    if (s.node.op != ASG || !s.left || s.left->node.op != NAME || !s.right) return false;
    const Symbol* x = symbol_of(ctx, s.left->node);
    const Tree* v = s.right.get();
    while (v && (v->node.op == PCONV || v->node.op == SCONV) && v->left) v = v->left.get();
    if (!x || !v || v->node.op != NAME) return false;
    const Symbol* p = symbol_of(ctx, v->node);
    return p && x->level == 2 && p->level == 1 && p->rec.name == x->rec.name;
}

bool integral_or_pointer(std::uint32_t type) {
    if (is_pointer(type)) return true;
    return type < 16 && is_integral_type(static_cast<std::uint16_t>(type));
}

struct Merger {
    Context& ctx;
    FlowGraph& g;
    std::unordered_set<std::uint32_t> addressed;
    std::unordered_map<std::uint32_t, Sriv> srivs;  // by symbol id: the marked variables

    Merger(Context& c, FlowGraph& graph) : ctx(c), g(graph), addressed(addressed_names(graph)) {}

    // The record of a variable, made when it may have one; null otherwise.
    Sriv* record(const Tree* name) {
        if (!name || name->node.op != NAME) return nullptr;
        auto it = srivs.find(name->node.value);
        if (it != srivs.end()) return &it->second;
        Symbol* s = symbol_of(ctx, name->node);
        if (!s || s->level != 2 || s->rec.storage_class != C_AUTO || addressed.count(s->id)) return nullptr;
        if (!is_register_candidate(*s) || !integral_or_pointer(s->rec.stype)) return nullptr;
        Sriv& r = srivs[s->id];
        r.var = s;
        return &r;
    }

    // x = x + ICON (either operand order).
    static bool is_increment(const Tree* s) {
        if (!s || s->node.op != ASG || !s->left || s->left->node.op != NAME || !s->right) return false;
        const Tree* v = s->right.get();
        if (v->node.op != PLUS || !v->left || !v->right) return false;
        const Tree* a = v->left.get();
        const Tree* b = v->right.get();
        if (a->node.op == ICON) std::swap(a, b);
        return a->node.op == NAME && a->node.value == s->left->node.value && b->node.op == ICON;
    }

    // Disqualifies every variable a tree stores into.
    void disqualify_stores(const Tree* t) {
        std::vector<const Tree*> stack{t};
        while (!stack.empty()) {
            const Tree* n = stack.back();
            stack.pop_back();
            if (!n) continue;
            if (is_assignment(n->node.op)) {
                const Tree* target = n->left.get();
                while (target && (target->node.op == SCONV || target->node.op == PCONV)) target = target->left.get();
                if (Sriv* r = record(target)) r->flags |= kDisqualified;
            }
            stack.push_back(n->left.get());
            stack.push_back(n->right.get());
        }
    }

    void collect_inits_and_increments() {
        for (auto it = g.layout.rbegin(); it != g.layout.rend(); ++it) {
            Block* b = it->get();
            for (Stmt& st : b->stmts) {
                Tree* s = st.tree.get();
                if (!s) continue;
                if (s->node.op == ASG && s->left && s->left->node.op == NAME && s->right) {
                    Sriv* r = record(s->left.get());
                    if (r && !(r->flags & kDisqualified)) {
                        bool increment = is_increment(s);
                        bool ok = !param_copy(ctx, *s) && is_pure_value(*s->right) &&
                                  (!is_unsigned_type(static_cast<std::uint16_t>(r->var->rec.stype & 0xFFFF)) ||
                                   is_pointer(r->var->rec.stype) || increment);
                        if (ok && increment) {
                            if (!r->inits.empty() && r->inits.back().block == b) ok = false;
                            else r->increments.push_back({s, b});
                        } else if (ok) {
                            if ((!r->inits.empty() && r->inits.back().block == b) ||
                                (!r->increments.empty() && r->increments.back().block == b))
                                ok = false;
                            else
                                r->inits.push_back({s, b});
                        }
                        if (!ok) r->flags |= kDisqualified;
                        if (ok) continue;
                    }
                    if (r) {
                        disqualify_stores(s->right.get());
                        continue;
                    }
                }
                disqualify_stores(s);
            }
        }
    }

    // Uses of constant variables replaced by their constant; true when any was.
    bool replace(TreePtr& slot) {
        Tree* t = slot.get();
        if (!t) return false;
        if (t->node.op == ASG && t->left && t->left->node.op == NAME) {
            auto it = srivs.find(t->left->node.value);
            if (it != srivs.end() && !(it->second.flags & kDisqualified)) {
                if (is_increment(t)) return false;
                return replace(t->right);
            }
        }
        if (t->node.op == LOOP) return false;
        if (t->node.op == kInitLoop) return replace(t->right);
        if (t->node.op == NAME) {
            auto it = srivs.find(t->node.value);
            if (it == srivs.end()) return false;
            Sriv& r = it->second;
            if (r.flags & (kLiveCandidate | kDisqualified)) return false;
            char letter = temp_letter(*r.var);
            if (!r.increments.empty() || r.inits.empty() || letter == 'K' || letter == 'Q') {
                r.flags |= kLiveCandidate;
                return false;
            }
            // The inits are newest first: the first init is the last in the list.
            const Tree* first = r.inits.back().stmt->right.get();
            bool same = first->node.op == ICON && first->node.type == t->node.type;
            for (const Site& s : r.inits) same = same && same_tree(s.stmt, r.inits.back().stmt);
            if (!same) {
                r.flags |= kLiveCandidate;
                return false;
            }
            std::uint16_t type = t->node.type;
            std::int64_t v = icon_value(first->node);
            slot = make_icon(type, v);
            return true;
        }
        bool a = replace(t->left);
        bool b = replace(t->right);
        return a || b;
    }

    bool constant_srivs() {
        bool changed = false;
        for (auto& bp : g.layout)
            for (Stmt& st : bp->stmts) {
                if (!st.tree || st.tree->node.op == ASM) continue;
                if (replace(st.tree)) {
                    st.tree = simplify(std::move(st.tree));
                    changed = true;
                }
            }
        return changed;
    }
};

}  // namespace

bool merge_constant_srivs(Context& ctx, FlowGraph& g) {
    Merger m(ctx, g);
    m.collect_inits_and_increments();
    return m.constant_srivs();
}

void merge_symbols(Context& ctx, FlowGraph& g) {
    if (ctx.opt.level < 2) return;
    ctx.debug("\n\n\t\t\t---------- ENTERING merge_symbols' ----------\n");
    ctx.debug("Merging symbols for " + (ctx.fn.symbol ? ctx.fn.symbol->rec.name : std::string()) + "\n");
    for (auto& bp : g.layout)
        for (const Stmt& s : bp->stmts)
            if (s.tree && s.tree->node.op == ASM && !is_comment_stmt(s)) return;
    if (merge_constant_srivs(ctx, g)) elim_dead_assigns(ctx, g);
}

}  // namespace kv::refine
