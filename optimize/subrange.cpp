#include "optimize/subrange.hpp"

#include <cstdio>
#include <unordered_set>

#include "optimize/fold.hpp"
#include "optimize/printer.hpp"
#include "optimize/temps.hpp"
#include "optimize/writer.hpp"
#include "optimize/ops.hpp"
#include "optimize/cfgedit.hpp"

namespace kv::refine {

using namespace icode;

namespace {

bool is_call(std::uint8_t op) {
    switch (op) {
        case CALL: case UCALL: case STCALL: case USTCALL: case XCALL: case UXCALL: case ICALL:
        case MEMCPY:
            return true;
        default:
            return false;
    }
}

bool is_access(std::uint8_t op) { return op == NAME || op == UMULT || op == STDOT || op == STREF; }

bool scalar_or_pointer(std::uint16_t type) {
    return is_pointer(type) || (type < 16 && type_bits(type) > 0);
}

// What a store or a load reaches: nothing in memory (a local no pointer
// reaches), one memory object, or memory that is not known.
struct Reach {
    enum Kind { private_value, object, unknown } kind = unknown;
    std::uint32_t base = 0;  // the object's symbol
};

struct Memory {
    Context& ctx;
    std::unordered_set<std::uint32_t> addressed;

    explicit Memory(Context& c, const FlowGraph& g) : ctx(c) {
        addressed = addressed_names(g);
    }

    Reach of_name(const Tree& t) const {
        const Symbol* s = symbol_of(ctx, t.node);
        if (!s) return {};
        std::uint8_t c = s->rec.storage_class;
        bool local = s->level >= 1 && (c == C_AUTO || c == C_REG || c == C_VREG || c == C_ARG ||
                                       c == C_REGPARM);
        std::uint32_t type = s->rec.stype;
        bool scalar = (type < 16 && type_bits(static_cast<std::uint16_t>(type)) > 0) ||
                      (type >> 4 & 3) == D_PTR;
        if (local && !addressed.count(s->id) && scalar)
            return {Reach::private_value, 0};
        return {Reach::object, s->id};
    }

    // The object an address points into, when it is &x plus constants.
    Reach of_address(const Tree* a) const {
        while (a && (a->node.op == PLUS || a->node.op == MINUS) && a->right &&
               a->right->node.op == ICON)
            a = a->left.get();
        while (a && a->node.op == PCONV && a->left && a->left->node.op != ICON) a = a->left.get();
        if (!a || a->node.op != UAND) return {};
        const Tree* x = a->left.get();
        while (x && x->node.op == STDOT) x = x->left.get();
        if (!x || x->node.op != NAME) return {};
        Reach r = of_name(*x);
        if (r.kind == Reach::private_value) return {Reach::object, x->node.value};
        return r;
    }

    Reach of_access(const Tree& t) const {
        switch (t.node.op) {
            case NAME: return of_name(t);
            case UMULT: case STREF: return of_address(t.left.get());
            case STDOT: {
                const Tree* x = &t;
                while (x && x->node.op == STDOT) x = x->left.get();
                if (!x) return {};
                if (x->node.op == NAME) {
                    Reach r = of_name(*x);
                    if (r.kind == Reach::private_value) return {Reach::object, x->node.value};
                    return r;
                }
                return of_access(*x);
            }
            default: return {};
        }
    }
};

bool is_constant_value(const Tree* t) {
    if (!t) return false;
    switch (t->node.op) {
        case ICON: case FCON: case SCON: return true;
        case UAND: {
            const Tree* x = t->left.get();
            while (x && x->node.op == STDOT) x = x->left.get();
            return x && x->node.op == NAME;
        }
        case PLUS:
            return t->right && t->right->node.op == ICON && is_constant_value(t->left.get()) &&
                   t->left->node.op == UAND;
        case PCONV: case SCONV:
            return t->left && t->left->node.op != NAME && is_constant_value(t->left.get());
        default: return false;
    }
}

// The parts of an access that are evaluated as values: the address below
// an indirection, not the variable of a NAME or a member access.
template <class F>
void for_address_parts(TreePtr& t, F&& f) {
    Tree* x = t.get();
    while (x && x->node.op == STDOT) x = x->left.get();
    if (!x) return;
    if (x->node.op == UMULT || x->node.op == STREF) f(x->left);
}

std::string infix(Context& ctx, const Tree& t) {
    std::string s = tree2infix(t, [&ctx](const Node& n) { return name_of(ctx, n); });
    if (!s.empty() && s.back() == ';') s.pop_back();
    return s;
}

bool skipped_block(const Block& b) {
    for (const Stmt& s : b.stmts) {
        if (!s.tree) continue;
        if (s.tree->node.op == ASM && s.kind == '/') continue;
        std::uint8_t op = s.tree->node.op;
        if (op == BRANCH || op == URETURN) return true;
        if (op == RETURN) {
            const Tree* v = s.tree->right.get();
            return !v || v->node.op == ICON || v->node.op == FCON || v->node.op == SCON;
        }
        return false;
    }
    return false;
}

// ---- stored values reaching later loads ----

// The most stores a stretch remembers at once; the oldest is forgotten
// first, so that a block of many stores stays linear.
constexpr std::size_t kMaxRemembered = 64;

struct Entry {
    TreePtr access;  // a copy of the store's target
    TreePtr value;   // a copy of the constant stored
    std::uint32_t base = 0;
};

struct Forward {
    Context& ctx;
    Memory mem;
    std::vector<Entry> avail, pending;
    bool changed = false;
    const Stmt* cell = nullptr;

    Forward(Context& c, const FlowGraph& g) : ctx(c), mem(c, g) {}

    void forget(std::vector<Entry>& list, const Reach& r) {
        if (r.kind == Reach::private_value) return;
        if (r.kind == Reach::unknown) {
            for (Entry& e : list) {
                free_tree(std::move(e.access));
                free_tree(std::move(e.value));
            }
            list.clear();
            return;
        }
        std::erase_if(list, [&](Entry& e) {
            if (e.base != r.base) return false;
            free_tree(std::move(e.access));
            free_tree(std::move(e.value));
            return true;
        });
    }
    void forget_all() {
        forget(avail, {});
        forget(pending, {});
    }

    const Entry* find(const Tree& load) const {
        if (load.node.qual & Q_VOLATILE) return nullptr;
        if (!scalar_or_pointer(load.node.type)) return nullptr;
        for (const Entry& e : avail)
            if (e.access->node.op == load.node.op && e.access->node.type == load.node.type &&
                same_tree(e.access.get(), &load))
                return &e;
        return nullptr;
    }

    void load(TreePtr& slot) {
        for_address_parts(slot, [&](TreePtr& a) { walk(a, 0); });
        const Entry* e = find(*slot);
        if (!e) return;
        if (ctx.odb) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "\n\t(%d,%d) 'lcse_lvalue' found ", cell ? cell->rline : 0,
                          cell ? cell->line : 0);
            ctx.debug(buf + infix(ctx, *slot) + " redundant\n");
        }
        std::uint16_t type = slot->node.type;
        TreePtr r = copy_tree(*e->value);
        if (r->node.type != type) r = make_node(is_pointer(type) ? PCONV : SCONV, type, std::move(r));
        free_tree(std::move(slot));
        slot = simplify(std::move(r));
        changed = true;
    }

    void assignment(TreePtr& slot, int cond) {
        Tree& t = *slot;
        std::uint8_t op = t.node.op;
        walk(t.right, cond);
        for_address_parts(t.left, [&](TreePtr& a) { walk(a, cond); });
        if (is_opassign(op) && t.left && find(*t.left) && t.right &&
            t.right->node.type == t.node.type && t.left->node.type == t.node.type) {
            // The target's value is known: x op= e as x = value op e.
            TreePtr x = copy_tree(*t.left);
            const Entry* e = find(*t.left);
            std::uint16_t type = x->node.type;
            TreePtr v = copy_tree(*e->value);
            if (v->node.type != type) v = make_node(is_pointer(type) ? PCONV : SCONV, type, std::move(v));
            free_tree(std::move(x));
            t.right = simplify(make_node(plain_of(op), t.node.type, std::move(v), std::move(t.right)));
            t.node.op = ASG;
            op = ASG;
            changed = true;
        }
        if (!t.left) return;
        Reach r = mem.of_access(*t.left);
        if (!is_access(t.left->node.op)) r = {};
        forget(avail, r);
        forget(pending, r);
        if (op != ASG || cond > 0 || r.kind != Reach::object) return;
        if ((t.left->node.qual & Q_VOLATILE) || !scalar_or_pointer(t.left->node.type) ||
            t.left->node.type != t.node.type || !is_pure_value(*t.left) ||
            !is_constant_value(t.right.get()))
            return;
        pending.push_back({copy_tree(*t.left), copy_tree(*t.right), r.base});
        if (ctx.odb) {
            char buf[48];
            std::snprintf(buf, sizeof buf, "\n ==\t(%d,%d)\tavailable: ", cell ? cell->rline : 0,
                          cell ? cell->line : 0);
            ctx.debug(buf + infix(ctx, t) + "\n");
        }
    }

    void walk(TreePtr& slot, int cond) {
        if (!slot) return;
        Tree& t = *slot;
        std::uint8_t op = t.node.op;
        if (is_access(op)) {
            load(slot);
            return;
        }
        if (op == ASG || is_opassign(op) || op == PLUSPLUS || op == MINMIN || op == STASG ||
            op == ARASG) {
            assignment(slot, cond);
            return;
        }
        if (op == UAND) {
            for_address_parts(t.left, [&](TreePtr& a) { walk(a, cond); });
            return;
        }
        if (is_call(op)) {
            walk(t.right, cond);
            walk(t.left, cond);
            forget_all();
            return;
        }
        if (op == QUEST || op == ANDAND || op == OROR) {
            walk(t.left, cond);
            walk(t.right, cond + 1);
            return;
        }
        if (op == IF || op == SWITCH) {
            walk(t.left, cond);
            return;
        }
        walk(t.left, cond);
        walk(t.right, cond);
    }

    void block(Block& b) {
        forget_all();
        for (Stmt& s : b.stmts) {
            if (!s.tree) continue;
            if (s.tree->node.op == ASM) {
                forget_all();
                continue;
            }
            cell = &s;
            changed = false;
            walk(s.tree, 0);
            if (changed) s.tree = simplify(std::move(s.tree));
            for (Entry& e : pending) avail.push_back(std::move(e));
            pending.clear();
            if (avail.size() > kMaxRemembered) {
                std::size_t drop = avail.size() - kMaxRemembered;
                for (std::size_t k = 0; k < drop; ++k) {
                    free_tree(std::move(avail[k].access));
                    free_tree(std::move(avail[k].value));
                }
                avail.erase(avail.begin(), avail.begin() + static_cast<std::ptrdiff_t>(drop));
            }
        }
        forget_all();
        cell = nullptr;
    }
};

// ---- stores overwritten before any read ----

struct Dead {
    Context& ctx;
    Memory mem;
    std::vector<std::pair<TreePtr, std::uint32_t>> overwritten;

    Dead(Context& c, const FlowGraph& g) : ctx(c), mem(c, g) {}

    void clear() {
        for (auto& [t, b] : overwritten) free_tree(std::move(t));
        overwritten.clear();
    }

    void read(const Reach& r) {
        if (r.kind == Reach::private_value) return;
        if (r.kind == Reach::unknown) {
            clear();
            return;
        }
        std::erase_if(overwritten, [&](auto& e) {
            if (e.second != r.base) return false;
            free_tree(std::move(e.first));
            return true;
        });
    }

    bool is_overwritten(const Tree& t) const {
        for (const auto& [x, b] : overwritten)
            if (same_tree(x.get(), &t)) return true;
        return false;
    }

    void address_reads(TreePtr& target, int cond) {
        for_address_parts(target, [&](TreePtr& a) { walk(a, cond); });
    }

    // Backwards: the store happens after its value is read.
    void walk(TreePtr& slot, int cond) {
        if (!slot) return;
        Tree& t = *slot;
        std::uint8_t op = t.node.op;
        if (is_access(op)) {
            read(mem.of_access(t));
            address_reads(slot, cond);
            return;
        }
        if (op == ASG && t.left) {
            Reach r = mem.of_access(*t.left);
            if (!is_access(t.left->node.op)) r = {};
            if (cond == 0 && r.kind == Reach::object && !(t.left->node.qual & Q_VOLATILE) &&
                is_pure_value(*t.left) && overwritten.size() < kMaxRemembered)
                overwritten.push_back({copy_tree(*t.left), r.base});
            walk(t.right, cond);
            address_reads(t.left, cond);
            return;
        }
        if (is_opassign(op) || op == PLUSPLUS || op == MINMIN || op == STASG || op == ARASG) {
            // The target is read (or written only in part).
            if (t.left) {
                Reach r = is_access(t.left->node.op) ? mem.of_access(*t.left) : Reach{};
                read(r);
            }
            walk(t.right, cond);
            address_reads(t.left, cond);
            return;
        }
        if (op == UAND) {
            address_reads(t.left, cond);
            return;
        }
        if (is_call(op)) {
            clear();
            walk(t.left, cond);
            walk(t.right, cond);
            return;
        }
        if (op == QUEST || op == ANDAND || op == OROR) {
            walk(t.right, cond + 1);
            walk(t.left, cond);
            return;
        }
        if (op == IF || op == SWITCH) {
            walk(t.left, cond);
            return;
        }
        walk(t.right, cond);
        walk(t.left, cond);
    }

    void block(Block& b) {
        clear();
        for (std::size_t i = b.stmts.size(); i-- > 0;) {
            Stmt& s = b.stmts[i];
            if (!s.tree) continue;
            if (s.tree->node.op == ASM) {
                clear();
                continue;
            }
            Tree& t = *s.tree;
            if (t.node.op == ASG && t.left && t.right && is_access(t.left->node.op) &&
                !(t.left->node.qual & Q_VOLATILE) && is_overwritten(*t.left) &&
                is_pure_value(*t.right) && is_pure_value(*t.left) && i + 1 < b.stmts.size()) {
                if (ctx.odb) {
                    char buf[48];
                    std::snprintf(buf, sizeof buf, "\n(%d,%d) DEAD ASSIGNMENT:  ", s.rline, s.line);
                    ctx.debug(buf + infix(ctx, t) + "\n");
                }
                free_tree(std::move(s.tree));
                b.stmts.erase(b.stmts.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            walk(s.tree, 0);
        }
        clear();
    }
};

}  // namespace

void lcse_subrange_assignments(Context& ctx, FlowGraph& g) {
    ctx.debug("\n\n\t\t\t---------- ENTERING 'lcse_subrange_assignments' ---\n");
    Forward f(ctx, g);
    for (Block* b = g.entry; b; b = b->next)
        if (!skipped_block(*b)) f.block(*b);
}

void elim_dead_subrange_assigns(Context& ctx, FlowGraph& g) {
    ctx.debug("\n\n\t\t\t---------- ENTERING 'elim_dead_subrange_assigns' ---\n");
    Dead d(ctx, g);
    for (Block* b = g.entry; b; b = b->next)
        if (!skipped_block(*b)) d.block(*b);
}

}  // namespace kv::refine
