// Triples: one number per distinct expression of the function (equal
// expressions share it), found through a hash table of 101 buckets, and the
// function-wide sets CONSTANT, TRIVIAL and BENIGN.
#include <cstdio>
#include <deque>
#include <unordered_map>
#include <vector>

#include "optimize/dataflow.hpp"
#include "optimize/fold.hpp"
#include "optimize/functions.hpp"
#include "optimize/ops.hpp"
#include "optimize/relations.hpp"
#include "optimize/temps.hpp"
#include "optimize/writer.hpp"

namespace kv::refine {

using namespace icode;

namespace {

constexpr int kBuckets = 101;
using Key = std::uint32_t;

// negate_rel gives ILLOP for an operator without an opposite, so this doubles as the test for a
// relation.
bool is_relation(std::uint8_t op) { return negate_rel(op) != ILLOP; }
bool is_logical(std::uint8_t op) { return is_relation(op) || op == ANDAND || op == OROR || op == EXCLAIM; }

// The operator that keeps the value when the operands change places: a + b stays PLUS, a < b
// becomes GT for b > a. ILLOP means the operands may not be exchanged.
std::uint8_t swap_op(std::uint8_t op) {
    switch (op) {
        case PLUS: case MULT: case ANDB: case ORB: case XORB: return op;
        default: return swap_rel(op);
    }
}

// Operators numbered from the numbers of both operands. ANDAND and OROR are absent, so their
// operands get numbers but they themselves do not.
bool is_binary(std::uint8_t op) {
    switch (op) {
        case PLUS: case MINUS: case MULT: case ANDB: case ORB: case XORB: case DIV: case MOD: case SLL: case SRL:
        case EQ: case NEQ: case LE: case LT: case GE: case GT: case ULE: case ULT: case UGE: case UGT:
        case PMCONV: case PVCONV:
            return true;
        default:
            return false;
    }
}

// Operators numbered from the left operand's number alone.
bool is_unary(std::uint8_t op) {
    switch (op) {
        case UMINUS: case ABS: case RECIP: case NOTB: case ARGREF: case SCONV: case PCONV: case SQRT: case SQR:
        case TOIEEE: case FRIEEE:
            return true;
        default:
            return false;
    }
}

bool is_integral16plus(std::uint16_t t) { return t < 16 && is_integral_type(t) && type_bits(t) >= 16; }

// May two nodes of these types share a triple.
bool types_compatible(const Tree* a, const Tree* b, bool ptr_int, bool deep) {
    // Puts the pointer, if just one of the two is a pointer, into a, so the pointer and integer
    // test below needs a single form.
    if (is_pointer(b->node.type) && a->node.type < 16 && is_integral_type(a->node.type)) std::swap(a, b);
    if (a->node.type == b->node.type) return true;
    if (is_pointer(a->node.type) && is_pointer(b->node.type)) return true;
    if (is_integral16plus(a->node.type) && is_integral16plus(b->node.type) &&
        type_bits(a->node.type) == type_bits(b->node.type)) {
        if (!deep) return true;
        // Nodes of equal width but different signedness may share only if their operand types do
        // not tell them apart. An int conversion of a long and an unsigned conversion of an
        // unsigned long are refused: the left operand differs in type from its node and from the
        // other's left operand. If the left operands pass, the right ones decide.
        bool go_on = a->left && a->left->node.type != a->node.type && b->left && a->left->node.type != b->left->node.type;
        if (!go_on) return !a->right || a->right->node.type == a->node.type || (b->right && a->right->node.type == b->right->node.type);
    }
    if (ptr_int && is_pointer(a->node.type) && b->node.type < 16 && is_integral_type(b->node.type) &&
        type_bits(b->node.type) == 16)
        return true;
    return false;
}

// The type in which constants are compared. Filing a constant and looking it up both go through
// here, and they must agree or the entry is not found. The unsigned narrow types go to T_UINT, not
// to T_INT.
std::uint16_t promoted(std::uint16_t t) {
    switch (t) {
        case T_CHAR: case T_SCHAR: case T_SHORT: case T_INT: case T_ENUM: return T_INT;
        case T_UCHAR: case T_USHORT: return T_UINT;
        default: return t;
    }
}

// The working state of one numbering run. Numbers go from the leaves up: an operator is looked up
// by the numbers of its operands, so equal numbers stand for equal subexpressions and whole trees
// need not be compared. The entries point at the function's own trees, which must stay in place
// while these tables are in use.
struct Numberer {
    Dataflow& df;
    // Each entry keeps its operator beside it: a lookup passes over the
    // entries of other operators without reading their trees.
    struct Entry {
        Tree* t;
        std::uint8_t op;
    };
    // Newest entry first. Text constants and calls are searched here directly, since their file
    // keys do not include the text or the callee.
    std::vector<std::deque<Entry>> buckets = std::vector<std::deque<Entry>>(kBuckets);

    // The entries of each bucket are also filed by operator and operands:
    // the numbers of the left and right operands (operators; -1 for none),
    // the left operand's number (accesses), the test's number (assertions),
    // the variable (names) or the value (integer constants). An entry that
    // can match a lookup lies in the lookup's file (or, for a mirrored
    // match, in the mirror operator's, under the operands exchanged), and a
    // file lists its entries oldest first, so reading it from the end meets
    // them in the bucket's own order: the first match is the one the whole
    // bucket would give, found without passing over the rest.
    struct Filed {
        // Rises with each entry, so the ages of hits from different files can be compared.
        std::uint64_t seq;
        Tree* t;
        std::uint8_t op;
    };
    struct FileKey {
        std::uint64_t head;  // bucket, operator, first operand
        std::uint32_t second;
        bool operator==(const FileKey&) const = default;
    };
    struct FileHash {
        std::size_t operator()(const FileKey& k) const {
            // Spreads the second operand over the upper bits before mixing. Equality compares the
            // whole key, so a collision costs time but cannot give a wrong file.
            return std::hash<std::uint64_t>()(k.head ^ (static_cast<std::uint64_t>(k.second) * 0x9E3779B97F4A7C15u));
        }
    };
    std::unordered_map<FileKey, std::vector<Filed>, FileHash> files;
    std::uint64_t next_seq = 0;
    // The operators whose mirror is each operator.
    std::vector<std::vector<std::uint8_t>> mirrored_from = std::vector<std::vector<std::uint8_t>>(256);

    explicit Numberer(Dataflow& d) : df(d) {
        // Inverts swap_op once for all operators: the list of PLUS holds PLUS itself, that of LT
        // holds GT. The counter is an int because an 8-bit one would never reach 256.
        for (int o = 0; o < 256; ++o) {
            std::uint8_t m = swap_op(static_cast<std::uint8_t>(o));
            if (m != ILLOP) mirrored_from[m].push_back(static_cast<std::uint8_t>(o));
        }
    }

    static FileKey file_key(int bucket, std::uint8_t op, std::uint32_t operand, std::uint32_t second) {
        // The parts do not overlap: the operand fills the low 32 bits, the operator the next 8,
        // and the bucket lies above. Bucket 3, operator 6 and operand 2 give (3 << 40) | (6 << 32)
        // | 2.
        return {(static_cast<std::uint64_t>(bucket) << 40) | (static_cast<std::uint64_t>(op) << 32) | operand, second};
    }
    // Must build the same key that the lookup for this kind of node passes to file(); if the two
    // differ, an equal expression gets a second number. It reads operand numbers, so the operands
    // have to be numbered before.
    FileKey file_key_of(const Tree* t, int bucket, std::uint8_t op) const {
        auto none = static_cast<std::uint32_t>(-1);
        if (op == NAME) return file_key(bucket, op, t->node.value, none);
        if (op == ICON) return file_key(bucket, op, wrap_to_type(icon_value(t->node), promoted(t->node.type)), none);
        if (op == ASSERT) {
            const Tree* test = test_of(*t);
            return file_key(bucket, op, static_cast<std::uint32_t>(test ? num(test) : -1), none);
        }
        // An operand that is absent and one that has no number both become 0xFFFFFFFF, so the
        // tests run on a file's entries must tell such cases apart.
        auto left = static_cast<std::uint32_t>(t->left ? num(t->left.get()) : -1);
        auto right = static_cast<std::uint32_t>(t->right ? num(t->right.get()) : -1);
        return file_key(bucket, op, left, right);
    }
    const std::vector<Filed>* file(int bucket, std::uint8_t op, std::uint32_t operand,
                                   std::uint32_t second = static_cast<std::uint32_t>(-1)) const {
        auto it = files.find(file_key(bucket, op, operand, second));
        return it == files.end() ? nullptr : &it->second;
    }
    // The newest entry of a file that passes the test, or null.
    template <class Test>
    static const Filed* newest(const std::vector<Filed>* f, Test test) {
        // The result points into the file's vector, so it has to be used before fresh() adds an
        // entry.
        if (f)
            for (auto it = f->rbegin(); it != f->rend(); ++it)
                if (test(*it)) return &*it;
        return nullptr;
    }

    // Keys wrap in 32 bits; a bucket is key & 0x7FFF modulo 101.
    static int bucket_of(Key key) { return static_cast<int>((key & 0x7FFFu) % kBuckets); }

    int num(const Tree* t) const { return df.depnum(t); }
    void set(const Tree* t, int v) {
        // Having no number is stored as absence from the map; num() then gives a negative value,
        // which the callers test for.
        if (v < 0) df.num.erase(t);
        else df.num.put(t, v);
    }
    // Gives the next number and records the tree as its representative. Numbers run from 0 without
    // gaps and df.table grows by one each time, so table[v] is the tree that first got v.
    int fresh(Tree* t, int bucket) {
        int v = df.n++;
        set(t, v);
        df.table.push_back(t);
        auto& b = buckets[static_cast<std::size_t>(bucket)];
        std::uint8_t op = t->node.op;
        b.push_front({t, op});
        files[file_key_of(t, bucket, op)].push_back({next_seq++, t, op});
        return v;
    }

    // Goes through signed char so that the key does not depend on whether the host's char is
    // signed.
    static Key ch(char c) { return static_cast<Key>(static_cast<std::int32_t>(static_cast<signed char>(c))); }

    static Key text_key(const std::string& s) {
        Key h = 0;
        for (char c : s) {
            // Strings that differ only after a NUL fall into one bucket, where enter_text compares
            // them in full. For "ab" the key is 97, then (7 * 97) ^ 98 = 709, which is bucket 2.
            if (c == 0) break;
            h = (7u * h) ^ ch(c);
        }
        return h;
    }

    void clear_tree(const Tree* t) {
        if (!t) return;
        set(t, -1);
        clear_tree(t->left.get());
        clear_tree(t->right.get());
    }

    Key op_key(const Tree* n, Key k) const {
        // A pointer type is left out of the key because types_compatible lets all pointer types
        // share; mixing it in would send equal expressions to different buckets.
        if ((n->node.type & 0x30) != 0x10) k ^= n->node.type;
        return (static_cast<Key>(n->node.op) << 4) ^ k;
    }

    // Numbers an operator whose operands already have numbers. It looks for the mirrored relation
    // in that relation's bucket, then for the same or an exchanged form in its own, and makes a
    // new triple if both fail.
    int enter_hashed(Tree* n, Key key) {
        int b = bucket_of(key);
        int l = num(n->left.get()), r = n->right ? num(n->right.get()) : -1;
        // A mirrored relation (b > a for a < b) lies in its own operator's bucket.
        std::uint8_t sw = swap_op(n->node.op);
        // Commutative operators are their own mirror and skip this step, since their exchanged
        // form has the same key. If a is 2 and b is 5, a < b is filed as LT under 2, 5; a later b
        // > a has l = 5 and r = 2, so it looks up LT under 2, 5 and takes the same number.
        if (n->right && sw != ILLOP && sw != n->node.op) {
            // A bare node that only lends its operator and type to op_key.
            Tree probe;
            probe.node.op = sw;
            probe.node.type = n->node.type;
            int mb = bucket_of(op_key(&probe, static_cast<Key>(l + r)));
            const Filed* hit = newest(file(mb, sw, static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(l)), [&](const Filed& x) {
                Tree* e = x.t;
                if (!e->left || !e->right) return false;
                return num(e->right.get()) == l && num(e->left.get()) == r && types_compatible(e, n, false, true);
            });
            if (hit) {
                int v = num(hit->t);
                set(n, v);
                return v;
            }
        }
        // The file already fixes operator and operand numbers; what this mostly adds is the check
        // that the types may share.
        auto match = [&](const Filed& x) {
            // Only the same operator, or its mirror, can match.
            if (x.op != n->node.op && !(n->right && swap_op(x.op) == n->node.op)) return false;
            Tree* e = x.t;
            if (!e->left) return false;
            int el = num(e->left.get()), er = e->right ? num(e->right.get()) : -1;
            bool direct = e->node.op == n->node.op && el == l && (!n->right || er == r);
            bool swapped = n->right && swap_op(e->node.op) == n->node.op && er == l && el == r;
            return (direct || swapped) && (bool(e->right) == bool(n->right)) && types_compatible(e, n, false, true);
        };
        // A direct match is filed under the operator and the operands, a
        // swapped one under an operator whose mirror this is and the
        // operands exchanged.
        auto ul = static_cast<std::uint32_t>(l), ur = static_cast<std::uint32_t>(r);
        const Filed* best = newest(file(b, n->node.op, ul, ur), match);
        if (n->right)
            for (std::uint8_t o : mirrored_from[n->node.op]) {
                if (o == n->node.op && r == l) continue;  // the same file again
                const Filed* hit = newest(file(b, o, ur, ul), match);
                // Of the direct and exchanged hits the newest wins, as it would in one scan of the
                // whole bucket.
                if (hit && (!best || hit->seq > best->seq)) best = hit;
            }
        if (best) {
            int v = num(best->t);
            set(n, v);
            return v;
        }
        return fresh(n, b);
    }

    void enter_name(Tree* n) {
        set(n, -1);
        // From here on each early return leaves the name without a number, and an operator built
        // on it then gets none either. Only names whose value can be followed through the function
        // reach the table.
        Symbol* s = df.symbol(n);
        if (!s) return;
        if ((n->node.type >> 4 & 3) == D_FCN) return;  // a function's name
        // volatile counts whether it stands on this use or in the variable's declaration.
        if ((n->node.qual & Q_VOLATILE) || (node_qualifier(s->rec.stype, s->rec.squal) & Q_VOLATILE)) return;
        if (df.ctx->opt.all_volatile && s->rec.storage_class != C_AUTO) return;
        if (s->level == 1 && (is_pointer(s->rec.stype) || is_arith_type(s->rec.stype))) return;
        const std::string& name = s->rec.name;
        // Runs from the last character to the first, starting at the length less one. For "ab" it
        // goes 1, then 98 ^ 7 = 101, then 97 ^ 707 = 674, which is bucket 68.
        Key h = static_cast<Key>(name.size()) - 1u;
        for (auto it = name.rbegin(); it != name.rend(); ++it) h = ch(*it) ^ (7u * h);
        int b = bucket_of(h);
        const Filed* hit = newest(file(b, NAME, n->node.value), [&](const Filed& x) {
            // The type must be equal too, so one variable read in two types has two numbers.
            return x.t->node.value == n->node.value && x.t->node.type == n->node.type;
        });
        if (hit) {
            set(n, num(hit->t));
            return;
        }
        fresh(n, b);
    }

    void enter_icon(Tree* n) {
        std::uint16_t pt = promoted(n->node.type);
        std::uint32_t v = wrap_to_type(icon_value(n->node), pt);
        int b = bucket_of(static_cast<Key>(v));
        const Filed* hit = newest(file(b, ICON, v), [&](const Filed& x) {
            Tree* e = x.t;
            std::uint16_t et = promoted(e->node.type);
            if (wrap_to_type(icon_value(e->node), et) != v) return false;
            // Values up to 127 share across types: int 5 and long 5 are one triple. Above that,
            // int 200 and unsigned 200 still share, as their widths agree, but long 200 is
            // separate. A negative constant wraps to a large value and so does not count as small.
            return et == pt || v <= 127 || (is_integral16plus(et) && is_integral16plus(pt) && type_bits(et) == type_bits(pt));
        });
        if (hit) {
            set(n, num(hit->t));
            return;
        }
        fresh(n, b);
    }

    void enter_text(Tree* n) {
        // The key picks only the bucket. Operator, type and full text must then agree, so a string
        // and a floating constant with the same characters stay apart.
        int b = bucket_of(text_key(n->node.text));
        for (const Entry& x : buckets[static_cast<std::size_t>(b)])
            if (Tree* e = x.t; x.op == n->node.op && e->node.type == n->node.type && e->node.text == n->node.text) {
                set(n, num(e));
                return;
            }
        fresh(n, b);
    }

    // UMULT, UAND, STREF, STDOT.
    void enter_access(Tree* n) {
        std::uint8_t op = n->node.op;
        bool member = op == STREF || op == STDOT;
        // The right operand names the member and is no value, so it carries no number.
        if (member) set(n->right.get(), -1);
        Tree* x = n->left.get();
        if (!x) return;
        enter(x);
        // Tested after the address has been entered: a volatile access has no number, but the
        // expression that computes its address may have one.
        if ((op == UMULT || member) && (n->node.qual & Q_VOLATILE)) return;
        if (op != UAND && df.ctx->opt.all_volatile) return;
        int k = num(x);
        // The address of a variable is the same even when its value cannot be numbered, so &x is
        // let through with k = -1. Other accesses need a numbered address.
        if (k < 0 && !(op == UAND && x->node.op == NAME)) return;
        Key key = k < 0 ? 1u : static_cast<Key>(k);
        if (member && n->right) {
            Symbol* m = df.symbol(n->right.get());
            // Mixes in the member's name, so that p->x and p->y normally go to different buckets.
            if (m)
                for (char c : m->rec.name) key = (7u * key) ^ ch(c);
        }
        int b = static_cast<int>((((static_cast<Key>(op) << 3) ^ (key & 0x7FFFu)) & 0x7FFFu) % kBuckets);
        const Filed* hit = newest(file(b, op, static_cast<std::uint32_t>(k)), [&](const Filed& entry) {
            Tree* e = entry.t;
            if (!e->left) return false;
            int ek = num(e->left.get());
            if (ek != k) return false;
            // All addresses of unnumbered names lie in one file under -1, so the operand trees
            // have to be compared themselves.
            if (k < 0 && !same_tree(e->left.get(), x)) return false;
            if (e->left->node.type != x->node.type || e->node.type != n->node.type) return false;
            if (member && (!e->right || !n->right || e->right->node.value != n->right->node.value)) return false;
            return true;
        });
        if (hit) {
            set(n, num(hit->t));
            return;
        }
        fresh(n, b);
    }

    // A test that is not logical becomes test != 0 (integral tests only).
    void make_logical(TreePtr& test) {
        // A test of pointer or floating type is left as it stands. For the rest, if (x) turns into
        // x != 0 in the statement's own tree, which gives IF a relation whose opposite can be
        // numbered too.
        if (!test || is_logical(test->node.op)) return;
        std::uint16_t t = test->node.type;
        if (t >= 16 || !is_integral_type(t)) return;
        TreePtr zero = make_icon(t, 0);
        test = make_node(NEQ, T_INT, std::move(test), std::move(zero));
    }

    // Clears the node's old number and enters its operands before the node. Without a match or a
    // fresh entry the node stays unnumbered. It may also rewrite tests in the statement.
    void enter(Tree* n) {
        if (!n) return;
        set(n, -1);
        std::uint8_t op = n->node.op;
        if (op == NAME) return enter_name(n);
        if (op == ICON) return enter_icon(n);
        if (op == SCON || op == FCON) return enter_text(n);
        if (is_binary(op) && n->left && n->right) {
            enter(n->left.get());
            enter(n->right.get());
            int l = num(n->left.get()), r = num(n->right.get());
            // An operand without a number, such as a volatile variable, leaves the whole
            // expression without one.
            if (l < 0 || r < 0) return;
            // The sum does not depend on operand order, so a + b and b + a have the same key.
            enter_hashed(n, op_key(n, l + r));
            return;
        }
        if (is_unary(op) && n->left) {
            enter(n->left.get());
            int l = num(n->left.get());
            if (l < 0) return;
            enter_hashed(n, op_key(n, l));
            return;
        }
        switch (op) {
            case UMULT: case UAND: case STREF: case STDOT:
                return enter_access(n);
            case CASE:
                clear_tree(n);
                return;
            case PLUSPLUS: case MINMIN:
                // The step gets no number and neither does the node; just the variable is entered.
                if (n->right) clear_tree(n->right.get());
                enter(n->left.get());
                return;
            case NASSERT: case ASSERT: {
                TreePtr& test = *test_slot(*n);
                make_logical(test);
                // The test may lie one level down, under the left operand. The other operand there
                // is then entered first.
                if (test.get() != n->left.get()) enter(n->left->right.get());
                enter(test.get());
                // Only ASSERT becomes a triple of its own, and two assertions of the same test
                // share it. For NASSERT the numbering stops at the test.
                if (op == ASSERT) {
                    int t = num(test.get());
                    if (t < 0) return;
                    int b = bucket_of(124 + t);
                    const Filed* hit = newest(file(b, ASSERT, static_cast<std::uint32_t>(t)), [&](const Filed& x) {
                        return test_of(*x.t) && num(test_of(*x.t)) == t;
                    });
                    if (hit) {
                        set(n, num(hit->t));
                        return;
                    }
                    fresh(n, b);
                }
                return;
            }
            case IF: {
                if (n->right) clear_tree(n->right.get());
                make_logical(n->left);
                Tree* test = n->left.get();
                enter(test);
                // Enters the opposite relation as well, so a test a < b also brings a >= b into
                // the table, over the same operand numbers.
                if (test && is_relation(test->node.op) && test->left && test->right) {
                    int l = num(test->left.get()), r = num(test->right.get());
                    if (l >= 0 && r >= 0) {
                        TreePtr opp = copy_tree(*test);
                        opp->node.op = negate_rel(test->node.op);
                        enter(opp.get());
                        // The table and the buckets may now point at this copy, so it has to live
                        // as long as they do.
                        df.copies.push_back(std::move(opp));
                    }
                }
                return;
            }
            case CALL: case STCALL: case UCALL: case USTCALL: {
                if (n->right && (op == CALL || op == STCALL)) enter(n->right.get());
                Tree* callee = n->left.get();
                // A direct call. The callee's name is no operand to be numbered; an indirect
                // callee is entered below like other expressions, and that call gets no number.
                if (callee && callee->node.op == UAND && callee->left && callee->left->node.op == NAME) {
                    clear_tree(callee);
                    const Tree* args = (op == CALL || op == STCALL) ? n->right.get() : nullptr;
                    int a = args ? num(args) : -1;
                    // An ACONV node gets no number of its own, so the number of what it converts
                    // stands in for it.
                    if (args && a < 0 && args->node.op == ACONV) a = num(args->left.get());
                    // Only a call whose argument expression has a number can share. Without
                    // arguments, or with an operator that is never numbered, such as COMMA, the
                    // call stays unnumbered.
                    if (!args || a < 0) return;
                    Context& ctx = *df.ctx;
                    FunctionRecord* rec = callee_record(ctx.functions, *n, [&ctx](const Node& x) { return name_of(ctx, x); });
                    // Two equal calls count as one value just when the function's record marks it
                    // pure.
                    if (!rec || !(rec->flags & FUN_is_pure_fun)) return;
                    int b = static_cast<int>((((op ^ a) & 0x7FFF) ^ (n->node.type & 0x7FFF)) % kBuckets);
                    for (const Entry& x : buckets[static_cast<std::size_t>(b)])
                        if (Tree* e = x.t; x.op == op && same_tree(e, n)) {
                            set(n, num(e));
                            return;
                        }
                    fresh(n, b);
                } else {
                    enter(callee);
                }
                return;
            }
            default:
                // Statements and operators that give no value of their own.
                enter(n->right.get());
                // The right side went first, so its expressions have the lower numbers: in x = a +
                // b, if all can be numbered and are new, a is 0, b is 1, the sum 2 and x 3.
                enter(n->left.get());
                return;
        }
    }
};

}  // namespace

// Numbers all statements in block order and starts from empty results. It has to run before the
// sets below are built, because they are sized by df.n and read df.table. The hash tables go away
// at the end, while the table, the numbers and the copied tests stay in df.
void number_triples(Dataflow& df) {
    df.n = 0;
    df.num.clear();
    df.table.clear();
    df.copies.clear();
    Numberer nb(df);
    for (Block* b : df.blocks) {
        if (!b) continue;
        for (Stmt& s : b->stmts) nb.enter(s.tree.get());
    }
    // Level 1 lists the triples by number; from level 2 the bucket contents come first.
    if (df.ctx->opt.debug > 1) {
        for (int i = 0; i < kBuckets; ++i)
            for (const Numberer::Entry& x : nb.buckets[static_cast<std::size_t>(i)]) {
                const Tree* e = x.t;
                char head[64];
                std::snprintf(head, sizeof head, "\tBucket[%d] holds triple <%d>:\t", i, df.depnum(e));
                df.ctx->debug(head + df.infix(*e) + "\n");
            }
    }
    if (df.ctx->opt.debug >= 1) {
        for (int i = 0; i < df.n; ++i) {
            char head[64];
            std::snprintf(head, sizeof head, "\tTriple <%d>:\t----    ", i);
            df.ctx->debug(head + df.infix(*df.table[static_cast<std::size_t>(i)]) + "\n");
        }
    }
}

namespace {

// The variables the function stores to, with the number of stores and
// whether any stands outside the entry block.
struct StoreCount {
    int count = 0;
    bool outside_entry = false;
};

// Walks each statement with an explicit stack. Only stores whose target is the variable's own name
// are counted, not those through a pointer or into a member.
std::unordered_map<const Symbol*, StoreCount> stored_variables(Dataflow& df) {
    std::unordered_map<const Symbol*, StoreCount> out;
    // Block 1 is taken as the entry block, so a store found with d above 1 stands outside it.
    for (std::size_t d = 1; d < df.blocks.size(); ++d)
        for (const Stmt& st : df.blocks[d]->stmts) {
            std::vector<const Tree*> stack{st.tree.get()};
            while (!stack.empty()) {
                const Tree* t = stack.back();
                stack.pop_back();
                if (!t) continue;
                std::uint8_t op = t->node.op;
                bool store = is_opassign(op) || op == ASG || op == PLUSPLUS || op == MINMIN || op == STASG || op == ARASG;
                if (store && t->left && t->left->node.op == NAME)
                    if (const Symbol* s = df.symbol(t->left.get())) {
                        StoreCount& c = out[s];
                        ++c.count;
                        if (d != 1) c.outside_entry = true;
                    }
                stack.push_back(t->left.get());
                stack.push_back(t->right.get());
            }
        }
    return out;
}

}  // namespace

// One pass in number order is enough: operands were numbered before the operators over them, so
// their entries in the set are settled when an operator asks for them.
void mark_constants(Dataflow& df) {
    df.CONSTANT = TripleSet(df.n);
    auto constant = [&](const Tree* t) { return t && df.CONSTANT.test(df.depnum(t)); };
    // A const variable set in a loop (a const local declared in its body)
    // changes: only one stored once in the entry block, or never, keeps
    // its value through the function.
    std::unordered_map<const Symbol*, StoreCount> stored = stored_variables(df);
    auto keeps_value = [&](const Symbol* s) {
        auto it = stored.find(s);
        return it == stored.end() || (it->second.count <= 1 && !it->second.outside_entry);
    };
    // The address of a const variable that keeps its value, or of a part of one.
    auto addresses_const_variable = [&](const Tree* a) {
        if (!a || a->node.op != UAND) return false;
        const Tree* x = a->left.get();
        while (x && x->node.op == STDOT) x = x->left.get();
        if (!x || x->node.op != NAME) return false;
        Symbol* s = df.symbol(x);
        return s && symbol_is_const(*s) && keeps_value(s);
    };
    for (int i = 0; i < df.n; ++i) {
        Tree* t = df.table[static_cast<std::size_t>(i)];
        bool c = false;
        switch (t->node.op) {
            case NAME: {
                Symbol* s = df.symbol(t);
                // Both the declaration and this use must be const, and the variable must keep its
                // value.
                c = s && symbol_is_const(*s) && node_is_const(*t) && keeps_value(s);
                break;
            }
            case SCON: case ICON: case FCON:
                c = true;
                break;
            case STDOT:
                c = constant(t->left.get()) && node_is_const(*t);
                break;
            case UMULT: case STREF:
                // const in the pointed-to type says nothing of the object:
                // only a const variable that keeps its value is constant.
                c = constant(t->left.get()) && node_is_const(*t) && addresses_const_variable(t->left.get());
                break;
            case UAND: case ARGREF: {
                const Tree* x = t->left.get();
                while (x && x->node.op == STDOT) x = x->left.get();
                // An address can be constant although the variable is not: &x and &s.a.b are,
                // while &p->m is constant only if p is.
                if (x && x->node.op == NAME) c = true;
                else if (x && (x->node.op == UMULT || x->node.op == STREF)) c = constant(x->left.get());
                break;
            }
            case CALL: case UCALL: case STCALL: case USTCALL: case ASSERT:
                // Calls and assertions stay out of the set whatever their operands are.
                c = false;
                break;
            default: {
                // Other operators are constant when each operand they have is constant.
                c = (!t->left || constant(t->left.get())) && (!t->right || constant(t->right.get()));
                break;
            }
        }
        if (c) df.CONSTANT.set(i);
    }
}

// Each triple ends up in one of the two sets or in neither, not in both. TRIVIAL is again decided
// in number order, as the conversions below ask whether their operand is already in it.
void mark_trivial_benign(Dataflow& df) {
    df.TRIVIAL = TripleSet(df.n);
    df.BENIGN = TripleSet(df.n);
    auto trivial = [&](const Tree* t) { return t && df.TRIVIAL.test(df.depnum(t)); };
    // Strips members and dereferences of an address until a variable is left: for (&s)->m it
    // reaches s. An automatic variable makes the triple TRIVIAL, another storage class or an
    // unknown symbol BENIGN, and an access through a real pointer sets nothing.
    auto frame_or_static = [&](const Tree* x, int i) {
        while (x) {
            if (x->node.op == STDOT) x = x->left.get();
            else if ((x->node.op == UMULT || x->node.op == STREF) && x->left && x->left->node.op == UAND) x = x->left->left.get();
            else break;
        }
        if (!x || x->node.op != NAME) return;
        Symbol* s = df.symbol(x);
        if (s && s->rec.storage_class == C_AUTO) df.TRIVIAL.set(i);
        else df.BENIGN.set(i);
    };
    for (int i = 0; i < df.n; ++i) {
        Tree* t = df.table[static_cast<std::size_t>(i)];
        switch (t->node.op) {
            case NAME:
                df.BENIGN.set(i);
                break;
            case STDOT: {
                const Tree* x = t->left.get();
                while (x && x->node.op == STDOT) x = x->left.get();
                if (x && x->node.op == NAME) df.BENIGN.set(i);
                break;
            }
            // Constant offsets are stripped, so *(&a + 4) counts like *&a. The long and double
            // types are excluded even at such an address.
            case UMULT: {
                const Tree* a = t->left.get();
                while (a && a->node.op == PLUS && a->right && a->right->node.op == ICON) a = a->left.get();
                std::uint16_t ty = t->node.type;
                bool wide = ty == T_LONG || ty == T_ULONG || ty == T_DOUBLE || ty == T_LDOUBLE;
                if (!wide && a && a->node.op == UAND && a->left && a->left->node.op == NAME) df.BENIGN.set(i);
                break;
            }
            case SCON: case ICON:
                df.TRIVIAL.set(i);
                break;
            case FCON:
                df.BENIGN.set(i);
                break;
            case UAND: case ARGREF:
                frame_or_static(t->left.get(), i);
                break;
            // A variable's address plus a constant is classed like the plain address.
            case PLUS:
                if (t->left && t->left->node.op == UAND && t->right && t->right->node.op == ICON)
                    frame_or_static(t->left->left.get(), i);
                break;
            // The upper 16 bits of a TRIVIAL unsigned long are TRIVIAL too; other shift counts do
            // not qualify.
            case SRL:
                if (t->left && t->left->node.type == T_ULONG && t->right && t->right->node.op == ICON &&
                    t->right->node.value == 16 && trivial(t->left.get()))
                    df.TRIVIAL.set(i);
                break;
            // Likewise for cutting a wider TRIVIAL integer to 16 bits.
            case SCONV:
                if (t->left && type_bits(t->node.type) == 16 && is_integral_type(t->node.type) &&
                    t->left->node.type < 16 && is_integral_type(t->left->node.type) &&
                    type_bits(t->left->node.type) > 16 && trivial(t->left.get()))
                    df.TRIVIAL.set(i);
                break;
            case PCONV:
                if (trivial(t->left.get())) df.TRIVIAL.set(i);
                break;
            default:
                break;
        }
    }
}

// Finds the value a test really depends on by removing a comparison with zero and then a
// single-bit mask: (x & 8) != 0 gives x. The result points into the caller's tree.
const Tree* tested_value(const Tree& test) {
    const Tree* r = &test;
    std::uint8_t op = test.node.op;
    bool zero = test.right && test.right->node.op == ICON && test.right->node.value == 0;
    // The unsigned relations are not listed, so such a test is kept whole.
    if (zero && (op == EQ || op == NEQ || op == LE || op == LT || op == GE || op == GT)) r = test.left.get();
    if (r && r->node.op == ANDB && r->right && r->right->node.op == ICON) {
        std::uint32_t v = r->right->node.value;
        // True just for a power of two: 8 & 7 is 0, but 6 & 5 is 4, so x & 6 is returned with its
        // mask.
        if (v && !(v & (v - 1))) r = r->left.get();
    }
    return r ? r : &test;
}

}  // namespace kv::refine
