// The tree rewriting pass (see rewrite.hpp). Every rule edits the tree in
// place, keeps the parent links right and releases the nodes it drops. The
// walk over the tree keeps its own stack, so long operand chains cost no
// native stack; the few rules that fold a subtree again nest at most
// kMaxNesting deep and otherwise leave the subtree as it is.
#include "codegen/rewrite.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "codegen/core.hpp"
#include "codegen/operator_table.hpp"
#include "codegen/static_init.hpp"
#include "parse/icode/icode.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {

using namespace icode;

namespace {

constexpr int kMaxNesting = 64;
constexpr int kMaxChainRounds = 10000;
constexpr std::uint32_t kPointerToFunctionType = 144;

// ---- types ----
bool is_pointer(std::uint32_t t) { return t > kBasicMask; }
std::uint32_t basic(std::uint32_t t) { return basic_type(t); }
bool is_signed(std::uint32_t t) { return !is_pointer(t) && basic(t) >= T_SCHAR && basic(t) <= T_LONG; }
bool is_signed_or_enum(std::uint32_t t) { return is_signed(t) || (!is_pointer(t) && basic(t) == T_ENUM); }
bool is_unsigned(std::uint32_t t) { return is_pointer(t) || basic(t) >= T_UCHAR; }
bool is_long(std::uint32_t t) { return !is_pointer(t) && (basic(t) == T_LONG || basic(t) == T_ULONG); }
bool is_float(std::uint32_t t) {
    return !is_pointer(t) && (basic(t) == T_FLOAT || basic(t) == T_DOUBLE || basic(t) == T_LDOUBLE);
}
bool is_class16(std::uint32_t t) {
    if (is_pointer(t)) return true;
    switch (basic(t)) {
        case T_SCHAR: case T_CHAR: case T_SHORT: case T_INT: case T_ENUM:
        case T_UCHAR: case T_USHORT: case T_UINT: return true;
        default: return false;
    }
}
bool is_struct(std::uint32_t t) { return !is_pointer(t) && (basic(t) == T_STRUCT || basic(t) == T_UNION); }
bool is_void(std::uint32_t t) { return t == T_VOID; }

// A constant's value as an operand of a type: 16 bits for the 16-bit
// class, 32 for the rest, signed or not by the type.
std::int64_t operand_value(long v, std::uint32_t t) {
    if (is_class16(t)) return is_unsigned(t) ? std::int64_t(v & 0xFFFF) : std::int64_t(std::int16_t(v & 0xFFFF));
    return is_unsigned(t) ? std::int64_t(std::uint32_t(v)) : std::int64_t(std::int32_t(std::uint32_t(v)));
}

bool in_range(std::int64_t v, std::uint32_t t) {
    bool u = is_unsigned(t);
    if (is_class16(t)) return u ? (v >= 0 && v <= 0xFFFF) : (v >= -32768 && v <= 32767);
    return u ? (v >= 0 && v <= 0xFFFFFFFFLL) : (v >= INT32_MIN && v <= INT32_MAX);
}

// ---- operators ----
int arity(const GenNode* n) { return operator_row(n->op).operands; }
bool is_icon(const GenNode* n) { return n && n->op == ICON; }
bool is_icon(const GenNode* n, long v) { return is_icon(n) && n->value == v; }
bool is_fcon(const GenNode* n) { return n && n->op == FCON; }
bool is_relop(int op) { return op >= EQ && op <= UGT; }
bool is_plus_minus(int op) { return op == PLUS || op == MINUS; }
// The binary operators whose two constant operands fold to a constant.
bool is_foldable_pair_op(int op) {
    switch (op) {
        case PLUS: case MINUS: case MULT: case DIV: case MOD: case ANDB: case ORB: case XORB: case SLL: case SRL:
            return true;
        default:
            return is_relop(op);
    }
}
int opposite(int op) { return op == PLUS ? MINUS : PLUS; }

int inverse_relation(int op) {
    switch (op) {
        case EQ: return NEQ; case NEQ: return EQ;
        case LT: return GE; case GE: return LT;
        case LE: return GT; case GT: return LE;
        case ULT: return UGE; case UGE: return ULT;
        case ULE: return UGT; case UGT: return ULE;
        default: return op;
    }
}
int reversed_relation(int op) {
    switch (op) {
        case LT: return GT; case GT: return LT;
        case LE: return GE; case GE: return LE;
        case ULT: return UGT; case UGT: return ULT;
        case ULE: return UGE; case UGE: return ULE;
        default: return op;
    }
}

bool test_context(const GenNode* n) {
    const GenNode* p = n->parent;
    return p && (p->op_class == -7 || p->op_class == -8 || p->op == EXCLAIM);
}

bool value_is_truth(const GenNode* n) { return n->op_class == -3 || n->op_class == -8; }

// Whether converting x to `mid` and then to `to` gives what converting x to
// `to` alone gives: either the first conversion keeps every value of x (a
// truth value, a widening that keeps the sign, a 16-bit integer into a
// float), or both are between integers and the second keeps no more bits
// than the first left. Pointers count as 16-bit unsigned integers.
bool conversion_pair_is_one(const GenNode* x, std::uint32_t mid, std::uint32_t to) {
    const std::uint32_t from = x->type;
    if (from == mid) return true;
    auto width = [](std::uint32_t t) { return is_class16(t) ? 16 : 32; };
    if (is_struct(from) || is_struct(mid) || is_struct(to)) return false;
    if (is_float(mid)) return is_float(from) || width(from) == 16;
    if (is_float(from)) return false;
    if (value_is_truth(x)) return true;
    const bool signed_from = !is_unsigned(from), signed_mid = !is_unsigned(mid);
    if (width(from) < width(mid) && (!signed_from || signed_mid)) return true;
    if (width(from) == width(mid) && signed_from == signed_mid) return true;
    return !is_float(to) && width(to) <= width(mid);
}

bool has_side_effect(const GenNode* n);

bool tree_has_side_effect(const GenNode* root) {
    std::vector<const GenNode*> todo{root};
    while (!todo.empty()) {
        const GenNode* n = todo.back();
        todo.pop_back();
        if (!n) continue;
        if (has_side_effect(n)) return true;
        todo.push_back(n->left);
        todo.push_back(n->right);
    }
    return false;
}

bool has_side_effect(const GenNode* n) {
    // *p++ read through the pointer also steps it.
    if (n->op_class == -6 || n->op_class == -1 || n->op == CBRANCH || n->op == op::UMULTINC) return true;
    if (n->op_class == -7 || n->op_class == -8)
        return (n->left && tree_has_side_effect(n->left)) || (n->right && tree_has_side_effect(n->right));
    if (n->op_class == 0 && n->op != NOP && n->op != UAND && n->op != COMMAOP) return true;
    return (n->qual & Q_VOLATILE) != 0;
}

class Folder {
public:
    explicit Folder(EmitContext& ctx) : ctx_(ctx) {}

    GenNode* fold(GenNode* root);
    bool conversions(GenNode*& n);
    bool integer_pair(GenNode* n) { return int_pair(n); }

private:
    using Group = bool (Folder::*)(GenNode*&);

    GenNode* chain(GenNode* n);
    void fixups(GenNode*& n);
    void fold_nested(GenNode* n);
    void lift_comma(GenNode*& n, GenNode* c);

    bool negations(GenNode*& n);
    bool additive(GenNode*& n);
    bool addresses(GenNode*& n);
    bool multiplicative(GenNode*& n);
    bool dead_values(GenNode*& n);
    bool exclaim(GenNode*& n);
    bool logic_constants(GenNode*& n);
    bool relational_constants(GenNode*& n);
    bool members(GenNode*& n);
    bool constant_nodes(GenNode*& n);
    bool int_pair(GenNode*& n);
    bool float_pair(GenNode*& n);

    // Tree surgery.
    void set_op(GenNode* n, int op) {
        n->op = op;
        n->op_class = operator_row(op).op_class;
    }
    void set_left(GenNode* n, GenNode* c) {
        n->left = c;
        if (c) c->parent = n;
    }
    void set_right(GenNode* n, GenNode* c) {
        n->right = c;
        if (c) c->parent = n;
    }
    void release(GenNode* n) {
        if (!n || n->op == 0) return;
        n->left = n->right = nullptr;
        GenNode* slot = n;
        free_node(slot, ctx_);
    }
    void release_tree(GenNode* n) {
        std::vector<GenNode*> todo{n};
        while (!todo.empty()) {
            GenNode* x = todo.back();
            todo.pop_back();
            if (!x) continue;
            todo.push_back(x->left);
            todo.push_back(x->right);
            release(x);
        }
    }
    // M takes N's place under N's parent; N is released.
    void replace(GenNode*& n, GenNode* m) {
        GenNode* p = n->parent;
        if (p) {
            if (p->left == n) p->left = m;
            else if (p->right == n) p->right = m;
        }
        m->parent = p;
        if (ctx_.acc_owner == n) ctx_.acc_owner = m;
        if (n->left == m) n->left = nullptr;
        if (n->right == m) n->right = nullptr;
        release(n);
        n = m;
    }
    GenNode* icon(long value, std::uint32_t type) {
        GenNode* c = new_node(ctx_, ICON, nullptr, nullptr, type);
        c->value = value;
        return c;
    }
    GenNode* copy_leaf(const GenNode* n) {
        GenNode* c = new_node(ctx_, n->op, nullptr, nullptr, n->type);
        c->op_class = n->op_class;
        c->result_type = n->result_type;
        c->value = n->value;
        c->text = n->text;
        c->symbol = n->symbol;
        c->offset = n->offset;
        c->size_bits = n->size_bits;
        c->qual = n->qual;
        return c;
    }
    // The node becomes (kept, c): kept is still evaluated, the value is c.
    void become_comma(GenNode* n, GenNode* kept, long c) {
        GenNode* other = n->left == kept ? n->right : n->left;
        release_tree(other);
        set_op(n, COMMAOP);
        n->op_class = 0;
        set_left(n, kept);
        set_right(n, icon(c, n->type));
        fold_nested(kept);
    }
    void swap_operands(GenNode* n) { std::swap(n->left, n->right); }

    EmitContext& ctx_;
    int nesting_ = 0;
};

// ---- 1: negations ----
bool Folder::negations(GenNode*& n) {
    GenNode* l = n->left;
    GenNode* r = n->right;
    if (n->op == ABS && l && (l->op == UMINUS || l->op == ABS)) {
        GenNode* x = l->left;
        set_left(n, x);
        release(l);
        return true;
    }
    if (n->op == UMINUS && l && l->op == UMINUS) {
        GenNode* x = l->left;
        l->left = nullptr;
        release(l);
        n->left = nullptr;
        replace(n, x);
        return true;
    }
    if (r && r->op == UMINUS && arity(n) == 2) {
        int to = 0;
        switch (n->op) {
            case PLUS: to = MINUS; break;
            case PLUSASG: to = MINUSASG; break;
            case MINUS: to = PLUS; break;
            case MINUSASG: to = PLUSASG; break;
            default: break;
        }
        if (to) {
            set_op(n, to);
            set_right(n, r->left);
            release(r);
            return true;
        }
        if (n->op == MULT) {
            // MULT(x, UMINUS y) -> UMINUS(MULT(x, y)): the UMINUS node is
            // reused above.
            GenNode* y = r->left;
            GenNode* p = n->parent;
            bool was_left = p && p->left == n;
            set_right(n, y);
            r->left = nullptr;
            r->type = n->type;
            if (p) {
                if (was_left) p->left = r;
                else p->right = r;
            }
            r->parent = p;
            if (ctx_.acc_owner == n) ctx_.acc_owner = r;
            set_left(r, n);
            n = r;
            return true;
        }
    }
    if ((n->op == PLUS || n->op == MULT) && l && l->op == UMINUS && !(r && r->op == UMINUS)) {
        swap_operands(n);
        return true;
    }
    // Not for floats: a - a is +0, so -(a - a) is -0 where a - a stays +0.
    if (n->op == UMINUS && l && l->op == MINUS && !is_float(n->type)) {
        swap_operands(l);
        n->left = nullptr;
        replace(n, l);
        return true;
    }
    return false;
}

// ---- 2: additive ----
bool Folder::additive(GenNode*& n) {
    int op = n->op;
    if (op != PLUS && op != MINUS && op != ORB && op != XORB) return false;
    GenNode* l = n->left;
    GenNode* r = n->right;
    if (!l || !r) return false;
    if (is_icon(l, 0)) {
        if (op == MINUS) {
            set_op(n, UMINUS);
            set_left(n, r);
            n->right = nullptr;
            release(l);
        } else {
            n->right = nullptr;
            release(l);
            n->left = nullptr;
            replace(n, r);
        }
        return true;
    }
    if (is_icon(l)) {
        if (op == MINUS || is_icon(r)) return false;
        swap_operands(n);
        return true;
    }
    if (is_icon(r, 0)) {
        release(r);
        n->right = nullptr;
        n->left = nullptr;
        replace(n, l);
        return true;
    }
    if (!is_plus_minus(op)) return false;
    if ((l->op == PLUSPLUS || l->op == MINMIN) && is_icon(r) && is_icon(l->right)) {
        long k = l->right->value;
        bool inc = l->op == PLUSPLUS;
        long c = r->value;
        c = (op == PLUS) == inc ? c - k : c + k;
        set_op(l, inc ? PLUSASG : MINUSASG);
        if (is_class16(n->type)) c = truncate_to_word(c, n->type);
        if (c == 0) {
            release(r);
            n->right = nullptr;
            n->left = nullptr;
            replace(n, l);
        } else {
            r->value = c;
        }
        return true;
    }
    if (is_plus_minus(r->op) && !is_float(n->type)) {
        // a op1 (b op2 c) -> (a op1 b) op c (not for floats: each float
        // operation rounds, so b - ((a + b) - a) must stay as written)
        int op2 = r->op;
        GenNode* a = l;
        GenNode* b = r->left;
        GenNode* c = r->right;
        set_op(r, op);
        r->type = n->type;
        set_left(r, a);
        set_right(r, b);
        set_left(n, r);
        set_right(n, c);
        set_op(n, op == PLUS ? op2 : opposite(op2));
        return true;
    }
    if (is_plus_minus(l->op) && is_icon(r) && !is_icon(l->right)) {
        // (a op2 b) op1 c -> (a op1 c) op2 b
        int op2 = l->op;
        GenNode* b = l->right;
        set_right(l, r);
        set_op(l, op);
        set_right(n, b);
        set_op(n, op2);
        // Its operands are done: a constant a makes (a op1 c) one to fold
        // here, or it would reach the generator as it is.
        if (is_icon(l->left)) fold_nested(l);
        return true;
    }
    if (is_plus_minus(l->op) && is_icon(r) && is_icon(l->right)) {
        // (a op2 c1) op1 c2 -> a op c
        std::int64_t c1 = l->right->value;
        std::int64_t c2 = r->value;
        std::int64_t c = l->op == op ? c2 + c1 : c2 - c1;
        int to = op;
        if (c < 0) {
            c = -c;
            to = opposite(op);
        }
        if (is_class16(n->type)) c = truncate_to_word(static_cast<long>(c), n->type);
        else c = std::int32_t(std::uint32_t(c));
        GenNode* a = l->left;
        l->left = nullptr;
        release_tree(l);
        set_left(n, a);
        r->value = static_cast<long>(c);
        set_op(n, to);
        return true;
    }
    // Not for floats: infinity - infinity is not a number, which tests
    // true, where infinity != infinity is false.
    if (op == MINUS && !is_float(n->type) && n->parent && (n->parent->op_class == -7 || n->parent->op_class == -8)) {
        // A relation's value is an int whatever the width of its operands.
        set_op(n, NEQ);
        n->type = T_INT;
        return true;
    }
    if (l->op == UAND && l->left && l->left->op == NAME && l->left->symbol && is_icon(r)) {
        switch (l->left->symbol->storage_class) {
            case 2: case 3: case 5: case 14: case 19: case 21: case 23: case 24: case 25: case 26: case 28:
                l->left->offset += op == PLUS ? r->value : -r->value;
                release(r);
                n->right = nullptr;
                n->left = nullptr;
                replace(n, l);
                return true;
            default:
                break;
        }
    }
    return false;
}

// ---- 3: addresses ----
bool Folder::addresses(GenNode*& n) {
    GenNode* l = n->left;
    if (n->op == UMULT && l && l->op == UAND && l->left) {
        GenNode* x = l->left;
        x->type = n->type;
        x->size_bits = n->size_bits;
        // A volatile access stays one: va[1] of a volatile array.
        x->qual |= n->qual & Q_VOLATILE;
        // A member access reads as wide as its member node says: the first
        // element of an array member is read at the element's width.
        if ((x->op == STDOT || x->op == STREF) && x->right && x->right->size_bits >= 16) {
            x->right->type = n->type;
            x->right->size_bits = n->size_bits;
        }
        l->left = nullptr;
        release(l);
        n->left = nullptr;
        replace(n, x);
        return true;
    }
    if (n->op == UAND && l && l->op == UMULT && l->left) {
        GenNode* x = l->left;
        x->size_bits = l->size_bits;
        l->left = nullptr;
        release(l);
        n->left = nullptr;
        replace(n, x);
        return true;
    }
    if (n->op == PCONV && l) {
        if (is_float(l->type) || is_long(l->type)) {
            set_op(n, SCONV);
            n->type = n->result_type = T_UINT;
        } else {
            l->type = n->type;
            n->left = nullptr;
            replace(n, l);
        }
        return true;
    }
    if ((n->op == PMCONV || n->op == PVCONV) && l && n->right) {
        if (n->op == PMCONV && is_long(l->type)) {
            GenNode* cv = new_node(ctx_, SCONV, l, nullptr, T_INT);
            set_left(n, cv);
        }
        set_op(n, n->op == PMCONV ? MULT : DIV);
        if (is_icon(n->right)) {
            n->right->value /= 16;
            n->right->type = T_INT;
        }
        return true;
    }
    if (n->op == UAND && l && l->op == STREF && l->left && l->right) {
        GenNode* p = l->left;
        GenNode* m = l->right;
        long bits = m->symbol ? m->symbol->offset : 0;
        long c = bits / 16 + l->offset;
        l->left = nullptr;
        release_tree(l);
        set_op(n, PLUS);
        n->op_class = -2;
        n->type = n->result_type = kPointerToFunctionType;
        p->size_bits = 16;
        set_left(n, p);
        set_right(n, icon(c, T_UINT));
        return true;
    }
    if (n->op == UMULT && l && (l->op == PLUSPLUS || l->op == MINMIN) && is_icon(l->right) &&
        !is_struct(n->type)) {
        long size = is_float(n->type) || is_long(n->type) ? 2 : 1;
        if (l->right->value == size) {
            GenNode* p = l->left;
            bool inc = l->op == PLUSPLUS;
            l->left = nullptr;
            release_tree(l);
            set_op(n, op::UMULTINC);
            set_left(n, p);
            n->value = inc ? size : -size;
            return true;
        }
    }
    return false;
}

// ---- 4: multiplicative ----
bool Folder::multiplicative(GenNode*& n) {
    int op = n->op;
    GenNode* l = n->left;
    GenNode* r = n->right;
    if (!l || !r || arity(n) != 2) return false;
    bool shift = op == SLL || op == SLLASG || op == SRL || op == SRLASG;
    if (shift && is_long(r->type)) {
        GenNode* cv = new_node(ctx_, SCONV, r, nullptr, is_signed_or_enum(r->type) ? T_INT : T_UINT);
        set_right(n, cv);
        return true;
    }
    auto to_left = [&] {
        release_tree(r);
        n->right = nullptr;
        n->left = nullptr;
        replace(n, l);
        return true;
    };
    if (is_icon(r, 0)) {
        switch (op) {
            case ANDB: become_comma(n, l, 0); return true;
            case ANDBASG: case MULTASG: case DIVASG: set_op(n, ASG); return true;
            case ORB: case ORBASG: case XORB: case XORBASG:
            case SLL: case SLLASG: case SRL: case SRLASG: return to_left();
            case MULT: case DIV: become_comma(n, l, 0); return true;
            default: break;
        }
    }
    if (is_icon(r, -1)) {
        switch (op) {
            case ANDB: case ANDBASG: return to_left();
            case ORB: become_comma(n, l, -1); return true;
            case ORBASG: set_op(n, ASG); return true;
            case XORB:
                release(r);
                n->right = nullptr;
                set_op(n, NOTB);
                return true;
            default: break;
        }
    }
    if ((op == MULT || op == DIV || op == MULTASG || op == DIVASG) && is_icon(r)) {
        long c = r->value;
        if (c == 1) return to_left();
        // Divided by all ones, an unsigned value is 1 or 0, not negated.
        if (c == -1 && (op == MULT || (op == DIV && is_signed_or_enum(n->type)))) {
            release(r);
            n->right = nullptr;
            set_op(n, UMINUS);
            return true;
        }
        if (c > 1 && (c & (c - 1)) == 0) {
            if ((op == DIV || op == DIVASG) && is_signed_or_enum(n->type)) return false;
            int p = 0;
            while ((1L << p) != c) ++p;
            r->value = p;
            set_op(n, op == MULT ? SLL : op == MULTASG ? SLLASG : op == DIV ? SRL : SRLASG);
            return true;
        }
    }
    if ((op == MOD || op == MODASG) && is_icon(r) && r->value > 0 && (r->value & (r->value - 1)) == 0 &&
        is_unsigned(n->type)) {
        r->value -= 1;
        set_op(n, op == MOD ? ANDB : ANDBASG);
        return true;
    }
    if (op == SLL && is_icon(r) && is_plus_minus(l->op) && is_class16(l->type) && l->left && l->right) {
        auto simple = [](const GenNode* x) {
            switch (x->op) {
                case ICON: case NAME: case STDOT: case STREF: case UMULT: case op::UMULTINC: return true;
                default: return false;
            }
        };
        if (simple(l->left) && simple(l->right)) {
            GenNode* a = l->left;
            GenNode* b = l->right;
            GenNode* sa = new_node(ctx_, SLL, a, r, n->type);
            GenNode* sb = new_node(ctx_, SLL, b, copy_leaf(r), n->type);
            set_op(n, l->op);
            l->left = l->right = nullptr;
            release(l);
            set_left(n, sa);
            set_right(n, sb);
            return true;
        }
    }
    if ((op == MULT || op == DIV || op == SLL || op == SRL) && l->op == op && l->right) {
        if (is_icon(r) && is_icon(l->right)) {
            std::int64_t c1 = l->right->value;
            std::int64_t c2 = r->value;
            bool is_shift = op == SLL || op == SRL;
            std::int64_t c = is_shift ? c1 + c2 : c1 * c2;
            GenNode* x = l->left;
            if (is_shift) {
                std::int64_t width = is_class16(n->type) ? 16 : 32;
                if (c1 < 0 || c2 < 0) return false;
                if (c >= width) {
                    if (op == SRL && is_signed_or_enum(n->type)) {
                        c = width - 1;
                    } else {
                        l->left = nullptr;
                        release_tree(l);
                        n->left = nullptr;
                        become_comma(n, x, 0);
                        return true;
                    }
                }
            } else if (!in_range(c, n->type)) {
                return false;
            }
            l->left = nullptr;
            release_tree(l);
            set_left(n, x);
            r->value = static_cast<long>(c);
            return true;
        }
        if (is_icon(r) && !is_icon(l->right)) {
            GenNode* y = l->right;
            set_right(l, r);
            set_right(n, y);
            return true;
        }
    }
    if ((op == MULT || op == DIV) && l->op == UMINUS && r->op == UMINUS) {
        set_left(n, l->left);
        set_right(n, r->left);
        release(l);
        release(r);
        return true;
    }
    return false;
}

// ---- 5: conversions ----
bool Folder::conversions(GenNode*& n) {
    if (n->op == ACONV) {
        set_op(n, SCONV);
        return true;
    }
    if (n->op != SCONV || !n->left || n->left->op == PCONV) return false;
    GenNode* x = n->left;
    std::uint32_t to = n->type;
    auto drop = [&] {
        x->type = to;
        x->size_bits = is_class16(to) ? 16 : 32;
        if (is_icon(x) && is_class16(to)) x->value = truncate_to_word(x->value, to);
        n->left = nullptr;
        replace(n, x);
        return true;
    };
    if (is_void(to)) {
        n->left = nullptr;
        replace(n, x);
        return true;
    }
    long from_width = (x->op == STDOT || x->op == STREF) ? x->size_bits : is_class16(x->type) ? 16 : 32;
    long to_width = is_class16(to) ? 16 : 32;
    std::uint32_t from = x->type;
    // Between long and unsigned long the bits stay, but a quotient, a
    // remainder or a right shift is computed in its operands' signedness:
    // it keeps its own type under the conversion.
    if (is_long(from) && is_long(to)) {
        bool signedness_matters = x->op == DIV || x->op == MOD || x->op == SRL;
        if (!signedness_matters || is_signed(from) == is_signed(to)) return drop();
        n->left = nullptr;
        replace(n, x);
        return true;
    }
    if (is_float(from) && is_float(to)) return drop();
    if (!is_pointer(from) && !is_pointer(to) && !is_float(from) && !is_float(to) && from_width == to_width &&
        is_signed(from) == is_signed(to))
        return drop();
    if (!is_pointer(from) && !is_pointer(to) && from_width == to_width && test_context(n)) return drop();
    if (from_width == 32 && to_width == 16 && !is_float(from)) {
        switch (x->op) {
            case NOTB: case UMINUS: case PLUS: case MINUS: case ANDB: case ORB: case XORB: case MULT: case SLL: {
                // A left shift by 16 or more leaves a low word of 0, which a
                // 16-bit shift (its count taken modulo 16) does not: only a
                // constant count below 16 narrows.
                if (x->op == SLL && !(is_icon(x->right) && x->right->value >= 0 && x->right->value < 16)) break;
                // The low word of the 32-bit result is the 16-bit result. A
                // signed target is computed unsigned and converted, since the
                // 16-bit operation may wrap where the 32-bit one did not: the
                // conversion leaves a properly extended value.
                const std::uint32_t target = to;
                if (is_signed_or_enum(to)) to = T_UINT;
                for (GenNode** side : {&x->left, &x->right}) {
                    GenNode* o = *side;
                    if (!o) continue;
                    if (o->op == SCONV) {
                        o->type = o->result_type = to;
                    } else {
                        GenNode* cv = new_node(ctx_, SCONV, o, nullptr, to);
                        *side = cv;
                        cv->parent = x;
                    }
                }
                x->type = x->result_type = to;
                x->size_bits = 16;
                if (to != target) {
                    n->type = n->result_type = target;
                    return true;
                }
                n->left = nullptr;
                replace(n, x);
                return true;
            }
            default:
                break;
        }
    }
    if (is_class16(to) && is_unsigned(to) && !is_pointer(to) && value_is_truth(x)) return drop();
    if (x->op == QUEST && x->right && x->right->op == COLON) {
        fold_nested(x->right);
        GenNode* colon = x->right;
        if (!colon->left || !colon->right) return false;
        if (colon->left->op != SCONV && colon->right->op != SCONV) return false;
        for (GenNode** side : {&colon->left, &colon->right}) {
            GenNode* b = *side;
            // An arm's own conversion may take the new type in its place
            // only when the two in a row give what the new one alone gives:
            // (unsigned long)(unsigned)l keeps its narrowing.
            const bool one_conversion = b->op == SCONV && b->left && conversion_pair_is_one(b->left, b->type, to);
            if (one_conversion && b->left->type == to) {
                GenNode* inner = b->left;
                b->left = nullptr;
                replace(b, inner);
            } else if (one_conversion) {
                b->type = b->result_type = to;
            } else if (b->type != to) {
                GenNode* cv = new_node(ctx_, SCONV, b, nullptr, to);
                *side = cv;
                cv->parent = colon;
            }
        }
        colon->type = x->type = to;
        n->left = nullptr;
        replace(n, x);
        return true;
    }
    return false;
}

// ---- 6: values nobody uses ----
// The comma c, whose value operand n now holds, takes n's place and ends
// with n: (a, v) op k becomes (a, v op k). The comma's value is now the
// operator's (a conversion to long makes a long comma, a dereference the
// pointed-to type), and the operator over the comma's old value is folded.
void Folder::lift_comma(GenNode*& n, GenNode* c) {
    GenNode* p = n->parent;
    if (p) {
        if (p->left == n) p->left = c;
        else p->right = c;
    }
    c->parent = p;
    if (ctx_.acc_owner == n) ctx_.acc_owner = c;
    set_right(c, n);
    c->type = n->type;
    c->result_type = n->result_type;
    fold_nested(n);
    n = c;
}

bool Folder::dead_values(GenNode*& n) {
    if (!n->parent && n->op != COMMAOP && !has_side_effect(n)) {
        if (arity(n) == 1 && n->left) {
            GenNode* x = n->left;
            n->left = nullptr;
            replace(n, x);
            return true;
        }
        if (arity(n) == 2 && n->left && n->right) {
            set_op(n, COMMAOP);
            n->op_class = 0;
            fold_nested(n->left);
            return true;
        }
    }
    if (arity(n) == 1 && n->left && n->left->op == COMMAOP && !has_side_effect(n)) {
        GenNode* c = n->left;
        GenNode* b = c->right;
        set_left(n, b);
        lift_comma(n, c);
        return true;
    }
    // A constant beside a comma whose value is a constant (a relation that
    // its operands' range decides, kept for their side effects): the comma
    // goes outside and the operator is folded between the two constants.
    if (arity(n) == 2 && n->left && n->right && is_foldable_pair_op(n->op)) {
        GenNode* c = n->left->op == COMMAOP ? n->left : n->right->op == COMMAOP ? n->right : nullptr;
        GenNode* k = c == n->left ? n->right : n->left;
        if (c && c->left && is_icon(c->right) && is_icon(k)) {
            GenNode* v = c->right;
            c->right = nullptr;
            if (n->left == c) set_left(n, v);
            else set_right(n, v);
            lift_comma(n, c);
            return true;
        }
    }
    if (n->op != COMMAOP || !n->left || !n->right) return false;
    if (n->left->op != COMMAOP && n->right->op == COMMAOP && n->right->left && n->right->right) {
        GenNode* a = n->left;
        GenNode* r = n->right;
        GenNode* b = r->left;
        GenNode* c = r->right;
        set_left(r, a);
        set_right(r, b);
        set_left(n, r);
        set_right(n, c);
        return true;
    }
    // An unused operand: the left one, or the right one of a comma that is
    // itself the left of a comma.
    auto unused = [&](GenNode*& comma, bool left_side) {
        GenNode* x = left_side ? comma->left : comma->right;
        GenNode* other = left_side ? comma->right : comma->left;
        if (!x || has_side_effect(x)) return false;
        int a = arity(x);
        if (a == 0 || (!x->left && !x->right)) {
            if (left_side) comma->left = nullptr;
            else comma->right = nullptr;
            release(x);
            if (left_side) comma->right = nullptr;
            else comma->left = nullptr;
            replace(comma, other);
            return true;
        }
        if (a == 1 && x->left) {
            GenNode* y = x->left;
            x->left = nullptr;
            replace(x, y);
            return true;
        }
        if (x->op != COMMAOP && x->left && x->right) {
            // The new comma's operands are unused in their turn: folded
            // now, since the walk has passed them (a relation decided by
            // its operands' range leaves no comma of pure values behind).
            set_op(x, COMMAOP);
            x->op_class = 0;
            fold_nested(x);
            return true;
        }
        return false;
    };
    if (unused(n, true)) return true;
    if (n->parent && n->parent->op == COMMAOP && n->parent->left == n && unused(n, false)) return true;
    return false;
}

// ---- 7: EXCLAIM ----
bool Folder::exclaim(GenNode*& n) {
    if (n->op != EXCLAIM || !n->left) return false;
    GenNode* x = n->left;
    if (!n->parent) {
        n->left = nullptr;
        replace(n, x);
        return true;
    }
    if (is_relop(x->op)) {
        set_op(x, inverse_relation(x->op));
        n->left = nullptr;
        replace(n, x);
        return true;
    }
    if ((x->op == ANDAND || x->op == OROR) && x->left && x->right) {
        set_op(x, x->op == ANDAND ? OROR : ANDAND);
        GenNode* a = new_node(ctx_, EXCLAIM, x->left, nullptr, T_INT);
        GenNode* b = new_node(ctx_, EXCLAIM, x->right, nullptr, T_INT);
        a->op_class = b->op_class = -3;
        set_left(x, a);
        set_right(x, b);
        n->left = nullptr;
        replace(n, x);
        return true;
    }
    if (x->op == EXCLAIM && x->left) {
        GenNode* a = x->left;
        x->left = nullptr;
        release(x);
        if (!value_is_truth(a) && !test_context(n)) {
            set_op(n, NEQ);
            set_left(n, a);
            GenNode* zero;
            if (is_float(a->type)) {
                zero = new_node(ctx_, FCON, nullptr, nullptr, a->type);
                zero->text = "0.";
            } else {
                zero = icon(0, is_pointer(a->type) ? T_INT : a->type);
            }
            set_right(n, zero);
        } else {
            n->left = nullptr;
            replace(n, a);
        }
        return true;
    }
    return false;
}

// ---- 8: logical operators with a constant ----
bool Folder::logic_constants(GenNode*& n) {
    if ((n->op != ANDAND && n->op != OROR) || !n->left || !n->right) return false;
    for (int side = 0; side < 2; ++side) {
        GenNode* c = side == 0 ? n->left : n->right;
        GenNode* other = side == 0 ? n->right : n->left;
        if (!is_icon(c)) continue;
        if ((n->op == ANDAND) != (c->value != 0)) continue;
        set_op(n, NEQ);
        n->type = T_INT;
        set_left(n, other);
        c->value = 0;
        c->type = T_INT;
        set_right(n, c);
        return true;
    }
    return false;
}

// ---- 9: relations with a constant ----
bool Folder::relational_constants(GenNode*& n) {
    if (!is_relop(n->op) || !n->left || !n->right) return false;
    GenNode* l = n->left;
    GenNode* r = n->right;
    if (is_icon(l) && !is_icon(r)) {
        swap_operands(n);
        set_op(n, reversed_relation(n->op));
        return true;
    }
    if (!is_icon(r)) return false;
    long c = r->value;
    int op = n->op;
    auto relabel = [&](int to, long v) {
        set_op(n, to);
        r->value = v;
        return true;
    };
    if (c == 0) {
        if (op == UGT) return relabel(NEQ, 0);
        if (op == ULE) return relabel(EQ, 0);
        if (op == ULT) { become_comma(n, l, 0); return true; }
        if (op == UGE) { become_comma(n, l, 1); return true; }
    }
    if (c == 1) {
        if (op == GE) return relabel(GT, 0);
        if (op == LT) return relabel(LE, 0);
        if (op == ULT) return relabel(EQ, 0);
        if (op == UGE) return relabel(NEQ, 0);
    }
    if (c == -1) {
        if (op == LE) return relabel(LT, 0);
        if (op == GT) return relabel(GE, 0);
        if (op == UGT) { become_comma(n, l, 0); return true; }
        if (op == ULE) { become_comma(n, l, 1); return true; }
    }
    if (c == 0 && n->parent && (n->parent->op_class == -7 || n->parent->op_class == -8)) {
        if (op == NEQ) {
            release(r);
            n->right = nullptr;
            n->left = nullptr;
            replace(n, l);
            return true;
        }
        if (op == EQ) {
            release(r);
            n->right = nullptr;
            set_op(n, EXCLAIM);
            return true;
        }
    }
    if (value_is_truth(l)) {
        auto to_x = [&] {
            release(r);
            n->right = nullptr;
            n->left = nullptr;
            replace(n, l);
            return true;
        };
        auto to_not = [&] {
            release(r);
            n->right = nullptr;
            set_op(n, EXCLAIM);
            return true;
        };
        auto to_comma = [&](long v) {
            become_comma(n, l, v);
            return true;
        };
        bool unsigned_rel = op >= ULE && op <= UGT;
        // The constant as the relation compares it.
        std::int64_t cv = unsigned_rel ? std::int64_t(std::uint64_t(c) & (is_class16(r->type) ? 0xFFFFu : 0xFFFFFFFFu))
                                       : std::int64_t(c);
        switch (op) {
            case EQ: return c == 0 ? to_not() : c == 1 ? to_x() : to_comma(0);
            case NEQ: return c == 0 ? to_x() : c == 1 ? to_not() : to_comma(1);
            case LT: case ULT: return c == 0 ? to_comma(0) : c == 1 ? to_not() : to_comma(cv > 0 ? 1 : 0);
            case LE: case ULE: return c == 0 ? to_not() : c == 1 ? to_comma(1) : to_comma(cv > 0 ? 1 : 0);
            case GT: case UGT: return c == 0 ? to_x() : c == 1 ? to_comma(0) : to_comma(cv < 0 ? 1 : 0);
            case GE: case UGE: return c == 0 ? to_comma(1) : c == 1 ? to_x() : to_comma(cv < 0 ? 1 : 0);
            default: break;
        }
    }
    return false;
}

// ---- 10: members ----
bool Folder::members(GenNode*& n) {
    if (n->op != STDOT || !n->left || !n->right) return false;
    GenNode* l = n->left;
    if (l->op == UMULT && l->left) {
        set_op(n, STREF);
        set_left(n, l->left);
        l->left = nullptr;
        release(l);
        return true;
    }
    if ((l->op == STDOT || l->op == STREF) && l->right) {
        GenNode* m1 = l->right;
        GenNode* m2 = n->right;
        l->offset += (m1->symbol ? m1->symbol->offset / 16 : 0) + n->offset;
        release(m1);
        set_right(l, m2);
        n->right = nullptr;
        l->type = m2->type;
        // A bit-field stays a member access with a field, as when it is
        // selected directly: its width is the member's, not the access's.
        const bool field = m2->size_bits > 0 && m2->size_bits < 16;
        l->size_bits = field ? n->size_bits : m2->size_bits;
        n->left = nullptr;
        replace(n, l);
        return true;
    }
    return false;
}

// ---- 11: constants ----
double fcon_value(const GenNode* n) { return single_value(std::strtod(n->text.c_str(), nullptr)); }

std::string float_text(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", v);
    return buf;
}

// float and double are both single here: the operands are read as singles
// and an arithmetic result is rounded to single, as the run-time routine
// computes it (double holds the exact result closely enough for that one
// rounding to be the single operation's).
bool Folder::float_pair(GenNode*& n) {
    double a = static_cast<float>(fcon_value(n->left));
    double b = static_cast<float>(fcon_value(n->right));
    bool truth = true;
    double v = 0;
    long t = 0;
    switch (n->op) {
        case PLUS: v = a + b; truth = false; break;
        case MINUS: v = a - b; truth = false; break;
        case MULT: v = a * b; truth = false; break;
        case DIV: v = b == 0.0 ? 0.0 : a / b; truth = false; break;
        case ANDAND: t = a != 0.0 && b != 0.0; break;
        case OROR: t = a != 0.0 || b != 0.0; break;
        case EQ: t = a == b; break;
        case NEQ: t = a != b; break;
        case LE: t = a <= b; break;
        case LT: t = a < b; break;
        case GE: t = a >= b; break;
        case GT: t = a > b; break;
        default: return false;
    }
    // A sum, difference, product or quotient that no normal single holds
    // stays for the run-time routine (the assembler refuses such a
    // constant), and so does a negative zero (the assembler reads -0.0 as
    // +0).
    if (!truth && (!std::isfinite(v) || std::isinf(static_cast<float>(v)) ||
                   (v != 0.0 && std::fabs(v) < static_cast<double>(std::numeric_limits<float>::min())) ||
                   (v == 0.0 && std::signbit(v))))
        return false;
    if (!truth) v = static_cast<float>(v);
    release(n->left);
    release(n->right);
    n->left = n->right = nullptr;
    if (truth) {
        n->op = ICON;
        n->value = t;
        n->type = n->result_type = T_INT;
    } else {
        n->op = FCON;
        n->text = float_text(v);
    }
    n->op_class = -4;
    return true;
}

bool Folder::int_pair(GenNode*& n) {
    std::uint32_t lt = n->left->type, rt = n->right->type;
    int op = n->op;
    bool uns = is_unsigned(lt) || (is_unsigned(rt) && op != SRL);
    std::int64_t a = operand_value(n->left->value, lt);
    std::int64_t b = operand_value(n->right->value, rt);
    std::uint32_t ua = std::uint32_t(a), ub = std::uint32_t(b);
    std::int32_t sa = std::int32_t(ua), sb = std::int32_t(ub);
    std::int64_t v = 0;
    switch (op) {
        case PLUS: v = std::int32_t(ua + ub); break;
        case MINUS: v = std::int32_t(ua - ub); break;
        case MULT: v = std::int32_t(ua * ub); break;
        case ANDB: v = std::int32_t(ua & ub); break;
        case ORB: v = std::int32_t(ua | ub); break;
        case XORB: v = std::int32_t(ua ^ ub); break;
        case ANDAND: v = ua != 0 && ub != 0; break;
        case OROR: v = ua != 0 || ub != 0; break;
        case DIV: case MOD:
            if (ub == 0) v = 0;
            else if (uns) v = std::int32_t(op == DIV ? ua / ub : ua % ub);
            else v = std::int32_t(std::uint32_t(op == DIV ? std::int64_t(sa) / sb : std::int64_t(sa) % sb));
            break;
        case SLL: v = std::int32_t(ua << (ub & 31)); break;
        case SRL: v = uns ? std::int32_t(ua >> (ub & 31)) : (sa >> (ub & 31)); break;
        case EQ: v = sa == sb; break;
        case NEQ: v = sa != sb; break;
        case LE: v = sa <= sb; break;
        case LT: v = sa < sb; break;
        case GE: v = sa >= sb; break;
        case GT: v = sa > sb; break;
        case ULE: v = ua <= ub; break;
        case ULT: v = ua < ub; break;
        case UGE: v = ua >= ub; break;
        case UGT: v = ua > ub; break;
        default: return false;
    }
    release(n->left);
    release(n->right);
    n->left = n->right = nullptr;
    n->op = ICON;
    n->op_class = -4;
    n->value = is_long(n->type) ? static_cast<long>(v) : truncate_to_word(static_cast<long>(v), n->type);
    return true;
}

bool Folder::constant_nodes(GenNode*& n) {
    switch (n->op) {
        case LABELREF: case NAME: case SCON: case ICON: case FCON: case UMULT: case UAND: case QUEST:
        case COLON: case RETURN: case SWITCH: case DEFAULT: case COMMA: case COMMAOP: case UCALL:
        case STARG: case USTCALL: case BRANCH: case XCALL:
            return false;
        default:
            break;
    }
    if (n->op >= op::ACC && n->op <= op::VARDATA) return false;
    if (n->op >= op::ARIND && n->op <= op::STKVAL) return false;
    GenNode* x = n->left;
    if (is_fcon(x) && !n->right) {
        // The negation of a zero stays: the assembler reads -0.0 as +0.
        if ((n->op == UMINUS && fcon_value(x) != 0.0) || n->op == ABS) {
            // The text may carry its sign, '+' included (the optimizer
            // writes one on every constant): the magnitude is what follows.
            bool negative = !x->text.empty() && x->text[0] == '-';
            std::string magnitude = x->text;
            if (!magnitude.empty() && (magnitude[0] == '+' || magnitude[0] == '-')) magnitude.erase(0, 1);
            x->text = n->op == UMINUS && !negative ? "-" + magnitude : magnitude;
            n->left = nullptr;
            replace(n, x);
            return true;
        }
        if (n->op == EXCLAIM) {
            long v = fcon_value(x) == 0.0;
            release(x);
            n->left = nullptr;
            n->op = ICON;
            n->op_class = -4;
            n->value = v;
            n->type = n->result_type = T_INT;
            return true;
        }
        if (n->op == SCONV) {
            if (is_float(n->type)) {
                x->type = n->type;
                n->left = nullptr;
                replace(n, x);
                return true;
            }
            double d = std::trunc(fcon_value(x));
            // Out of the 32-bit range the value is the implementer's: clamp.
            if (!(d >= -2147483648.0)) d = -2147483648.0;
            if (d > 4294967295.0) d = 4294967295.0;
            long v = static_cast<long>(static_cast<std::int64_t>(d));
            release(x);
            n->left = nullptr;
            n->op = ICON;
            n->op_class = -4;
            n->value = is_long(n->type) ? long(std::int32_t(std::uint32_t(v))) : truncate_to_word(v, n->type);
            return true;
        }
    }
    // A unary operator over a constant that a fold here left (the value of
    // a comma whose left side was dropped: !(g, -8), -(g, 8), ~(g, 8)).
    if (is_icon(x) && !n->right && !is_float(n->type) && (n->op == UMINUS || n->op == NOTB || n->op == EXCLAIM)) {
        std::uint32_t ua = std::uint32_t(operand_value(x->value, x->type));
        long v;
        if (n->op == EXCLAIM) {
            v = ua == 0;
            n->type = n->result_type = T_INT;
        } else {
            std::int32_t r = std::int32_t(n->op == UMINUS ? 0u - ua : ~ua);
            v = is_long(n->type) ? static_cast<long>(r) : truncate_to_word(static_cast<long>(r), n->type);
        }
        release(x);
        n->left = nullptr;
        n->op = ICON;
        n->op_class = -4;
        n->value = v;
        return true;
    }
    if (is_icon(x) && !n->right && n->op == SCONV) {
        if (!is_float(n->type)) {
            x->value = is_long(n->type) ? long(std::int32_t(std::uint32_t(x->value)))
                                        : truncate_to_word(x->value, n->type);
            x->type = n->type;
            n->left = nullptr;
            replace(n, x);
            return true;
        }
        // The integer is converted as the run-time conversion does it: to
        // the nearest single, a value half-way between two going to the one
        // with the even last bit. The text is that single's integer value,
        // so that the assembler, which rounds a half-way decimal up, reads
        // the single back unchanged.
        char buf[32];
        double exact = is_unsigned(x->type)
                           ? static_cast<double>(static_cast<unsigned long>(operand_value(x->value, x->type)))
                           : static_cast<double>(static_cast<long>(operand_value(x->value, x->type)));
        std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(static_cast<float>(exact)));
        x->op = FCON;
        x->op_class = -4;
        x->text = buf;
        x->type = n->type;
        n->left = nullptr;
        replace(n, x);
        return true;
    }
    int cls = n->op_class;
    if ((cls == -2 || cls == -5 || cls == -3 || cls == -8) && n->left && n->right) {
        if (is_fcon(n->left) && is_fcon(n->right)) return float_pair(n);
        if (is_icon(n->left) && is_icon(n->right)) return int_pair(n);
    }
    return false;
}

GenNode* Folder::chain(GenNode* n) {
    static constexpr Group kGroups[] = {
        &Folder::negations,     &Folder::additive,       &Folder::addresses,
        &Folder::multiplicative, &Folder::conversions,   &Folder::dead_values,
        &Folder::exclaim,       &Folder::logic_constants, &Folder::relational_constants,
        &Folder::members,       &Folder::constant_nodes,
    };
    for (int round = 0; round < kMaxChainRounds; ++round) {
        bool changed = false;
        for (Group g : kGroups) {
            if (!n->left && !n->right && g != &Folder::constant_nodes) continue;
            if ((this->*g)(n)) {
                changed = true;
                break;
            }
        }
        if (!changed) break;
    }
    return n;
}

void Folder::fixups(GenNode*& n) {
    if (n->op == CASE && is_icon(n->left) && n->right && n->right->op == LABELREF) {
        n->value = n->left->value;
        n->true_label = static_cast<int>(n->right->value);
        release(n->left);
        release(n->right);
        n->left = n->right = nullptr;
        return;
    }
    if ((n->op == QUEST || n->op == COLON) && is_struct(n->type) && n->right) {
        n->size_bits = n->right->size_bits;
        return;
    }
    // A named long variable takes the result word by word; any other
    // destination (a member, a target of a pointer) is an ordinary store.
    if (n->op == ASG && !n->parent && is_long(n->type) && n->right && n->left && n->left->op == NAME &&
        (n->right->op == ANDB || n->right->op == ORB || n->right->op == XORB)) {
        int to = n->right->op == ANDB ? op::AND3 : n->right->op == ORB ? op::OR3 : op::XOR3;
        set_op(n, to);
        set_op(n->right, to);
        return;
    }
    if (n->op_class == -1 && n->op != ASG && n->op != op::UMULTINC && n->op != PLUSPLUS && n->op != MINMIN &&
        n->op != SLLASG && n->op != SRLASG && n->left && n->right && !is_struct(n->left->type)) {
        std::uint32_t lt = n->left->type, rt = n->right->type;
        std::uint32_t ct;
        if (is_float(lt)) ct = lt;
        else if (is_float(rt)) ct = rt;
        else if ((n->op == DIVASG || n->op == MODASG) && is_long(rt) && !is_long(lt)) ct = rt;
        else ct = lt;
        n->result_type = ct;
        if (ct != rt) {
            GenNode* cv = new_node(ctx_, SCONV, n->right, nullptr, ct);
            cv->flags |= kOperandConversion;
            set_right(n, cv);
            for (int i = 0; i < kMaxChainRounds && conversions(cv); ++i) {
            }
        }
        return;
    }
    if (n->op == NASSERT && n->left) {
        GenNode* x = n->left;
        n->left = nullptr;
        replace(n, x);
        return;
    }
    if (n->op == ASSERT && n->left && n->left->left && n->left->right) {
        GenNode* pair = n->left;
        GenNode* cond = pair->left;
        GenNode* message = pair->right;
        set_op(n, OROR);
        set_left(n, cond);
        set_right(n, pair);
        set_op(pair, XCALL);
        pair->text = "_abort_msg";
        set_left(pair, message);
        pair->right = nullptr;
    }
}

void Folder::fold_nested(GenNode* n) {
    if (nesting_ >= kMaxNesting) return;
    ++nesting_;
    fold(n);
    --nesting_;
}

// The walk: each node is rewritten, then its operands, then itself again
// and its fixups. The stack holds the node and whether its operands have
// been pushed; a node that a rule replaced is found again through its
// parent's link.
GenNode* Folder::fold(GenNode* root) {
    struct Frame {
        GenNode* parent;
        int side;  // 0 root, 1 left, 2 right
        GenNode* node;
        bool expanded;
    };
    auto current = [](const Frame& f) -> GenNode* {
        if (f.side == 1) return f.parent->left;
        if (f.side == 2) return f.parent->right;
        return f.node;
    };
    std::vector<Frame> stack{{root ? root->parent : nullptr, 0, root, false}};
    if (root && root->parent) stack.back().side = root->parent->left == root ? 1 : 2;
    GenNode* result = root;
    while (!stack.empty()) {
        Frame& f = stack.back();
        GenNode* n = current(f);
        if (!n || (!n->left && !n->right && !f.expanded)) {
            if (f.side == 0) result = n;
            stack.pop_back();
            continue;
        }
        if (!f.expanded) {
            n = chain(n);
            if (f.side == 0) f.node = n;
            f.expanded = true;
            GenNode* parent = n;
            bool has_left = n->left != nullptr, has_right = n->right != nullptr;
            // Left first: pushed last.
            if (has_right) stack.push_back({parent, 2, nullptr, false});
            if (has_left) stack.push_back({parent, 1, nullptr, false});
            continue;
        }
        n = chain(n);
        fixups(n);
        if (f.side == 0) result = n;
        stack.pop_back();
    }
    return result;
}

}  // namespace

long truncate_to_word(long value, std::uint32_t type) {
    if (is_signed_or_enum(type)) return std::int16_t(std::uint16_t(static_cast<unsigned long>(value) & 0xFFFF));
    return static_cast<long>(static_cast<unsigned long>(value) & 0xFFFF);
}

bool fold_integer_pair(EmitContext& ctx, GenNode* n) {
    if (!n || !is_icon(n->left) || !is_icon(n->right) || is_float(n->type)) return false;
    Folder f(ctx);
    return f.integer_pair(n);
}

GenNode* fold_tree(EmitContext& ctx, GenNode* root) {
    if (!root) return root;
    Folder f(ctx);
    return f.fold(root);
}

}  // namespace kv::codegen
