// The alias model of the global passes: which variables have their address
// taken, the classes of triples (globals, addressed variables, indirect
// accesses, accessed types) and the triples a store or a call may change.
#include <algorithm>

#include "optimize/cfgedit.hpp"
#include "optimize/dataflow.hpp"
#include "optimize/fold.hpp"
#include "optimize/functions.hpp"
#include "optimize/ops.hpp"
#include "optimize/printer.hpp"
#include "optimize/temps.hpp"
#include "optimize/writer.hpp"

namespace kv::refine {

using namespace icode;

// Gives nullptr for a missing tree and for a node that is no NAME, so callers may pass a child
// without testing it first.
Symbol* Dataflow::symbol(const Tree* name) const {
    if (!name || name->node.op != NAME || !ctx) return nullptr;
    return symbol_of(*ctx, name->node);
}

std::string Dataflow::infix(const Tree& t) const {
    const Context* c = ctx;
    return tree2infix(t, [c](const Node& x) { return name_of(*c, x); });
}

bool is_inline_asm(const Stmt& s) { return s.tree && s.tree->node.op == ASM && !is_comment_stmt(s); }

// Signedness makes no difference: a store through an unsigned pointer must also reach the int
// accesses, so both share a class. An enum is classed with int. Pointers never get here as such;
// the callers put derived types in TC_OTHER.
int type_class_of(std::uint32_t basic) {
    switch (basic) {
        case T_CHAR: case T_UCHAR: return TC_CHAR;
        case T_SHORT: case T_USHORT: return TC_SHORT;
        case T_INT: case T_ENUM: case T_UINT: return TC_INT;
        case T_LONG: case T_ULONG: return TC_LONG;
        case T_FLOAT: return TC_FLOAT;
        case T_DOUBLE: return TC_DOUBLE;
        case T_LDOUBLE: return TC_LDOUBLE;
        case T_STRUCT: case T_UNION: return TC_STRUCT;
        default: return TC_OTHER;
    }
}

// Both bits are compared, so an object that is const and volatile does not count as constant: its
// value may still change.
bool node_is_const(const Tree& t) {
    // The node's qualifier byte holds its own level's const and volatile.
    return (t.node.qual & 3) == Q_CONST;
}

bool symbol_is_const(const Symbol& s) {
    return (node_qualifier(s.rec.stype, s.rec.squal) & 3) == Q_CONST;
}

namespace {

std::uint32_t btype_of(const Symbol& s) { return basic_type(s.read_stype ? s.read_stype : s.rec.stype); }

// An extern declared inside a function has a level other than 0 but still names a global object,
// hence the test of the storage class.
bool is_global(const Symbol& s) { return s.level == 0 || s.rec.storage_class == C_EXTREF; }

bool is_char_basic(std::uint32_t b) { return b == T_CHAR || b == T_UCHAR || b == T_SCHAR; }

// A type holds its basic type in the low 4 bits and the derivations above it, 2 bits each, the
// outermost at bits 4 and 5.
bool is_ptr(std::uint32_t t) { return (t >> 4 & 3) == D_PTR; }

bool is_scalar_type(std::uint32_t t) { return is_ptr(t) || is_arith_type(t); }

// 16-bit integral: every integral type but long.
bool is_int16(std::uint32_t t) { return t < 16 && is_integral_type(static_cast<std::uint16_t>(t)) && type_bits(static_cast<std::uint16_t>(t)) == 16; }

const Tree* skip_stdot(const Tree* t) {
    while (t && t->node.op == STDOT) t = t->left.get();
    return t;
}

// The access through an address that a triple reads: the triple itself
// (*p, p->m), or the one below its member selections (p->m.n, (*p).m.n),
// which changes whatever changes that access; nullptr for the others.
const Tree* indirect_access(const Tree* t) {
    const Tree* b = skip_stdot(t);
    return b && (b->node.op == UMULT || b->node.op == STREF) ? b : nullptr;
}

bool is_icon_address(const Tree* p) {
    return p && p->node.op == PCONV && p->left && p->left->node.op == ICON;
}

std::uint32_t add_pointer(std::uint32_t t) { return ((t & ~15u) << 2) | 0x10u | (t & 15u); }

// Declared ahead because it and may_point_to_char call each other: the address of an object leads
// to the object, and *p leads back to p.
bool may_be_char_object(const Dataflow& df, const Tree& x);

}  // namespace

bool is_arith_type(std::uint32_t t) {
    if (t >= 16) return false;
    switch (t) {
        case T_VOID: case T_STRUCT: case T_UNION: return false;
        default: return true;
    }
}

// Takes off the outermost derivation and so undoes add_pointer: 0x14 becomes 0x54 with one more
// pointer and 0x14 again here. A type without derivations stays as it is.
std::uint32_t remove_derivation(std::uint32_t t) { return ((t >> 2) & ~15u) | (t & 15u); }

// Reduces an array to its element type: 0xF4, an array of arrays, becomes 0x34 and then 0x04.
// Arrays below a pointer stay, since the loop looks at the outermost derivation only.
std::uint32_t strip_arrays(std::uint32_t t) {
    int guard = 0;
    while ((t & 0x30u) == 0x30u && guard++ < 16) t = remove_derivation(t);
    return t;
}

// Finds the type an access has by its variable's or member's declaration, which may say more than
// the node's type. It is carried through * and & only where the node types fit together exactly;
// otherwise there was a change of type between, and the node's own type stands.
std::uint32_t accessed_type(const Dataflow& df, const Tree& t) {
    switch (t.node.op) {
        case NAME: {
            Symbol* s = df.symbol(&t);
            if (!s) return t.node.type;
            return (s->rec.stype & ~15u) | btype_of(*s);
        }
        case UMULT:
            if (t.left && t.node.type == remove_derivation(t.left->node.type))
                return remove_derivation(accessed_type(df, *t.left));
            return t.node.type;
        case UAND:
            if (t.left && t.node.type == add_pointer(t.left->node.type)) return add_pointer(accessed_type(df, *t.left));
            return t.node.type;
        case STDOT: case STREF:
            if (t.right) return accessed_type(df, *t.right);
            return t.node.type;
        default:
            return t.node.type;
    }
}

// Answers true when in doubt, since a char access may overlap an object of another type and must
// then be classed with them all. Only pointers to 16-bit integral types can qualify; for other
// pointers the answer is false at once.
bool may_point_to_char(const Dataflow& df, const Tree& p) {
    std::uint32_t t = p.node.type;
    if (!is_ptr(t) || !is_int16(remove_derivation(t))) return false;
    const Tree* x = &p;
    for (int guard = 0; x && guard < 1000; ++guard) {
        switch (x->node.op) {
            case NAME: {
                Symbol* s = df.symbol(x);
                return !s || is_char_basic(btype_of(*s));
            }
            case PLUS:
                // The pointer may be either operand of a sum. An integer index on the right fails
                // the pointer test in the recursive call and gives false, and the walk goes on at
                // the left.
                if (x->right && may_point_to_char(df, *x->right)) return true;
                x = x->left.get();
                continue;
            case PLUSASG: case MINUS: case MINUSASG: case PLUSPLUS: case MINMIN:
                x = x->left.get();
                continue;
            case UAND:
                return !x->left || may_be_char_object(df, *x->left);
            case STDOT: case STREF: {
                Symbol* s = df.symbol(x->right.get());
                return !s || is_char_basic(btype_of(*s));
            }
            case PCONV: {
                // A pointer converted from one to another type of object
                // ((char *)&i) reads the object as the other type: it may
                // stand for anything. The same type seen again is followed;
                // a number made an address (a port, a fixed location) is
                // taken at its own type.
                const Tree* o = x->left.get();
                if (!o || !is_ptr(o->node.type)) return false;
                if (remove_derivation(o->node.type) != remove_derivation(x->node.type)) return true;
                x = o;
                continue;
            }
            default:
                return true;
        }
    }
    // Reached when an operand is missing or the walk grew too long: nothing is known, so the
    // pointer may be one to char.
    return true;
}

namespace {

// The object's side of may_point_to_char. Arrays are stripped first, so a char array counts by its
// elements. A variable or member is judged by its declared basic type, and one without a symbol
// counts as char.
bool may_be_char_object(const Dataflow& df, const Tree& x) {
    if (!is_int16(strip_arrays(x.node.type))) return false;
    switch (x.node.op) {
        case NAME: {
            Symbol* s = df.symbol(&x);
            return !s || is_char_basic(btype_of(*s));
        }
        case UMULT:
            return !x.left || may_point_to_char(df, *x.left);
        case STDOT: case STREF: {
            Symbol* s = df.symbol(x.right.get());
            return !s || is_char_basic(btype_of(*s));
        }
        default:
            return true;
    }
}

// Tells whether a triple reads memory through a pointer that may be one to char. Accesses by name
// give false: their declared type decides their class.
bool char_aliased_access(const Dataflow& df, const Tree& t) {
    if (t.node.type >= 16 || !is_int16(t.node.type)) return false;
    // A read through a pointer to const sees stores made through other
    // lvalues of the object: it is classed like any other indirect read.
    if (t.node.op == UMULT) return !t.left || may_point_to_char(df, *t.left);
    if (t.node.op == STREF) return may_be_char_object(df, t);
    return false;
}

}  // namespace

// True means the address must lie in an array or structure, so that a store there may spare the
// scalar variables. False only means that nothing is known, and the callers then count scalars in.
bool points_into_aggregate(const Dataflow& df, const Tree& p) {
    if (!is_ptr(p.node.type)) return false;
    if (p.node.op == ASG)
        return (p.left && points_into_aggregate(df, *p.left)) || (p.right && points_into_aggregate(df, *p.right));
    std::uint32_t to = remove_derivation(p.node.type);
    if (!is_scalar_type(to)) return true;
    switch (p.node.op) {
        case PLUS:
            if (p.right && points_into_aggregate(df, *p.right)) return true;
            [[fallthrough]];
        case PLUSASG: case MINUS: case MINUSASG: case PLUSPLUS: case MINMIN: {
            if (p.left && points_into_aggregate(df, *p.left)) return true;
            if (p.right && p.right->node.op == ICON) {
                std::int64_t v = icon_value(p.right->node);
                if (v < 0) v = -v;
                // Steps of a word or more (the largest scalar, 32 bits, in 16-bit words... / 16).
                if (v >= 32 / 16) return true;
            }
            // A step of one or of unknown size still points to an array's element unless p may be
            // a char pointer, which can also walk over the words of a single scalar.
            return !may_point_to_char(df, p);
        }
        // Looks at the variable behind a converted address: (int *)&s lies in an aggregate when s
        // is a structure or an array, but not when s is a plain number or a pointer.
        case PCONV: {
            const Tree* u = p.left.get();
            if (!u || u->node.op != UAND) return false;
            const Tree* base = skip_stdot(u->left.get());
            if (!base || base->node.op != NAME) return false;
            Symbol* s = df.symbol(base);
            if (!s) return false;
            std::uint32_t st = s->rec.stype;
            if (is_ptr(st)) return false;
            if (st >= 16) return true;
            return !is_arith_type(st);
        }
        default:
            return false;
    }
}

// Fills df.addressed, indexed by symbol id, which classify_candidates reads, so this must run
// first. The trees are walked with a stack of their own: right operands are pushed while the loop
// follows the left ones. The flag says that an address found at this place is used at once and not
// kept.
void mark_address_taken(Dataflow& df) {
    Context& ctx = *df.ctx;
    df.addressed.assign(ctx.symbols.size() + 1, 0);
    // File-scope variables may have their address taken in another unit:
    // each of them counts as addressed.
    for (const Symbol& s : ctx.symbols)
        if (is_global(s)) df.addressed[s.id] = 1;
    // When arguments do not escape, f(&x) leaves a scalar local x unmarked. Its change by the call
    // is not lost, as call_kills handles each pointer argument by itself.
    bool args_escape = ctx.opt.address_args;
    struct Item {
        const Tree* t;
        bool flag;
    };
    std::vector<Item> stack;
    for (Block* b : df.blocks) {
        if (!b) continue;
        for (const Stmt& st : b->stmts) {
            if (!st.tree) continue;
            stack.push_back({st.tree.get(), false});
            while (!stack.empty()) {
                Item it = stack.back();
                stack.pop_back();
                const Tree* t = it.t;
                bool flag = it.flag;
                while (t) {
                    const Node& n = t->node;
                    if (n.op == NAME) {
                        Symbol* s = df.symbol(t);
                        if (s && s->level != 0 && s->rec.storage_class == C_EXTREF && (s->rec.scqual & 0x90) == 0)
                            df.addressed[s->id] = 1;
                        break;
                    }
                    if (n.op == UAND) {
                        const Tree* x = skip_stdot(t->left.get());
                        if (x && x->node.op == NAME) {
                            Symbol* s = df.symbol(x);
                            bool scalar_local = s && is_scalar_type(s->rec.stype) &&
                                                (s->rec.storage_class == C_AUTO || s->rec.storage_class == C_ARG);
                            // *&x is just x, so a flagged scalar local stays unmarked, while p =
                            // &x marks it. Other variables, such as structures and statics, are
                            // marked in both cases. &s.m marks s, as the selections were skipped
                            // above.
                            if (s && !(flag && scalar_local)) df.addressed[s->id] = 1;
                        }
                        t = x;
                        flag = false;
                        continue;
                    }
                    switch (n.op) {
                        // What stands below an indirection is an address used on the spot. Sums
                        // and argument lists hand the flag on to both operands, so *(&x + i) is
                        // treated like *&x.
                        case UMULT: case STREF:
                            t = t->left.get();
                            flag = true;
                            continue;
                        case PLUS: case MINUS:
                            if (t->right) stack.push_back({t->right.get(), flag});
                            t = t->left.get();
                            continue;
                        // The arguments hang on the right here, but on the left for XCALL. The
                        // called function's own expression gets no flag.
                        case CALL: case STCALL:
                            if (t->right) stack.push_back({t->right.get(), !args_escape});
                            t = t->left.get();
                            flag = false;
                            continue;
                        case XCALL:
                            t = t->left.get();
                            flag = !args_escape;
                            continue;
                        case COMMA:
                            if (t->right) stack.push_back({t->right.get(), flag});
                            t = t->left.get();
                            continue;
                        case UCALL: case USTCALL:
                            t = t->left.get();
                            flag = false;
                            continue;
                        case UXCALL:
                            t = nullptr;
                            continue;
                        // Any other operator may keep the address or change its type, so the flag
                        // ends here: *(char *)&x marks x.
                        default:
                            if (t->right) stack.push_back({t->right.get(), false});
                            t = t->left.get();
                            flag = false;
                            continue;
                    }
                }
            }
        }
    }
}

namespace {

bool symbol_addressed(const Dataflow& df, const Symbol& s) {
    return s.id < df.addressed.size() && df.addressed[s.id];
}

// Records for each address triple the variable it is known to point into, then enters the accesses
// made through such addresses in the variable's known_targets. The first loop is a single pass, so
// a base reaches a sum or conversion only from an operand that comes earlier in the table.
void find_pointer_bases(Dataflow& df) {
    for (int i = 0; i < df.n; ++i) {
        const Tree* t = df.table[static_cast<std::size_t>(i)];
        if (!t || !is_ptr(t->node.type) || !t->left) continue;
        switch (t->node.op) {
            case PLUS: case MINUS: {
                int l = df.depnum(t->left.get()), r = df.depnum(t->right.get());
                bool r_int = t->right && t->right->node.type < 16 && is_integral_type(t->right->node.type);
                bool l_int = t->left->node.type < 16 && is_integral_type(t->left->node.type);
                // The base passes through a sum only if the other operand is an integer: &a + i
                // still points into a. A sum of two operands without a known base gets none.
                if (l >= 0 && df.pointer_base[static_cast<std::size_t>(l)] && r_int)
                    df.pointer_base[static_cast<std::size_t>(i)] = df.pointer_base[static_cast<std::size_t>(l)];
                else if (r >= 0 && df.pointer_base[static_cast<std::size_t>(r)] && l_int)
                    df.pointer_base[static_cast<std::size_t>(i)] = df.pointer_base[static_cast<std::size_t>(r)];
                break;
            }
            case UAND: {
                const Tree* x = skip_stdot(t->left.get());
                if (x && x->node.op == NAME && df.depnum(x) >= 0) df.pointer_base[static_cast<std::size_t>(i)] = x;
                break;
            }
            case PCONV: {
                // The address seen as another pointer type ((char *)&x):
                // the same object, so a store to x changes what it reads.
                int l = df.depnum(t->left.get());
                if (l >= 0 && df.pointer_base[static_cast<std::size_t>(l)])
                    df.pointer_base[static_cast<std::size_t>(i)] = df.pointer_base[static_cast<std::size_t>(l)];
                break;
            }
            default:
                break;
        }
    }
    for (int i = 0; i < df.n; ++i) {
        const Tree* t = indirect_access(df.table[static_cast<std::size_t>(i)]);
        if (!t) continue;
        int a = df.depnum(t->left.get());
        if (a < 0 || !df.pointer_base[static_cast<std::size_t>(a)]) continue;
        int d = df.depnum(df.pointer_base[static_cast<std::size_t>(a)]);
        if (d < 0) continue;
        auto& k = df.known_targets[static_cast<std::size_t>(d)];
        // The set is made on the first access found, so variables without such accesses keep a
        // null pointer, which named_store_kills tests for.
        if (!k) k = std::make_unique<TripleSet>(df.n);
        k->set(i);
    }
}

void classify_types(Dataflow& df) {
    for (int i = 0; i < df.n; ++i) {
        const Tree* t = df.table[static_cast<std::size_t>(i)];
        if (!t) continue;
        std::uint32_t ty = strip_arrays(accessed_type(df, *t));
        // Pointers, with values from 16 up, and the codes below 2 have no class of their own and
        // share TC_OTHER.
        int c = ty < 16 && ty >= 2 ? type_class_of(ty) : TC_OTHER;
        df.TYPE_CLASS[static_cast<std::size_t>(c)].set(i);
        // An access that may be one to char can read a part of any object, so it goes into every
        // class and a store of whatever type reaches it.
        if (char_aliased_access(df, *t))
            for (TripleSet& s : df.TYPE_CLASS) s.set(i);
    }
}

// Narrows the indirect accesses by the bases found, so INDIRECT must be complete before. An access
// with a known variable leaves UNRESOLVED_INDIRECT, since stores to that variable find it through
// known_targets. It leaves CALL_INDIRECT too if the variable is not global, and one into a
// writable local static joins LOCAL_STATICS.
void classify_indirect(Dataflow& df) {
    find_pointer_bases(df);
    df.CALL_INDIRECT = df.INDIRECT;
    df.UNRESOLVED_INDIRECT = df.INDIRECT;
    for (int i = 0; i < df.n; ++i) {
        const Tree* t = indirect_access(df.table[static_cast<std::size_t>(i)]);
        if (!t) continue;
        int a = df.depnum(t->left.get());
        if (a < 0 || !df.pointer_base[static_cast<std::size_t>(a)]) continue;
        Symbol* s = df.symbol(df.pointer_base[static_cast<std::size_t>(a)]);
        df.UNRESOLVED_INDIRECT.reset(i);
        if (s && !is_global(*s)) df.CALL_INDIRECT.reset(i);
        if (s && s->level != 0 && s->rec.storage_class == C_STAT && !symbol_is_const(*s)) df.LOCAL_STATICS.set(i);
    }
}

}  // namespace

// Builds the classes anew for the present table of n triples. It needs df.CONSTANT and the marks
// of mark_address_taken. The order inside counts as well: the first loop collects INDIRECT, which
// classify_indirect then divides.
void classify_candidates(Dataflow& df) {
    int n = df.n;
    for (TripleSet* s : {&df.GLOBALS, &df.ADDRESSED, &df.ADDRESSED_SCALARS, &df.LOCAL_STATICS, &df.INDIRECT,
                      &df.AGGREGATE_INDIRECT, &df.CONSTADDR_INDIRECT, &df.ASSERTS, &df.CALL_INDIRECT,
                      &df.UNRESOLVED_INDIRECT, &df.scratch})
        *s = TripleSet(n);
    for (TripleSet& s : df.TYPE_CLASS) s = TripleSet(n);
    df.errno_triple = -1;
    df.pointer_base.assign(static_cast<std::size_t>(n), nullptr);
    df.known_targets.clear();
    // After the clear the resize makes null pointers, so no target set survives from an earlier
    // table of another size.
    df.known_targets.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Triples with a constant value are left out of the sets that this loop fills, so kills
        // taken from those sets do not touch them.
        if (df.CONSTANT.test(i)) continue;
        const Tree* t = df.table[static_cast<std::size_t>(i)];
        if (!t) continue;
        switch (t->node.op) {
            case NAME: {
                Symbol* s = df.symbol(t);
                if (!s) break;
                // Remembered apart from GLOBALS because call_kills needs it even for functions
                // that assign no globals.
                if (s->level == 0 && s->rec.name == "_errno") df.errno_triple = i;
                // A const variable joins neither GLOBALS nor ADDRESSED, so calls and stores
                // through pointers leave its value standing.
                if (symbol_is_const(*s)) break;
                if (is_global(*s)) df.GLOBALS.set(i);
                if (symbol_addressed(df, *s)) {
                    df.ADDRESSED.set(i);
                    if (is_scalar_type(s->rec.stype)) df.ADDRESSED_SCALARS.set(i);
                }
                if (s->level != 0 && s->rec.storage_class == C_STAT) df.LOCAL_STATICS.set(i);
                break;
            }
            case UMULT: case STREF: case STDOT: {
                const Tree* a = indirect_access(t);
                // const in the pointed-to type does not make the object
                // constant: a store through another pointer changes it.
                if (!a) break;
                df.INDIRECT.set(i);
                // An access lies in an aggregate if a member is selected from it, be it below this
                // triple or by -> itself, or if its address shows it.
                if (a != t || a->node.op == STREF || (a->left && points_into_aggregate(df, *a->left)))
                    df.AGGREGATE_INDIRECT.set(i);
                if (is_icon_address(a->left.get())) df.CONSTADDR_INDIRECT.set(i);
                break;
            }
            case ASSERT:
                df.ASSERTS.set(i);
                break;
            default:
                break;
        }
    }
    classify_types(df);
    classify_indirect(df);
    for (TripleSet& m : df.MEMBERS) m = TripleSet(n);
    df.ALL_MEMBERS = TripleSet(n);
    // Collects the member selections that a store through a pointer may change. Members of a named
    // structure whose address is not taken are left out, as no pointer reaches them.
    for (int i = 0; i < n; ++i) {
        const Tree* m = df.table[static_cast<std::size_t>(i)];
        if (!m || m->node.op != STDOT) continue;
        const Tree* mb = skip_stdot(m);
        if (!mb) continue;
        if (mb->node.op == NAME) {
            Symbol* s = df.symbol(mb);
            if (s && !symbol_addressed(df, *s)) continue;
        }
        std::uint32_t mt = strip_arrays(accessed_type(df, *m));
        df.ALL_MEMBERS.set(i);
        if (mt < 16 && is_char_basic(basic_type(mt))) {
            // A char member is entered in every class, like the char accesses in classify_types.
            for (TripleSet& c : df.MEMBERS) c.set(i);
        } else {
            df.MEMBERS[static_cast<std::size_t>(mt < 16 && mt >= 2 ? type_class_of(mt) : TC_OTHER)].set(i);
        }
    }
}

// Adds to kill what a store to the variable x changes: its own triples, the accesses whose address
// is known to be x's, and, if x is addressed, the unresolved indirect reads that may hit it. A
// variable without a symbol is treated as addressed.
void named_store_kills(Dataflow& df, const Tree& x, TripleSet& kill) {
    Symbol* s = df.symbol(&x);
    // A const variable whose value is the same all through the function
    // (stored once at the start): its store is its initialization.
    if (s && symbol_is_const(*s) && df.CONSTANT.test(df.depnum(&x))) return;
    if (!s || symbol_addressed(df, *s)) {
        std::uint32_t whole = accessed_type(df, x);
        std::uint32_t t = strip_arrays(whole);
        TripleSet k = df.UNRESOLVED_INDIRECT;
        std::uint32_t b = basic_type(t);
        // The reads are narrowed to x's type class, but not for a structure or union: its members
        // may have any type, so a read of any class may see the store.
        if (!(t < 16 && (b == T_STRUCT || b == T_UNION)))
            k.intersect(df.TYPE_CLASS[static_cast<std::size_t>(t < 16 && t >= 2 ? type_class_of(t) : TC_OTHER)]);
        // An address made from a number, like (int *)0x50, is taken not to hit a named variable.
        k.subtract(df.CONSTADDR_INDIRECT);
        // A scalar is no element of an aggregate; an array's elements (the
        // variable named by an element's store) are what p[3] may read.
        if (is_scalar_type(t) && whole == t) k.subtract(df.AGGREGATE_INDIRECT);
        kill.unite(k);
    }
    int d = df.depnum(&x);
    if (d >= 0) {
        kill.set(d);
        if (df.known_targets[static_cast<std::size_t>(d)]) kill.unite(*df.known_targets[static_cast<std::size_t>(d)]);
    }
    // The variable read in another type is changed as well.
    if (x.node.op == NAME) same_name_triples(df, x, kill);
}

// Adds the triples that name the same symbol to the set, or takes them out when on is false. The
// lists are made on the first call and used again later, so they hold for the table they were
// built from.
void same_name_triples(Dataflow& df, const Tree& name, TripleSet& into, bool on) {
    if (!df.name_triples_made) {
        df.name_triples_made = true;
        for (int i = 0; i < df.n; ++i) {
            const Tree* t = df.table[static_cast<std::size_t>(i)];
            if (t->node.op != NAME) continue;
            if (const Symbol* s = df.symbol(t)) df.name_triples[s].push_back(i);
        }
    }
    const Symbol* s = df.symbol(&name);
    if (!s) return;
    auto it = df.name_triples.find(s);
    if (it == df.name_triples.end()) return;
    for (int i : it->second) {
        if (on) into.set(i);
        else into.reset(i);
    }
}

namespace {

// A NAME with the given symbol among the triples: the one named_store_kills
// needs when an address names a variable whose reference has no triple of
// its own (a whole structure, a volatile variable).
const Tree* name_of_address(const Dataflow& df, const Tree& p) {
    // The table's knowledge comes first, as it also covers &a + i and conversions. A plain &x is
    // read from the tree itself; other addresses give nullptr.
    int a = df.depnum(&p);
    if (a >= 0 && df.pointer_base[static_cast<std::size_t>(a)]) return df.pointer_base[static_cast<std::size_t>(a)];
    if (p.node.op == UAND && p.left && p.left->node.op == NAME) return p.left.get();
    return nullptr;
}

}  // namespace

// Here p is the address stored through, not the access. If its variable is known, the store counts
// as one to that variable. Otherwise the addressed variables and indirect accesses are collected
// and then cut down by the type stored.
void pointer_store_kills(Dataflow& df, const Tree& p, TripleSet& kill) {
    if (const Tree* base = name_of_address(df, p)) {
        named_store_kills(df, *base, kill);
        return;
    }
    TripleSet k(df.n);
    // For a fixed address k stays empty: no named variable is taken to lie there. The indirect
    // accesses are still added below.
    if (is_icon_address(&p)) {
    } else if (points_into_aggregate(df, p)) {
        // A store into an array or structure cannot change a variable that is a lone scalar, so
        // those are taken out.
        k = df.ADDRESSED;
        k.subtract(df.ADDRESSED_SCALARS);
    } else {
        k = df.ADDRESSED;
    }
    k.unite(df.INDIRECT);
    std::uint32_t t = strip_arrays(remove_derivation(accessed_type(df, p)));
    std::uint32_t b = basic_type(t);
    // A char pointer may point into any object, so nothing is cut away by type.
    if (t < 16 && is_char_basic(b)) {
    } else if (t < 16 && (b == T_STRUCT || b == T_UNION)) {
        k.intersect(df.TYPE_CLASS[TC_STRUCT]);
        // Copying a structure changes members of whatever type, so after the cut to structure
        // variables all indirect accesses are put back.
        k.unite(df.INDIRECT);
    } else if (t < 16 && t >= 2) {
        k.intersect(df.TYPE_CLASS[static_cast<std::size_t>(type_class_of(t))]);
    } else {
        k.intersect(df.TYPE_CLASS[TC_OTHER]);
    }
    kill.unite(k);
}

// Adds to kill the triples that an assignment to target may change. The target's form picks the
// rule: a variable by name, an access through its address, and a member by what it is selected
// from.
void store_kills(Dataflow& df, const Tree& target, TripleSet& kill) {
    if (node_is_const(target) && target.node.op != NAME) return;
    if (target.node.op == NAME) {
        // Only the initialization of a const variable that keeps its value
        // all through the function changes nothing.
        Symbol* s = df.symbol(&target);
        if (s && symbol_is_const(*s) && df.CONSTANT.test(df.depnum(&target))) return;
    }
    int own = df.depnum(&target);
    if (own >= 0) kill.set(own);
    switch (target.node.op) {
        case NAME:
            named_store_kills(df, target, kill);
            break;
        case UMULT: case STREF:
            if (target.left) pointer_store_kills(df, *target.left, kill);
            break;
        case STDOT: {
            const Tree* x = &target;
            // A store to s.a.b changes the values of s.a.b and s.a, so each level on the way down
            // is marked before the base, here s, is handled by its own rule.
            while (x && x->node.op == STDOT) {
                int d = df.depnum(x);
                if (d >= 0) kill.set(d);
                x = x->left.get();
            }
            if (!x) break;
            if (x->node.op == NAME) named_store_kills(df, *x, kill);
            else if ((x->node.op == UMULT || x->node.op == STREF) && x->left) pointer_store_kills(df, *x->left, kill);
            else kill.fill();
            break;
        }
        default:
            // An unusual target: anything may change.
            kill.fill();
            break;
    }
    // A store through a pointer to a structure member's type also changes
    // members of addressed structures read by name: their triples are
    // STDOT nodes over a NAME, which the classes above do not hold.
    if (target.node.op == UMULT || target.node.op == STREF || target.node.op == STDOT) {
        const Tree* base = skip_stdot(&target);
        bool through_pointer = base && (base->node.op == UMULT || base->node.op == STREF);
        // An address with a known variable is left out here, since pointer_store_kills has already
        // treated it as a store to that variable.
        if (through_pointer && base->left && !name_of_address(df, *base->left)) {
            std::uint32_t t = strip_arrays(accessed_type(df, target));
            // A char, structure or union store may overlap members of any type and reaches them
            // all; other stores reach only the members of their own class.
            bool any = t < 16 && (is_char_basic(basic_type(t)) || basic_type(t) == T_STRUCT || basic_type(t) == T_UNION);
            if (any) kill.unite(df.ALL_MEMBERS);
            else kill.unite(df.MEMBERS[static_cast<std::size_t>(t < 16 && t >= 2 ? type_class_of(t) : TC_OTHER)]);
        }
    }
}

// Adds to kill what a call may change, as far as the flags of the called function's record do not
// rule it out. A function without a record is taken by the common record for outside functions.
void call_kills(Dataflow& df, const Tree& call, TripleSet& kill) {
    Context& ctx = *df.ctx;
    auto names = [&ctx](const Node& n) { return name_of(ctx, n); };
    FunctionRecord* rec = callee_record(ctx.functions, call, names);
    if (!rec) rec = &ctx.functions.outside();
    std::uint32_t f = rec->flags;
    // The argument list hangs on the left for XCALL and on the right for CALL and STCALL; the
    // forms starting with U have none.
    const Tree* args = call.node.op == XCALL ? call.left.get() : (call.node.op == UXCALL || call.node.op == UCALL || call.node.op == USTCALL ? nullptr : call.right.get());
    if (args && !(f & FUN_no_ind_asg)) {
        const Tree* a = args;
        // The list nests to the left, so f(a, b, c) is ((a, b), c): the loop takes c and then b,
        // and the test behind it takes a. Only pointers matter, as the callee can store through
        // them.
        while (a && a->node.op == COMMA) {
            if (a->right && is_ptr(a->right->node.type)) pointer_store_kills(df, *a->right, kill);
            a = a->left.get();
        }
        if (a && is_ptr(a->node.type)) pointer_store_kills(df, *a, kill);
    }
    if (f & FUN_no_global_asg) {
        // Even a function that assigns no globals may set _errno, so its triple is killed all the
        // same.
        if (df.errno_triple >= 0) kill.set(df.errno_triple);
    } else {
        kill.unite(df.GLOBALS);
    }
    if (!(f & FUN_no_ind_asg)) kill.unite(df.ADDRESSED);
    // Indirect reads may hit globals as well as addressed variables, so they survive only if the
    // callee assigns neither globals nor through pointers.
    if (!((f & FUN_no_ind_asg) && (f & FUN_no_global_asg))) kill.unite(df.CALL_INDIRECT);
    bool reentrant = ctx.fn.symbol && (ctx.fn.symbol->rec.scqual & SCQ_reentrant);
    // A local static belongs to the present function and changes during the call only if control
    // may come back into it; call_may_reenter decides this with the no_reentry option and the
    // function's own reentrant mark.
    if (call_may_reenter(ctx.functions, call, ctx.opt.no_reentry, reentrant, names)) kill.unite(df.LOCAL_STATICS);
    // Asserted conditions outlast only a call to a pure function, since another one may change
    // what they were based on.
    if (!(f & FUN_is_pure_fun)) kill.unite(df.ASSERTS);
}

}  // namespace kv::refine
