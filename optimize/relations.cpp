/*
 * Decides whether the known outcome of one test settles another, by rewriting both as a relation
 * between two operands and comparing the results. test_implies normalizes each test with
 * as_relation, mirrors them with turn until they share a left operand, then asks operator_implies
 * when the right operands match too, or constant_implies when both are integer constants. A result
 * of false means only "not proven". Nothing here checks that the operands keep their values
 * between the two tests, so that is the caller's part.
 */
#include "optimize/relations.hpp"

#include "optimize/context.hpp"
#include "optimize/flow.hpp"
#include "optimize/fold.hpp"

namespace kv::refine {

using namespace icode;

// Signedness stays the same: LT becomes GE, ULT becomes UGE. The ILLOP result also serves
// as_relation as its check for "not a relation".
std::uint8_t negate_rel(std::uint8_t op) {
    switch (op) {
        case EQ: return NEQ;
        case NEQ: return EQ;
        case LT: return GE;
        case GE: return LT;
        case LE: return GT;
        case GT: return LE;
        case ULT: return UGE;
        case UGE: return ULT;
        case ULE: return UGT;
        case UGT: return ULE;
        default: return ILLOP;
    }
}

// Differs from negation: 3 < x becomes x > 3, while EQ and NEQ are symmetric and stay.
std::uint8_t swap_rel(std::uint8_t op) {
    switch (op) {
        case EQ: return EQ;
        case NEQ: return NEQ;
        case LT: return GT;
        case GT: return LT;
        case LE: return GE;
        case GE: return LE;
        case ULT: return UGT;
        case UGT: return ULT;
        case ULE: return UGE;
        case UGE: return ULE;
        default: return ILLOP;
    }
}

namespace {

struct Rel {
    std::uint8_t op;
    const Tree* left;
    const Tree* right;  // null: compared with 0
};

// Equal trees are not enough: one with side effects could yield a different value at each
// evaluation.
bool same_value(const Tree* a, const Tree* b) {
    return a && b && same_tree(a, b) && is_pure_value(*a);
}

bool is_unsigned_rel(std::uint8_t op) { return op == ULT || op == ULE || op == UGT || op == UGE; }


// x op1 c1 implies x op2 c2; the constants are read signed for the signed
// relations and unsigned for the unsigned ones, in the type `type`.
bool constant_implies(std::uint8_t op1, std::int64_t s1, std::int64_t s2, std::uint16_t type,
                      std::uint8_t op2) {
    std::int64_t u1 = wrap_to_type(s1, type);
    std::int64_t u2 = wrap_to_type(s2, type);
    // Signed values in the type's width.
    int bits = type_bits(type);
    // Any width but 16 is read as 32 bits. At 16 bits 0xFFFF becomes -1, so the same constant
    // orders differently under LT and ULT.
    auto as_signed = [bits](std::int64_t u) {
        return bits == 16 ? static_cast<std::int64_t>(static_cast<std::int16_t>(u))
                          : static_cast<std::int64_t>(static_cast<std::int32_t>(u));
    };
    std::int64_t a1 = as_signed(u1), a2 = as_signed(u2);
    std::int64_t smax = bits == 16 ? 32767 : 2147483647LL;
    std::int64_t smin = -smax - 1;
    std::int64_t umax = bits == 16 ? 0xFFFF : 0xFFFFFFFFLL;
    bool uns2 = is_unsigned_rel(op2);
    // The first relation picks the reading, since it is what bounds x.
    std::int64_t c1 = is_unsigned_rel(op1) ? u1 : a1;
    std::int64_t c2 = is_unsigned_rel(op1) ? u2 : a2;
    // Holds when c2 lies outside the range op1 allows: x <= 3 gives x != 5 because 3 < 5, and x <
    // 5 gives it because 5 <= 5.
    if (op2 == NEQ) {
        switch (op1) {
            case EQ: return u1 != u2;
            case LE: case ULE: return c1 < c2;
            case LT: case ULT: return c1 <= c2;
            case GE: case UGE: return c1 > c2;
            case GT: case UGT: return c1 >= c2;
            default: return false;
        }
    }
    if (op1 == EQ) {
        // EQ has no signedness of its own, so here the second relation picks the reading. x is
        // known exactly, and the test is simply evaluated on it.
        std::int64_t x1 = uns2 ? u1 : a1, x2 = uns2 ? u2 : a2;
        switch (op2) {
            case LE: case ULE: return x1 <= x2;
            case LT: case ULT: return x1 < x2;
            case GE: case UGE: return x1 >= x2;
            case GT: case UGT: return x1 > x2;
            default: return false;  // EQ with another constant never
        }
    }
    // The first bound must be at least as tight: x < 3 implies x < 5, not the reverse.
    if (op1 == op2) {
        switch (op1) {
            case LE: case LT: case ULE: case ULT: return c1 <= c2;
            case GE: case GT: case UGE: case UGT: return c1 >= c2;
            default: return false;
        }
    }
    switch (op1) {
        case LE: return op2 == LT && c1 < c2;
        // Strict and inclusive bounds differ by one: x < 5 implies x <= 4, as 5 <= 4 + 1. The
        // limit checks keep c2 + 1 and c2 - 1 within the type's range.
        case LT: return op2 == LE && c2 < smax && c1 <= c2 + 1;
        case GE: return op2 == GT && c1 > c2;
        case GT: return op2 == GE && c2 > smin && c1 >= c2 - 1;
        case ULE: return op2 == ULT && c1 < c2;
        case ULT: return op2 == ULE && c2 < umax && c1 <= c2 + 1;
        case UGE: return op2 == UGT && c1 > c2;
        case UGT: return op2 == UGE && c2 > 0 && c1 >= c2 - 1;
        default: return false;
    }
}

Rel as_relation(const Tree& t, bool sense) {
    Rel r;
    if (negate_rel(t.node.op) != ILLOP && t.left && t.right) {
        r = Rel{t.node.op, t.left.get(), t.right.get()};
    } else {
        // A plain value used as a test becomes "value != 0", with the zero left as a null right
        // operand.
        r = Rel{NEQ, &t, nullptr};
    }
    if (!sense) r.op = negate_rel(r.op);
    return r;
}

// Fails on the implicit zero, which has no tree to move to the left.
bool turn(Rel& r) {
    std::uint8_t s = swap_rel(r.op);
    if (s == ILLOP || !r.right) return false;
    r.op = s;
    std::swap(r.left, r.right);
    return true;
}

bool is_int_icon(const Tree* t) {
    return t && t->node.op == ICON && is_integral_type(t->node.type);
}

}  // namespace

// x op1 y implies x op2 y.
bool operator_implies(std::uint8_t op1, std::uint8_t op2) {
    // Equality implies the inclusive relations of both signednesses, but an ordering never crosses
    // from signed to unsigned.
    if (op1 == op2) return true;
    switch (op1) {
        case EQ: return op2 == LE || op2 == ULE || op2 == GE || op2 == UGE;
        case LT: return op2 == LE || op2 == NEQ;
        case GT: return op2 == GE || op2 == NEQ;
        case ULT: return op2 == ULE || op2 == NEQ;
        case UGT: return op2 == UGE || op2 == NEQ;
        default: return false;
    }
}

bool test_implies(const Tree& ta, bool sense_a, const Tree& tb, bool sense_b) {
    // A floating relation found false says nothing of the opposite
    // relation: both are false when an operand is not a number.
    if (!sense_a && negate_rel(ta.node.op) != ILLOP && ta.left && is_float_type(ta.left->node.type))
        return false;
    Rel a = as_relation(ta, sense_a);
    Rel b = as_relation(tb, sense_b);
    if (a.op == ILLOP || b.op == ILLOP) return false;
    // Brings the shared operand to the left of both: 5 < x against x > 3 turns the first into x >
    // 5, which then implies x > 3.
    if (!same_value(a.left, b.left)) {
        if (a.right && same_value(a.right, b.left)) {
            if (!turn(a)) return false;
        } else if (b.right && same_value(a.left, b.right)) {
            if (!turn(b)) return false;
        } else if (a.right && b.right && same_value(a.right, b.right)) {
            if (!turn(a) || !turn(b)) return false;
        }
    }
    if (!same_value(a.left, b.left)) return false;
    if (a.right && b.right) {
        if (same_value(a.right, b.right)) return operator_implies(a.op, b.op);
        // Constants of different types are not compared, as one type sets the width for both.
        if (is_int_icon(a.right) && is_int_icon(b.right) && a.right->node.type == b.right->node.type)
            return constant_implies(a.op, icon_value(a.right->node), icon_value(b.right->node),
                                    a.right->node.type, b.op);
        return false;
    }
    if (a.right) {
        if (!is_int_icon(a.right)) return false;
        // Needed because constant_implies answers false for EQ with EQ and NEQ with NEQ, leaving
        // equal constants to its caller.
        if (icon_value(a.right->node) == 0 && wrap_to_type(0, a.right->node.type) == 0 &&
            a.op == b.op)
            return true;
        return constant_implies(a.op, icon_value(a.right->node), 0, a.right->node.type, b.op);
    }
    // Here the first test is x == 0 or x != 0. With x == 0 known, x < 5 follows from 0 < 5.
    if (b.right) {
        if (!is_int_icon(b.right)) return false;
        if (icon_value(b.right->node) == 0 && a.op == b.op) return true;
        return constant_implies(a.op, 0, icon_value(b.right->node), b.right->node.type, b.op);
    }
    return a.op == b.op;
}

}  // namespace kv::refine
