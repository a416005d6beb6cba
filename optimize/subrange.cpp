/*
 * Stores are matched with later loads and stores along straight stretches of code, once forwards
 * and once backwards. The forward pass remembers what was stored where and lets a later load take
 * the constant or a Y temporary instead. The backward pass keeps the bits that will be stored
 * again before any read and deletes earlier stores to them. Both describe a place as a range of
 * bits in a variable or at an absolute address. The forward pass starts each block with nothing,
 * while the backward one carries its knowledge into a block that leads only to the block walked
 * just before.
 */
#include "optimize/subrange.hpp"

#include <cstdio>
#include <optional>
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

// MEMCPY counts as a call, so both passes give up what they know of reachable memory when they
// meet one.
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

// Type codes below 16 are basic types, and one without a width, such as a void, is no value that
// could be kept in a temporary.
bool scalar_or_pointer(std::uint16_t type) {
    return is_pointer(type) || (type < 16 && type_bits(type) > 0);
}

// What a store or a load reaches: nothing in memory (a local no pointer
// reaches), one memory object, or memory that is not known.
struct Reach {
    // Since unknown is the default, `return {}` in the functions below means that nothing could be
    // found out.
    enum Kind { private_value, object, unknown } kind = unknown;
    std::uint32_t base = 0;  // the object's symbol
};

struct Memory {
    Context& ctx;
    std::unordered_set<std::uint32_t> addressed;

    // The set of variables whose address is taken is built once from the whole graph, so it holds
    // for every block that the pass visits.
    explicit Memory(Context& c, const FlowGraph& g) : ctx(c) {
        addressed = addressed_names(g);
    }

    Reach of_name(const Tree& t) const {
        const Symbol* s = symbol_of(ctx, t.node);
        if (!s) return {};
        std::uint8_t c = s->rec.storage_class;
        bool local = s->level >= 1 && (c == C_AUTO || c == C_REG || c == C_VREG || c == C_ARG ||
                                       c == C_REGPARM);
        // The symbol's type is either a basic one with a width or has a pointer as its outermost
        // derivation. Structures and arrays fail this test and count as memory objects even when
        // they are local.
        std::uint32_t type = s->rec.stype;
        bool scalar = (type < 16 && type_bits(static_cast<std::uint16_t>(type)) > 0) ||
                      (type >> 4 & 3) == D_PTR;
        if (local && !addressed.count(s->id) && scalar)
            return {Reach::private_value, 0};
        return {Reach::object, s->id};
    }

    // The object an address points into, when it is &x plus constants.
    Reach of_address(const Tree* a) const {
        // For `&x + 4 - 2` the constants are peeled off until `&x` is left. An index that is not
        // constant stops the peeling, and the address is then not known.
        while (a && (a->node.op == PLUS || a->node.op == MINUS) && a->right &&
               a->right->node.op == ICON)
            a = a->left.get();
        while (a && a->node.op == PCONV && a->left && a->left->node.op != ICON) a = a->left.get();
        if (!a || a->node.op != UAND) return {};
        const Tree* x = a->left.get();
        while (x && x->node.op == STDOT) x = x->left.get();
        if (!x || x->node.op != NAME) return {};
        Reach r = of_name(*x);
        // A variable used through its address is a memory object here, even if `of_name` on its
        // own would call it private.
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
        // The address of a variable, or of a member inside it, does not change while the function
        // runs, so it can be repeated at the load just like a number.
        case UAND: {
            const Tree* x = t->left.get();
            while (x && x->node.op == STDOT) x = x->left.get();
            return x && x->node.op == NAME;
        }
        // A constant offset is accepted on an address only: `&x + 2` qualifies, while a sum of two
        // plain constants does not.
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
    // For `p->a.b` the member accesses are peeled off and `p` is handed to `f`; for `x.a` or `x`
    // there is nothing to hand over. `f` gets the slot itself and may replace the tree in it.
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

// A pointer made a character pointer (the optimizer's own operator).
constexpr std::uint8_t kIsP2Char = 158;

// ---- subranges: which bits of which object an access touches ----

// The object is a variable (`id`) or an absolute address (`absolute`);
// offsets and sizes are in bits, a size of 0 meaning an extent not known.
struct Range {
    bool absolute = false;
    std::uint32_t id = 0;
    std::int64_t offset = 0;
    std::int64_t size = 0;
};

bool overlaps(const Range& a, const Range& b) {
    // Two absolute places are taken to overlap whatever their offsets, because the address
    // constant is not part of the range. An absolute place and a variable are taken to be apart.
    if (a.absolute || b.absolute) return a.absolute && b.absolute;
    if (a.id != b.id) return false;
    // An unknown extent may reach any part of the object. Known ones are half open: 16 bits at 0
    // and 16 bits at 16 touch but do not overlap.
    if (a.size == 0 || b.size == 0) return true;
    return a.offset < b.offset + b.size && b.offset < a.offset + a.size;
}

struct Ranges {
    Context& ctx;

    // The size in bits of what a NAME names.
    std::int64_t name_bits(const Tree& t) const {
        // Basic types give their width and pointers 16 bits. For the rest the symbol's size is
        // used, and 0, an unknown extent, when there is no symbol.
        if (t.node.type < 16 && type_bits(t.node.type) > 0) return type_bits(t.node.type);
        if (is_pointer(t.node.type)) return 16;
        const Symbol* s = symbol_of(ctx, t.node);
        return s ? static_cast<std::int64_t>(s->rec.size) : 0;
    }

    // A member's place, or false when it is not known.
    bool member(const Tree* m, std::int64_t& offset, std::int64_t& size) const {
        if (!m || m->node.op != NAME) return false;
        const Symbol* s = symbol_of(ctx, m->node);
        if (!s) return false;
        offset = static_cast<std::int64_t>(s->rec.offset);
        size = static_cast<std::int64_t>(s->rec.size);
        return true;
    }

    std::optional<Range> of(const Tree* t) const {
        if (!t) return std::nullopt;
        switch (t->node.op) {
            case NAME:
                return Range{false, t->node.value, 0, name_bits(*t)};
            case UMULT: {
                // A nonzero value in the node is taken as the size in bits; otherwise the type
                // decides, and the size stays 0 if that has no width either.
                std::int64_t size = t->node.value;
                if (size == 0 && t->node.type < 16) size = type_bits(t->node.type);
                if (size == 0 && is_pointer(t->node.type)) size = 16;
                return from_address(t->left.get(), size, 0);
            }
            case STREF: {
                std::int64_t off = 0, size = 0;
                if (!member(t->right.get(), off, size)) return std::nullopt;
                return from_address(t->left.get(), size, off);
            }
            case STDOT: {
                std::optional<Range> r = of(t->left.get());
                if (!r) return r;
                std::int64_t off = 0, size = 0;
                if (!member(t->right.get(), off, size)) return std::nullopt;
                // Member offsets add up: a member at bit 32 of a member at bit 16 starts at bit
                // 48. If the extent of the outer part is unknown, as for an element with a
                // variable index, the inner one stays unknown too.
                r->offset += off;
                if (r->size != 0) r->size = size;
                return r;
            }
            default:
                return std::nullopt;
        }
    }

    // `offset` and `size` are in bits. The walk goes down to the variable or constant the address
    // starts from, and an address that starts from a pointer's value has no range.
    std::optional<Range> from_address(const Tree* a, std::int64_t size, std::int64_t offset) const {
        while (a) {
            if (!is_pointer(a->node.type)) return std::nullopt;
            switch (a->node.op) {
                case PLUS: case MINUS: {
                    const Tree* p = a->left.get();
                    const Tree* o = a->right.get();
                    if (!p || !o) return std::nullopt;
                    // In an addition the pointer may stand on either side, so the operands are
                    // exchanged when the left one is not the pointer.
                    if (a->node.op == PLUS && !is_pointer(p->node.type)) std::swap(p, o);
                    if (o->node.op == ICON) {
                        std::int64_t c = icon_value(o->node);
                        // Constants in an address count units of 16 bits, so `&a + 3` starts at
                        // bit 48.
                        offset += a->node.op == PLUS ? 16 * c : -16 * c;
                    } else {
                        // With a variable index the access may lie anywhere in the object. Size 0
                        // says so, and the offset no longer matters to `overlaps`.
                        size = 0;
                    }
                    a = p;
                    continue;
                }
                case UAND: {
                    std::optional<Range> r = of(a->left.get());
                    if (!r) return r;
                    r->offset += offset;
                    if (r->size != 0) r->size = size;
                    return r;
                }
                case PCONV: case kIsP2Char:
                    // The constant itself is not stored in the range. Users that must tell two
                    // absolute places apart compare the trees of the accesses.
                    if (a->left && a->left->node.op == ICON) {
                        Range r;
                        r.absolute = true;
                        r.offset = offset;
                        r.size = size;
                        return r;
                    }
                    a = a->left.get();
                    continue;
                default:
                    return std::nullopt;
            }
        }
        return std::nullopt;
    }
};

// ---- stored values reaching later loads ----

// The most stores a stretch remembers at once; the oldest is forgotten
// first, so that a block of many stores stays linear.
constexpr std::size_t kMaxRemembered = 64;

// An entry has either `value` or `stmt`, not both. `stmt` points into the block's statement
// vector, which must therefore not grow or shrink while entries are alive. The trees are the
// entry's own and go through `release`.
struct Entry {
    Range range;
    TreePtr access;           // a copy of the store's target
    TreePtr value;            // a copy of the constant stored, or null
    Stmt* stmt = nullptr;     // the statement that is the store, when no constant
    Symbol* temp = nullptr;   // Y$n once it holds the stored value
};

struct Forward {
    Context& ctx;
    Memory mem;
    Ranges ranges;
    std::unordered_set<std::uint32_t> addressed;
    // `find` searches `avail` alone; stores of the statement being walked wait in `pending`. A
    // load can therefore not cause the statement it stands in to be wrapped in a temporary.
    std::vector<Entry> avail, pending;
    bool changed = false;
    Stmt* cell = nullptr;

    Forward(Context& c, const FlowGraph& g) : ctx(c), mem(c, g), ranges{c} {
        addressed = mem.addressed;
    }

    static void release(Entry& e) {
        free_tree(std::move(e.access));
        free_tree(std::move(e.value));
    }
    static void clear(std::vector<Entry>& list) {
        for (Entry& e : list) release(e);
        list.clear();
    }
    void forget_all() {
        clear(avail);
        clear(pending);
    }
    // What a store to `r` (none: anywhere) may overwrite.
    void forget(const std::optional<Range>& r) {
        // A store to an unknown place, or to an unknown part of a variable, forgets everything.
        // One to an absolute address of unknown size goes on to the overlap test, which removes
        // the absolute entries.
        if (!r || (r->size == 0 && !r->absolute)) {
            forget_all();
            return;
        }
        for (auto* list : {&avail, &pending})
            std::erase_if(*list, [&](Entry& e) {
                if (!overlaps(e.range, *r)) return false;
                release(e);
                return true;
            });
    }
    // A call leaves only the locals no pointer reaches (structures read
    // and stored by name).
    void forget_at_call() {
        for (auto* list : {&avail, &pending})
            std::erase_if(*list, [&](Entry& e) {
                bool keep = false;
                if (!e.range.absolute) {
                    const Symbol* s = e.range.id && e.range.id <= ctx.symbols.size()
                                          ? &ctx.symbols[e.range.id - 1]
                                          : nullptr;
                    // The symbol of an entry is found at index id - 1. Parameters, statics and
                    // globals are dropped at a call, as are automatics whose address is taken.
                    keep = s && s->level >= 2 && s->rec.storage_class == C_AUTO &&
                           !addressed.count(s->id);
                }
                if (keep) return false;
                release(e);
                return true;
            });
    }

    bool memory_name(const Tree& t) const {
        const Symbol* s = symbol_of(ctx, t.node);
        if (!s) return false;
        // Level 1 symbols are parameters. Like automatics that no pointer reaches, they are not
        // tracked as memory when they are used by name.
        if (s->level == 1) return false;
        std::uint8_t c = s->rec.storage_class;
        if (c == C_AUTO && !addressed.count(s->id)) return false;
        return true;
    }

    Entry* find(const Tree& load) {
        // A volatile location has to be read each time, so its loads are left as they are.
        if (avail.empty() || (load.node.qual & Q_VOLATILE)) return nullptr;
        if (!scalar_or_pointer(load.node.type)) return nullptr;
        if (load.node.op == NAME && !memory_name(load)) return nullptr;
        // The first match is the current one, since a new store first removes the entries that it
        // overlaps. Operator and type must agree as well, because the same bits read as another
        // type are another value.
        for (Entry& e : avail)
            if (e.access->node.op == load.node.op && e.access->node.type == load.node.type &&
                same_tree(e.access.get(), &load))
                return &e;
        return nullptr;
    }

    // The tree a load of the entry's location may read instead, or null.
    TreePtr replacement(Entry& e) {
        if (e.value) return copy_tree(*e.value);
        if (!e.temp) {
            // The store keeps its value in Y$n as well: Y$n = (target = value).
            Tree* a = e.stmt ? e.stmt->tree.get() : nullptr;
            // The statement may have been simplified after its entry was made, so it is checked
            // again for still being the assignment to this place before it gets wrapped.
            if (!a || !(a->node.op == ASG || is_opassign(a->node.op)) || !a->left ||
                !same_tree(a->left.get(), e.access.get()))
                return nullptr;
            std::uint16_t type = a->node.type;
            Symbol& y = new_temp(ctx, 'Y', type, static_cast<std::uint32_t>(type_bits(type)));
            // `g = a + b; x = g;` turns into `Y$1 = (g = a + b); x = Y$1;`. The store is still
            // made, and further loads of g find `temp` set and reuse it.
            e.stmt->tree = make_node(ASG, type, make_name(y, type), std::move(e.stmt->tree));
            e.temp = &y;
        }
        return make_name(*e.temp, e.temp->rec.stype < 16 || is_pointer(e.temp->rec.stype)
                                      ? static_cast<std::uint16_t>(e.temp->rec.stype)
                                      : e.access->node.type);
    }

    void load(TreePtr& slot) {
        // The address goes first, so that a pointer which is itself a known value is already
        // replaced when the whole access is looked up.
        for_address_parts(slot, [&](TreePtr& a) { walk(a, 0); });
        Entry* e = find(*slot);
        if (!e) return;
        TreePtr r = replacement(*e);
        if (!r) return;
        // The message is put together while the old load still exists; the slot is freed below.
        if (ctx.odb) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "\n\t(%d,%d) 'lcse_lvalue' found ", cell ? cell->rline : 0,
                          cell ? cell->line : 0);
            std::string earlier = e->stmt && e->stmt->tree ? infix(ctx, *e->stmt->tree) : infix(ctx, *e->access);
            if (e->value) earlier = infix(ctx, *e->access) + " = " + infix(ctx, *e->value);
            ctx.debug(buf + infix(ctx, *slot) + " redundant\n\t\twith earlier " + earlier + "\n");
        }
        std::uint16_t type = slot->node.type;
        // The replacement must have the type of the load, or the operator above would work on a
        // different width or signedness.
        if (r->node.type != type) r = make_node(is_pointer(type) ? PCONV : SCONV, type, std::move(r));
        free_tree(std::move(slot));
        slot = simplify(std::move(r));
        changed = true;
    }

    // An argument copy: x = (conversions of) the parameter of its name.
    bool argument_copy(const Tree& t) const {
        if (t.left->node.op != NAME || !t.right) return false;
        const Symbol* x = symbol_of(ctx, t.left->node);
        std::vector<const Tree*> stack{t.right.get()};
        while (!stack.empty()) {
            const Tree* v = stack.back();
            stack.pop_back();
            if (!v) continue;
            if (v->node.op == NAME) {
                const Symbol* p = symbol_of(ctx, v->node);
                if (x && p && p->level == 1 && p->rec.name == x->rec.name) return true;
            }
            stack.push_back(v->left.get());
            stack.push_back(v->right.get());
        }
        return false;
    }

    void assignment(TreePtr& slot, int cond, bool top) {
        Tree& t = *slot;
        std::uint8_t op = t.node.op;
        // The value and the address are walked before the store takes effect, so their loads still
        // see the earlier contents.
        walk(t.right, cond);
        for_address_parts(t.left, [&](TreePtr& a) { walk(a, cond); });
        if (is_opassign(op) && t.left && t.right && t.right->node.type == t.node.type &&
            t.left->node.type == t.node.type) {
            // With x known to be 5, `x += 2` becomes `x = 5 + 2` and is simplified to `x = 7`.
            // Setting `op` to ASG lets the store count as one of a constant further down.
            if (Entry* e = find(*t.left)) {
                // The target's value is known: x op= e as x = value op e.
                if (TreePtr v = replacement(*e)) {
                    std::uint16_t type = t.left->node.type;
                    if (v->node.type != type)
                        v = make_node(is_pointer(type) ? PCONV : SCONV, type, std::move(v));
                    t.right = simplify(make_node(plain_of(op), t.node.type, std::move(v), std::move(t.right)));
                    t.node.op = ASG;
                    op = ASG;
                    changed = true;
                }
            }
        }
        if (!t.left) return;
        std::optional<Range> r = is_access(t.left->node.op) ? ranges.of(t.left.get()) : std::nullopt;
        // A local that no pointer reaches is no memory object.
        if (t.left->node.op == NAME && mem.of_name(*t.left).kind == Reach::private_value) return;
        // Forgetting comes before the early returns, because a store that is not worth remembering
        // still overwrites what was there.
        forget(r);
        // A store under a condition may not happen: it ends older entries, but a later load cannot
        // count on its value.
        if (!r || cond > 0 || r->size == 0) return;
        if (t.left->node.op == NAME && !memory_name(*t.left)) return;
        // A compound assignment has no constant to repeat, so its value can only come from
        // wrapping the whole statement, which needs it to be the statement's root.
        if (op != ASG && !(is_opassign(op) && top)) return;
        if ((t.left->node.qual & Q_VOLATILE) || !scalar_or_pointer(t.left->node.type) ||
            t.left->node.type != t.node.type || !is_pure_value(*t.left) || argument_copy(t))
            return;
        const Symbol* base = r->absolute ? nullptr : &ctx.symbols[r->id - 1];
        if (base && (base->rec.scqual & (0x10 | 0x80))) return;
        Entry e;
        e.range = *r;
        e.access = copy_tree(*t.left);
        if (op == ASG && is_constant_value(t.right.get())) {
            e.value = copy_tree(*t.right);
        } else if (top) {
            // A value that is not constant needs the temporary, and only a whole statement can be
            // wrapped to fill it. A nested store of such a value is dropped.
            e.stmt = cell;
        } else {
            release(e);
            return;
        }
        if (ctx.odb) {
            char buf[48];
            std::snprintf(buf, sizeof buf, "\n ==\t(%d,%d)\tavailable: ", cell ? cell->rline : 0,
                          cell ? cell->line : 0);
            ctx.debug(buf + infix(ctx, t) + "\n");
        }
        pending.push_back(std::move(e));
    }

    void walk(TreePtr& slot, int cond, bool top = false) {
        if (!slot) return;
        Tree& t = *slot;
        std::uint8_t op = t.node.op;
        if (is_access(op)) {
            load(slot);
            return;
        }
        if (op == ASG || is_opassign(op) || op == PLUSPLUS || op == MINMIN || op == STASG ||
            op == ARASG) {
            assignment(slot, cond, top);
            return;
        }
        // Taking an address does not load the variable, so replacing it by its value would be
        // wrong. Only a pointer inside the operand is a real load.
        if (op == UAND) {
            for_address_parts(t.left, [&](TreePtr& a) { walk(a, cond); });
            return;
        }
        if (is_call(op)) {
            // Arguments and callee are evaluated before the call runs, so their loads may still
            // use the entries that the call then ends.
            walk(t.right, cond);
            walk(t.left, cond);
            forget_at_call();
            return;
        }
        if (op == QUEST || op == ANDAND || op == OROR) {
            walk(t.left, cond);
            // The right side of these operators may be passed over, so stores in it are walked as
            // conditional.
            walk(t.right, cond + 1);
            return;
        }
        if (op == IF || op == SWITCH) {
            // The right side of a test or switch holds labels and cases, not values to load.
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
            // Nothing is known of what an ASM reads or writes, so no entry outlives it.
            if (s.tree->node.op == ASM) {
                forget_all();
                continue;
            }
            cell = &s;
            changed = false;
            walk(s.tree, 0, true);
            if (changed) s.tree = simplify(std::move(s.tree));
            // The stores of a statement become available only once all of it has been walked.
            for (Entry& e : pending) avail.push_back(std::move(e));
            pending.clear();
            if (avail.size() > kMaxRemembered) {
                // Entries are in the order of their stores: of 66 the first 2 are released and 64
                // remain.
                std::size_t drop = avail.size() - kMaxRemembered;
                for (std::size_t k = 0; k < drop; ++k) release(avail[k]);
                avail.erase(avail.begin(), avail.begin() + static_cast<std::ptrdiff_t>(drop));
            }
        }
        forget_all();
        cell = nullptr;
    }
};

// ---- stores overwritten before any read ----

// Going backwards: the ranges of variables that a later statement stores
// before any read, and the later-stored targets that have no range.
struct Dead {
    Context& ctx;
    Memory mem;
    Ranges ranges;
    // Entries for variables have a null tree, as the range says it all. Both lists own their
    // trees.
    std::vector<std::pair<Range, TreePtr>> set;  // absolute ranges keep their tree
    std::vector<TreePtr> trees;

    Dead(Context& c, const FlowGraph& g) : ctx(c), mem(c, g), ranges{c} {}

    void clear_trees() {
        for (TreePtr& t : trees) free_tree(std::move(t));
        trees.clear();
    }
    void clear() {
        clear_trees();
        for (auto& [r, t] : set) free_tree(std::move(t));
        set.clear();
    }

    // Accesses the passes leave alone: volatile ones, parameters, and the
    // locals no pointer reaches.
    bool ignored(const Tree& t) const {
        if (t.node.qual & Q_VOLATILE) return true;
        if (t.node.op != NAME) return false;
        const Symbol* s = symbol_of(ctx, t.node);
        // A name without a symbol is ignored too, so its stores are neither deleted nor used to
        // delete others.
        if (!s) return true;
        if (s->level == 1) return true;
        return mem.of_name(t).kind == Reach::private_value;
    }

    bool is_overwritten(const Tree& t) const {
        if ((set.empty() && trees.empty()) || ignored(t)) return false;
        std::optional<Range> s = ranges.of(&t);
        if (s) {
            // A store of unknown extent cannot be shown to lie within a later one, so it stays.
            if (s->size == 0) return false;
            for (const auto& [e, tree] : set) {
                if (s->absolute) {
                    // One later range must cover the whole store: 16 bits at 16 are dead under 48
                    // bits at 0. Absolute places must be the same tree instead.
                    if (e.absolute && same_tree(tree.get(), &t)) return true;
                } else if (!e.absolute && e.id == s->id && e.size != 0 && e.offset <= s->offset &&
                           s->offset + s->size <= e.offset + e.size) {
                    return true;
                }
            }
            return false;
        }
        for (const TreePtr& x : trees)
            if (same_tree(x.get(), &t)) return true;
        return false;
    }

    void record(const Tree& t, bool exit_mode) {
        // Beyond 64 ranges nothing more is added. Leaving a store out is harmless, as it can only
        // keep an earlier one from being deleted.
        if (ignored(t) || set.size() >= kMaxRemembered) return;
        std::optional<Range> s = ranges.of(&t);
        if (s) {
            if (s->size == 0) return;
            if (s->absolute) {
                if (!exit_mode) set.push_back({*s, copy_tree(t)});
                return;
            }
            const Symbol& v = ctx.symbols[s->id - 1];
            // At the end of the function only its own automatics lose their contents; other
            // variables can still be read by the caller.
            if (exit_mode && !(v.level >= 2 && v.rec.storage_class == C_AUTO)) return;
            bool merged = false;
            for (auto& [e, tree] : set) {
                if (e.absolute || e.id != s->id) continue;
                // Ranges that merely touch are joined as well: 16 bits at 0 and 16 bits at 16
                // become 32 bits at 0, which can cover a wider store that neither part covers
                // alone.
                if (e.offset <= s->offset + s->size && s->offset <= e.offset + e.size) {
                    std::int64_t lo = std::min(e.offset, s->offset);
                    std::int64_t hi = std::max(e.offset + e.size, s->offset + s->size);
                    e.offset = lo;
                    e.size = hi - lo;
                    merged = true;
                }
            }
            if (!merged) set.push_back({*s, nullptr});
            return;
        }
        if (!exit_mode && is_pure_value(t)) trees.push_back(copy_tree(t));
    }

    void read(const Tree& t) {
        if (ignored(t)) return;
        // A read may reach the same memory as a place known only by its tree, so those are dropped
        // before the ranges are looked at.
        clear_trees();
        std::optional<Range> s = ranges.of(&t);
        if (!s) {
            clear();
            return;
        }
        std::vector<std::pair<Range, TreePtr>> kept;
        for (auto& [e, tree] : set) {
            if (!overlaps(e, *s)) {
                kept.push_back({e, std::move(tree)});
                continue;
            }
            if (s->absolute || s->size == 0) {
                free_tree(std::move(tree));
                continue;
            }
            // The part the read covers is no longer overwritten.
            std::int64_t e_end = e.offset + e.size, s_end = s->offset + s->size;
            if (s->offset <= e.offset && s_end >= e_end) continue;          // all of it
            // Of 48 bits at 0, a read of 16 bits at 0 leaves 32 bits at 16. A read of 16 bits at
            // 16 would leave two pieces, and the entry is dropped instead.
            if (s->offset > e.offset && s_end < e_end) continue;             // its middle
            Range r = e;
            if (s->offset <= e.offset) {
                r.offset = s_end;
                r.size = e_end - s_end;
            } else {
                r.size = s->offset - e.offset;
            }
            kept.push_back({r, nullptr});
        }
        set = std::move(kept);
    }

    // A call may read any memory but the locals no pointer reaches.
    void call() {
        clear_trees();
        std::unordered_set<std::uint32_t> addressed = mem.addressed;
        std::erase_if(set, [&](auto& entry) {
            const Range& e = entry.first;
            bool keep = false;
            if (!e.absolute) {
                const Symbol& s = ctx.symbols[e.id - 1];
                keep = s.level >= 2 && s.rec.storage_class == C_AUTO && !addressed.count(s.id);
            }
            if (!keep) free_tree(std::move(entry.second));
            return !keep;
        });
    }

    void address_reads(TreePtr& target, int cond) {
        for_address_parts(target, [&](TreePtr& a) { walk(a, cond); });
    }

    // A store to a variable moves every access through it elsewhere: what
    // a later statement stores through the variable's new value says
    // nothing of an earlier store through its old one.
    void variable_stored(const Tree* target) {
        if (!target || target->node.op != NAME) return;
        std::uint32_t id = target->node.value;
        // In `*p = 1; p = q; *p = 3;` the last store is known by its tree `*p`. The assignment to
        // p drops it, so the first store is not taken for a dead one.
        std::erase_if(trees, [&](TreePtr& x) {
            if (!names_var(x.get(), id)) return false;
            free_tree(std::move(x));
            return true;
        });
    }

    // Backwards: the store happens after its value is read.
    void walk(TreePtr& slot, int cond) {
        if (!slot) return;
        Tree& t = *slot;
        std::uint8_t op = t.node.op;
        if (is_access(op)) {
            read(t);
            address_reads(slot, cond);
            return;
        }
        if (is_assignment(op)) variable_stored(t.left.get());
        if (op == ASG && t.left) {
            // The store is recorded before its value is walked. In `x = x + 1` the read of x then
            // takes the range away again, and an earlier store to x survives.
            if (cond == 0 && is_access(t.left->node.op) && is_pure_value(*t.left)) {
                clear_trees();
                record(*t.left, false);
            } else if (is_access(t.left->node.op)) {
                // A store that may not be made overwrites nothing for certain.
            }
            walk(t.right, cond);
            address_reads(t.left, cond);
            return;
        }
        if (is_opassign(op) || op == PLUSPLUS || op == MINMIN || op == STASG || op == ARASG) {
            // The target is read (or written only in part).
            if (t.left && is_access(t.left->node.op)) read(*t.left);
            else if (t.left) clear();
            walk(t.right, cond);
            address_reads(t.left, cond);
            return;
        }
        if (op == UAND) {
            address_reads(t.left, cond);
            return;
        }
        if (is_call(op)) {
            // Backwards, the call comes before the evaluation of its operands, the reverse of the
            // order in the forward pass.
            call();
            walk(t.left, cond);
            walk(t.right, cond);
            return;
        }
        if (op == QUEST || op == ANDAND || op == OROR) {
            // The right side may not run: its reads count in full, but its stores are not recorded
            // as overwriting anything.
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

    // Stores to the function's own automatics in the stretch that ends the
    // function are dead at its end unless read before.
    void seed_exit(Block& b, const std::vector<Block*>& chain, std::size_t at) {
        for (std::size_t k = at + 1; k-- > 0;) {
            Block* x = chain[k];
            // The stretch reaches back through blocks whose only successor is the next one in the
            // chain. The index k + 1 is in range, because the test is skipped for the last block.
            if (k != at && !(x->succs.size() == 1 && x->succs.front() == chain[k + 1])) break;
            // Each block's last statement is left out. The ranges are put in before the backward
            // walk, which removes what a later statement, such as the return, still reads.
            for (std::size_t i = 0; i + 1 < x->stmts.size(); ++i) {
                const Tree* t = x->stmts[i].tree.get();
                if (t && is_assignment(t->node.op) && t->left && is_access(t->left->node.op))
                    record(*t->left, true);
            }
        }
        (void)b;
    }

    void block(Block& b) {
        for (std::size_t i = b.stmts.size(); i-- > 0;) {
            Stmt& s = b.stmts[i];
            if (!s.tree) continue;
            if (s.tree->node.op == ASM) {
                clear();
                continue;
            }
            Tree& t = *s.tree;
            // Value and target must be pure because the whole statement disappears. The block's
            // last statement is kept even if its store is dead.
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
                // A deleted store is not walked, so its reads do not count and the stores that fed
                // it may turn out dead as well.
                continue;
            }
            walk(s.tree, 0);
        }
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
    std::vector<Block*> chain;
    for (Block* b = g.entry; b; b = b->next) chain.push_back(b);
    // Backwards; what is known carries into a block whose only successor
    // is the block walked just before it.
    Block* walked = nullptr;
    for (std::size_t k = chain.size(); k-- > 0;) {
        Block* b = chain[k];
        // Knowledge from the walked block holds here only if control can go nowhere else. In any
        // other case a different path might read the value.
        if (!(walked && b->succs.size() == 1 && b->succs.front() == walked)) d.clear();
        // If this block is skipped, `walked` stays null, so nothing is carried across it.
        walked = nullptr;
        if (skipped_block(*b)) continue;
        if (b->succs.empty()) d.seed_exit(*b, chain, k);
        d.block(*b);
        walked = b;
    }
    d.clear();
}

}  // namespace kv::refine
