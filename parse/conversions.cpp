/*
 * Checks the operands of unary and binary operators and the arguments of calls, and inserts the
 * conversions they need. Operands first decay from array or function to pointer; then their type
 * classes are matched against the operator's flags, which choose promotion, usual conversions,
 * index scaling or a message. Nearly every conversion ends in one routine that folds constants
 * where it can and otherwise adds a conversion node. Functions that return a node may have
 * replaced or freed the one passed in, so callers must store the result.
 */
#include <string>

#include "parse/context.hpp"
#include "parse/diag.hpp"
#include "parse/expressions.hpp"
#include "parse/fold.hpp"
#include "parse/icode/opcode_table.hpp"
#include "parse/operator_flags.hpp"
#include "parse/semantics.hpp"

namespace kv::parse {

using namespace kv::icode;

namespace {

std::string op_text(int op) { return std::string(kOpcodeTable[static_cast<std::size_t>(op)].text); }
// Relies on the unsigned types having consecutive codes from T_UCHAR to T_ULONG.
bool unsigned_word(std::uint32_t t) { return t >= T_UCHAR && t <= T_ULONG; }
bool is_void(const TypeDesc& t) { return t.type_word == T_VOID; }
bool integral(const TypeDesc& t) { return (type_class(t) & TC_INTEGRAL) != 0; }
bool floating(const TypeDesc& t) { return t.type_word == T_FLOAT || t.type_word == T_DOUBLE || t.type_word == T_LDOUBLE; }

// Element size of a pointer's target in bits, rounded up to its alignment.
std::uint32_t element_bits(const TypeDesc& p) {
    TypeDesc d = p;
    dereference(d);
    std::uint32_t s = type_size(d), a = type_align(d);
    // A 24-bit element aligned to 16 bits counts as (24 + 15) / 16 * 16 = 32 bits.
    if (a) s = (s + a - 1) / a * a;
    return s;
}

// The message for a pointer operand that does not reach a complete object.
void report_incomplete_pointer(ParserContext& ctx, unsigned cls, int op) {
    if (cls & TC_PTR_OBJECT) return;
    diag(ctx, kFatal, (cls & TC_PTR_INCOMPLETE) ? 125 : 111, {op_text(op)});
}

}  // namespace

ExprNode* make_node(ParserContext& ctx, std::uint8_t op, ExprNode* left, ExprNode* right) {
    // The pool hands out nodes with every other field fresh.
    return new_expr_node(ctx, op, left, right);
}

// An expression of error type counts as an lvalue, so one bad operand does not draw a further
// message. A member selected with STDOT is an lvalue only if its struct is one, except in K&R
// mode.
bool is_lvalue(const ParserContext& ctx, const ExprNode* e) {
    if (!e) return false;
    if (is_error(e->type)) return true;
    if (is_function(e->type) || is_void(e->type) || (e->flags & 1)) return false;
    switch (e->op) {
        case STDOT: return ctx.opt.kr_mode || is_lvalue(ctx, e->left);
        case NAME: case SCON: case UMULT: case STREF: return true;
        default: return false;
    }
}

// Accepts an integer constant zero of a basic type, or such a zero converted to pointer to void.
bool is_null_pointer_constant(const ExprNode* e) {
    if (!e) return false;
    if (e->op == ICON) return e->value == 0 && e->type.type_word < 16;
    return e->op == PCONV && e->type.type_word == (T_VOID | (D_POINTER << 4)) && e->left &&
           e->left->op == ICON && e->left->value == 0;
}

ExprNode* decay_operand(ParserContext& ctx, ExprNode* e) {
    if (!e) return e;
    // A function always decays, an array only when it is an lvalue.
    if (!is_function(e->type) && !(is_array(e->type) && is_lvalue(ctx, e))) return e;
    ExprNode* u = make_node(ctx, UAND, e, nullptr);
    u->type = e->type;
    decay(u->type);
    return fold_address(ctx, u);
}

ExprNode* promote_operand(ParserContext& ctx, ExprNode* e) {
    if (!e || e->type.type_word >= 16) return e;
    // The size is tested as well as the type code, so a 5-bit field that promotes to int is still
    // converted to a full 16-bit int although its code stays T_INT.
    std::uint32_t r = int_promote(ctx.opt, e->type.type_word, e->type.size_bits);
    if ((r == T_INT || r == T_UNSIGNED) && (r != e->type.type_word || e->type.size_bits != 16))
        return convert(ctx, e, StandardTypes::basic(r));
    return e;
}

// Returns e itself, possibly retyped, a new node above it, or its child after freeing e. The cases
// run from cheap to general; an SCONV node is the last resort.
ExprNode* convert(ParserContext& ctx, ExprNode* e, const TypeDesc& t) {
    if (!e || is_error(t)) return e;
    unsigned tc = type_class(t);
    if (!(tc & TC_ARITH) && !is_void(t)) {
        // A target that is neither arithmetic, void nor a pointer, such as a struct, leaves the
        // expression as it is.
        if (!is_pointer(t)) return e;
        ExprNode* r = e;
        // An existing PCONV, or an operand with the same type word, is retyped in place, so
        // pointer conversions do not pile up.
        if (e->op != PCONV && e->type.type_word != t.type_word) {
            if (e->op == ICON) e->value = reduce_constant(e->value, T_UNSIGNED, 16);
            r = make_node(ctx, PCONV, e, nullptr);
        }
        // Must be read before r->type is set, since r may be e. The result takes the target's
        // qualifiers except in bits 4 and 5, which come from the operand.
        unsigned q = top_quals(e->type);
        r->type = t;
        r->type.qual_word = (t.qual_word & ~0x30u) | (q << 4);
        return r;
    }
    if (is_error(e->type)) return e;
    if (is_float_constant(e) && floating(t)) {
        e->type = t;
        // The constant may have a child node, which must carry the same type.
        if (e->left) e->left->type = t;
        return e;
    }
    bool ei = integral(e->type), ti = integral(t);
    // Nothing is added when size, signedness and integral class agree, so an int converted to a
    // 16-bit short keeps its own type. Void on one side only, or an enum target with another tag,
    // does not count as agreement.
    if (ei == ti && e->type.size_bits == t.size_bits &&
        unsigned_word(e->type.type_word) == unsigned_word(t.type_word) && !(is_void(t) != is_void(e->type)) &&
        (t.type_word != T_ENUM || (e->type.type_word == T_ENUM && e->type.tag == t.tag)))
        return e;
    if (is_void(t) && is_void(e->type)) return e;
    // A conversion to an enum yields int. The recursive call ends because its target is no longer
    // an enum.
    if (t.type_word == T_ENUM) {
        TypeDesc it = StandardTypes::int_type();
        if (e->op == ICON) {
            e->value = reduce_constant(e->value, T_INT, 16);
            e->type = it;
            return e;
        }
        if (is_float_constant(e)) {
            float_constant_to_int(ctx, e, it);
            return e;
        }
        return convert(ctx, e, it);
    }
    if (e->op == ICON && ti) {
        bool u = unsigned_word(e->type.type_word);
        // An unsigned constant is widened without its sign: a stored 0xFFFFFFFF becomes
        // 4294967295, not -1, before it is reduced to the target.
        std::int64_t v = u ? static_cast<std::int64_t>(static_cast<std::uint32_t>(e->value)) : e->value;
        e->value = reduce_constant(v, t.type_word, t.size_bits);
        e->type = t;
        return e;
    }
    if (e->op == ICON && floating(t)) {
        int_constant_to_float(e);
        e->type = t;
        return e;
    }
    if (e->op == FCON && floating(t)) {
        e->type = t;
        return e;
    }
    if (is_float_constant(e) && ti) {
        float_constant_to_int(ctx, e, t);
        return e;
    }
    if (ti && floating(e->type) && float_tree_to_int(ctx, e, t)) return e;
    // An integer constant made a pointer and then an integer again folds back to the constant. The
    // child is detached first, because it outlives the PCONV freed here.
    if (e->op == PCONV && e->left && e->left->op == ICON && ti) {
        ExprNode* c = e->left;
        e->left = nullptr;
        free_expr_node(ctx, e);
        c->value = reduce_constant(static_cast<std::uint32_t>(c->value), t.type_word, t.size_bits);
        c->type = t;
        return c;
    }
    ExprNode* s = make_node(ctx, SCONV, e, nullptr);
    s->type = t;
    return s;
}

// The common type is settled before either side changes, because a and b refer into the operands.
// Assignment operators leave the left side alone, as a conversion node there would no longer be a
// place to store to.
void usual_conversions(ParserContext& ctx, ExprNode* n) {
    const TypeDesc& a = n->left->type;
    const TypeDesc& b = n->right->type;
    if (a.type_word >= 16 || b.type_word >= 16 || is_error(a) || is_error(b)) return;
    Arith c = usual_arithmetic(ctx.opt, a.type_word, a.size_bits, b.type_word, b.size_bits);
    TypeDesc t = StandardTypes::basic(c.code);
    t.size_bits = c.bits;
    if (!(operator_flags(n->op) & OF_ASSIGN)) n->left = convert(ctx, n->left, t);
    n->right = convert(ctx, n->right, t);
}

// Element sizes are in bits while addresses count 16-bit words. With 32-bit elements a constant
// index 3 becomes 3 * (32 / 16) = 6; a variable index gets a PMCONV node that carries the size in
// bits.
ExprNode* scale_index(ParserContext& ctx, ExprNode* i, const TypeDesc& p) {
    i = promote_operand(ctx, i);
    std::uint32_t bits = element_bits(p);
    if (i->op == ICON) {
        std::int64_t v = static_cast<std::int64_t>(i->value) * (bits / 16);
        i->value = reduce_constant(v, i->type.type_word, i->type.size_bits);
        return i;
    }
    ExprNode* n = make_node(ctx, PMCONV, i, make_int_constant(ctx, static_cast<long>(bits)));
    n->type = StandardTypes::int_type();
    return n;
}

// Two constant addresses fold at once: 108 - 100 with 32-bit elements gives 8 / 2 = 4. Elements
// under 16 bits are kept out of this path because their divisor would be zero. Otherwise the
// subtraction becomes an int under a PVCONV node.
ExprNode* pointer_difference(ParserContext& ctx, ExprNode* m) {
    std::uint32_t bits = element_bits(m->left->type);
    ExprNode* a = m->left;
    ExprNode* b = m->right;
    if (a->op == PCONV && b->op == PCONV && a->left && b->left && a->left->op == ICON && b->left->op == ICON &&
        bits >= 16) {
        std::int64_t d = static_cast<std::int64_t>(a->left->value) - b->left->value;
        d /= bits / 16;
        // Both values have been read by now; a and b die with the tree.
        free_tree(ctx, m);
        return make_integer(ctx, static_cast<long>(reduce_constant(d, T_INT, 16)), T_INT);
    }
    m->type = StandardTypes::int_type();
    ExprNode* n = make_node(ctx, PVCONV, m, make_int_constant(ctx, static_cast<long>(bits)));
    n->type = StandardTypes::int_type();
    return n;
}

// Tries the operand combinations in a fixed order and returns at the first one the operator
// allows. What falls through to the end gets a message chosen from the flags.
void check_binary_operands(ParserContext& ctx, ExprNode* n) {
    unsigned f = operator_flags(n->op);
    n->left = decay_operand(ctx, n->left);
    n->right = decay_operand(ctx, n->right);
    unsigned l = type_class(n->left->type), r = type_class(n->right->type);
    if ((l & TC_ARITH) && (r & TC_ARITH) && (f & OF_ARITH)) {
        usual_conversions(ctx, n);
        return;
    }
    if ((l & TC_INTEGRAL) && (r & TC_INTEGRAL) && (f & OF_INTEGRAL)) {
        if (f & OF_USUAL) {
            usual_conversions(ctx, n);
        } else {
            // Without OF_USUAL each side is promoted by itself, so the type of one does not affect
            // the other. The target of an assignment operator is not promoted.
            if (!(f & OF_ASSIGN)) n->left = promote_operand(ctx, n->left);
            n->right = promote_operand(ctx, n->right);
        }
        return;
    }
    if ((f & OF_PTR_INT) && (l & TC_POINTER) && (r & TC_INTEGRAL)) {
        n->right = scale_index(ctx, n->right, n->left->type);
        report_incomplete_pointer(ctx, l, n->op);
        return;
    }
    if ((f & OF_INT_PTR) && (l & TC_INTEGRAL) && (r & TC_POINTER)) {
        // The index is scaled while the pointer is still on the right; then the sides are swapped,
        // so later code finds the pointer on the left in both forms.
        ExprNode* i = scale_index(ctx, n->left, n->right->type);
        n->left = n->right;
        n->right = i;
        report_incomplete_pointer(ctx, r, n->op);
        return;
    }
    // Type classes and operator flags share bit positions, so one AND tells whether the operator
    // accepts a class.
    unsigned common = f & (OF_SCALAR | OF_VOID);
    if ((l & common) && (r & common)) return;
    if ((l & TC_STRUCT) && (r & TC_STRUCT) && (f & OF_STRUCT)) {
        if (n->left->type.type_word != n->right->type.type_word ||
            !same_tag(ctx.opt, n->left->type.tag, n->right->type.tag))
            diag(ctx, kError, 126, {op_text(n->op)});
        return;
    }
    if (f & OF_POINTERS) {
        // Tested before compatibility, so comparing a pointer with 0 draws no message and the zero
        // takes the pointer's type.
        if ((l & TC_POINTER) && is_null_pointer_constant(n->right)) {
            n->right = convert(ctx, n->right, n->left->type);
            return;
        }
        if ((r & TC_POINTER) && is_null_pointer_constant(n->left)) {
            n->left = convert(ctx, n->left, n->right->type);
            return;
        }
        if (((l & (TC_PTR_OBJECT | TC_PTR_INCOMPLETE)) && (r & TC_PTR_VOID)) ||
            ((r & (TC_PTR_OBJECT | TC_PTR_INCOMPLETE)) && (l & TC_PTR_VOID)))
            return;
    }
    if ((f & (OF_POINTERS | OF_PTR_OBJECTS | OF_PTR_INCOMPLETE)) && (l & TC_POINTER) && (r & TC_POINTER)) {
        // A nonzero result means the types do not match. Checking goes on after this message, so
        // operators that need two object pointers can still report a second one.
        if (compatible(ctx.opt, n->left->type, n->right->type, 2))
            diag(ctx, ctx.opt.kr_mode ? kWarning : kError, 124, {op_text(n->op)});
        if (f & OF_POINTERS) return;
        if ((f & OF_PTR_OBJECTS) && (l & TC_PTR_OBJECT) && (r & TC_PTR_OBJECT)) return;
        if ((f & OF_PTR_INCOMPLETE) && (l & TC_PTR_INCOMPLETE) && (r & TC_PTR_INCOMPLETE)) return;
        bool incomplete = (l & TC_PTR_INCOMPLETE) || (r & TC_PTR_INCOMPLETE);
        diag(ctx, kFatal, incomplete ? 125 : 111, {op_text(n->op)});
        return;
    }
    // An operand of error type ends the check without a message.
    if (is_error(n->left->type) || is_error(n->right->type)) return;
    int msg = 111;
    if (is_void(n->left->type) || is_void(n->right->type)) {
        msg = 131;
    } else {
        // The message depends on which single kind of operand the operator takes: 0x4 alone gives
        // 118, while a combination of bits falls to the default.
        switch (f & 0xE7) {
            case 0x2: msg = 114; break;
            case 0x4: msg = 118; break;
            case 0x1: msg = 116; break;
            case 0x80: msg = 122; break;
            default: msg = n->op == INDEX ? 140 : 111; break;
        }
    }
    if (msg == 140) diag(ctx, kFatal, msg);
    else diag(ctx, kFatal, msg, {op_text(n->op)});
}

void check_unary_operand(ParserContext& ctx, ExprNode* n) {
    unsigned f = operator_flags(n->op);
    n->left = decay_operand(ctx, n->left);
    unsigned c = type_class(n->left->type);
    if ((f & (OF_INTEGRAL | OF_ARITH)) && (c & TC_INTEGRAL)) {
        n->left = promote_operand(ctx, n->left);
        return;
    }
    if ((c & 0x86u & f) || is_error(n->left->type)) return;
    std::string t = op_text(n->op);
    // A branch condition has its own message, which takes no operator text.
    if (n->op == CBRANCH) diag(ctx, kFatal, 121);
    else if (is_void(n->left->type)) diag(ctx, kFatal, 131, {t});
    else if (f & OF_INTEGRAL) diag(ctx, kFatal, 117, {t});
    else if (f & OF_ARITH) diag(ctx, kFatal, 115, {t});
    else if (f & OF_SCALAR) diag(ctx, kFatal, 119, {t});
    else if (f & OF_POINTERS) diag(ctx, kFatal, 123, {t});
    else diag(ctx, kFatal, 111, {t});
}

namespace {

// Handles one argument and moves param on to the next parameter. With no parameter left, or no
// prototype, the default promotions apply instead.
ExprNode* convert_one(ParserContext& ctx, ExprNode* a, ParserSymbol*& param) {
    a = decay_operand(ctx, a);
    if (param) {
        // A mismatch is reported, but the argument is converted to the parameter's type all the
        // same, so the tree stays well formed.
        int r = assign_check(ctx.opt, a->type, is_null_pointer_constant(a), param->type);
        if (r == 124) diag(ctx, ctx.opt.kr_mode ? kWarning : kError, 146);
        else if (r == 111) diag(ctx, kError, is_void(a->type) ? 147 : 145);
        a = convert(ctx, a, param->type);
        param = param->next;
    } else {
        if (is_void(a->type)) {
            diag(ctx, kError, 147);
        } else if (a->type.type_word < 16) {
            std::uint32_t p = arg_promote(ctx.opt, a->type.type_word, a->type.size_bits);
            // Here double has 32 bits and int 16. An argument that already has the promoted code
            // and size needs no node.
            std::uint32_t want = p == T_DOUBLE ? 32 : 16;
            if ((p == T_INT || p == T_UNSIGNED || p == T_DOUBLE) &&
                (p != a->type.type_word || a->type.size_bits != want))
                a = convert(ctx, a, StandardTypes::basic(p));
        }
    }
    std::uint32_t b = a->type.type_word;
    if (b == T_STRUCT || b == T_UNION) {
        // A struct passed by value is wrapped in a STARG that names its tag by icode level and
        // index, taken from the first of the tag's aliases.
        ExprNode* s = make_node(ctx, STARG, a, nullptr);
        s->type = a->type;
        ParserSymbol* tag = alias_first(ctx, a->type.tag);
        if (tag) {
            s->ref_level = static_cast<std::uint16_t>(tag->icode_level);
            s->ref_index = static_cast<std::uint16_t>(tag->icode_index);
            s->ref_name = tag->name;
        }
        a = s;
    }
    // Marks an outermost scalar conversion as one made for passing; recognize_builtin relies on
    // this to retarget it.
    if (a->op == SCONV) a->op = ACONV;
    return a;
}

}  // namespace

// The list nests to the left, so f(a, b, c) is ((a, b), c). Going left first pairs arguments with
// parameters in source order, and on return params stands at the first parameter that got no
// argument, or null.
ExprNode* convert_arguments(ParserContext& ctx, ExprNode* args, ParserSymbol*& params) {
    if (!args) return args;
    if (args->op == COMMA && args->type.type_word == T_VOID && !(args->flags & 2)) {
        args->left = convert_arguments(ctx, args->left, params);
        args->right = convert_one(ctx, args->right, params);
        return args;
    }
    return convert_one(ctx, args, params);
}

}  // namespace kv::parse
