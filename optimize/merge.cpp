#include "optimize/merge.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "optimize/cfgedit.hpp"
#include "optimize/deadasg.hpp"
#include "optimize/fold.hpp"
#include "optimize/livevars.hpp"
#include "optimize/ops.hpp"
#include "optimize/printer.hpp"
#include "optimize/writer.hpp"
#include "optimize/temps.hpp"

namespace kv::refine {

using namespace icode;

namespace {

constexpr int kLiveCandidate = 0x01;
constexpr int kAddressUses = 0x02;
constexpr int kOtherUses = 0x04;
constexpr int kAutoIncrement = 0x20;  // stepped by the size of what its last access in the block reads
constexpr int kRebased = 0x40;
constexpr int kDisqualified = 0x80;
constexpr std::uint8_t kInitLoop = 156;  // INITLOOP: its left operand is the counter
constexpr std::uint8_t kIdentity = 157;  // IDENTITY: its operand's value, kept apart
constexpr int kDeepest = 400;            // trees deeper than this end the pass for the function

struct Site {
    Tree* stmt = nullptr;
    Block* block = nullptr;
};

enum class UseKind { name, plus, relation, address };

// One use of a variable: the slot holding the using node (for an address
// use, the access's address), its statement and block.
struct Use {
    TreePtr* slot = nullptr;
    Tree* access = nullptr;  // an address use: its UMULT or STREF
    UseKind kind = UseKind::name;
    Tree* stmt = nullptr;
    Block* block = nullptr;
    int dfn = 0;
    bool in_target = false;
};

// What outlives one round of the analysis: how far the first steps of a
// group (split, skew (0), skew (1)/(2)) went for each variable, the bases
// of earlier rebasing, the variables whose group is done.
struct MergeState {
    std::unordered_map<std::uint32_t, int> stage;
    std::unordered_set<std::uint32_t> rebased;
    std::unordered_set<std::uint32_t> settled;
};

struct Sriv {
    Symbol* var = nullptr;
    std::vector<Site> inits;       // newest first: the blocks are visited last to first
    std::vector<Site> increments;  // newest first
    std::vector<Use> uses;         // in program order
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
    MergeState& state;
    std::unordered_set<std::uint32_t> addressed;
    std::unordered_map<std::uint32_t, Sriv> srivs;  // by symbol id: the marked variables

    Merger(Context& c, FlowGraph& graph, MergeState& s)
        : ctx(c), g(graph), state(s), addressed(addressed_names(graph)) {}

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

    // The step of an increment of the statement's own target: x = x + c (either
    // operand order), x += c, x -= c, x++ and x-- by a constant c. A
    // pointer's step counts words.
    static std::optional<std::int64_t> increment_step(const Tree* s) {
        if (!s || !s->left || s->left->node.op != NAME || !s->right) return std::nullopt;
        std::uint8_t op = s->node.op;
        if (op == PLUSASG || op == MINUSASG || op == PLUSPLUS || op == MINMIN) {
            if (s->right->node.op != ICON) return std::nullopt;
            std::int64_t c = icon_value(s->right->node);
            return op == PLUSASG || op == PLUSPLUS ? c : -c;
        }
        if (op != ASG) return std::nullopt;
        const Tree* v = s->right.get();
        if (v->node.op != PLUS || !v->left || !v->right) return std::nullopt;
        const Tree* a = v->left.get();
        const Tree* b = v->right.get();
        if (a->node.op == ICON) std::swap(a, b);
        if (a->node.op == NAME && a->node.value == s->left->node.value && b->node.op == ICON) return icon_value(b->node);
        return std::nullopt;
    }
    static bool is_increment(const Tree* s) { return increment_step(s).has_value(); }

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

    // The counters that counted-loop forms name are no candidates.
    void disqualify_counters(const Tree* t) {
        std::vector<const Tree*> stack{t};
        while (!stack.empty()) {
            const Tree* n = stack.back();
            stack.pop_back();
            if (!n) continue;
            if (n->node.op == LOOP || n->node.op == ENDLOOP || n->node.op == kInitLoop) {
                std::vector<const Tree*> inner{n->left.get(), n->right.get()};
                while (!inner.empty()) {
                    const Tree* m = inner.back();
                    inner.pop_back();
                    if (!m) continue;
                    if (Sriv* r = record(m)) r->flags |= kDisqualified;
                    inner.push_back(m->left.get());
                    inner.push_back(m->right.get());
                }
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
                disqualify_counters(s);
                if ((s->node.op == ASG || is_increment(s)) && s->left && s->left->node.op == NAME && s->right) {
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
        if ((t->node.op == ASG || is_increment(t)) && t->left && t->left->node.op == NAME) {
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

    // ---- Uses ----------------------------------------------------------

    bool too_deep = false;

    Sriv* marked(const Tree* t) {
        if (!t || t->node.op != NAME) return nullptr;
        auto it = srivs.find(t->node.value);
        if (it == srivs.end() || (it->second.flags & kDisqualified)) return nullptr;
        return &it->second;
    }

    static bool sixteen_bit_integral(const Sriv& r) {
        std::uint32_t type = r.var->rec.stype;
        return !is_pointer(type) && type < 16 && is_integral_type(static_cast<std::uint16_t>(type)) &&
               type_bits(static_cast<std::uint16_t>(type)) == 16;
    }

    // An index term of an address: i, i + k, i - k or i * k of a marked
    // 16-bit integral variable, scaled by a PMCONV to words or added as it
    // is. Gives the variable, its factor and the constant, both in words.
    Sriv* index_term(const Tree* t, std::int64_t& factor, std::int64_t& constant) {
        std::int64_t scale = 1;
        if (t->node.op == PMCONV) {
            if (!t->right || t->right->node.op != ICON) return nullptr;
            std::int64_t bits = icon_value(t->right->node);
            if (bits <= 0 || bits % 16 != 0) return nullptr;
            scale = bits / 16;
            t = t->left.get();
        }
        if (!t || type_bits(t->node.type) != 16 || is_pointer(t->node.type)) return nullptr;
        const Tree* x = t;
        std::int64_t k = 1, c = 0;
        if ((t->node.op == PLUS || t->node.op == MINUS || t->node.op == MULT) && t->left && t->right) {
            const Tree* a = t->left.get();
            const Tree* b = t->right.get();
            if (a->node.op == ICON && t->node.op != MINUS) std::swap(a, b);
            if (b->node.op != ICON) return nullptr;
            x = a;
            if (t->node.op == MULT) k = icon_value(b->node);
            else c = t->node.op == PLUS ? icon_value(b->node) : -icon_value(b->node);
        }
        Sriv* r = marked(x);
        if (!r || !sixteen_bit_integral(*r) || x->node.type != t->node.type) return nullptr;
        factor = k * scale;
        constant = c * scale;
        return r;
    }

    // An access address base + i * factor + offset (words): the spine of
    // pointer sums from the address down to its base.
    struct IndexedAddress {
        Sriv* var = nullptr;
        TreePtr* base = nullptr;
        std::int64_t factor = 0, offset = 0;
    };
    bool indexed_address(TreePtr& addr, IndexedAddress& out) {
        out = IndexedAddress{};
        TreePtr* node = &addr;
        for (int n = 0; n < kDeepest; ++n) {
            Tree* t = node->get();
            if (!t || t->node.op != PLUS || !is_pointer(t->node.type) || !t->left || !t->right) break;
            const Tree* r = t->right.get();
            std::int64_t f = 0, c = 0;
            if (r->node.op == ICON) {
                out.offset += icon_value(r->node);
            } else if (Sriv* v = out.var ? nullptr : index_term(r, f, c)) {
                out.var = v;
                out.factor = f;
                out.offset += c;
            } else {
                break;
            }
            node = &t->left;
        }
        if (!out.var || out.factor == 0 || !node->get() || !is_pointer((*node)->node.type)) return false;
        if (names_var(node->get(), out.var->var->id)) return false;
        out.base = node;
        return true;
    }

    void add_use(Sriv& r, TreePtr& slot, UseKind kind, const Use& at, Tree* access = nullptr) {
        Use u = at;
        u.slot = &slot;
        u.access = access;
        u.kind = kind;
        r.uses.push_back(u);
        r.flags |= kind == UseKind::address ? kAddressUses : kOtherUses;
    }

    static bool relation(std::uint8_t op) {
        return op == EQ || op == NEQ || op == LE || op == LT || op == GE || op == GT;
    }

    void walk_uses(TreePtr& slot, const Use& at, int depth) {
        Tree* t = slot.get();
        if (!t) return;
        if (depth > kDeepest) {
            too_deep = true;
            return;
        }
        std::uint8_t op = t->node.op;
        if (op == NAME) {
            if (Sriv* r = marked(t)) add_use(*r, slot, UseKind::name, at);
            return;
        }
        if (op == PLUS && t->left && t->right && t->right->node.op == ICON) {
            if (Sriv* r = marked(t->left.get())) {
                add_use(*r, slot, UseKind::plus, at);
                return;
            }
        }
        if (relation(op) && t->left && t->right && t->right->node.op == ICON) {
            if (Sriv* r = marked(t->left.get())) {
                std::uint16_t type = t->left->node.type;
                bool ordering = op != EQ && op != NEQ;
                bool ok = ordering ? (type == T_INT || type == T_LONG) : t->right->node.type == type;
                if (ok) {
                    add_use(*r, slot, UseKind::relation, at);
                    return;
                }
            }
        }
        bool access = (op == UMULT && !t->right) || (op == STREF && member_at_zero(t));
        if (access && t->left) {
            Tree* a = t->left.get();
            Sriv* p = marked(a);
            if (!p && a->node.op == PLUS && a->right && a->right->node.op == ICON) p = marked(a->left.get());
            if (p && is_pointer(p->var->rec.stype)) {
                add_use(*p, t->left, UseKind::address, at, t);
                return;
            }
            IndexedAddress ia;
            if (indexed_address(t->left, ia)) {
                add_use(*ia.var, t->left, UseKind::address, at, t);
                walk_uses(*ia.base, at, depth + 1);
                return;
            }
            walk_uses(t->left, at, depth + 1);
            return;
        }
        if (op == ASG && marked(t->left.get())) {
            walk_uses(t->right, at, depth + 1);
            return;
        }
        if (is_assignment(op)) {
            walk_uses(t->right, at, depth + 1);
            Use target = at;
            target.in_target = true;
            walk_uses(t->left, target, depth + 1);
            return;
        }
        walk_uses(t->right, at, depth + 1);
        walk_uses(t->left, at, depth + 1);
    }

    // A member access at offset 0 that is no bit field.
    bool member_at_zero(const Tree* t) {
        const Tree* m = t->right.get();
        if (!m || m->node.op != NAME) return false;
        const Symbol* s = symbol_of(ctx, m->node);
        return s && s->rec.storage_class != C_FIELD && s->rec.offset == 0;
    }

    std::vector<Block*> blocks;  // layout order; a block's number is its place from 1

    int dfn_of(const Block* b) const {
        for (std::size_t i = 0; i < blocks.size(); ++i)
            if (blocks[i] == b) return static_cast<int>(i) + 1;
        return 0;
    }

    // The size in bits of the basic type a pointer type addresses, 0 when
    // it addresses no basic type.
    static int pointee_bits(std::uint32_t type) {
        std::uint32_t pointee = (type >> 6) << 4 | (type & 0xF);
        return pointee >= 16 ? 0 : type_bits(static_cast<std::uint16_t>(pointee));
    }

    // A pointer stepped by the size of the object its last access in the
    // same block read through it alone (*p, then p += size): a candidate
    // for the target's access that steps its register.
    void note_auto_increment(Sriv& p, std::int64_t step, const Block* b) {
        if (step == 0 || !is_pointer(p.var->rec.stype) || (p.flags & kAutoIncrement) || p.uses.empty()) return;
        const Use& last = p.uses.back();
        if (last.block != b || !last.access || last.access->node.op != UMULT || (*last.slot)->node.op != NAME) return;
        std::int64_t size = static_cast<std::int64_t>(last.access->node.value);
        std::int64_t words = step < 0 ? -step : step;
        if ((size != 0 && (size == step * 16 || size == -step * 16)) || pointee_bits(p.var->rec.stype) == words * 16)
            p.flags |= kAutoIncrement;
    }

    void collect_uses() {
        for (auto& [id, r] : srivs) {
            r.uses.clear();
            r.flags &= ~(kAddressUses | kOtherUses | kAutoIncrement);
        }
        int dfn = 0;
        for (Block* b : blocks) {
            ++dfn;
            for (Stmt& st : b->stmts) {
                Tree* s = st.tree.get();
                if (!s || s->node.op == ASM) continue;
                if (is_increment(s) && marked(s->left.get())) {
                    note_auto_increment(*marked(s->left.get()), *increment_step(s), b);
                    continue;
                }
                Use at;
                at.stmt = s;
                at.block = b;
                at.dfn = dfn;
                walk_uses(st.tree, at, 0);
            }
        }
    }

    // ---- Groups ----------------------------------------------------------

    std::vector<std::vector<Sriv*>> groups;

    // An integer known before the function runs: constants and their sums,
    // differences, products and PMCONV scalings (in words), in 16 bits.
    static bool integer_constant(const Tree* t, std::int64_t& v, int depth = 0) {
        if (!t || depth > 8) return false;
        std::int64_t a = 0, b = 0;
        switch (t->node.op) {
            case ICON:
                if (type_bits(t->node.type) != 16) return false;
                v = icon_value(t->node);
                return true;
            case PLUS: case MINUS: case MULT:
                if (is_pointer(t->node.type) || type_bits(t->node.type) != 16) return false;
                if (!integer_constant(t->left.get(), a, depth + 1) || !integer_constant(t->right.get(), b, depth + 1))
                    return false;
                v = t->node.op == PLUS ? a + b : t->node.op == MINUS ? a - b : a * b;
                break;
            case PMCONV:
                if (!integer_constant(t->left.get(), a, depth + 1) || !t->right || t->right->node.op != ICON) return false;
                b = icon_value(t->right->node);
                if (b <= 0 || b % 16 != 0) return false;
                v = a * (b / 16);
                break;
            default: return false;
        }
        v = static_cast<std::int16_t>(wrap_to_type(v, T_INT));
        return true;
    }

    // A value known before the function runs: a constant, or the address of
    // a known object give or take constants.
    static bool constant_expression(const Tree* t) {
        std::int64_t v = 0;
        for (int n = 0; t && n < kDeepest; ++n) {
            switch (t->node.op) {
                case ICON: case SCON: return true;
                case PLUS: case MINUS:
                    if (!integer_constant(t->right.get(), v)) return false;
                    t = t->left.get();
                    break;
                case PCONV: case SCONV: t = t->left.get(); break;
                case UAND: {
                    const Tree* x = t->left.get();
                    while (x && x->node.op == STDOT) x = x->left.get();
                    return x && x->node.op == NAME;
                }
                default: return false;
            }
        }
        return false;
    }

    // The place of a statement in its block, or -1.
    static int position(const Block& b, const Tree* s) {
        for (std::size_t i = 0; i < b.stmts.size(); ++i)
            if (b.stmts[i].tree.get() == s) return static_cast<int>(i);
        return -1;
    }

    // While groups are formed the blocks do not change: each statement's
    // block and place are looked up instead of searched for.
    std::unordered_map<const Tree*, std::pair<const Block*, int>> places;

    int place_of(const Block& b, const Tree* s) const {
        if (places.empty()) return position(b, s);
        auto it = places.find(s);
        return it != places.end() && it->second.first == &b ? it->second.second : -1;
    }

    // Two statements of one block with none between them for which
    // `blocks` holds.
    template <class Pred>
    bool side_by_side(const Site& x, const Site& y, const Pred& blocks) const {
        if (x.block != y.block) return false;
        int i = place_of(*x.block, x.stmt), j = place_of(*y.block, y.stmt);
        if (i < 0 || j < 0) return false;
        if (i > j) std::swap(i, j);
        for (int m = i + 1; m < j; ++m)
            if (blocks(x.block->stmts[static_cast<std::size_t>(m)].tree.get())) return false;
        return true;
    }

    bool compatible(const Sriv& a, const Sriv& b) {
        if (a.inits.size() != b.inits.size() || a.increments.size() != b.increments.size()) return false;
        if (a.increments.empty() && is_pointer(a.var->rec.stype) != is_pointer(b.var->rec.stype)) return false;
        for (std::size_t k = 0; k < a.increments.size(); ++k)
            if (!side_by_side(a.increments[k], b.increments[k], [&](const Tree* s) {
                    return names_var(s, a.var->id) || names_var(s, b.var->id);
                }))
                return false;
        for (std::size_t k = 0; k < a.inits.size(); ++k) {
            const Site& x = a.inits[k];
            const Site& y = b.inits[k];
            if (x.block != y.block) return false;
            bool cx = constant_expression(x.stmt->right.get()), cy = constant_expression(y.stmt->right.get());
            if (cx && cy) continue;
            if (cx || cy) return false;
            if (is_pointer(a.var->rec.stype) != is_pointer(b.var->rec.stype)) return false;
            int i = place_of(*x.block, x.stmt), j = place_of(*y.block, y.stmt);
            if (i < 0 || j < 0 || (i - j != 1 && j - i != 1)) return false;
            if (!constant_difference(x.stmt->right.get(), y.stmt->right.get())) return false;
        }
        return true;
    }

    // Two values whose difference is a constant: equal but for constants added.
    static bool constant_difference(const Tree* a, const Tree* b) {
        auto strip = [](const Tree* t) {
            while (t && (t->node.op == PLUS || t->node.op == MINUS) && t->right && t->right->node.op == ICON)
                t = t->left.get();
            return t;
        };
        const Tree* x = strip(a);
        const Tree* y = strip(b);
        return x && y && same_tree(x, y);
    }

    void form_groups() {
        groups.clear();
        std::vector<Sriv*> left;
        for (auto& [id, r] : srivs) {
            if (!(r.flags & kLiveCandidate)) r.flags |= kDisqualified;
            if (!(r.flags & kDisqualified) && !r.uses.empty()) left.push_back(&r);
        }
        // In the order of the variables' symbols, so that runs repeat.
        std::sort(left.begin(), left.end(), [](const Sriv* a, const Sriv* b) { return a->var->id < b->var->id; });
        for (auto& bp : g.layout)
            for (std::size_t i = 0; i < bp->stmts.size(); ++i)
                places.emplace(bp->stmts[i].tree.get(), std::make_pair(bp.get(), static_cast<int>(i)));
        // A variable whose init is not a constant goes only with those whose
        // init of the same rank is the statement before or after it: the
        // variables by each statement that inits them.
        std::unordered_map<const Tree*, std::vector<std::size_t>> by_init;
        for (std::size_t i = 0; i < left.size(); ++i)
            for (const Site& s : left[i]->inits) by_init[s.stmt].push_back(i);
        // Variables go together only when their numbers of inits and of
        // increments agree and their first increment (or, with none, their
        // first init) is in one block: the others by that key.
        using Key = std::tuple<std::size_t, std::size_t, const Block*>;
        auto key = [](const Sriv& r) {
            const Block* b = !r.increments.empty() ? r.increments.front().block
                             : !r.inits.empty()    ? r.inits.front().block
                                                   : nullptr;
            return Key{r.inits.size(), r.increments.size(), b};
        };
        std::map<Key, std::vector<std::size_t>> alike;
        for (std::size_t i = 0; i < left.size(); ++i) alike[key(*left[i])].push_back(i);
        // Each group: the first variable left and every later one that goes
        // with it.
        std::vector<char> taken(left.size(), 0);
        std::vector<std::size_t> candidates;
        for (std::size_t f = 0; f < left.size(); ++f) {
            if (taken[f]) continue;
            taken[f] = 1;
            Sriv& first = *left[f];
            std::vector<Sriv*> group{&first};
            const Site* anchor = nullptr;
            for (const Site& s : first.inits)
                if (!constant_expression(s.stmt->right.get())) {
                    anchor = &s;
                    break;
                }
            candidates.clear();
            if (anchor) {
                int p = place_of(*anchor->block, anchor->stmt);
                for (int q : {p - 1, p + 1}) {
                    if (p < 0 || q < 0 || q >= static_cast<int>(anchor->block->stmts.size())) continue;
                    auto it = by_init.find(anchor->block->stmts[static_cast<std::size_t>(q)].tree.get());
                    if (it == by_init.end()) continue;
                    for (std::size_t i : it->second)
                        if (i > f && !taken[i]) candidates.push_back(i);
                }
                std::sort(candidates.begin(), candidates.end());
                candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
            } else {
                const std::vector<std::size_t>& same = alike[key(first)];
                for (auto it = std::upper_bound(same.begin(), same.end(), f); it != same.end(); ++it)
                    if (!taken[*it]) candidates.push_back(*it);
            }
            for (std::size_t i : candidates)
                if (compatible(first, *left[i])) {
                    group.push_back(left[i]);
                    taken[i] = 1;
                }
            groups.push_back(std::move(group));
        }
        places.clear();
    }

    std::string infix(const Tree* t) {
        if (!t) return {};
        std::string s = tree2infix(*t, [this](const Node& n) { return name_of(ctx, n); });
        if (!s.empty() && s.back() == ';') s.pop_back();
        return s;
    }

    void dump_groups() {
        if (!ctx.odb) return;
        for (const auto& group : groups) {
            std::string t = "SRIV GROUP (" + std::to_string(group.size()) + "):\n";
            for (const Sriv* r : group) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "\t%02x ", r->flags & 0xFF);
                t += buf + r->var->rec.name + "\n";
                for (auto it = r->inits.rbegin(); it != r->inits.rend(); ++it)
                    t += "\t\t\tinit: (BB " + std::to_string(dfn_of(it->block)) + ") " + infix(it->stmt) + "\n";
                for (auto it = r->increments.rbegin(); it != r->increments.rend(); ++it)
                    t += "\t\t\tincr: (BB " + std::to_string(dfn_of(it->block)) + ") " + infix(it->stmt) + "\n";
                t += "\n";
                for (const Use& u : r->uses)
                    t += "\t\t\tuse: (BB " + std::to_string(u.dfn) + ") " + use_text(u) + "\n";
            }
            ctx.debug(t);
        }
    }

    // ---- Index to pointer --------------------------------------------------

    // A pointer base that does not change: the address of a known object
    // give or take constants (through conversions), or a variable never
    // stepped whose inits all store one such base, three deep at most.
    bool invariant_base(const Tree* t, int depth) {
        for (int n = 0; t && n < kDeepest; ++n) {
            switch (t->node.op) {
                case SCON: return true;
                case PLUS: case MINUS: {
                    std::int64_t v = 0;
                    if (!integer_constant(t->right.get(), v)) return false;
                    t = t->left.get();
                    break;
                }
                case PCONV: t = t->left.get(); break;
                case UAND: {
                    const Tree* x = t->left.get();
                    while (x && x->node.op == STDOT) x = x->left.get();
                    return x && x->node.op == NAME;
                }
                case NAME: {
                    Sriv* r = marked(t);
                    if (!r || depth >= 3 || !r->increments.empty() || r->inits.empty()) return false;
                    const Tree* first = r->inits.back().stmt;
                    for (const Site& s : r->inits)
                        if (!same_tree(s.stmt->right.get(), first->right.get())) return false;
                    return invariant_base(first->right.get(), depth + 1);
                }
                default: return false;
            }
        }
        return false;
    }

    // A copy of a base with its variables replaced by their init values.
    TreePtr substituted(const Tree& t, int depth) {
        if (t.node.op == NAME && depth < 4) {
            if (Sriv* r = marked(&t); r && !r->inits.empty()) {
                TreePtr v = substituted(*r->inits.back().stmt->right, depth + 1);
                if (v->node.type != t.node.type) v = make_node(PCONV, t.node.type, std::move(v));
                return v;
            }
        }
        TreePtr out = std::make_unique<Tree>();
        out->node = t.node;
        if (t.left) out->left = substituted(*t.left, depth + 1);
        if (t.right) out->right = substituted(*t.right, depth + 1);
        return out;
    }

    static TreePtr plus_words(TreePtr p, TreePtr words) {
        std::uint16_t type = p->node.type;
        return make_node(PLUS, type, std::move(p), std::move(words));
    }

    // The statement right after `s` in its block gets `t`.
    static void insert_after(Block& b, const Tree* s, TreePtr t) {
        int i = position(b, s);
        Stmt st;
        st.tree = std::move(t);
        if (i >= 0) {
            st.line = b.stmts[static_cast<std::size_t>(i)].line;
            st.rline = b.stmts[static_cast<std::size_t>(i)].rline;
        }
        b.stmts.insert(b.stmts.begin() + (i + 1), std::move(st));
    }

    bool index_to_pointer(Sriv& r) {
        if (!sixteen_bit_integral(r) || r.inits.empty() || r.uses.empty()) return false;
        if (!(r.flags & kAddressUses) || (r.flags & kOtherUses)) return false;
        struct Access {
            Use use;
            IndexedAddress at;
        };
        std::vector<Access> accesses;
        for (const Use& u : r.uses) {
            IndexedAddress ia;
            if (u.kind != UseKind::address || !indexed_address(*u.slot, ia) || ia.var != &r) return false;
            accesses.push_back({u, ia});
        }
        const Access& first = accesses.front();
        std::int64_t c = first.at.factor;
        if (c <= 0 || c > 2047 || !invariant_base(first.at.base->get(), 0)) return false;
        for (const Access& a : accesses) {
            if (a.at.factor != c) return false;
            if (!same_tree(a.at.base->get(), first.at.base->get()) && !invariant_base(a.at.base->get(), 0))
                return false;
        }
        std::uint16_t ptype = first.use.slot->get()->node.type;
        bool user = !r.var->rec.name.empty() && (r.var->rec.name[0] == '_' || r.var->rec.name[0] == '.');
        Symbol* w = user ? &new_temp(ctx, 'W', ptype, 16) : r.var;
        if (!user) {
            w->rec.stype = ptype;
            w->rec.size = 16;
            w->rec.align = 16;
        }
        if (ctx.odb)
            ctx.debug("\tConverting index to pointer: " + r.var->rec.name + " ==> " + w->rec.name + " ... 1st use: (BB" +
                      std::to_string(first.use.dfn) + ") " + use_text(first.use) + "\n");
        TreePtr base = substituted(*first.at.base->get(), 0);
        // The other bases, each as the word difference from the first in a 'Q' temporary.
        struct Other {
            const Tree* base;
            Symbol* temp;
        };
        std::vector<Other> others;
        std::vector<Symbol*> temp_of(accesses.size(), nullptr);
        for (std::size_t k = 0; k < accesses.size(); ++k) {
            const Tree* b = accesses[k].at.base->get();
            if (same_tree(b, first.at.base->get())) continue;
            for (const Other& o : others)
                if (same_tree(o.base, b)) temp_of[k] = o.temp;
            if (!temp_of[k]) {
                others.push_back({b, &new_temp(ctx, 'Q', T_INT, 16)});
                temp_of[k] = others.back().temp;
            }
        }
        // Inits: w = base + v * c + the first access's offset, then the differences.
        for (const Site& s : r.inits) {
            TreePtr v = std::move(s.stmt->right);
            TreePtr value = copy_tree(*base);
            std::int64_t words = first.at.offset;
            if (v->node.op == ICON) {
                words += icon_value(v->node) * c;
                free_tree(std::move(v));
            } else {
                value = plus_words(std::move(value), make_node(PMCONV, T_INT, std::move(v), make_icon(T_INT, c * 16)));
            }
            words = static_cast<std::int16_t>(wrap_to_type(words, T_INT));
            if (words != 0) value = plus_words(std::move(value), make_icon(T_INT, words));
            if (value->node.type != ptype) value = make_node(PCONV, ptype, std::move(value));
            s.stmt->node.type = ptype;
            s.stmt->left = make_name(*w, ptype);
            s.stmt->right = simplify(std::move(value));
            for (auto it = others.rbegin(); it != others.rend(); ++it) {
                TreePtr diff = make_node(MINUS, T_INT, substituted(*it->base, 0), copy_tree(*base));
                insert_after(*s.block, s.stmt,
                             make_node(ASG, T_INT, make_name(*it->temp, T_INT), simplify(std::move(diff))));
            }
        }
        // Increments: the step times c.
        for (const Site& s : r.increments) {
            std::int64_t step = *increment_step(s.stmt) * c;
            free_tree(std::move(s.stmt->right));
            free_tree(std::move(s.stmt->left));
            s.stmt->node.op = PLUSASG;
            s.stmt->node.type = ptype;
            s.stmt->left = make_name(*w, ptype);
            s.stmt->right = make_icon(T_INT, static_cast<std::int64_t>(wrap_to_type(step, T_INT)));
        }
        // Accesses: w plus the difference from the first.
        for (std::size_t k = 0; k < accesses.size(); ++k) {
            TreePtr& slot = *accesses[k].use.slot;
            std::uint16_t type = slot->node.type;
            TreePtr addr = make_name(*w, ptype);
            if (type != ptype) addr = make_node(PCONV, type, std::move(addr));
            if (temp_of[k]) addr = plus_words(std::move(addr), make_name(*temp_of[k], T_INT));
            std::int64_t d = accesses[k].at.offset - first.at.offset;
            if (d != 0) addr = plus_words(std::move(addr), make_icon(T_INT, static_cast<std::int64_t>(wrap_to_type(d, T_INT))));
            free_tree(std::move(slot));
            slot = std::move(addr);
        }
        r.flags |= kDisqualified;  // its statements now belong to the pointer
        return true;
    }

    // ---- Rebasing -------------------------------------------------------------

    // A pointer value as an object and a constant word offset from it.
    static const Tree* split_words(const Tree* t, std::int64_t& words) {
        words = 0;
        std::int64_t v = 0;
        while (t && (t->node.op == PLUS || t->node.op == MINUS) && is_pointer(t->node.type) &&
               integer_constant(t->right.get(), v)) {
            words += t->node.op == PLUS ? v : -v;
            t = t->left.get();
        }
        return t;
    }

    // The size in bits of what a pointer variable addresses: 16 for a
    // pointer, the width of a scalar, 16 when nothing is known.
    static std::int64_t stride(const Sriv& r) {
        std::uint32_t type = r.var->rec.stype;
        std::uint32_t pointee = (type >> 6) << 4 | (type & 0xF);
        if (pointee >= 16) return 16;
        int bits = type_bits(static_cast<std::uint16_t>(pointee));
        return bits > 0 ? bits : 16;
    }

    // The word offset of an access use: p or p + c.
    static std::int64_t access_offset(const Use& u) {
        const Tree* a = u.slot->get();
        return a->node.op == PLUS ? icon_value(a->right->node) : 0;
    }

    // Nothing between the two inits of a pair writes either, and no use of t
    // reads it in an init's block before the other's init.
    bool suitable(const Sriv& t, const Sriv& b) {
        for (std::size_t k = 0; k < t.inits.size(); ++k)
            if (!side_by_side(t.inits[k], b.inits[k], [&](const Tree* s) {
                    return writes_var(s, t.var->id) || writes_var(s, b.var->id);
                }))
                return false;
        for (const Use& u : t.uses)
            if (!use_after_inits(u, t, b)) return false;
        return true;
    }

    static bool writes_var(const Tree* t, std::uint32_t id) {
        std::vector<const Tree*> stack{t};
        while (!stack.empty()) {
            const Tree* n = stack.back();
            stack.pop_back();
            if (!n) continue;
            if (is_assignment(n->node.op) && n->left && n->left->node.op == NAME && n->left->node.value == id) return true;
            stack.push_back(n->left.get());
            stack.push_back(n->right.get());
        }
        return false;
    }

    static constexpr int kRefused = -12345;

    int benefit(const Sriv& t, const Sriv& b, std::int64_t d) {
        if ((d * 16) % stride(t) != 0 || !suitable(t, b)) return kRefused;
        if (d == 0 || t.uses.empty()) return 3;
        int total = 0;
        for (const Use& u : t.uses) {
            if (u.kind != UseKind::address) return kRefused;
            std::int64_t c = access_offset(u);
            if (c == 0 && c + d != 0) --total;
            else if (c != 0 && c + d == 0) ++total;
        }
        if (total < -1) {
            bool same = true;
            for (const Use& u : t.uses) same = same && same_tree(u.slot->get(), t.uses.front().slot->get());
            const Tree* first_access = t.uses.front().slot->get();
            if (same && t.inits.size() > 1 && first_access && t.uses.front().kind == UseKind::address) total = -1;
        }
        return total < 0 ? total : total + 3;
    }

    static bool compiler_temp(const Symbol& s) {
        return s.rec.name.empty() || (s.rec.name[0] != '_' && s.rec.name[0] != '.');
    }

    // Every NAME of `from` in the tree at `slot` names `to` instead.
    void rename_in(TreePtr& slot, const Symbol& from, const Symbol& to) {
        std::vector<TreePtr*> stack{&slot};
        while (!stack.empty()) {
            TreePtr* at = stack.back();
            stack.pop_back();
            Tree* n = at->get();
            if (!n) continue;
            if (n->node.op == NAME && n->node.value == from.id) {
                std::uint16_t type = n->node.type;
                std::uint16_t own = static_cast<std::uint16_t>(to.rec.stype);
                TreePtr name = make_name(to, own);
                if (own != type) name = make_node(PCONV, type, std::move(name));
                free_tree(std::move(*at));
                *at = std::move(name);
                continue;
            }
            stack.push_back(&n->left);
            stack.push_back(&n->right);
        }
    }

    // A member of a rebasing set: its init as an object and a word offset.
    struct Member {
        Sriv* s;
        const Tree* object;
        std::int64_t words;
        const Tree* init;
    };
    // The word difference of two members when they lie in one object.
    static std::optional<std::int64_t> difference(const Member& t, const Member& b) {
        if (!same_tree(t.object, b.object)) return std::nullopt;
        return t.words - b.words;
    }

    // The benefit of reaching t through b when they lie in different
    // objects: the difference of the objects is known only when linking, so
    // no access of t can come out at offset 0 through b, and an access
    // through b plus the difference keeps both out of the registers. Only
    // the copy of one array into another joins (a[i] = b[i]): t stored
    // through once, at offset 0, b only read, at offset 0. What merging
    // gains there is t's stepping (its increments go, one address register
    // fewer), which counts as the one access regained. Every other shape
    // across objects (a second access, another offset, t read, b written,
    // t never stepped) stays apart, as the rule for one object has it.
    int benefit_across(const Sriv& t, const Sriv& b) {
        if (!suitable(t, b) || t.increments.empty() || t.uses.size() != 1 || !t.uses.front().in_target)
            return kRefused;
        for (const Use& u : b.uses) {
            std::int64_t o = 0;
            if (!access_of(b, u, o) || o != 0 || u.in_target) return kRefused;
        }
        std::int64_t o = 0;
        if (!access_of(t, t.uses.front(), o) || o != 0) return kRefused;
        int total = 1 - 1;  // the stepping saved, the offset gained
        return total + 3;
    }
    int benefit_of(const Member& t, const Member& b) {
        std::optional<std::int64_t> d = difference(t, b);
        return d ? benefit(*t.s, *b.s, *d) : benefit_across(*t.s, *b.s);
    }

    std::string delta_text(const Member& t, const Member& r) {
        if (std::optional<std::int64_t> d = difference(t, r)) return std::to_string(*d);
        TreePtr diff = make_node(MINUS, T_INT, copy_tree(*t.init), copy_tree(*r.init));
        std::string text = infix(diff.get());
        free_tree(std::move(diff));
        return text;
    }

    bool rebase(std::vector<Sriv*>& group) {
        for (Sriv* r : group) {
            if (!is_pointer(r->var->rec.stype) || !(r->flags & kAddressUses)) continue;
            const Tree* ir = common_init(*r);
            std::int64_t wr = 0;
            const Tree* object = ir ? split_words(ir, wr) : nullptr;
            if (!object) continue;
            std::vector<Member> set{{r, object, wr, ir}};
            for (Sriv* t : group) {
                if (t == r || !is_pointer(t->var->rec.stype) || !(t->flags & kAddressUses)) continue;
                if (t->increments.size() != r->increments.size()) continue;
                bool steps = true;
                for (std::size_t k = 0; k < t->increments.size(); ++k)
                    steps = steps && *increment_step(t->increments[k].stmt) == *increment_step(r->increments[k].stmt);
                const Tree* it = common_init(*t);
                std::int64_t wt = 0;
                const Tree* o = it ? split_words(it, wt) : nullptr;
                if (!steps || !o) continue;
                set.push_back({t, o, wt, it});
            }
            if (set.size() < 2) continue;
            // The base: the largest positive sum of benefits, then priority.
            std::size_t best = set.size();
            int best_sum = 0, best_priority = -1;
            for (std::size_t c = 0; c < set.size(); ++c) {
                int sum = 0;
                for (std::size_t m = 0; m < set.size(); ++m) {
                    if (m == c) continue;
                    int v = benefit_of(set[m], set[c]);
                    if (v > 0) sum += v;
                }
                const Sriv& b = *set[c].s;
                int priority = 0;
                if (b.flags & kRebased) priority = b.flags & kAutoIncrement ? 12000 : 10000;
                else if (b.flags & kAutoIncrement) priority = 2000;
                if (b.flags & kOtherUses) priority += 300;
                if (compiler_temp(*b.var)) priority += 40;
                if (best < set.size()) {
                    std::optional<std::int64_t> d = difference(set[c], set[best]);
                    if (d && *d < 0) priority += 5;
                }
                if (sum <= 0 || sum < best_sum) continue;
                if (sum > best_sum || priority > best_priority) {
                    best = c;
                    best_sum = sum;
                    best_priority = priority;
                }
            }
            if (best == set.size()) continue;
            Sriv& b = *set[best].s;
            std::vector<std::pair<Member, int>> moved;
            for (std::size_t m = 0; m < set.size(); ++m)
                if (m != best) {
                    int v = benefit_of(set[m], set[best]);
                    if (v >= 0) moved.push_back({set[m], v});
                }
            if (moved.empty()) continue;
            Symbol* base = b.var;
            if (!compiler_temp(*base)) {
                base = &new_temp(ctx, 'W', b.var->rec.stype, 16);
                for (Block* blk : blocks)
                    for (Stmt& st : blk->stmts)
                        if (st.tree && st.tree->node.op != ASM) rename_in(st.tree, *b.var, *base);
            }
            b.flags |= kRebased;
            state.rebased.insert(base->id);
            state.stage[base->id] = 3;
            if (ctx.odb) {
                char buf[64];
                std::string t = "\n\n\tRewriting uses of these SRIVs to use " + b.var->rec.name + " (==> " +
                                base->rec.name + "):\n";
                std::snprintf(buf, sizeof buf, "\t    %02x ", b.flags & 0xFF);
                t += buf + b.var->rec.name + "\t" + delta_text(set[best], set.front()) + "\n";
                for (const auto& [m, v] : moved) {
                    std::snprintf(buf, sizeof buf, "\t    %02x ", m.s->flags & 0xFF);
                    t += buf + m.s->var->rec.name + "\t" + delta_text(m, set.front()) + "\n";
                }
                ctx.debug(t);
            }
            const Member bm = set[best];
            // Statements go in only once every use is rewritten: a use may be
            // a statement of its own, whose place in its block moves.
            std::vector<std::pair<Site, TreePtr>> inserts;
            for (const auto& [m, v] : moved) {
                Sriv& t = *m.s;
                std::optional<std::int64_t> d = difference(m, bm);
                // Across objects the difference is kept in a 'Q' temporary,
                // set after each of t's inits.
                Symbol* across = nullptr;
                if (!d) {
                    across = &new_temp(ctx, 'Q', T_INT, 16);
                    for (const Site& s : t.inits) {
                        TreePtr diff = make_node(MINUS, T_INT, copy_tree(*m.init), copy_tree(*bm.init));
                        inserts.push_back(
                            {s, make_node(ASG, T_INT, make_name(*across, T_INT), simplify(std::move(diff)))});
                    }
                }
                for (const Use& u : t.uses) {
                    if (d && *d == 0) {
                        rename_in(*u.slot, *t.var, *base);
                        continue;
                    }
                    TreePtr& slot = *u.slot;
                    std::uint16_t type = slot->node.type;
                    std::int64_t c = static_cast<std::int16_t>(wrap_to_type(access_offset(u) + (d ? *d : 0), T_INT));
                    std::uint16_t own = static_cast<std::uint16_t>(base->rec.stype);
                    TreePtr addr = make_name(*base, own);
                    if (own != type) addr = make_node(PCONV, type, std::move(addr));
                    if (across) addr = plus_words(std::move(addr), make_name(*across, T_INT));
                    if (c != 0) addr = plus_words(std::move(addr), make_icon(T_INT, c));
                    free_tree(std::move(slot));
                    slot = std::move(addr);
                }
                t.uses.clear();
                ctx.debug("\tAll uses of " + t.var->rec.name + " have been eliminated!\n");
            }
            for (auto& [site, asg] : inserts) insert_after(*site.block, site.stmt, std::move(asg));
            return true;
        }
        return false;
    }

    // ---- Test mapping -------------------------------------------------------

    // The value every init stores when they are all one constant
    // expression, else null; the common step of the increments in `step`.
    const Tree* common_init(const Sriv& r) {
        if (r.inits.empty()) return nullptr;
        const Tree* v = r.inits.back().stmt->right.get();
        if (!constant_expression(v)) return nullptr;
        for (const Site& s : r.inits)
            if (!same_tree(s.stmt->right.get(), v)) return nullptr;
        return v;
    }
    static bool common_step(const Sriv& r, std::int64_t& step) {
        if (r.increments.empty()) return false;
        step = *increment_step(r.increments.front().stmt);
        for (const Site& s : r.increments)
            if (*increment_step(s.stmt) != step) return false;
        return step != 0;
    }
    static bool power_of_two(std::int64_t v) {
        if (v < 0) v = -v;
        return v > 0 && (v & (v - 1)) == 0;
    }
    static std::uint8_t unsigned_relation(std::uint8_t op) {
        switch (op) {
            case LE: return ULE;
            case LT: return ULT;
            case GE: return UGE;
            case GT: return UGT;
            default: return op;
        }
    }

    // A use that lies in a block of an init of t before the last init of the
    // group there would read the other member before it is set.
    bool use_after_inits(const Use& u, const Sriv& t, const Sriv& b) {
        for (const Sriv* r : {&t, &b})
            for (const Site& s : r->inits)
                if (s.block == u.block && position(*u.block, u.stmt) < position(*s.block, s.stmt)) return false;
        return true;
    }

    bool map_tests(std::vector<Sriv*>& group) {
        std::vector<Sriv*> order;
        for (int pass = 0; pass < 2; ++pass)
            for (Sriv* r : group)
                if (is_pointer(r->var->rec.stype) == (pass == 1)) order.push_back(r);
        bool changed = false;
        for (Sriv* b : order) {
            std::int64_t sb = 0;
            const Tree* ib = common_init(*b);
            if (b->uses.empty() || !ib || !common_step(*b, sb) || !power_of_two(sb)) continue;
            bool pointer_b = is_pointer(b->var->rec.stype);
            if (!pointer_b && ib->node.op != ICON) continue;
            for (Sriv* t : group) {
                std::int64_t st = 0;
                const Tree* it = common_init(*t);
                if (t == b || (t->flags & kRebased) || !it || it->node.op != ICON || !common_step(*t, st)) continue;
                if (is_pointer(t->var->rec.stype) || !power_of_two(st) || sb % st != 0) continue;
                if (!pointer_b && b->var->rec.stype != t->var->rec.stype) continue;
                std::int64_t ratio = sb / st;
                bool all_same = true;
                for (const Use& u : t->uses) all_same = all_same && same_tree(u.slot->get(), t->uses.front().slot->get());
                Symbol* base_temp = nullptr;
                std::vector<Use> kept;
                for (const Use& u : t->uses) {
                    Tree* rel = u.slot->get();
                    std::uint8_t op = rel->node.op;
                    bool ordering = op != EQ && op != NEQ;
                    // A relation that is a whole statement is left: its slot moves
                    // when a base temporary goes into its block.
                    if (u.kind != UseKind::relation || rel == u.stmt || (ratio < 0 && ordering) ||
                        !use_after_inits(u, *t, *b)) {
                        kept.push_back(u);
                        continue;
                    }
                    std::int64_t k = (icon_value(rel->right->node) - icon_value(it->node)) * ratio;
                    std::uint16_t btype = static_cast<std::uint16_t>(b->var->rec.stype);
                    TreePtr bound;
                    if (!pointer_b) {
                        std::int64_t v = k + icon_value(ib->node);
                        int bits = type_bits(btype);
                        std::int64_t lo = -(std::int64_t{1} << (bits - 1)), hi = (std::int64_t{1} << (bits - 1)) - 1;
                        if (v < lo || v > hi) {
                            kept.push_back(u);
                            continue;
                        }
                        bound = make_icon(btype, v);
                    } else {
                        if (!all_same || k < -32768 || k > 32767) {
                            kept.push_back(u);
                            continue;
                        }
                        if (!base_temp) {
                            base_temp = &new_temp(ctx, 'Q', btype, 16);
                            for (const Site& s : t->inits) {
                                TreePtr value = copy_tree(*ib);
                                if (k != 0) value = plus_words(std::move(value), make_icon(T_INT, k));
                                if (value->node.type != btype) value = make_node(PCONV, btype, std::move(value));
                                TreePtr asg = make_node(ASG, btype, make_name(*base_temp, btype), simplify(std::move(value)));
                                if (ctx.odb)
                                    ctx.debug("\n\tCreating base temp " + infix(asg.get()) + " in BB" +
                                              std::to_string(dfn_of(s.block)) + "\n");
                                insert_after(*s.block, s.stmt, std::move(asg));
                            }
                        }
                        bound = make_name(*base_temp, btype);
                        op = unsigned_relation(op);
                    }
                    std::string before = ctx.odb ? infix(rel) : std::string();
                    free_tree(std::move(rel->left));
                    free_tree(std::move(rel->right));
                    rel->node.op = op;
                    rel->left = make_name(*b->var, btype);
                    rel->right = std::move(bound);
                    if (ctx.odb) ctx.debug("\tMapping test " + before + " into " + infix(rel) + "\n");
                    changed = true;
                }
                if (!t->uses.empty() && kept.empty())
                    ctx.debug("\tAll uses of " + t->var->rec.name + " have been eliminated!\n");
                t->uses = kept;
            }
        }
        return changed;
    }

    // ---- Split and skew ------------------------------------------------------

    // An access through r or r + c (a constant c): its word offset.
    static bool access_of(const Sriv& r, const Use& u, std::int64_t& offset) {
        if (u.kind != UseKind::address || !u.access) return false;
        const Tree* a = u.slot->get();
        if (a->node.op == PLUS && a->right && a->right->node.op == ICON) {
            offset = icon_value(a->right->node);
            a = a->left.get();
        } else {
            offset = 0;
        }
        return a && a->node.op == NAME && a->node.value == r.var->id;
    }

    // `v` as a constant of `type` reads it: cut to its width, sign-extended when signed.
    static std::int64_t wrapped(std::int64_t v, std::uint16_t type) {
        Node n;
        n.op = ICON;
        n.type = type;
        n.value = wrap_to_type(v, type);
        return icon_value(n);
    }

    std::string use_text(const Use& u) { return infix(u.access ? u.access : u.slot->get()); }

    static bool stride_compatible(const Sriv& r, std::int64_t d) { return (d * 16) % stride(r) == 0; }

    // A pointer whose accesses lie far apart keeps the near ones (within as
    // many words of the lowest as its stride has bits) and hands the others
    // to a copy that starts where it starts; skewing then gives the copy
    // its own offset 0.
    bool split(Sriv& p) {
        if (!is_pointer(p.var->rec.stype) || p.uses.empty() || p.inits.size() != 1 || !p.increments.empty() ||
            !(p.flags & kAddressUses))
            return false;
        std::size_t n = p.uses.size();
        std::vector<std::int64_t> offset(n, 0);
        std::vector<bool> access(n, false), moves(n, false);
        bool other = false, any = false;
        std::int64_t low = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (!access_of(p, p.uses[k], offset[k])) {
                other = true;
                continue;
            }
            access[k] = true;
            low = any ? std::min(low, offset[k]) : offset[k];
            any = true;
        }
        if (!any) return false;
        if (other) low = 0;
        std::int64_t apart = stride(p);
        std::size_t moving = 0;
        for (std::size_t k = 0; k < n; ++k) {
            std::int64_t d = offset[k] - low;
            if (access[k] && (d >= apart || -d >= apart)) {
                moves[k] = true;
                ++moving;
            }
        }
        const Site& init = p.inits.front();
        bool constant = constant_expression(init.stmt->right.get());
        std::size_t need = constant ? 1 : 2;
        if (moving < need || n - moving < need) return false;
        Symbol& q = new_temp(ctx, constant ? 'Q' : 'W', p.var->rec.stype, 16);
        ctx.debug("\n\tSplitting SRIV " + p.var->rec.name + " ==> " + q.rec.name + "\n");
        for (std::size_t k = 0; k < n; ++k) {
            const Use& u = p.uses[k];
            ctx.debug((moves[k] ? "\t  New SRIV gets use " : "\t  Old SRIV gets use ") + use_text(u) + "\n");
            if (moves[k]) rename_in(*u.slot, *p.var, q);
        }
        std::uint16_t type = init.stmt->left->node.type;
        insert_after(*init.block, init.stmt,
                     make_node(ASG, init.stmt->node.type, make_name(q, type), copy_tree(*init.stmt->right)));
        return true;
    }

    // Skewing by k: the variable holds k less than before. Every use's
    // constant grows by k (a relation's shrinks by k), every init stores k
    // less; `ctype` is the type of a constant added to a use.
    void apply_skew(Sriv& r, std::int64_t k, std::uint16_t ctype) {
        for (Use& u : r.uses) {
            TreePtr& slot = *u.slot;
            Tree* t = slot.get();
            if (u.kind == UseKind::relation) {
                Node& c = t->right->node;
                c.value = wrap_to_type(wrapped(icon_value(c) - k, c.type), c.type);
                continue;
            }
            if (t->node.op == PLUS && t->right && t->right->node.op == ICON) {
                Node& c = t->right->node;
                std::int64_t v = wrapped(icon_value(c) + k, c.type);
                if (v == 0 && t->left->node.type == t->node.type) {
                    TreePtr x = std::move(t->left);
                    free_tree(std::move(slot));
                    slot = std::move(x);
                } else {
                    c.value = wrap_to_type(v, c.type);
                }
                continue;
            }
            std::uint16_t type = t->node.type;
            slot = make_node(PLUS, type, std::move(slot), make_icon(ctype, k));
        }
        for (const Site& s : r.inits) s.stmt->right = value_plus(std::move(s.stmt->right), -k);
    }

    // A value plus k: a pointer's words after its object, or an integer, folded.
    static TreePtr value_plus(TreePtr v, std::int64_t k) {
        std::uint16_t type = v->node.type;
        if (!is_pointer(type)) return simplify(make_node(PLUS, type, std::move(v), make_icon(type, k)));
        std::int64_t words = 0;
        const Tree* object = split_words(v.get(), words);
        TreePtr out;
        if (object && object != v.get()) {
            out = copy_tree(*object);
            free_tree(std::move(v));
        } else {
            out = std::move(v);
        }
        words = static_cast<std::int16_t>(wrap_to_type(words + k, T_INT));
        if (words != 0) out = plus_words(std::move(out), make_icon(T_INT, words));
        if (out->node.type != type) out = make_node(PCONV, type, std::move(out));
        return simplify(std::move(out));
    }

    // The type a constant added to the variable has: int for a pointer,
    // else the variable's type promoted.
    static std::uint16_t promoted(const Sriv& r) {
        std::uint32_t type = r.var->rec.stype;
        if (is_pointer(type) || type >= 16) return T_INT;
        auto t = static_cast<std::uint16_t>(type);
        if (type_bits(t) == 32) return t;
        return is_unsigned_type(t) ? static_cast<std::uint16_t>(T_UINT) : static_cast<std::uint16_t>(T_INT);
    }

    // An ordering relation x < c read as x - k < c - k holds only while x - k
    // does not wrap. Taken as safe when every init stores a constant v, v - k
    // and c - k fit the type, and every step goes from v towards c, so that
    // x runs between the two (the relation being its loop's exit).
    bool ordering_survives(const Sriv& r, std::int64_t k) {
        std::vector<std::int64_t> bounds;
        for (const Use& u : r.uses) {
            const Tree* t = u.slot->get();
            if (u.kind == UseKind::relation && t->node.op != EQ && t->node.op != NEQ)
                bounds.push_back(icon_value(t->right->node));
        }
        if (bounds.empty()) return true;
        if (r.inits.empty()) return false;
        int bits = type_bits(static_cast<std::uint16_t>(r.var->rec.stype));
        std::int64_t lo = -(std::int64_t{1} << (bits - 1)), hi = (std::int64_t{1} << (bits - 1)) - 1;
        auto fits = [&](std::int64_t v) { return v >= lo && v <= hi; };
        for (const Site& s : r.inits) {
            const Tree* v = s.stmt->right.get();
            if (v->node.op != ICON) return false;
            std::int64_t init = icon_value(v->node);
            if (!fits(init - k)) return false;
            for (std::int64_t c : bounds) {
                if (!fits(c - k)) return false;
                for (const Site& i : r.increments) {
                    std::int64_t step = *increment_step(i.stmt);
                    if ((step > 0 && c < init) || (step < 0 && c > init)) return false;
                }
            }
        }
        return true;
    }

    // Skew (0): a variable used only plus a constant or related to one
    // takes the constant most of its uses name, so that they read it bare.
    bool skew_constants(Sriv& r) {
        if (r.uses.empty()) return false;
        std::uint16_t ctype = promoted(r);
        bool uns = !is_pointer(r.var->rec.stype) && is_unsigned_type(ctype);
        auto norm = [&](std::int64_t v) { return uns ? static_cast<std::int64_t>(wrap_to_type(v, ctype)) : wrapped(v, ctype); };
        struct Key {
            std::int64_t key;
            int score;
        };
        std::vector<Key> keys;
        for (const Use& u : r.uses) {
            const Tree* t = u.slot->get();
            if ((u.kind != UseKind::plus && u.kind != UseKind::relation) || !t->right || t->right->node.op != ICON)
                return false;
            std::int64_t c = icon_value(t->right->node);
            if (c == 0) return false;
            keys.push_back(u.kind == UseKind::plus ? Key{norm(-c), 10} : Key{norm(c), 6});
        }
        std::int64_t low = keys.front().key, high = low;
        for (const Key& k : keys) {
            low = std::min(low, k.key);
            high = std::max(high, k.key);
        }
        std::int64_t skew = low;
        if (low != high) {
            int best = -1;
            for (const Key& k : keys) {
                int score = 0;
                for (const Key& o : keys)
                    if (o.key == k.key) score += o.score;
                if (score > best) {
                    best = score;
                    skew = k.key;
                }
            }
        }
        if (skew == 0 || !ordering_survives(r, skew)) return false;
        ctx.debug("\n\t(0) Skewing " + r.var->rec.name + ": high = " + std::to_string(high) +
                  ", low = " + std::to_string(low) + ", skew = " + std::to_string(skew) + "\n");
        apply_skew(r, skew, ctype);
        return true;
    }

    // The score of skewing a pointer by k: 15 for each access that comes to
    // offset 0, 17 less for a candidate of the stepping access.
    static int skew_score(const Sriv& r, const std::vector<std::int64_t>& offsets, std::int64_t k) {
        int score = k != 0 && (r.flags & kAutoIncrement) ? -17 : 0;
        for (std::int64_t o : offsets)
            if (o + k == 0) score += 15;
        return score;
    }

    // Skew (1) and (2): a pointer used only in accesses at constant offsets
    // takes as its value the address its inits add to their object (1), or
    // the offset its accesses name at the top or the bottom (2), when that
    // gives more accesses offset 0.
    bool skew_accesses(Sriv& r) {
        if (!is_pointer(r.var->rec.stype) || !(r.flags & kAddressUses) || r.uses.empty()) return false;
        std::vector<std::int64_t> offsets;
        for (const Use& u : r.uses) {
            std::int64_t o = 0;
            if (!access_of(r, u, o)) return false;
            offsets.push_back(o);
        }
        std::int64_t high = *std::max_element(offsets.begin(), offsets.end());
        std::int64_t low = *std::min_element(offsets.begin(), offsets.end());
        bool changed = false;
        auto apply = [&](int which, std::int64_t k) {
            ctx.debug("\n\t(" + std::to_string(which) + ") Skewing " + r.var->rec.name + ": high = " +
                      std::to_string(high) + ", low = " + std::to_string(low) + ", skew = " + std::to_string(k) + "\n");
            apply_skew(r, k, T_INT);
            for (std::int64_t& o : offsets) o += k;
            changed = true;
        };
        if (!(r.flags & kAutoIncrement) && !r.inits.empty()) {
            std::vector<std::int64_t> parts;
            for (auto it = r.inits.rbegin(); it != r.inits.rend(); ++it) {
                std::int64_t d = 0;
                const Tree* base = split_words(it->stmt->right.get(), d);
                if (!base || base->node.op == ICON || d == 0) {
                    parts.clear();
                    break;
                }
                parts.push_back(d);
            }
            std::int64_t choice = 0;
            int best = skew_score(r, offsets, 0);
            for (std::int64_t d : parts) {
                if (d == choice || !stride_compatible(r, d)) continue;
                int score = skew_score(r, offsets, d);
                if (score >= best) {
                    choice = d;
                    best = score;
                }
            }
            if (choice != 0) {
                apply(1, choice);
                high += choice;
                low += choice;
            }
        }
        std::int64_t s = std::max<std::int64_t>(1, stride(r) / 16);
        std::vector<std::int64_t> candidates;
        if (high > 0) candidates.push_back((high + s - 1) / s * s);
        std::int64_t down = static_cast<std::int32_t>(static_cast<std::uint32_t>(low) / static_cast<std::uint32_t>(s) *
                                                      static_cast<std::uint32_t>(s));
        if (candidates.empty() || candidates.front() != down) candidates.push_back(down);
        // The top candidate when it beats no skew, the bottom one when it
        // beats that (so on a tie the top one stays).
        int best = skew_score(r, offsets, 0);
        std::int64_t choice = 0;
        for (std::int64_t c : candidates) {
            int score = skew_score(r, offsets, -c);
            if (c != 0 && score > best && stride_compatible(r, -c)) {
                best = score;
                choice = c;
            }
        }
        if (choice != 0) apply(2, -choice);
        return changed;
    }

    // ---- Single-use temporaries ---------------------------------------------

    // A string, a constant address or the address of a named object, give
    // or take constants.
    static bool points_to_known_object(const Tree* t) {
        for (int n = 0; t && n < kDeepest; ++n) {
            if (!is_pointer(t->node.type)) return false;
            switch (t->node.op) {
                case SCON: return true;
                case PLUS: case MINUS:
                    if (!t->right || t->right->node.op != ICON) return false;
                    t = t->left.get();
                    break;
                case UAND: {
                    const Tree* x = t->left.get();
                    while (x && x->node.op == STDOT) x = x->left.get();
                    if (x && x->node.op == NAME) return true;
                    if (!x || (x->node.op != UMULT && x->node.op != STREF)) return false;
                    t = x->left.get();
                    break;
                }
                case PCONV:
                    if (t->left && t->left->node.op == ICON) return true;
                    t = t->left.get();
                    break;
                case kIdentity: t = t->left.get(); break;
                default: return false;
            }
        }
        return false;
    }

    // A value worth a temporary of its own: not a bare name or constant, a
    // name plus a constant, nor the address of an automatic.
    bool worth_a_temporary(const Tree* t) {
        for (int n = 0; t && n < kDeepest; ++n) {
            switch (t->node.op) {
                case NAME: case SCON: case ICON: case FCON: return false;
                case PLUS:
                    return !(is_pointer(t->node.type) && t->left && t->left->node.op == NAME && t->right &&
                             t->right->node.op == ICON);
                case UAND: {
                    const Tree* x = t->left.get();
                    while (x && x->node.op == STDOT) x = x->left.get();
                    if (!x || x->node.op != NAME) return true;
                    const Symbol* s = symbol_of(ctx, x->node);
                    return !s || s->rec.storage_class != C_AUTO;
                }
                case SCONV: case PCONV: {
                    const Tree* o = t->left.get();
                    if (!o) return false;
                    if ((o->node.op == NAME || o->node.op == STDOT) &&
                        (is_pointer(o->node.type) == is_pointer(t->node.type))) {
                        t = o;
                        break;
                    }
                    return o->node.op != ICON;
                }
                default: return true;
            }
        }
        return false;
    }

    // Under -z a member never stepped, read once and set to the address of
    // a known object gives the use that address and goes.
    bool single_use_temporaries(std::vector<Sriv*>& group) {
        if (!ctx.opt.size) return false;
        for (Sriv* r : group) {
            if (!r->increments.empty() || r->uses.size() != 1 || r->inits.empty()) continue;
            const Tree* value = r->inits.back().stmt->right.get();
            bool same = true;
            for (const Site& s : r->inits) same = same && same_tree(s.stmt->right.get(), value);
            if (!same || !points_to_known_object(value) || !worth_a_temporary(value)) continue;
            const Use& u = r->uses.front();
            TreePtr* at = u.slot;
            if ((*at)->node.op != NAME) at = &(*at)->left;
            if (!*at || (*at)->node.op != NAME || (*at)->node.value != r->var->id) continue;
            ctx.debug("\tEliminating single-use temp: " + r->var->rec.name);
            ctx.debug(" = " + infix(value) + "\n");
            std::uint16_t type = (*at)->node.type;
            TreePtr copy = copy_tree(*value);
            if (copy->node.type != type) copy = make_node(PCONV, type, std::move(copy));
            free_tree(std::move(*at));
            *at = std::move(copy);
            r->uses.clear();
            ctx.debug("\tAll uses of " + r->var->rec.name + " have been eliminated!\n");
            return true;
        }
        return false;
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

    // The first steps for one member, each once: split, skew (0), skew
    // (1)/(2).
    bool prepare(Sriv& r) {
        int& stage = state.stage[r.var->id];
        if (stage < 1) {
            stage = 1;
            if (split(r)) return true;
        }
        if (stage < 2) {
            stage = 2;
            if (skew_constants(r)) return true;
        }
        if (stage < 3) {
            stage = 3;
            if (skew_accesses(r)) return true;
        }
        return false;
    }

    // Uses, groups and the rewrites of one group; true when a statement
    // changed. Per group: the first steps of every member (a split copy is
    // a member of its own in the next round), then the phases (single-use
    // temporaries, rebasing, test mapping, index to pointer) until none
    // changes anything, then skew (1)/(2) once more for every member.
    bool merge_round(bool trace) {
        for (auto& bp : g.layout) blocks.push_back(bp.get());
        collect_inits_and_increments();
        // The constant variables went before; the rest are live candidates.
        for (auto& [id, r] : srivs) {
            if (!(r.flags & kDisqualified)) r.flags |= kLiveCandidate;
            if (state.rebased.count(id)) r.flags |= kRebased;
        }
        collect_uses();
        if (too_deep) return false;
        form_groups();
        if (trace) dump_groups();
        for (auto& group : groups) {
            bool settled = true;
            for (const Sriv* r : group) settled = settled && state.settled.count(r->var->id);
            if (settled) continue;
            for (Sriv* r : group)
                if (prepare(*r)) return true;
            if (single_use_temporaries(group)) return true;
            if (rebase(group)) return true;
            if (map_tests(group)) return true;
            for (Sriv* r : group)
                if (index_to_pointer(*r)) {
                    state.stage[r->var->id] = 3;
                    return true;
                }
            for (Sriv* r : group) {
                bool again = state.settled.insert(r->var->id).second;
                if (again && skew_accesses(*r)) return true;
            }
        }
        return false;
    }
};

// Each change rewrites statements that other records' uses point into: the
// analysis starts again after it, a bounded number of times.
constexpr int kRounds = 64;

bool merge_groups(Context& ctx, FlowGraph& g) {
    MergeState state;
    bool changed = false;
    for (int round = 0; round < kRounds; ++round) {
        Merger m(ctx, g, state);
        if (!m.merge_round(round == 0)) break;
        changed = true;
    }
    return changed;
}

}  // namespace

bool merge_constant_srivs(Context& ctx, FlowGraph& g) {
    MergeState state;
    Merger m(ctx, g, state);
    m.collect_inits_and_increments();
    return m.constant_srivs();
}

bool merge_induction_variables(Context& ctx, FlowGraph& g) {
    bool changed = merge_constant_srivs(ctx, g);
    return merge_groups(ctx, g) || changed;
}

void merge_symbols(Context& ctx, FlowGraph& g) {
    if (ctx.opt.level < 2) return;
    ctx.debug("\n\n\t\t\t---------- ENTERING merge_symbols' ----------\n");
    ctx.debug("Merging symbols for " + (ctx.fn.symbol ? ctx.fn.symbol->rec.name : std::string()) + "\n");
    for (auto& bp : g.layout)
        for (const Stmt& s : bp->stmts)
            if (s.tree && s.tree->node.op == ASM && !is_comment_stmt(s)) return;
    bool changed = merge_constant_srivs(ctx, g);
    if (ctx.odb && g.entry) {
        const Block* last = g.entry;
        while (last->next) last = last->next;
        ctx.debug(list_block_statements(g.entry, last, [&ctx](const Node& n) { return name_of(ctx, n); }));
    }
    if (merge_groups(ctx, g)) changed = true;
    if (changed) elim_dead_assigns(ctx, g);
}

}  // namespace kv::refine
