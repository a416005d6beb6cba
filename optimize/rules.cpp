#include "optimize/rules.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "optimize/flow.hpp"
#include "optimize/fold.hpp"
#include "optimize/ops.hpp"
#include "optimize/relations.hpp"
#include "optimize/temps.hpp"

namespace kv::refine {

using namespace icode;
using P = std::unique_ptr<Tree>;

namespace {

bool is_icon(const Tree* t) { return t && t->node.op == ICON && is_integral_type(t->node.type); }
bool is_fcon(const Tree* t) { return t && t->node.op == FCON && is_float_type(t->node.type); }
bool is_leaf(const Tree* t) { return t && !t->left && !t->right; }
bool is_relation(std::uint8_t op) { return op >= EQ && op <= UGT; }
bool is_logical(std::uint8_t op) {
    return is_relation(op) || op == ANDAND || op == OROR || op == EXCLAIM;
}
bool integral(std::uint16_t type) { return type < 16 && is_integral_type(type); }
bool same_type(const Tree* a, std::uint16_t type) { return a && a->node.type == type; }

std::uint32_t width_mask(std::uint16_t type) {
    int bits = type_bits(type);
    return bits == 32 ? 0xFFFFFFFFu : bits == 16 ? 0xFFFFu : 0u;
}
std::uint32_t sign_bit(std::uint16_t type) {
    int bits = type_bits(type);
    return bits == 32 ? 0x80000000u : bits == 16 ? 0x8000u : 0u;
}

// Strictly equal: the same tree, and evaluating it has no effect.
bool strictly_equal(const Tree* a, const Tree* b) {
    return a && b && same_tree(a, b) && is_pure_value(*a);
}

// The power of two `v` is, or -1.
int log2_exact(std::int64_t v) {
    if (v <= 0 || (v & (v - 1)) != 0) return -1;
    int k = 0;
    while ((std::int64_t{1} << k) < v) ++k;
    return k;
}

// True when `v` is a value of the type.
bool fits_type(std::int64_t v, std::uint16_t type) {
    std::uint32_t w = wrap_to_type(v, type);
    std::int64_t back = is_unsigned_type(type)        ? static_cast<std::int64_t>(w)
                        : type_bits(type) == 16 ? static_cast<std::int16_t>(w)
                                                : static_cast<std::int32_t>(w);
    return back == v;
}

P take_left(P t) {
    P l = std::move(t->left);
    free_tree(std::move(t));
    return l;
}

// `x` as a value of `type`: itself when it has that type, else converted.
P as_type(P x, std::uint16_t type) {
    if (x->node.type == type) return x;
    std::uint8_t op = type >= 16 ? PCONV : SCONV;
    return simplify_node(make_node(op, type, std::move(x)));
}

// A constant that replaces a tree whose value is no longer needed; only a
// tree without effects may go.
P constant_for(P t, std::uint16_t type, std::int64_t value) {
    if (!is_pure_value(*t)) return t;
    free_tree(std::move(t));
    return make_icon(type, value);
}

bool volatile_access(const Tree* x) { return x && (x->node.qual & Q_VOLATILE) != 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Known bits.

// Known bits look this deep into a tree and no further: deeper operands
// count as unknown, so that the walk's depth does not come from the input.
constexpr int kBitsDepth = 48;

std::uint32_t may_at(const Tree* t, int depth);
std::uint32_t must_at(const Tree* t, int depth);

std::uint32_t may_at(const Tree* t, int depth) {
    if (t && depth > kBitsDepth && integral(t->node.type)) return width_mask(t->node.type);
    if (!t || !integral(t->node.type)) return 0xFFFFFFFFu;
    const Node& n = t->node;
    std::uint16_t type = n.type;
    std::uint32_t all = width_mask(type);
    const Tree* l = t->left.get();
    const Tree* r = t->right.get();
    auto operand_ok = [type](const Tree* x) { return x && x->node.type == type; };
    switch (n.op) {
        case ICON:
            return wrap_to_type(icon_value(n), type);
        case EQ: case NEQ: case LT: case LE: case GT: case GE:
        case ULT: case ULE: case UGT: case UGE: case ANDAND: case OROR: case EXCLAIM:
            return 1;
        case ANDB: case ANDBASG:
            if (!operand_ok(l) || !operand_ok(r)) return all;
            return may_at(l, depth + 1) & may_at(r, depth + 1);
        case ORB: case ORBASG:
            if (!operand_ok(l) || !operand_ok(r)) return all;
            return may_at(l, depth + 1) | may_at(r, depth + 1);
        case XORB: case XORBASG:
            if (!operand_ok(l) || !operand_ok(r)) return all;
            return (may_at(l, depth + 1) | may_at(r, depth + 1)) & ~(must_at(l, depth + 1) & must_at(r, depth + 1)) & all;
        case ASG:
            return operand_ok(r) ? may_at(r, depth + 1) : all;
        case QUEST:
            if (r && r->node.op == COLON && operand_ok(r->left.get()) && operand_ok(r->right.get()))
                return may_at(r->left.get(), depth + 1) | may_at(r->right.get(), depth + 1);
            return all;
        case MULT: case MULTASG: case SLL: case SLLASG: {
            if (!operand_ok(l) || !is_icon(r)) return all;
            std::int64_t k = icon_value(r->node);
            int shift = n.op == MULT || n.op == MULTASG ? log2_exact(k) : static_cast<int>(k);
            if (n.op == MULT || n.op == MULTASG) {
                if (shift <= 0) return all;
            } else if (k < 0) {
                return all;
            }
            if (shift >= type_bits(type)) return 0;
            return (may_at(l, depth + 1) << shift) & all;
        }
        case SRL: case SRLASG: {
            if (!operand_ok(l) || !is_icon(r)) return all;
            std::int64_t k = icon_value(r->node);
            if (k < 0 || k >= type_bits(type)) return all;
            std::uint32_t a = may_at(l, depth + 1);
            std::uint32_t m = a >> k;
            if (!is_unsigned_type(type) && (a & sign_bit(type))) m |= all & ~(all >> k);
            return m;
        }
        case MOD: case MODASG: {
            if (!operand_ok(l) || !operand_ok(r)) return all;
            std::uint32_t a = may_at(l, depth + 1), b = may_at(r, depth + 1), s = sign_bit(type);
            bool uns = is_unsigned_type(type);
            if (b == 0 || (!uns && ((a & s) || (b & s)))) return all;
            if (a == 0) return 0;
            std::uint32_t m = all;
            int bits = type_bits(type);
            for (int i = 0; i < bits; ++i) {
                std::uint64_t p = std::uint64_t{1} << i;
                if (p > a) {
                    m &= static_cast<std::uint32_t>(p - 1);
                    break;
                }
            }
            for (int i = 0; i < bits; ++i) {
                std::uint64_t p = std::uint64_t{1} << i;
                if (p >= b) {
                    m &= static_cast<std::uint32_t>(p - 1);
                    break;
                }
            }
            return m;
        }
        case SCONV: {
            if (!l || !integral(l->node.type)) return all;
            std::uint16_t from = l->node.type;
            std::uint32_t m = may_at(l, depth + 1) & width_mask(from);
            if (type_bits(from) < type_bits(type) && !is_unsigned_type(from) && (m & sign_bit(from)))
                m |= all & ~width_mask(from);
            return m & all;
        }
        default:
            return all;
    }
}

std::uint32_t must_at(const Tree* t, int depth) {
    if (depth > kBitsDepth) return 0;
    if (!t || !integral(t->node.type)) return 0;
    const Node& n = t->node;
    std::uint16_t type = n.type;
    std::uint32_t all = width_mask(type);
    const Tree* l = t->left.get();
    const Tree* r = t->right.get();
    auto operand_ok = [type](const Tree* x) { return x && x->node.type == type; };
    switch (n.op) {
        case ICON:
            return wrap_to_type(icon_value(n), type);
        case ORB: case ORBASG:
            if (!operand_ok(l) || !operand_ok(r)) return 0;
            return must_at(l, depth + 1) | must_at(r, depth + 1);
        case ANDB: case ANDBASG:
            if (!operand_ok(l) || !operand_ok(r)) return 0;
            return must_at(l, depth + 1) & must_at(r, depth + 1);
        case ASG:
            return operand_ok(r) ? must_at(r, depth + 1) : 0;
        case QUEST:
            if (r && r->node.op == COLON && operand_ok(r->left.get()) && operand_ok(r->right.get()))
                return must_at(r->left.get(), depth + 1) & must_at(r->right.get(), depth + 1);
            return 0;
        case MULT: case MULTASG: case SLL: case SLLASG: {
            if (!operand_ok(l) || !is_icon(r)) return 0;
            std::int64_t k = icon_value(r->node);
            int shift = n.op == MULT || n.op == MULTASG ? log2_exact(k) : static_cast<int>(k);
            if (shift < 0 || shift >= type_bits(type)) return 0;
            if ((n.op == MULT || n.op == MULTASG) && shift == 0) return 0;
            return (must_at(l, depth + 1) << shift) & all;
        }
        case SRL: case SRLASG: {
            if (!operand_ok(l) || !is_icon(r)) return 0;
            std::int64_t k = icon_value(r->node);
            if (k < 0 || k >= type_bits(type)) return 0;
            std::uint32_t a = must_at(l, depth + 1);
            std::uint32_t m = a >> k;
            if (!is_unsigned_type(type) && (a & sign_bit(type))) m |= all & ~(all >> k);
            return m;
        }
        case SCONV: {
            if (!l || !integral(l->node.type)) return 0;
            std::uint16_t from = l->node.type;
            std::uint32_t m = must_at(l, depth + 1) & width_mask(from);
            if (type_bits(from) < type_bits(type) && !is_unsigned_type(from) && (m & sign_bit(from)))
                m |= all & ~width_mask(from);
            return m & all;
        }
        default:
            return 0;
    }
}

std::uint32_t may_bits(const Tree* t) { return may_at(t, 0); }
std::uint32_t must_bits(const Tree* t) { return must_at(t, 0); }

namespace {

// True when the value cannot be negative: unsigned, or no sign bit possible.
bool non_negative(const Tree* t) {
    if (!t || !integral(t->node.type)) return false;
    return is_unsigned_type(t->node.type) || !(may_bits(t) & sign_bit(t->node.type));
}

// True when the value is 0 or 1.
bool is_boolean_valued(const Tree* t) {
    return t && integral(t->node.type) && (may_bits(t) & ~1u) == 0;
}

// ---------------------------------------------------------------------------
// Arithmetic and shifts.

// Constants and leaves to the right of a commutative integral operator,
// constants of a chain gathered at its top. Returns null when the node was
// rewritten (its result then in `out`).
bool canon_commutative(P& t) {
    Node& n = t->node;
    if (!integral(n.type) || !t->left || !t->right) return false;
    Tree* l = t->left.get();
    Tree* r = t->right.get();
    // A constant goes right; so does a leaf facing an operator.
    if ((is_icon(l) && !is_icon(r)) || (is_leaf(l) && !is_leaf(r) && !is_icon(l))) {
        std::swap(t->left, t->right);
        return true;
    }
    // (a op k1) op k2 becomes a op (k1 op k2).
    if (l->node.op == n.op && same_type(l, n.type) && is_icon(l->right.get()) && is_icon(r) &&
        same_type(r, n.type) && same_type(l->right.get(), n.type)) {
        P inner = std::move(t->left);
        P k1 = std::move(inner->right);
        t->left = std::move(inner->left);
        free_tree(std::move(inner));
        P k2 = std::move(t->right);
        t->right = simplify_node(make_node(n.op, n.type, std::move(k1), std::move(k2)));
        return true;
    }
    // (a op k) op r becomes (a op r) op k.
    if (l->node.op == n.op && same_type(l, n.type) && is_icon(l->right.get()) && !is_icon(r) &&
        same_type(r, n.type) && same_type(l->right.get(), n.type)) {
        std::swap(l->right, t->right);
        t->left = simplify_node(std::move(t->left));
        return true;
    }
    // a op (b op c) becomes (a op b) op c.
    if (r->node.op == n.op && same_type(r, n.type) && same_type(l, n.type) && r->left && r->right &&
        !is_leaf(l)) {
        P outer = std::move(t->right);
        t->right = std::move(outer->left);
        outer->left = simplify_node(std::move(t));
        t = std::move(outer);
        return true;
    }
    l = t->left.get();
    r = t->right.get();
    // (a * 2^i) op (b * 2^j), i >= j, becomes ((a * 2^(i-j)) op b) * 2^j.
    if (n.op != PLUS && n.op != ANDB && n.op != ORB && n.op != XORB) return false;
    if (l->node.op == MULT && r->node.op == MULT && same_type(l, n.type) && same_type(r, n.type) &&
        is_icon(l->right.get()) && is_icon(r->right.get()) && same_type(l->left.get(), n.type) &&
        same_type(r->left.get(), n.type)) {
        std::int64_t ki = icon_value(l->right->node), kj = icon_value(r->right->node);
        int i = log2_exact(ki), j = log2_exact(kj);
        if (i > 0 && j > 0) {
            if (i < j) {
                std::swap(t->left, t->right);
                std::swap(i, j);
            }
            P lm = std::move(t->left);
            P rm = std::move(t->right);
            lm->right->node.value = wrap_to_type(std::int64_t{1} << (i - j), n.type);
            t->left = simplify_node(std::move(lm));
            t->right = std::move(rm->left);
            rm->left = simplify_node(std::move(t));
            t = simplify_node(std::move(rm));
            return true;
        }
    }
    // (a & m) op (b & m) becomes (a op b) & m, for | and ^.
    if ((n.op == ORB || n.op == XORB) && l->node.op == ANDB && r->node.op == ANDB &&
        same_type(l, n.type) && same_type(r, n.type) && strictly_equal(l->right.get(), r->right.get()) &&
        same_type(l->left.get(), n.type) && same_type(r->left.get(), n.type)) {
        P la = std::move(t->left);
        P rb = std::move(t->right);
        P m = std::move(rb->right);
        t->left = std::move(la->left);
        t->right = std::move(rb->left);
        free_tree(std::move(la));
        free_tree(std::move(rb));
        std::uint16_t type = n.type;
        P inner = simplify_node(std::move(t));
        t = simplify_node(make_node(ANDB, type, std::move(inner), std::move(m)));
        return true;
    }
    return false;
}

// A term of a sum: `x` itself (coefficient 1) or x * j.
bool term_of(const Tree* term, const Tree* x, std::uint16_t type, std::int64_t& j) {
    if (!term || term->node.type != type) return false;
    if (strictly_equal(term, x)) {
        j = 1;
        return true;
    }
    if (term->node.op == MULT && is_icon(term->right.get()) && strictly_equal(term->left.get(), x)) {
        j = icon_value(term->right->node);
        return true;
    }
    return false;
}

// Like terms of a sum gathered: the root's right operand, k * x, joins a
// term of x further down the chain of sums and differences below it:
// x * 3 + y + x * 2 becomes x * 5 + y.
P collect_terms(P t) {
    std::uint16_t type = t->node.type;
    if (!integral(type) || !t->left || !t->right) return t;
    Tree* r = t->right.get();
    const Tree* x = r;
    std::int64_t k = 1;
    if (r->node.op == MULT && is_icon(r->right.get())) {
        x = r->left.get();
        k = icon_value(r->right->node);
    }
    if (!x || x->node.type != type || is_icon(x) || !is_pure_value(*x)) return t;
    if (t->node.op == MINUS) k = -k;
    // The left spine of sums and differences, a bounded way down.
    std::vector<P*> path;
    P* slot = &t->left;
    for (int step = 0; step < 32 && *slot; ++step) {
        Tree* n = slot->get();
        std::int64_t j;
        P* hit = nullptr;
        std::int64_t sign = 1;
        if (n->node.op != PLUS && n->node.op != MINUS) {
            if (term_of(n, x, type, j)) hit = slot;
        } else if (n->node.type == type) {
            if (term_of(n->right.get(), x, type, j)) {
                hit = &n->right;
                sign = n->node.op == MINUS ? -1 : 1;
            }
        } else {
            break;
        }
        if (hit) {
            std::int64_t coefficient = j + sign * k;
            P term = std::move(*hit);
            P base = term->node.op == MULT && !strictly_equal(term.get(), x) ? std::move(term->left)
                                                                              : std::move(term);
            if (term) free_tree(std::move(term));
            *hit = simplify_node(make_node(MULT, type, std::move(base), make_icon(type, coefficient)));
            // The sums above the changed term are simplified again, lowest first.
            for (auto it = path.rbegin(); it != path.rend(); ++it) **it = simplify_node(std::move(**it));
            return take_left(std::move(t));
        }
        if (n->node.op != PLUS && n->node.op != MINUS) break;
        path.push_back(slot);
        slot = &n->left;
    }
    return t;
}

P simp_plus(P t) {
    if (!integral(t->node.type)) return t;
    // The canonical form may replace the root: its node is taken after.
    for (int guard = 0; guard < 8 && canon_commutative(t); ++guard) {
        if (t->node.op != PLUS) return simplify_node(std::move(t));
    }
    Node& n = t->node;
    Tree* l = t->left.get();
    Tree* r = t->right.get();
    if (!l || !r) return t;
    // (a - b) + b is a.
    if (l->node.op == MINUS && same_type(l, n.type) && same_type(r, n.type) &&
        same_type(l->left.get(), n.type) && strictly_equal(l->right.get(), r)) {
        P keep = std::move(l->left);
        free_tree(std::move(t));
        return keep;
    }
    // a + (-b) is a - b.
    if (l->node.op == UMINUS && r->node.op != UMINUS) std::swap(t->left, t->right);
    l = t->left.get();
    r = t->right.get();
    if (r->node.op == UMINUS && same_type(r, n.type) && same_type(r->left.get(), n.type) &&
        same_type(l, n.type)) {
        t->right = take_left(std::move(t->right));
        t->node.op = MINUS;
        return simplify_node(std::move(t));
    }
    // a * b + a * d is a * (b + d).
    if (l->node.op == MULT && r->node.op == MULT && same_type(l, n.type) && same_type(r, n.type) &&
        strictly_equal(l->left.get(), r->left.get()) && same_type(l->right.get(), n.type) &&
        same_type(r->right.get(), n.type)) {
        P lm = std::move(t->left);
        P rm = std::move(t->right);
        std::uint16_t type = n.type;
        free_tree(std::move(t));
        P sum = simplify_node(make_node(PLUS, type, std::move(lm->right), std::move(rm->right)));
        free_tree(std::move(rm));
        lm->right = std::move(sum);
        return simplify_node(std::move(lm));
    }
    return collect_terms(std::move(t));
}

// -c for a constant of a signed type, when it is representable.
bool negatable(const Tree* c, std::int64_t& neg) {
    if (!is_icon(c) || is_unsigned_type(c->node.type)) return false;
    std::int64_t v = icon_value(c->node);
    std::int64_t max = type_bits(c->node.type) == 16 ? 0x7FFF : 0x7FFFFFFF;
    if (-v > max) return false;
    neg = -v;
    return true;
}

P simp_minus(P t) {
    std::uint16_t type = t->node.type;
    Tree* l = t->left.get();
    Tree* r = t->right.get();
    if (!l || !r) return t;
    // x - x is 0.
    if (l->node.op == r->node.op && integral(type) && strictly_equal(l, r)) {
        free_tree(std::move(t));
        return make_icon(type, 0);
    }
    if (!integral(type) || !same_type(l, type) || !same_type(r, type)) return t;
    // x - c becomes x + (-c) for signed types; -32768 stays a subtraction.
    std::int64_t neg;
    if (negatable(r, neg)) {
        t->right = make_icon(type, neg);
        t->node.op = PLUS;
        return simplify_node(std::move(t));
    }
    // (a + c) - y becomes (a - y) + c.
    if (l->node.op == PLUS && same_type(l->right.get(), type) && is_icon(l->right.get()) &&
        same_type(l->left.get(), type) && !is_icon(r)) {
        P plus = std::move(t->left);
        t->left = std::move(plus->left);
        plus->left = simplify_node(std::move(t));
        return simplify_node(std::move(plus));
    }
    // 0 - y is -y.
    if (is_icon(l) && icon_value(l->node) == 0) {
        P y = std::move(t->right);
        free_tree(std::move(t));
        return simplify_node(make_node(UMINUS, type, std::move(y)));
    }
    // x - (-y) is x + y.
    if (r->node.op == UMINUS && same_type(r->left.get(), type)) {
        t->right = take_left(std::move(t->right));
        t->node.op = PLUS;
        return simplify_node(std::move(t));
    }
    // a * b - a * c is a * (b - c).
    if (l->node.op == MULT && r->node.op == MULT && same_type(l->right.get(), type) &&
        same_type(r->right.get(), type) && strictly_equal(l->left.get(), r->left.get())) {
        P lm = std::move(t->left);
        P rm = std::move(t->right);
        free_tree(std::move(t));
        P diff = simplify_node(make_node(MINUS, type, std::move(lm->right), std::move(rm->right)));
        free_tree(std::move(rm));
        lm->right = std::move(diff);
        return simplify_node(std::move(lm));
    }
    return collect_terms(std::move(t));
}

P simp_mult(P t) {
    std::uint16_t type = t->node.type;
    if (!t->left || !t->right) return t;
    if ((is_icon(t->left.get()) && !is_icon(t->right.get())) ||
        (is_fcon(t->left.get()) && !is_fcon(t->right.get())))
        std::swap(t->left, t->right);
    if (type >= 16) return t;
    Tree* l = t->left.get();
    Tree* r = t->right.get();
    if (is_float_type(type)) {
        if (!is_fcon(r) || !same_type(l, type)) return t;
        if (r->node.text == "+1.0") return take_left(std::move(t));
        if (r->node.text == "-1.0") {
            free_tree(std::move(t->right));
            t->node.op = UMINUS;
            return simplify_node(std::move(t));
        }
        return t;
    }
    if (!integral(type) || !same_type(l, type)) return t;
    // (a * k1) * k2 becomes a * (k1 * k2).
    if (l->node.op == MULT && same_type(l, type) && is_icon(l->right.get()) && is_icon(r) &&
        same_type(l->right.get(), type) && same_type(r, type)) {
        P inner = std::move(t->left);
        std::int64_t k = icon_value(inner->right->node) * icon_value(r->node);
        inner->right->node.value = wrap_to_type(k, type);
        free_tree(std::move(t));
        return simplify_node(std::move(inner));
    }
    // The product of two values of 0 or 1 is their AND.
    if (!is_icon(r) && is_boolean_valued(l) && is_boolean_valued(r) && same_type(r, type)) {
        t->node.op = ANDB;
        return simplify_node(std::move(t));
    }
    if (!is_icon(r)) return t;
    std::int64_t k = icon_value(r->node);
    if (k == 1) return take_left(std::move(t));
    if (k == 0) return constant_for(std::move(t), type, 0);
    bool all_ones = wrap_to_type(k, type) == width_mask(type);
    if (all_ones) {
        free_tree(std::move(t->right));
        t->node.op = UMINUS;
        return simplify_node(std::move(t));
    }
    // x * (-k) becomes -(x * k).
    std::int64_t neg;
    if (k < 0 && negatable(r, neg)) {
        r->node.value = wrap_to_type(neg, r->node.type);
        return simplify_node(make_node(UMINUS, type, simplify_node(std::move(t))));
    }
    // (a + c) * k is a * k + c * k when c * k does not overflow; a bitwise
    // operation by a constant times a power of two is the operation of the
    // product by the constant times the power.
    if (same_type(l, type) && is_icon(l->right.get()) && same_type(l->right.get(), type) && l->left &&
        same_type(l->left.get(), type)) {
        std::int64_t c = icon_value(l->right->node);
        bool sum = l->node.op == PLUS || l->node.op == MINUS;
        bool bits = (l->node.op == ANDB || l->node.op == ORB || l->node.op == XORB) && log2_exact(k) > 0;
        // The product of two 32-bit values may pass 63 bits.
        __int128 wide = static_cast<__int128>(c) * k;
        bool small = wide >= INT64_MIN && wide <= INT64_MAX;
        std::int64_t product = small ? static_cast<std::int64_t>(wide) : 0;
        std::uint32_t ck = static_cast<std::uint32_t>(static_cast<unsigned __int128>(wide));
        ck = wrap_to_type(ck, type);
        bool exact = sum && k != 0 && small && fits_type(product, type);
        if (exact || bits) {
            P inner = std::move(t->left);
            P kk = std::move(t->right);
            free_tree(std::move(t));
            std::uint8_t op = inner->node.op;
            P ak = simplify_node(make_node(MULT, type, std::move(inner->left), std::move(kk)));
            free_tree(std::move(inner));
            return simplify_node(make_node(op, type, std::move(ak), make_icon(type, ck)));
        }
    }
    // (x >> s) * 2^j: the shift and a mask.
    int j = log2_exact(k);
    if (j > 0 && l->node.op == SRL && same_type(l, type) && is_icon(l->right.get())) {
        std::int64_t s = icon_value(l->right->node);
        if (s > 0 && s < type_bits(type)) {
            std::uint32_t all = width_mask(type);
            P shift = std::move(t->left);
            free_tree(std::move(t));
            if (j < s) {
                shift->right->node.value = wrap_to_type(s - j, shift->right->node.type);
                P sh = simplify_node(std::move(shift));
                std::uint32_t m = all & ~((1u << j) - 1);
                return simplify_node(make_node(ANDB, type, std::move(sh), make_icon(type, m)));
            }
            P x = std::move(shift->left);
            free_tree(std::move(shift));
            std::uint32_t m = all & ~((1u << s) - 1);
            P masked = simplify_node(make_node(ANDB, type, std::move(x), make_icon(type, m)));
            if (j == s) return masked;
            return simplify_node(make_node(SLL, type, std::move(masked), make_icon(T_INT, j - s)));
        }
    }
    return t;
}

// The value of a floating constant's text, when it is a power of two whose
// reciprocal is exact.
bool exact_reciprocal(const std::string& text, double& recip) {
    double v = std::strtod(text.c_str(), nullptr);
    if (v == 0 || !std::isfinite(v)) return false;
    int e;
    double m = std::frexp(v, &e);
    if (m != 0.5 && m != -0.5) return false;
    recip = 1.0 / v;
    return std::isfinite(recip) && recip * v == 1.0;
}

P simp_div(P t) {
    std::uint16_t type = t->node.type;
    Tree* l = t->left.get();
    Tree* r = t->right.get();
    if (!l || !r) return t;
    if (is_float_type(type) && type < 16 && is_fcon(r)) {
        double recip;
        if (exact_reciprocal(r->node.text, recip)) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.14e", recip);
            r->node.text = normalize_float_text(buf);
            t->node.op = MULT;
            return simplify_node(std::move(t));
        }
        return t;
    }
    if (!integral(type) || !same_type(l, type) || !is_icon(r)) return t;
    std::int64_t c = icon_value(r->node);
    if (c == 1) return take_left(std::move(t));
    if (c == -1 && !is_unsigned_type(type)) {
        free_tree(std::move(t->right));
        t->node.op = UMINUS;
        return simplify_node(std::move(t));
    }
    // A 16-bit signed value widened to long, divided by a constant beyond
    // its range, is 0.
    if (type_bits(type) == 32 && !is_unsigned_type(type) && l->node.op == SCONV && l->left &&
        integral(l->left->node.type) && !is_unsigned_type(l->left->node.type) &&
        type_bits(l->left->node.type) == 16 && (c > 32768 || c < -32768))
        return constant_for(std::move(t), type, 0);
    // x / 2^k is a shift when x cannot be negative.
    int k = log2_exact(c);
    if (k > 0 && non_negative(l)) {
        t->node.op = SRL;
        t->right = make_icon(T_INT, k);
        return simplify_node(std::move(t));
    }
    // -(x * k) / c becomes x * -(k / c) likewise.
    if (!is_unsigned_type(type) && c > 0 && l->node.op == UMINUS && l->left &&
        l->left->node.op == MULT && same_type(l->left.get(), type) && is_icon(l->left->right.get()) &&
        same_type(l->left->right.get(), type)) {
        std::int64_t km = icon_value(l->left->right->node);
        if (km % c == 0 && log2_exact(km < 0 ? -km : km) < 0) {
            P mult = take_left(take_left(std::move(t)));
            mult->right->node.value = wrap_to_type(-(km / c), type);
            return simplify_node(std::move(mult));
        }
    }
    // (x * k) / c becomes x * (k / c) when c divides k and k is no power of two.
    if (!is_unsigned_type(type) && c > 0 && l->node.op == MULT && is_icon(l->right.get()) &&
        same_type(l->right.get(), type)) {
        std::int64_t km = icon_value(l->right->node);
        if (km % c == 0 && log2_exact(km < 0 ? -km : km) < 0) {
            P mult = std::move(t->left);
            mult->right->node.value = wrap_to_type(km / c, type);
            free_tree(std::move(t));
            return simplify_node(std::move(mult));
        }
    }
    return t;
}

P simp_mod(P t) {
    std::uint16_t type = t->node.type;
    Tree* l = t->left.get();
    Tree* r = t->right.get();
    if (!l || !r || !integral(type) || !same_type(l, type) || !same_type(r, type)) return t;
    if (is_icon(r)) {
        int k = log2_exact(static_cast<std::int64_t>(wrap_to_type(icon_value(r->node), type)));
        std::uint32_t below = k > 0 ? static_cast<std::uint32_t>((std::uint64_t{1} << k) - 1) : 0;
        if (k > 0 && (non_negative(l) || (may_bits(l) & below) == 0)) {
            t->node.op = ANDB;
            t->right = make_icon(type, below);
            return simplify_node(std::move(t));
        }
    }
    // A divisor surely above the dividend leaves the dividend.
    if (non_negative(l) && non_negative(r) && must_bits(r) > may_bits(l) && is_pure_value(*r))
        return take_left(std::move(t));
    return t;
}

P narrow_to_mask(P t, std::uint32_t mask, int depth = 0);
extern long narrow_changes;

P simp_shift(P t) {
    std::uint16_t type = t->node.type;
    for (int round = 0; round < 16; ++round) {
        Tree* l = t->left.get();
        Tree* r = t->right.get();
        if (!l || !is_icon(r) || !integral(type) || !integral(l->node.type)) return t;
        std::int64_t k = icon_value(r->node);
        if (k < 0) return t;
        if (k == 0) return as_type(take_left(std::move(t)), type);
        int w = type_bits(l->node.type);
        bool sll = t->node.op == SLL;
        if (sll && k >= w) return constant_for(std::move(t), type, 0);
        if (!sll && k >= w) {
            if (is_unsigned_type(l->node.type)) return constant_for(std::move(t), type, 0);
            if (k == w - 1) return t;
            r->node.value = wrap_to_type(w - 1, r->node.type);
            continue;
        }
        if (!same_type(l, type)) return t;
        if (sll) {
            // The multiplication is the canonical form; output turns it back.
            t->node.op = MULT;
            t->right = make_icon(type, static_cast<std::int64_t>(std::uint64_t{1} << k));
            return simplify_node(std::move(t));
        }
        // (x & m) >> k is (x >> k) & (m >> k), the mask shifted in T.
        if (l->node.op == ANDB && is_icon(l->right.get()) && same_type(l->left.get(), type) &&
            same_type(l->right.get(), type)) {
            std::int64_t m = icon_value(l->right->node);
            std::int64_t shifted = is_unsigned_type(type)
                                       ? static_cast<std::int64_t>(wrap_to_type(m, type) >> k)
                                       : m >> k;
            P andb = std::move(t->left);
            P x = std::move(andb->left);
            free_tree(std::move(andb));
            t->left = std::move(x);
            P shift = simplify_node(std::move(t));
            return simplify_node(make_node(ANDB, type, std::move(shift), make_icon(type, shifted)));
        }
        // (x >> a) >> b is x >> (a + b).
        if (l->node.op == SRL && is_icon(l->right.get()) && same_type(l->left.get(), type)) {
            std::int64_t a = icon_value(l->right->node);
            if (a >= 0 && a < w) {
                P inner = std::move(t->left);
                t->left = std::move(inner->left);
                r->node.value = wrap_to_type(a + k, r->node.type);
                free_tree(std::move(inner));
                continue;
            }
        }
        // The low k bits are shifted out: they are not needed.
        long before = narrow_changes;
        t->left = narrow_to_mask(std::move(t->left), width_mask(type) & ~((1u << k) - 1));
        if (narrow_changes != before) continue;
        return t;
    }
    return t;
}

// The absolute value and the square: both ignore the operand's sign.
P simp_abs_sqr(P t) {
    std::uint16_t type = t->node.type;
    for (int round = 0; round < 8; ++round) {
        Tree* l = t->left.get();
        if (!l) return t;
        bool arith = type < 16 && (is_integral_type(type) || is_float_type(type));
        if (!arith || (l->node.type >= 16)) return t;
        if (t->node.op == ABS) {
            // A square, a product of a value with itself, or a value without
            // a sign bit is its own absolute value.
            bool square = l->node.op == SQR ||
                          (l->node.op == MULT && strictly_equal(l->left.get(), l->right.get()));
            bool no_sign = integral(l->node.type) && type_bits(l->node.type) == type_bits(type) &&
                           (may_bits(l) & sign_bit(l->node.type)) == 0;
            if (square || no_sign) return as_type(take_left(std::move(t)), type);
        }
        // The sign rules below hold for signed and floating values; an
        // unsigned value is its own absolute value.
        if (is_unsigned_type(l->node.type) || is_unsigned_type(type)) {
            if (is_boolean_valued(l)) return as_type(take_left(std::move(t)), type);
            return t;
        }
        // abs(-x), abs(abs(x)), sqr(-x) and sqr(abs(x)) drop the inner sign.
        if ((l->node.op == UMINUS || l->node.op == ABS) && l->left) {
            std::uint16_t lt = l->node.type;
            t->left = as_type(take_left(std::move(t->left)), lt);
            continue;
        }
        // 1 - x has the absolute value and the square of x - 1.
        if (l->node.op == MINUS && is_icon(l->left.get()) && icon_value(l->left->node) == 1 && l->right &&
            !is_icon(l->right.get())) {
            std::swap(l->left, l->right);
            t->left = simplify_node(std::move(t->left));
            continue;
        }
        if (is_boolean_valued(l)) return as_type(take_left(std::move(t)), type);
        // abs(b - 1) and sqr(b - 1) of a value b of 0 or 1 are 1 - b.
        if (l->node.op == PLUS && is_icon(l->right.get()) && icon_value(l->right->node) == -1 &&
            l->left && is_boolean_valued(l->left.get()) && integral(l->node.type)) {
            std::uint16_t lt = l->node.type;
            P b = std::move(l->left);
            free_tree(std::move(t->left));
            t->left = simplify_node(make_node(MINUS, lt, make_icon(lt, 1), std::move(b)));
            return as_type(take_left(std::move(t)), type);
        }
        return t;
    }
    return t;
}

P simp_unary(P t) {
    std::uint16_t type = t->node.type;
    Tree* l = t->left.get();
    if (!l) return t;
    if (t->node.op == UMINUS && l->node.op == UMINUS && same_type(l, type) && l->left)
        return as_type(take_left(take_left(std::move(t))), type);
    if (t->node.op == NOTB && integral(type) && same_type(l, type)) {
        t->node.op = XORB;
        t->right = make_icon(type, width_mask(type));
        return simplify_node(std::move(t));
    }
    if (t->node.op == ABS || t->node.op == SQR) return simp_abs_sqr(std::move(t));
    return t;
}

// Demanded bits: a tree of which only the bits of `mask` (within its
// width) are used. The result agrees with the tree on those bits and may
// differ anywhere else.
// Counts the changes narrowing makes, so that its callers see whether it did.
long narrow_changes = 0;

// Narrowing looks this deep into the operands and no further.
constexpr int kNarrowDepth = 12;

// mask with every bit below its lowest set bit set too, when the used bits
// form one run from there down to bit 0 (carries only come from below).
bool low_run(std::uint32_t m, std::uint32_t& filled) {
    filled = m | (m - 1);
    return m != 0 && (filled & (filled + 1)) == 0;
}

P narrow_to_mask(P t, std::uint32_t mask, int depth) {
    auto narrow_operand = [depth](P& slot, std::uint32_t m) {
        return narrow_to_mask(std::move(slot), m, depth + 1);
    };
    for (int round = 0; round < 4; ++round) {
        if (!t || !integral(t->node.type) || depth > kNarrowDepth) return t;
        std::uint16_t type = t->node.type;
        std::uint32_t all = width_mask(type);
        std::uint32_t m = mask & all;
        if (m == all) return t;
        if (m == 0) {
            t = constant_for(std::move(t), type, 0);
            if (t->node.op == ICON) ++narrow_changes;
            return t;
        }
        Tree* l = t->left.get();
        Tree* r = t->right.get();
        bool operands_typed = l && same_type(l, type) && (!r || same_type(r, type));
        std::uint8_t op = t->node.op;
        // Only bit 0: sums and differences are exclusive ors, products ands.
        if (m == 1 && operands_typed && r && (op == PLUS || op == MINUS || op == MULT)) {
            t->node.op = op == MULT ? ANDB : XORB;
            ++narrow_changes;
            t = simplify_node(std::move(t));
            continue;
        }
        if (m == 1 && op == UMINUS && operands_typed) {
            t = take_left(std::move(t));
            ++narrow_changes;
            continue;
        }
        switch (op) {
            case ICON: {
                std::uint32_t old = wrap_to_type(icon_value(t->node), type);
                if ((old & m) != old) {
                    t->node.value = wrap_to_type(old & m, type);
                    ++narrow_changes;
                }
                return t;
            }
            case PLUS:
            case MINUS: {
                std::uint32_t f;
                if (!operands_typed || !low_run(m, f)) return t;
                t->right = narrow_operand(t->right, f);
                bool inside = is_icon(t->right.get()) &&
                              (wrap_to_type(icon_value(t->right->node), type) & ~m) == 0;
                t->left = narrow_operand(t->left, inside ? m : f);
                return simplify_node(std::move(t));
            }
            case MULT: {
                if (!operands_typed || !r) return t;
                if (type_bits(type) == 32 && (m & 0xFFFF0000u) == 0) {
                    // The low 16 bits of a product need only a 16-bit product.
                    std::uint16_t narrow = is_unsigned_type(type) ? T_UINT : T_INT;
                    ++narrow_changes;
                    P a = as_type(std::move(t->left), narrow);
                    P b = as_type(std::move(t->right), narrow);
                    free_tree(std::move(t));
                    P product = simplify_node(make_node(MULT, narrow, std::move(a), std::move(b)));
                    product = narrow_to_mask(std::move(product), m, depth + 1);
                    return simplify_node(make_node(SCONV, type, std::move(product)));
                }
                bool changed = false;
                if (is_icon(r)) {
                    int k = log2_exact(icon_value(r->node));
                    if (k >= 2) {
                        t->left = narrow_operand(t->left, m >> k);
                        changed = true;
                    }
                }
                std::uint32_t f;
                if (low_run(m, f)) {
                    t->left = narrow_operand(t->left, f);
                    t->right = narrow_operand(t->right, f);
                    changed = true;
                }
                if (changed) return simplify_node(std::move(t));
                return t;
            }
            case ANDB:
            case ORB:
            case XORB: {
                if (!operands_typed || !r) return t;
                t->left = narrow_operand(t->left, m);
                t->right = narrow_operand(t->right, m);
                t = simplify_node(std::move(t));
                // An AND by exactly the used bits does nothing for its user.
                if (t->node.op == ANDB && is_icon(t->right.get()) && same_type(t->left.get(), type) &&
                    wrap_to_type(icon_value(t->right->node), type) == m) {
                    ++narrow_changes;
                    return take_left(std::move(t));
                }
                return t;
            }
            case QUEST:
                if (r && r->node.op == COLON && r->left && r->right && same_type(r->left.get(), type) &&
                    same_type(r->right.get(), type)) {
                    r->left = narrow_operand(r->left, m);
                    r->right = narrow_operand(r->right, m);
                }
                return t;
            case SRL: {
                if (!l || !same_type(l, type) || !is_icon(r)) return t;
                std::int64_t k = icon_value(r->node);
                if (k < 0 || k >= type_bits(type)) return t;
                std::uint32_t u = all & (m << k);
                // The bits filled with the sign are used: the sign must stay.
                if (!is_unsigned_type(type) && (u >> k) != m) return t;
                t->left = narrow_operand(t->left, u);
                return simplify_node(std::move(t));
            }
            case SCONV: {
                if (!l || !integral(l->node.type)) return t;
                std::uint16_t from = l->node.type;
                std::uint32_t inner = m & width_mask(from);
                if (!is_unsigned_type(from) && type_bits(from) < type_bits(type) &&
                    (m & ~width_mask(from)) != 0)
                    inner |= sign_bit(from);
                t->left = narrow_operand(t->left, inner);
                return simplify_node(std::move(t));
            }
            default:
                return t;
        }
    }
    return t;
}

P simp_bitwise(P t) {
    std::uint8_t op = t->node.op;
    std::uint16_t type = t->node.type;
    for (int guard = 0; guard < 8 && canon_commutative(t); ++guard) {
        if (t->node.op != op) return simplify_node(std::move(t));
    }
    Tree* l = t->left.get();
    Tree* r = t->right.get();
    if (!l || !r || !integral(type) || !same_type(l, type) || !same_type(r, type)) return t;
    if (strictly_equal(l, r)) {
        if (op == XORB) {
            free_tree(std::move(t));
            return make_icon(type, 0);
        }
        return take_left(std::move(t));  // x & x, x | x
    }
    if (!is_icon(r)) return t;
    std::uint32_t all = width_mask(type);
    std::uint32_t c = wrap_to_type(icon_value(r->node), type);
    std::uint32_t may = may_bits(l), must = must_bits(l);
    switch (op) {
        case ANDB: {
            if (c == 0) return constant_for(std::move(t), type, 0);
            if ((may & ~c) == 0) return take_left(std::move(t));  // removes nothing
            if ((c & may) != c) {
                r->node.value = wrap_to_type(c & may, type);
                return simplify_node(std::move(t));
            }
            // Only the bits of c are used of the operand.
            long before = narrow_changes;
            t->left = narrow_to_mask(std::move(t->left), c);
            if (narrow_changes != before) return simplify_node(std::move(t));
            return t;
        }
        case ORB:
            if (c == 0) return take_left(std::move(t));
            if ((may & ~c) == 0) return constant_for(std::move(t), type, icon_value(r->node));
            if ((c | must) == all) return constant_for(std::move(t), type, all);
            if ((must & c) == c) return take_left(std::move(t));  // sets nothing new
            if ((must & c) != 0) {
                r->node.value = wrap_to_type(c & ~must, type);
                return simplify_node(std::move(t));
            }
            {
                // The bits the OR sets are not needed of the operand.
                long before = narrow_changes;
                t->left = narrow_to_mask(std::move(t->left), all & ~c);
                if (narrow_changes != before) return simplify_node(std::move(t));
            }
            return t;
        case XORB:
            if (c == 0) return take_left(std::move(t));
            if ((c & may) == 0) {
                t->node.op = ORB;
                return simplify_node(std::move(t));
            }
            if ((must & c) == c && c != all) {
                r->node.value = wrap_to_type(~c & all, type);
                t->node.op = ANDB;
                return simplify_node(std::move(t));
            }
            // (x & m) ^ m is (x ^ m) & m.
            if (l->node.op == ANDB && is_icon(l->right.get()) && same_type(l->left.get(), type) &&
                wrap_to_type(icon_value(l->right->node), type) == c) {
                P andb = std::move(t->left);
                P m = std::move(andb->right);
                t->left = std::move(andb->left);
                free_tree(std::move(andb));
                P flipped = simplify_node(std::move(t));
                return simplify_node(make_node(ANDB, type, std::move(flipped), std::move(m)));
            }
            return t;
        default:
            return t;
    }
}

// ---------------------------------------------------------------------------
// Relations, tests and conditionals.

std::uint8_t inverse_relation(std::uint8_t op) {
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
        default: return 0;
    }
}

bool is_zero(const Tree* t) { return is_icon(t) && icon_value(t->node) == 0; }

// True when `make_boolean` can give the tree's truth as 0 or 1.
bool can_make_boolean(const Tree* t) { return is_icon(t) || integral(t->node.type); }

P make_boolean(P t) {
    if (is_icon(t.get())) {
        bool nonzero = icon_value(t->node) != 0;
        free_tree(std::move(t));
        return make_icon(T_INT, nonzero ? 1 : 0);
    }
    if (is_boolean_valued(t.get()) && t->node.type == T_INT) return t;
    if (t->node.type >= 16 || !integral(t->node.type)) return t;
    std::uint16_t type = t->node.type;
    return simplify_node(make_node(NEQ, T_INT, std::move(t), make_icon(type, 0)));
}

// Decides a relation of two integral operands of one type from their bits.
// Returns -1 when undecided.
int relation_by_bits(std::uint8_t op, const Tree* l, const Tree* r) {
    std::uint16_t type = l->node.type;
    std::uint32_t al = may_bits(l), ar = may_bits(r), ml = must_bits(l), mr = must_bits(r);
    std::uint32_t s = sign_bit(type);
    if ((ml & ~ar) || (mr & ~al)) {
        if (op == EQ) return 0;
        if (op == NEQ) return 1;
    }
    bool signed_op = op == LT || op == LE || op == GT || op == GE;
    if (op == EQ || op == NEQ) return -1;
    // Signed relations compare the masks as numbers only without a sign bit.
    if (signed_op && ((al & s) || (ar & s))) return -1;
    switch (op) {
        case LE: case ULE: return al <= mr ? 1 : ar < ml ? 0 : -1;
        case LT: case ULT: return al < mr ? 1 : ar <= ml ? 0 : -1;
        case GE: case UGE: return ar <= ml ? 1 : al < mr ? 0 : -1;
        case GT: case UGT: return ar < ml ? 1 : al <= mr ? 0 : -1;
        default: return -1;
    }
}

// &x (through members) or a string literal: an address that is not null.
bool known_address(const Tree* t) {
    if (t && t->node.op == PCONV) t = t->left.get();
    if (!t) return false;
    if (t->node.op == SCON) return true;
    if (t->node.op != UAND) return false;
    const Tree* x = t->left.get();
    while (x && x->node.op == STDOT) x = x->left.get();
    return x && x->node.op == NAME;
}

bool null_pointer(const Tree* t) {
    return t && t->node.op == PCONV && is_icon(t->left.get()) && icon_value(t->left->node) == 0;
}

// A single-bit mask test x & 2^k (k > 0) as (x >> k) & 1, whose value is 0
// or 1 itself.
P bit_test_form(P t) {
    Tree* r = t->right.get();
    if (t->node.op != ANDB || !is_icon(r) || !t->left || !same_type(t->left.get(), t->node.type) ||
        type_bits(t->node.type) != 16)
        return t;
    int k = log2_exact(static_cast<std::int64_t>(wrap_to_type(icon_value(r->node), t->node.type)));
    if (k <= 0) return t;
    std::uint16_t type = t->node.type;
    P x = std::move(t->left);
    free_tree(std::move(t));
    P shift = simplify_node(make_node(SRL, type, std::move(x), make_icon(T_INT, k)));
    return simplify_node(make_node(ANDB, type, std::move(shift), make_icon(type, 1)));
}

// True when one of the two values is the logical negation of the other:
// x and x == 0, or two relations of one pair of operands that are each
// other's inverse (a < b and a >= b).
bool negations(const Tree* a, const Tree* b) {
    for (int turn = 0; turn < 2; ++turn, std::swap(a, b)) {
        if (b->node.op == EQ && is_zero(b->right.get()) && b->left && strictly_equal(a, b->left.get()))
            return true;
    }
    if (is_relation(a->node.op) && is_relation(b->node.op) && inverse_relation(a->node.op) == b->node.op &&
        a->left && a->right && b->left && b->right && strictly_equal(a->left.get(), b->left.get()) &&
        strictly_equal(a->right.get(), b->right.get()))
        return true;
    return false;
}

// The negation of a test as the relation rules make it: the logical not,
// simplified, then simplified as a test. Negations inside negations are
// bounded so that a deep chain of && and || needs no deep stack.
int negation_depth = 0;

P negated(P x, bool tested = true) {
    ++negation_depth;
    P n = simplify_node(make_node(EXCLAIM, T_INT, std::move(x)));
    if (tested) n = simplify_test(std::move(n));
    --negation_depth;
    return n;
}

bool zero_test_of(const Tree* x, bool logical_only) {
    if (x->node.op != EQ || !is_zero(x->right.get()) || !x->left) return false;
    return !logical_only || x->left->node.op == ANDAND || x->left->node.op == OROR;
}

// (a && b) == 0 as !a || !b, (a || b) == 0 as !a && !b; null when the
// negated operands are tests against zero again (the node is then kept).
P de_morgan(P& t) {
    if (negation_depth >= 32) return nullptr;
    Tree* l = t->left.get();
    P na = negated(copy_tree(*l->left));
    P nb = negated(copy_tree(*l->right));
    // Two tests against zero would be gathered back into one.
    if (zero_test_of(na.get(), true) || zero_test_of(nb.get(), true) ||
        (zero_test_of(na.get(), false) && zero_test_of(nb.get(), false))) {
        free_tree(std::move(na));
        free_tree(std::move(nb));
        return nullptr;
    }
    P logic = std::move(t->left);
    free_tree(std::move(t));
    free_tree(std::move(logic->left));
    free_tree(std::move(logic->right));
    logic->node.op = logic->node.op == ANDAND ? OROR : ANDAND;
    logic->node.type = T_INT;
    logic->left = std::move(na);
    logic->right = std::move(nb);
    return simplify_node(std::move(logic));
}

// (c ? x : y) == 0 as c ? !x : !y; null when a negated arm is a test
// against zero. The conditional's value is the test's, so each negated arm
// must stay 0 or 1: it is not simplified as a mere test.
P negated_arms(P& t) {
    if (negation_depth >= 32) return nullptr;
    Tree* colon = t->left->right.get();
    P nx = negated(copy_tree(*colon->left), false);
    P ny = negated(copy_tree(*colon->right), false);
    if (zero_test_of(nx.get(), false) || zero_test_of(ny.get(), false) || !is_boolean_valued(nx.get()) ||
        !is_boolean_valued(ny.get()) || nx->node.type != T_INT || ny->node.type != T_INT) {
        free_tree(std::move(nx));
        free_tree(std::move(ny));
        return nullptr;
    }
    P quest = std::move(t->left);
    free_tree(std::move(t));
    free_tree(std::move(quest->right->left));
    free_tree(std::move(quest->right->right));
    quest->right->left = std::move(nx);
    quest->right->right = std::move(ny);
    quest->right->node.type = T_INT;
    quest->node.type = T_INT;
    return simplify_node(std::move(quest));
}

CallRules& call_rules();

// The target of ++ or -- whose new value may stand for its old one: a
// variable, an indirection or a member that is no bit field.
bool plain_target(const Tree* x) {
    if (!x) return false;
    if (x->node.op == NAME || x->node.op == UMULT) return true;
    if ((x->node.op == STDOT || x->node.op == STREF) && x->right) {
        const CallRules& rules = call_rules();
        if (!rules.member) return false;
        const SymbolRecord* m = rules.member(x->right->node);
        return m && m->storage_class != C_FIELD;
    }
    return false;
}

// A relation of the old value of x++ or x-- made one of the new value:
// x++ < y is (x += 1) <= y and x-- <= y is (x -= 1) < y for a signed x of
// at least 16 bits (its overflow is undefined) or a pointer compared
// unsigned; x++ == c is (x += k) == c + k for an integral x. True when
// the node changed.
bool incdec_relation(Tree& t) {
    Tree* l = t.left.get();
    Tree* r = t.right.get();
    if (!l->left || !is_icon(l->right.get()) || l->node.type != r->node.type || !plain_target(l->left.get()))
        return false;
    std::uint16_t type = l->node.type;
    bool inc = l->node.op == PLUSPLUS;
    std::int64_t k = icon_value(l->right->node);
    bool pointer = type >= 16 && ((type >> 4) & 3) == D_PTR;
    bool wide = integral(type) && type_bits(type) >= 16;
    bool signed_wide = wide && !is_unsigned_type(type);
    std::uint8_t op = t.node.op;
    std::uint8_t to = 0;
    if (k == 1 && inc) {
        if (pointer) to = op == ULT ? ULE : op == UGE ? UGT : 0;
        if (signed_wide) to = op == LT ? LE : op == GE ? GT : 0;
    } else if (k == 1) {
        if (pointer) to = op == ULE ? ULT : op == UGT ? UGE : 0;
        if (signed_wide) to = op == LE ? LT : op == GT ? GE : 0;
    }
    if (to) {
        l->node.op = inc ? PLUSASG : MINUSASG;
        t.node.op = to;
        return true;
    }
    if (wide && is_icon(r) && (op == EQ || op == NEQ)) {
        std::int64_t c = icon_value(r->node);
        r->node.value = wrap_to_type(inc ? c + k : c - k, type);
        l->node.op = inc ? PLUSASG : MINUSASG;
        return true;
    }
    return false;
}

// True when a subtree of `t` is the same tree as `x`.
bool occurs_in(const Tree* x, const Tree* t) {
    std::vector<const Tree*> stack{t};
    for (int n = 0; !stack.empty() && n < 4096; ++n) {
        const Tree* u = stack.back();
        stack.pop_back();
        if (!u) continue;
        if (same_tree(u, x)) return true;
        stack.push_back(u->left.get());
        stack.push_back(u->right.get());
    }
    return !stack.empty();
}

// A pointer to a known object: a string literal, a constant address or
// the address of a variable (through members), give or take constants.
bool known_object(const Tree* t) {
    for (int n = 0; t && n < 64; ++n) {
        if (t->node.type < 16) return false;
        switch (t->node.op) {
            case SCON: return true;
            case PLUS: case MINUS:
                if (!is_icon(t->right.get())) return false;
                t = t->left.get();
                break;
            case UAND: {
                const Tree* x = t->left.get();
                while (x && x->node.op == STDOT) x = x->left.get();
                return x && x->node.op == NAME;
            }
            case PCONV:
                if (is_icon(t->left.get())) return true;
                t = t->left.get();
                break;
            default: return false;
        }
    }
    return false;
}

// The old value of p++ or p-- equal to a known address is the new value
// equal to the address moved by the step.
bool pointer_step_equality(Tree& t) {
    Tree* l = t.left.get();
    std::uint8_t op = t.node.op;
    if ((op != EQ && op != NEQ) || !is_pointer(l->node.type) || !l->left || !is_icon(l->right.get()) ||
        l->node.type != t.right->node.type || !plain_target(l->left.get()) || !known_object(t.right.get()) ||
        !is_pure_value(*t.right))
        return false;
    std::int64_t k = icon_value(l->right->node);
    bool inc = l->node.op == PLUSPLUS;
    std::uint16_t type = t.right->node.type;
    std::int64_t step = inc ? k : -k;
    Tree* r = t.right.get();
    if (r->node.op == PLUS && is_icon(r->right.get()) && r->right->node.type == T_INT &&
        fits_type(icon_value(r->right->node) + step, T_INT)) {
        // The address's own constant moves: &v + 4 stepped by -2 is &v + 2.
        std::int64_t c = icon_value(r->right->node) + step;
        if (c == 0) {
            t.right = take_left(std::move(t.right));
        } else {
            r->right->node.value = wrap_to_type(c, T_INT);
        }
    } else {
        t.right = simplify_node(make_node(PLUS, type, std::move(t.right), make_icon(T_INT, step)));
    }
    l->node.op = inc ? PLUSASG : MINUSASG;
    return true;
}

// x op (x + y) as 0 op y, (x + a) op (x + b) as a op b: signed integral
// values (their sums do not overflow), integral values compared for
// equality (the sums wrap alike), or pointers stepped by int amounts
// within one object (then compared as signed amounts). Orders leave alone
// amounts that a gathered sum may make wrap where the program's did not.
P common_term(P& t) {
    std::uint8_t op = t->node.op;
    Tree* l = t->left.get();
    Tree* r = t->right.get();
    std::uint16_t type = l->node.type;
    if (r->node.type != type) return nullptr;
    bool pointer = is_pointer(type);
    bool equality = op == EQ || op == NEQ;
    bool uns = op == ULT || op == ULE || op == UGT || op == UGE;
    if (pointer) {
        if (!equality && !uns) return nullptr;
    } else {
        if (!integral(type) || uns) return nullptr;
        if (!equality && is_unsigned_type(type)) return nullptr;
    }
    // The operand of a sum that is not x, when the sum is x + y or y + x
    // without x in y.
    auto other = [&](Tree* sum, const Tree* x) -> P* {
        if (sum->node.op != PLUS || sum->node.type != type || !sum->left || !sum->right) return nullptr;
        P* y = nullptr;
        if (same_tree(sum->left.get(), x)) y = &sum->right;
        else if (same_tree(sum->right.get(), x)) y = &sum->left;
        if (!y || occurs_in(x, y->get())) return nullptr;
        std::uint16_t yt = (*y)->node.type;
        if (pointer ? yt != T_INT : yt != type) return nullptr;
        if (!equality) {
            std::uint8_t yo = (*y)->node.op;
            if (yo == PLUS || yo == MINUS || yo == UMINUS || (yo == MULT && is_icon((*y)->right.get())))
                return nullptr;
        }
        return y;
    };
    P a;
    P b;
    std::uint16_t amount = pointer ? static_cast<std::uint16_t>(T_INT) : type;
    if (strictly_equal(l, l) && l->node.type == type) {
        if (P* y = other(r, l)) {
            b = std::move(*y);
            a = make_icon(amount, 0);
        }
    }
    if (!b && strictly_equal(r, r)) {
        if (P* y = other(l, r)) {
            a = std::move(*y);
            b = make_icon(amount, 0);
        }
    }
    if (!a && l->node.op == PLUS && r->node.op == PLUS && l->left && l->right) {
        for (Tree* x : {l->left.get(), l->right.get()}) {
            if (x->node.type != type || !strictly_equal(x, x)) continue;
            P* ya = other(l, x);
            P* yb = ya ? other(r, x) : nullptr;
            if (ya && yb) {
                a = std::move(*ya);
                b = std::move(*yb);
                break;
            }
        }
    }
    if (!a || !b) return nullptr;
    if (pointer) {
        static constexpr std::uint8_t to_signed[][2] = {{ULT, LT}, {ULE, LE}, {UGT, GT}, {UGE, GE}};
        for (const auto& row : to_signed)
            if (op == row[0]) op = row[1];
    }
    free_tree(std::move(t));
    // The constant goes to the right: 0 < y is y > 0.
    if (is_zero(a.get())) {
        std::swap(a, b);
        op = swap_rel(op);
    }
    return simplify_node(make_node(op, T_INT, std::move(a), std::move(b)));
}

P simp_relation(P t) {
    for (int round = 0; round < 16; ++round) {
        std::uint8_t op = t->node.op;
        Tree* l = t->left.get();
        Tree* r = t->right.get();
        if (!is_relation(op) || !l || !r) return t;
        // The address of a variable or a string literal is never the null
        // pointer.
        if ((op == EQ || op == NEQ) && known_address(l) && null_pointer(r) && is_pure_value(*l)) {
            free_tree(std::move(t));
            return make_icon(T_INT, op == NEQ ? 1 : 0);
        }
        if ((l->node.op == PLUSPLUS || l->node.op == MINMIN) && incdec_relation(*t)) continue;
        if ((l->node.op == PLUSPLUS || l->node.op == MINMIN) && pointer_step_equality(*t)) continue;
        if (l->node.type == r->node.type && (l->node.op == PLUS || r->node.op == PLUS)) {
            if (P turned = common_term(t)) return turned;
        }
        if (!integral(l->node.type) || !integral(r->node.type)) return t;
        if (is_icon(r)) {
            std::int64_t c = icon_value(r->node);
            if (c == 1) {
                std::uint8_t to = op == LT ? LE : op == GE ? GT : op == ULT ? EQ : op == UGE ? NEQ : 0;
                if (to) {
                    t->node.op = to;
                    r->node.value = 0;
                    continue;
                }
            }
            if (c == 0) {
                if (op == ULE || op == UGT) {
                    t->node.op = op == ULE ? EQ : NEQ;
                    continue;
                }
                if (op == ULT || op == UGE) {
                    P k = constant_for(std::move(t->left), T_INT, op == UGE ? 1 : 0);
                    if (k->node.op == ICON) {
                        free_tree(std::move(t));
                        return k;
                    }
                    t->left = std::move(k);
                    return t;
                }
            }
            // x <= c becomes x < c + 1, x > c becomes x >= c + 1, c odd and positive.
            if ((op == LE || op == GT) && c > 0 && (c & 1) && same_type(r, l->node.type)) {
                std::int64_t max = type_bits(l->node.type) == 16 ? 0x7FFF : 0x7FFFFFFF;
                if (c + 1 <= max) {
                    t->node.op = op == LE ? LT : GE;
                    r->node.value = wrap_to_type(c + 1, r->node.type);
                    continue;
                }
            }
        }
        // (a && b) == 0 is !a || !b and (a || b) == 0 is !a && !b when an
        // operand is a test; (c ? x : y) == 0 is c ? !x : !y. Each stays
        // only when no negated part is a test against zero again.
        if (op == EQ && is_zero(r) && (l->node.op == ANDAND || l->node.op == OROR) && l->left && l->right &&
            (is_logical(l->left->node.op) || is_logical(l->right->node.op))) {
            if (P turned = de_morgan(t)) return turned;
        }
        if (op == EQ && is_zero(r) && l->node.op == QUEST && l->right && l->right->node.op == COLON &&
            l->right->left && l->right->right && l->node.type < 16 && integral(l->node.type)) {
            if (P turned = negated_arms(t)) return turned;
        }
        if (is_icon(r) && same_type(r, l->node.type)) {
            std::uint16_t type = l->node.type;
            std::int64_t c = icon_value(r->node);
            Tree* a = l->left.get();
            Tree* k = l->right.get();
            bool signed_type = !is_unsigned_type(type);
            // The sign of x * k against zero is the sign of x (k odd, k
            // positive) or of -x (k negative); x * k == 0 only when x is.
            if (c == 0 && signed_type && l->node.op == MULT && same_type(a, type) && is_icon(k) &&
                (icon_value(k->node) & 1) && icon_value(k->node) != 1 &&
                (op == EQ || op == NEQ || op == LT || op == LE || op == GT || op == GE)) {
                k->node.value = wrap_to_type(icon_value(k->node) > 0 ? 1 : -1, type);
                t->left = simplify_node(std::move(t->left));
                continue;
            }
            // (a + k) op c becomes a op (c - k) when c - k fits the type;
            // a + k == 0 is a == -k. An order holds only while a itself does
            // not wrap, which a sum, difference or product gathered from
            // other terms (((-8 + b) - x) as (b - x) + -8) may do where the
            // program's own sums do not: those keep their constant.
            bool gathered = a && (a->node.op == PLUS || a->node.op == MINUS || a->node.op == UMINUS ||
                                  (a->node.op == MULT && is_icon(a->right.get())));
            if (l->node.op == PLUS && same_type(a, type) && is_icon(k) && same_type(k, type) &&
                !(op == ULT || op == ULE || op == UGT || op == UGE)) {
                std::int64_t d = c - icon_value(k->node);
                bool equality = op == EQ || op == NEQ;
                if (equality || (signed_type && !gathered && fits_type(d, type))) {
                    r->node.value = wrap_to_type(d, type);
                    t->left = take_left(std::move(t->left));
                    continue;
                }
            }
            // (a - k) == -k, unsigned, is a == 0.
            if ((op == EQ || op == NEQ) && l->node.op == MINUS && is_unsigned_type(type) && same_type(a, type) &&
                is_icon(k) && same_type(k, type) &&
                wrap_to_type(-icon_value(k->node), type) == wrap_to_type(c, type)) {
                r->node.value = 0;
                t->left = take_left(std::move(t->left));
                continue;
            }
            // x != 0 and x == 1 for x of 0 or 1 are x; x == 0 and x != 1 are x ^ 1.
            // A single-bit mask x & 2^k is 0 or 1 as (x >> k) & 1 against 0
            // only: against 1 it is 0 or 2^k, never 1.
            if ((op == EQ || op == NEQ) && (c == 0 || c == 1) && l->node.type < 16 &&
                !(c == 0 && (is_relation(l->node.op) || l->node.op == ANDAND || l->node.op == OROR))) {
                if (c == 0) t->left = bit_test_form(std::move(t->left));
                if (is_boolean_valued(t->left.get())) {
                    bool same = (op == NEQ) == (c == 0);
                    P x = std::move(t->left);
                    free_tree(std::move(t));
                    std::uint16_t xt = x->node.type;
                    if (!same) x = simplify_node(make_node(XORB, xt, std::move(x), make_icon(xt, 1)));
                    return as_type(std::move(x), T_INT);
                }
                l = t->left.get();
                a = l->left.get();
                k = l->right.get();
            }
            // (x & p) == p tests bit p: (x & p) != 0.
            if ((op == EQ || op == NEQ) && l->node.op == ANDB && is_icon(k) && c != 0 &&
                wrap_to_type(icon_value(k->node), type) == wrap_to_type(c, type) &&
                log2_exact(static_cast<std::int64_t>(wrap_to_type(c, type))) >= 0) {
                t->node.op = op == EQ ? NEQ : EQ;
                r->node.value = 0;
                continue;
            }
        }
        // x < 0 needs only the sign of x; x < c for an even c > 0 only the
        // bits of x from c's lowest set bit upward.
        if ((op == LT || op == GE) && is_icon(r) && same_type(r, l->node.type) &&
            !is_unsigned_type(l->node.type) && icon_value(r->node) >= 0) {
            std::uint16_t type = l->node.type;
            std::int64_t c = icon_value(r->node);
            std::uint32_t m = 0;
            if (c == 0) m = sign_bit(type);
            else if ((c & 1) == 0) m = width_mask(type) & ~static_cast<std::uint32_t>((c & -c) - 1);
            if (m) {
                long before = narrow_changes;
                t->left = narrow_to_mask(std::move(t->left), m);
                if (narrow_changes != before) continue;
            }
        }
        // x < y + 1 is x <= y, x >= y + 1 is x > y; x <= y - 1 is x < y and
        // x > y - 1 is x >= y (signed: the sums do not overflow).
        if (r->node.op == PLUS && same_type(r, l->node.type) && !is_unsigned_type(l->node.type) &&
            same_type(r->left.get(), l->node.type) && is_icon(r->right.get())) {
            std::int64_t k = icon_value(r->right->node);
            std::uint8_t to = 0;
            if (k == 1 && (op == LT || op == GE)) to = op == LT ? LE : GT;
            if (k == -1 && (op == LE || op == GT)) to = op == LE ? LT : GE;
            if (to) {
                t->node.op = to;
                t->right = take_left(std::move(t->right));
                continue;
            }
        }
        // A 16-bit value widened for a comparison with a constant of its own
        // range, or with another value of its type widened alike, is
        // compared as it is; an unsigned one with an unsigned relation.
        if (l->node.op == SCONV && l->left && integral(l->left->node.type) &&
            type_bits(l->left->node.type) == 16 && type_bits(l->node.type) == 32 &&
            !(is_unsigned_type(l->node.type) && !is_unsigned_type(l->left->node.type))) {
            std::uint16_t from = l->left->node.type;
            bool constant = is_icon(r) && fits_type(icon_value(r->node), from);
            bool both = r->node.op == SCONV && r->left && r->left->node.type == from &&
                        r->node.type == l->node.type;
            if (constant || both) {
                if (constant) {
                    std::int64_t c = icon_value(r->node);
                    t->right = make_icon(from, c);
                } else {
                    t->right = take_left(std::move(t->right));
                }
                t->left = take_left(std::move(t->left));
                if (is_unsigned_type(from)) {
                    static constexpr std::uint8_t to_unsigned[][2] = {
                        {LT, ULT}, {LE, ULE}, {GT, UGT}, {GE, UGE}};
                    for (const auto& row : to_unsigned)
                        if (t->node.op == row[0]) t->node.op = row[1];
                }
                continue;
            }
        }
        // A relation tested against zero is the relation (or its inverse).
        if ((op == EQ || op == NEQ) && is_zero(r) && is_relation(l->node.op) && l->left &&
            integral(l->left->node.type)) {
            P rel = take_left(std::move(t));
            if (op == EQ) rel->node.op = inverse_relation(rel->node.op);
            return simplify_node(std::move(rel));
        }
        if (l->node.type == r->node.type) {
            // x op x.
            if (strictly_equal(l, r)) {
                bool v = op == EQ || op == LE || op == GE || op == ULE || op == UGE;
                free_tree(std::move(t));
                return make_icon(T_INT, v ? 1 : 0);
            }
            // x against x == 0, or a relation against its own negation:
            // never equal.
            if ((op == EQ || op == NEQ) && is_pure_value(*t) && negations(l, r)) {
                free_tree(std::move(t));
                return make_icon(T_INT, op == EQ ? 0 : 1);
            }
            int v = relation_by_bits(op, l, r);
            if (v >= 0 && is_pure_value(*t)) {
                free_tree(std::move(t));
                return make_icon(T_INT, v);
            }
            // a == b becomes (a - b) == 0, and stays so.
            if ((op == EQ || op == NEQ) && !is_icon(l) && !is_icon(r) && !is_logical(l->node.op) &&
                !is_logical(r->node.op) && l->node.type < 16 && is_pure_value(*t)) {
                std::uint16_t type = l->node.type;
                P a = std::move(t->left);
                P b = std::move(t->right);
                P diff = simplify_node(make_node(MINUS, type, std::move(a), std::move(b)));
                t->left = std::move(diff);
                t->right = make_icon(type, 0);
                if (is_icon(t->left.get())) return simplify_node(std::move(t));
                return t;
            }
        }
        return t;
    }
    return t;
}

P simp_andand_oror(P t) {
    bool andand = t->node.op == ANDAND;
    if (!t->left || !t->right) return t;
    t->left = simplify_test(std::move(t->left));
    t->right = simplify_test(std::move(t->right));
    Tree* l = t->left.get();
    Tree* r = t->right.get();
    if (!can_make_boolean(l) || !can_make_boolean(r)) return t;
    if (is_icon(l)) {
        bool nonzero = icon_value(l->node) != 0;
        if (andand != nonzero) {  // 0 && b is 0; 1 || b is 1
            free_tree(std::move(t));
            return make_icon(T_INT, nonzero ? 1 : 0);
        }
        P b = std::move(t->right);
        free_tree(std::move(t));
        return make_boolean(std::move(b));
    }
    if (is_icon(r)) {
        bool nonzero = icon_value(r->node) != 0;
        if (andand == nonzero) {  // a && 1, a || 0: a as a boolean
            return make_boolean(take_left(std::move(t)));
        }
        // a && 0 is 0, a || 1 is 1, once a has been evaluated.
        return constant_for(std::move(t), T_INT, nonzero ? 1 : 0);
    }
    if (strictly_equal(l, r)) return make_boolean(take_left(std::move(t)));
    auto zero_test = [](const Tree* x) {
        return x->node.op == EQ && is_zero(x->right.get()) && x->left;
    };
    if (zero_test(l) && zero_test(r)) {
        // (a == 0) && (b == 0) is (a || b) == 0; (a == 0) || (b == 0) is
        // (a && b) == 0.
        P a = std::move(l->left);
        P b = std::move(r->left);
        free_tree(std::move(t));
        P inner = simplify_node(make_node(andand ? OROR : ANDAND, T_INT, std::move(a), std::move(b)));
        return simplify_node(make_node(EQ, T_INT, std::move(inner), make_icon(T_INT, 0)));
    }
    // x == 0 || x == p, p a power of two: (x & ~p) == 0.
    if (!andand && l->node.op == EQ && r->node.op == EQ && l->left && r->left &&
        strictly_equal(l->left.get(), r->left.get()) && integral(l->left->node.type) &&
        is_icon(l->right.get()) && is_icon(r->right.get())) {
        std::uint16_t type = l->left->node.type;
        std::uint32_t c1 = wrap_to_type(icon_value(l->right->node), type);
        std::uint32_t c2 = wrap_to_type(icon_value(r->right->node), type);
        std::uint32_t p = c1 == 0 ? c2 : c2 == 0 ? c1 : 0;
        if (p != 0 && (p & (p - 1)) == 0) {
            P x = std::move(l->left);
            free_tree(std::move(t));
            P masked = simplify_node(make_node(ANDB, type, std::move(x),
                                               make_icon(type, width_mask(type) & ~p)));
            return simplify_node(make_node(EQ, T_INT, std::move(masked), make_icon(type, 0)));
        }
    }
    return t;
}

P simp_quest(P t) {
    Tree* colon = t->right.get();
    if (!t->left || !colon || colon->node.op != COLON || !colon->left || !colon->right) return t;
    t->left = simplify_test(std::move(t->left));
    if (is_icon(t->left.get())) {
        bool nonzero = icon_value(t->left->node) != 0;
        std::uint16_t type = t->node.type;
        P arm = nonzero ? std::move(colon->left) : std::move(colon->right);
        free_tree(std::move(t));
        if (arm->node.type != type && integral(type) && integral(arm->node.type))
            return as_type(std::move(arm), type);
        return arm;
    }
    // c ? (x = p) : (x = q) is x = (c ? p : q); the same for a compound
    // assignment unless either value is a constant.
    {
        Tree* a = colon->left.get();
        Tree* b = colon->right.get();
        bool assignment = a->node.op == ASG || a->node.op == PLUSASG || a->node.op == MINUSASG ||
                          a->node.op == MULTASG || a->node.op == ANDBASG || a->node.op == ORBASG ||
                          a->node.op == XORBASG;
        if (assignment && b->node.op == a->node.op && a->node.type == b->node.type &&
            a->node.type == colon->node.type && a->node.type == t->node.type && a->left && a->right &&
            b->left && b->right && a->right->node.type == a->node.type &&
            b->right->node.type == b->node.type && same_tree(a->left.get(), b->left.get()) &&
            (a->node.op == ASG || (!is_icon(a->right.get()) && !is_icon(b->right.get())))) {
            std::uint16_t type = a->node.type;
            P c = std::move(t->left);
            P asg = std::move(colon->left);
            P other = std::move(colon->right);
            free_tree(std::move(t));
            P p = std::move(asg->right);
            P q = std::move(other->right);
            free_tree(std::move(other));
            asg->right = simplify_node(make_node(
                QUEST, type, std::move(c), make_node(COLON, type, std::move(p), std::move(q))));
            return simplify_node(std::move(asg));
        }
    }
    // c ? x : x is x, when c has no effect.
    if (strictly_equal(colon->left.get(), colon->right.get()) && is_pure_value(*t->left) &&
        colon->left->node.type == t->node.type) {
        P arm = std::move(colon->left);
        free_tree(std::move(t));
        return arm;
    }
    // c ? 1 : 0 is c as 0 or 1; c ? 0 : 1 is !c.
    Tree* a = colon->left.get();
    Tree* b = colon->right.get();
    if (t->node.type == T_INT && is_icon(a) && is_icon(b) && can_make_boolean(t->left.get())) {
        std::int64_t va = icon_value(a->node), vb = icon_value(b->node);
        if ((va == 1 && vb == 0) || (va == 0 && vb == 1)) {
            P c = std::move(t->left);
            free_tree(std::move(t));
            if (va == 0) {
                std::uint16_t ct = c->node.type;
                c = simplify_node(make_node(EQ, T_INT, std::move(c), make_icon(ct, 0)));
            }
            return make_boolean(std::move(c));
        }
    }
    return t;
}

// (a, b): a part without effects is dropped; a chain of commas leans to
// the left, so that only parts with effects stand before its last element.
P simp_commaop(P t) {
    for (int round = 0; round < 64; ++round) {
        if (!t->left || !t->right) return t;
        if (is_pure_value(*t->left)) {
            std::uint16_t type = t->node.type;
            P b = std::move(t->right);
            free_tree(std::move(t));
            if (b->node.type != type && integral(type) && integral(b->node.type)) return as_type(std::move(b), type);
            return b;
        }
        // ((a, b), c) with b without effects is (a, c).
        Tree* a = t->left.get();
        if (a->node.op == COMMAOP && a->left && a->right && is_pure_value(*a->right)) {
            t->left = take_left(std::move(t->left));
            continue;
        }
        // (a, (c, d)) is ((a, c), d).
        Tree* b = t->right.get();
        if (b->node.op == COMMAOP && b->left && b->right) {
            P inner = std::move(t->right);
            P d = std::move(inner->right);
            inner->right = std::move(inner->left);
            inner->left = std::move(t->left);
            inner->node.type = inner->right->node.type;
            t->left = simplify_node(std::move(inner));
            t->right = std::move(d);
            continue;
        }
        return t;
    }
    return t;
}

// Operand hoisting: a comma or a store of a constant in an operand moves
// out in front of the operation, (a, b) op c becoming a, (b op c) and
// a op (x = k) becoming (x = k), (a op k). Operators whose operands are
// evaluated conditionally or in order, or are no values, keep their shape,
// and so do the operators of whole structures.
bool hoists_operands(const Tree* t) {
    switch (t->node.op) {
        case COLON: case ANDAND: case OROR: case RETURN: case SWITCH: case COMMA: case PCOMMA:
        case COMMAOP: case LOOP: case ENDLOOP: case ARGREF: case STARG: case ACONV: case CBRANCH:
        case IF: case STASG: case STCALL: case USTCALL: case CASE: case DEFAULT:
        case LABELREF: case BRANCH: case ASSERT: case NASSERT: case CALL: case UCALL: case XCALL:
        case UXCALL: case ICALL:
            return false;
        default:
            break;
    }
    std::uint16_t type = t->node.type;
    if ((type & 0xF) == T_STRUCT || (type & 0xF) == T_UNION) return false;
    return t->left != nullptr;
}

bool constant_store(const Tree* t) {
    return t && t->node.op == ASG && t->left && is_icon(t->right.get()) && integral(t->node.type) &&
           t->left->node.op == NAME;
}

// The constant a store of `asg` leaves, as a value of the assignment's type.
P stored_constant(const Tree* asg) { return make_icon(asg->node.type, icon_value(asg->right->node)); }

P hoist_operands(P t) {
    if (!hoists_operands(t.get())) return t;
    Tree* l = t->left.get();
    Tree* r = t->right.get();
    if (l->node.op == COMMAOP && l->left && l->right) {
        P comma = std::move(t->left);
        t->left = std::move(comma->right);
        comma->node.type = t->node.type;
        comma->right = simplify_node(std::move(t));
        return simplify_node(std::move(comma));
    }
    if (constant_store(l)) {
        P k = stored_constant(l);
        P copy = make_node(t->node.op, t->node.type, std::move(k), std::move(t->right));
        copy->node = t->node;
        t->right = simplify_node(std::move(copy));
        t->node.op = COMMAOP;
        t->node.type = t->right->node.type;
        return simplify_node(std::move(t));
    }
    if (r && r->node.op == COMMAOP && r->left && r->right) {
        P comma = std::move(t->right);
        t->right = std::move(comma->right);
        comma->node.type = t->node.type;
        comma->right = simplify_node(std::move(t));
        return simplify_node(std::move(comma));
    }
    if (r && constant_store(r) && t->node.op != ASG) {
        P store = std::move(t->right);
        t->right = stored_constant(store.get());
        P value = simplify_node(std::move(t));
        std::uint16_t type = value->node.type;
        return simplify_node(make_node(COMMAOP, type, std::move(store), std::move(value)));
    }
    return t;
}

CallRules& call_rules();

bool aggregate(std::uint16_t type) { return type == T_STRUCT || type == T_UNION; }

// s.m, p->m, &x and *p: (*p).m is p->m, (&s)->m is s.m, &*p is p, *&x is
// x; at level 2 and above the address of a member is the structure's
// address plus the member's offset in words.
// The type word of a pointer to `type`, or 0 when the derivations do not fit.
std::uint16_t pointer_to(std::uint16_t type) {
    if ((type & 0xC000) != 0) return 0;
    return static_cast<std::uint16_t>(((type >> 4) << 6) | 0x10 | (type & 15));
}

// A member read or written as a word of its own: a scalar, not an array,
// structure or union.
bool scalar_type(std::uint16_t type) {
    if (type < 16) return (integral(type) || is_float_type(type)) && !aggregate(type);
    return is_pointer(type);
}

// (a = b).m, a structure assignment's member: the assignment, then the
// member of a plain copy of its target or its source, (a = b), a.m.
P member_of_assignment(P t) {
    Tree* asg = t->left.get();
    if (!asg->left || !asg->right) return t;
    const Tree* pick = nullptr;
    for (const Tree* c : {asg->left.get(), asg->right.get()})
        if (!pick && c->node.op == NAME && !volatile_access(c)) pick = c;
    for (const Tree* c : {asg->left.get(), asg->right.get()})
        if (!pick && c->node.op == UMULT && !c->right && c->left && c->left->node.op == NAME &&
            !volatile_access(c) && !volatile_access(c->left.get()))
            pick = c;
    if (!pick) return t;
    P copy = copy_tree(*pick);
    P stasg = std::move(t->left);
    t->left = std::move(copy);
    std::uint16_t type = t->node.type;
    P member = simplify_node(std::move(t));
    return make_node(COMMAOP, type, std::move(stasg), std::move(member));
}

P simp_member(P t) {
    Tree* l = t->left.get();
    if (!l) return t;
    std::uint8_t op = t->node.op;
    if (op == STDOT && l->node.op == STASG && t->right) return member_of_assignment(std::move(t));
    // (p + c)->m of a member that is no bit field: the word at p plus c and
    // the member's offset in words.
    if (op == STREF && l->node.op == PLUS && is_icon(l->right.get()) && l->left && t->right &&
        is_pointer(l->node.type) && scalar_type(t->node.type)) {
        const CallRules& rules = call_rules();
        const SymbolRecord* m = rules.member ? rules.member(t->right->node) : nullptr;
        std::uint16_t pointer = pointer_to(t->node.type);
        std::int64_t words = icon_value(l->right->node) + (m ? m->offset / 16 : 0);
        if (m && (m->storage_class == C_MOS || m->storage_class == C_MOU) && m->offset % 16 == 0 &&
            pointer != 0 && fits_type(words, T_INT) && m->size > 0 && m->size <= 32) {
            P sum = std::move(t->left);
            P base = std::move(sum->left);
            free_tree(std::move(sum));
            if (base->node.type != pointer) base = make_node(PCONV, pointer, std::move(base));
            P address = simplify_node(make_node(PLUS, pointer, std::move(base), make_icon(T_INT, words)));
            P word = make_node(UMULT, t->node.type, std::move(address));
            word->node.value = m->size;
            word->node.qual = t->node.qual;
            free_tree(std::move(t));
            return simplify_node(std::move(word));
        }
    }
    if (op == STDOT && l->node.op == UMULT && l->left && !l->right && t->right) {
        t->node.op = STREF;
        t->left = take_left(std::move(t->left));
        return t;
    }
    if (op == STREF && l->node.op == UAND && l->left && !l->right && aggregate(l->left->node.type) && t->right) {
        t->node.op = STDOT;
        t->left = take_left(std::move(t->left));
        return t;
    }
    if (op == UMULT && !t->right && l->node.op == UAND && l->left && !l->right &&
        l->left->node.type == t->node.type) {
        // The UMULT's qualifiers go with it: a volatile access stays one.
        if (t->node.qual != 0 && l->left->node.qual != t->node.qual) return t;
        return take_left(take_left(std::move(t)));
    }
    if (op == UAND && !t->right && l->node.op == UMULT && l->left && !l->right && l->left->node.type >= 16 &&
        t->node.type >= 16) {
        std::uint16_t type = t->node.type;
        return as_type(take_left(take_left(std::move(t))), type);
    }
    const CallRules& rules = call_rules();
    if (op == UAND && rules.level >= 2 && rules.member && (l->node.op == STREF || l->node.op == STDOT) &&
        l->left && l->right && t->node.type >= 16) {
        const SymbolRecord* m = rules.member(l->right->node);
        if (!m || m->storage_class == C_FIELD || m->offset % 16 != 0 || m->offset / 16 > 0x7FFF) return t;
        std::uint16_t type = t->node.type;
        P base = std::move(l->left);
        if (l->node.op == STDOT) {
            std::uint16_t st = base->node.type;
            if (!aggregate(st & 0xF) || (st & 0xC000) != 0) return t;
            std::uint16_t pointer = static_cast<std::uint16_t>(((st >> 4) << 6) | 0x10 | (st & 15));
            base = make_node(UAND, pointer, std::move(base));
        } else if (base->node.type < 16) {
            l->left = std::move(base);
            return t;
        }
        std::int64_t words = m->offset / 16;
        free_tree(std::move(t));
        P address = base->node.type == type ? std::move(base) : make_node(PCONV, type, std::move(base));
        return simplify_node(make_node(PLUS, type, std::move(address), make_icon(T_INT, words)));
    }
    return t;
}

// Commas inside call arguments move in front of the call, the arguments'
// first parts in argument order: f(a, (b, c)) is b, f(a, c). The order in
// which arguments are evaluated is not fixed, so b may now come before a.
P hoist_call_commas(P t) {
    std::uint8_t op = t->node.op;
    P* list = op == XCALL ? &t->left : (op == CALL || op == STCALL) ? &t->right : nullptr;
    if (!list || !*list) return t;
    // The argument slots of the left-nested COMMA list, last to first.
    std::vector<P*> slots;
    P* cur = list;
    for (int n = 0; n < 4096 && *cur; ++n) {
        if ((*cur)->node.op == COMMA && (*cur)->left && (*cur)->right) {
            slots.push_back(&(*cur)->right);
            cur = &(*cur)->left;
        } else {
            slots.push_back(cur);
            break;
        }
    }
    std::vector<P> fronts;
    for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
        P* slot = *it;
        if (*slot && ((*slot)->node.op == ACONV || (*slot)->node.op == ARGREF) && (*slot)->left) slot = &(*slot)->left;
        if (*slot && (*slot)->node.op == COMMAOP && (*slot)->left && (*slot)->right) {
            P comma = std::move(*slot);
            fronts.push_back(std::move(comma->left));
            *slot = std::move(comma->right);
            free_tree(std::move(comma));
        }
    }
    if (fronts.empty()) return t;
    P first = std::move(fronts[0]);
    for (std::size_t i = 1; i < fronts.size(); ++i) {
        std::uint16_t type = fronts[i]->node.type;
        first = make_node(COMMAOP, type, std::move(first), std::move(fronts[i]));
    }
    std::uint16_t type = t->node.type;
    return simplify_node(make_node(COMMAOP, type, std::move(first), std::move(t)));
}

// An assertion of `test` with the message of the assertion `like`.
P assertion_like(const Tree* like, P test) {
    P a = std::make_unique<Tree>();
    a->node = like->node;
    const Tree* pair = like->left.get();
    if (pair && pair->node.op == COMMA && is_leaf(pair->right.get())) {
        P message = std::make_unique<Tree>();
        message->node = pair->right->node;
        P copy = make_node(COMMA, pair->node.type, std::move(test), std::move(message));
        copy->node = pair->node;
        a->left = std::move(copy);
    } else {
        a->left = std::move(test);
    }
    return a;
}

// ASSERT and NASSERT: an assertion that surely holds goes; one of a && b
// is two assertions; one of a || b with a b without effects tests the OR
// of both as 0 or 1.
P simp_assert(P t) {
    if (!t->left) return t;
    P* slot = &t->left;
    if (t->node.op == ASSERT && t->left->node.op == COMMA && t->left->left && is_leaf(t->left->right.get()))
        slot = &t->left->left;
    *slot = simplify_test(std::move(*slot));
    Tree* c = slot->get();
    if (is_icon(c) && icon_value(c->node) != 0) {
        free_tree(std::move(t));
        return make_icon(T_INT, 0);
    }
    if (t->node.op != ASSERT || !c->left || !c->right) return t;
    if (c->node.op == ANDAND) {
        P a = std::move(c->left);
        P b = std::move(c->right);
        P second = assertion_like(t.get(), std::move(b));
        free_tree(std::move(*slot));
        *slot = std::move(a);
        std::uint16_t type = t->node.type;
        P first = simplify_node(std::move(t));
        second = simplify_node(std::move(second));
        return simplify_node(make_node(COMMAOP, type, std::move(first), std::move(second)));
    }
    // An assertion of c ? x : y is c ? (assertion of x) : (assertion of y),
    // both with the message.
    if (c->node.op == QUEST && c->right->node.op == COLON && c->right->left && c->right->right) {
        P quest = std::move(*slot);
        P x = std::move(quest->right->left);
        P y = std::move(quest->right->right);
        P cond = std::move(quest->left);
        free_tree(std::move(quest));
        P second = assertion_like(t.get(), std::move(y));
        *slot = std::move(x);
        std::uint16_t type = t->node.type;
        P first = simplify_node(std::move(t));
        second = simplify_node(std::move(second));
        return simplify_node(make_node(QUEST, type, std::move(cond),
                                       make_node(COLON, type, std::move(first), std::move(second))));
    }
    if (c->node.op == OROR && is_pure_value(*c->right) && can_make_boolean(c->left.get()) &&
        can_make_boolean(c->right.get())) {
        c->left = make_boolean(std::move(c->left));
        c->right = make_boolean(std::move(c->right));
        c->node.op = ORB;
        c->node.type = T_INT;
        return t;
    }
    return t;
}

// The symbol of a variable, when the run knows it.
const SymbolRecord* symbol_of(const Tree* x) {
    const CallRules& rules = call_rules();
    if (!x || x->node.op != NAME || !rules.member) return nullptr;
    return rules.member(x->node);
}


// A variable whose x = x + c the later passes want as it is: an automatic,
// or a static declared in a function (above level 1).
bool keeps_step_form(const Tree* x) {
    const SymbolRecord* s = symbol_of(x);
    if (!s) return false;
    return s->storage_class == C_AUTO || s->storage_class == C_REG || s->storage_class == C_VREG ||
           (s->storage_class == C_STAT && x->node.level > 1);
}

// The value of a store that may be folded into x op= y: a variable of the
// store's own type, not volatile, evaluated without effects.
bool foldable_target(const Tree* x, std::uint16_t type) {
    return x && x->node.type == type && !volatile_access(x) && is_pure_value(*x);
}

// x = x op e as x op= e; x = e op x first becomes x = x op e for a
// commutative op. Only an operation made in x's own type folds (a pointer
// stepped by a sum or a difference of an integral amount).
P fold_asgop(P t) {
    Tree* x = t->left.get();
    Tree* r = t->right.get();
    std::uint16_t type = x->node.type;
    if (!r->left || !r->right || r->node.type != type || t->node.type != type || !foldable_target(x, type))
        return t;
    std::uint8_t op = r->node.op;
    bool commutative = op == PLUS || op == MULT || op == ANDB || op == ORB || op == XORB;
    if (commutative && same_tree(r->right.get(), x) && !same_tree(r->left.get(), x)) std::swap(r->left, r->right);
    if (!same_tree(r->left.get(), x)) return t;
    std::uint8_t to = 0;
    switch (op) {
        case PLUS: to = PLUSASG; break;
        case MINUS: to = MINUSASG; break;
        case MULT: to = MULTASG; break;
        case ANDB: to = ANDBASG; break;
        case ORB: to = ORBASG; break;
        case XORB: to = XORBASG; break;
        case DIV: to = DIVASG; break;
        case MOD: to = MODASG; break;
        case SLL: to = SLLASG; break;
        case SRL: to = SRLASG; break;
        default: return t;
    }
    std::uint16_t rt = r->right->node.type;
    bool shift = op == SLL || op == SRL;
    bool pointer_step = is_pointer(type) && (op == PLUS || op == MINUS) && integral(rt) && type_bits(rt) == 16;
    bool plain = type < 16 && (integral(type) || is_float_type(type)) && (shift ? integral(rt) : rt == type);
    if (!pointer_step && !plain) return t;
    P e = std::move(r->right);
    free_tree(std::move(t->right));
    t->right = std::move(e);
    t->node.op = to;
    // x += -c is written x -= c (a signed constant whose negation fits).
    std::int64_t neg = 0;
    if (to == PLUSASG && is_icon(t->right.get()) && negatable(t->right.get(), neg) && neg > 0) {
        t->node.op = MINUSASG;
        t->right->node.value = wrap_to_type(neg, t->right->node.type);
    }
    return t;
}

// Brings the target x up to be the right operand of e, where e is a chain
// of one commutative operator ((x + a) + b as (b + a) + x), or of a
// difference ((x + a) - b as x + (a - b)), so that the store can fold.
P reassoc_to_target(const Tree* x, P e) {
    std::uint16_t type = e->node.type;
    if (!integral(type) || !e->left || !e->right || x->node.type != type) return e;
    if (same_tree(e->left.get(), x) || same_tree(e->right.get(), x)) return e;
    std::uint8_t op = e->node.op;
    if (op == PLUS || op == ANDB || op == ORB || op == XORB) {
        if (e->right->node.type != type) return e;
        Tree* n = e->left.get();
        P* found = nullptr;
        for (int i = 0; i < 64 && n && n->node.op == op && n->node.type == type && n->left && n->right; ++i) {
            if (same_tree(n->right.get(), x)) {
                found = &n->right;
                break;
            }
            if (same_tree(n->left.get(), x)) {
                found = &n->left;
                break;
            }
            n = n->left.get();
        }
        if (!found) return e;
        std::swap(*found, e->right);
        e->left = simplify_node(std::move(e->left));
        return e;
    }
    if (op == MINUS && e->right->node.type == type) {
        e->left = reassoc_to_target(x, std::move(e->left));
        Tree* l = e->left.get();
        if (l->node.op != PLUS || l->node.type != type || !l->left || !l->right) return e;
        bool right = same_tree(l->right.get(), x) && same_type(l->left.get(), type);
        bool left = same_tree(l->left.get(), x) && same_type(l->right.get(), type);
        if (!right && !left) return e;
        P sum = std::move(e->left);
        P b = std::move(e->right);
        P a = right ? std::move(sum->left) : std::move(sum->right);
        P xx = right ? std::move(sum->right) : std::move(sum->left);
        free_tree(std::move(sum));
        free_tree(std::move(e));
        P diff = simplify_node(make_node(MINUS, type, std::move(a), std::move(b)));
        if (right) return make_node(PLUS, type, std::move(diff), std::move(xx));
        return make_node(PLUS, type, std::move(xx), std::move(diff));
    }
    return e;
}

// True when a NAME of the variable of `name` occurs in the tree.
bool sym_occurs(const Tree* name, const Tree* t) {
    std::vector<const Tree*> stack{t};
    while (!stack.empty()) {
        const Tree* n = stack.back();
        stack.pop_back();
        if (!n) continue;
        if (n->node.op == NAME && n->node.level == name->node.level && n->node.index == name->node.index &&
            n->node.value == name->node.value)
            return true;
        stack.push_back(n->left.get());
        stack.push_back(n->right.get());
    }
    return false;
}

// A target of a store whose address reads no variable but a pointer of
// its own: a variable, or an indirection through a variable.
bool simple_target(const Tree* b) {
    if (b->node.op == NAME) return true;
    return b->node.op == UMULT && !b->right && b->left && b->left->node.op == NAME;
}

// Stores (x = e), in order: a value of another integral type converted to
// the target's; x = (y = 0) as (y = 0), (x = 0); x = (c == 0), both 0 or 1,
// as x = c ^ 1; x = x op e as x op= e (an automatic keeps x = y + c and
// x = y - c, for the passes that follow steps); x = x goes (x without
// effects and not volatile); x = (x = e) is x = e; a = (b = e) for an
// automatic a as b = (a = e), so that the automatic receives the value
// first.
P simp_asg(P t) {
    if (!t->left || !t->right) return t;
    std::uint16_t type = t->left->node.type;
    Tree* r = t->right.get();
    if (r->node.op == ASG && r->left && r->right && is_zero(r->right.get()) && integral(t->node.type) &&
        integral(r->node.type)) {
        P inner = std::move(t->right);
        t->right = make_icon(t->node.type, 0);
        std::uint16_t tt = t->node.type;
        return simplify_node(make_node(COMMAOP, tt, std::move(inner), std::move(t)));
    }
    if (integral(type) && integral(r->node.type) && r->node.type != type && t->node.type == type)
        t->right = as_type(std::move(t->right), type);
    r = t->right.get();
    if (r->node.op == EQ && is_zero(r->right.get()) && r->left && is_boolean_valued(t->left.get()) &&
        is_boolean_valued(r->left.get()) && integral(type) && t->node.type == type) {
        P x = as_type(take_left(std::move(t->right)), type);
        t->right = simplify_node(make_node(XORB, type, std::move(x), make_icon(type, 1)));
        r = t->right.get();
    }
    if (r->left && r->right && r->node.op != ASG) {
        bool keep = keeps_step_form(t->left.get());
        if (!keep && !(is_float_type(r->node.type) && !is_float_type(type))) {
            if (foldable_target(t->left.get(), type)) t->right = reassoc_to_target(t->left.get(), std::move(t->right));
            t = fold_asgop(std::move(t));
            if (t->node.op != ASG) return t;
            r = t->right.get();
        }
    }
    if (t->left->node.op == r->node.op && strictly_equal(t->left.get(), r)) return std::move(t->right);
    if (r->node.op != ASG || !r->left || !r->right) return t;
    if (r->left->node.op == t->left->node.op && strictly_equal(t->left.get(), r->left.get()) &&
        r->node.type == t->node.type)
        return std::move(t->right);
    // a = (b = e) as b = (a = e): both of one type, a an automatic that b's
    // target does not name, b a variable or an indirection through one,
    // neither volatile.
    Tree* a = t->left.get();
    Tree* b = r->left.get();
    const SymbolRecord* as = symbol_of(a);
    if (as && as->storage_class == C_AUTO && r->node.type == t->node.type && b->node.type == a->node.type &&
        r->right->node.type == a->node.type && !volatile_access(a) && !volatile_access(b) &&
        simple_target(b) && !sym_occurs(a, b)) {
        const SymbolRecord* bs = symbol_of(b);
        if (b->node.op == NAME && (!bs || bs->storage_class == C_AUTO || bs->storage_class == C_FIELD)) return t;
        if (b->node.op == UMULT && !symbol_of(b->left.get())) return t;
        std::swap(t->left, r->left);
        t->right = simp_asg(std::move(t->right));
        return t;
    }
    return t;
}

// x op= e: an operand of another 16-bit integral type converted to x's
// (for the operators whose low bits do not depend on signedness), then,
// for a target without effects and not volatile, the store of x op e, its
// operation simplified, which the store rules fold back where they can.
P simp_asgop(P t) {
    if (!t->left || !t->right) return t;
    std::uint8_t base = plain_of(t->node.op);
    std::uint16_t type = t->left->node.type;
    if (base == NOP || t->node.type != type) return t;
    std::uint16_t rt = t->right->node.type;
    bool low_bits = base == PLUS || base == MINUS || base == MULT || base == ANDB || base == ORB || base == XORB;
    if (low_bits && integral(type) && integral(rt) && rt != type && type_bits(type) == 16 && type_bits(rt) == 16) {
        t->right = as_type(std::move(t->right), type);
        rt = type;
    }
    if (!foldable_target(t->left.get(), type)) return t;
    bool shift = base == SLL || base == SRL;
    bool pointer_step = is_pointer(type) && (base == PLUS || base == MINUS) && integral(rt) && type_bits(rt) == 16;
    bool plain = type < 16 && (integral(type) || is_float_type(type)) && (shift ? integral(rt) : rt == type);
    if (!pointer_step && !plain) return t;
    // An automatic's compound store stays as written for the passes that
    // follow its steps (the loop counters' x -= 1), unless the expanded
    // store does nothing and goes.
    if (keeps_step_form(t->left.get())) {
        P value = simplify_node(make_node(base, type, copy_tree(*t->left), copy_tree(*t->right)));
        P expanded = simp_asg(make_node(ASG, type, copy_tree(*t->left), std::move(value)));
        if (expanded->node.op == ASG || is_opassign(expanded->node.op)) {
            free_tree(std::move(expanded));
            return t;
        }
        free_tree(std::move(t));
        return expanded;
    }
    P value = simplify_node(make_node(base, type, copy_tree(*t->left), std::move(t->right)));
    t->right = std::move(value);
    t->node.op = ASG;
    t = simp_asg(std::move(t));
    // x *= 2^n (2^n >= 8, read in the width) is written as the shift the
    // output forms make of x * 2^n: x <<= n.
    if (t->node.op == MULTASG && integral(t->node.type) && type_bits(t->node.type) == 16 && is_icon(t->right.get())) {
        std::int64_t k = wrap_to_type(icon_value(t->right->node), t->node.type);
        int n = log2_exact(k);
        if (n >= 3) {
            t->node.op = SLLASG;
            free_tree(std::move(t->right));
            t->right = make_icon(T_INT, n);
        }
    }
    return t;
}

P simp_cbranch(P t) {
    if (!t->left) return t;
    t->left = simplify_test(std::move(t->left));
    if (!is_icon(t->left.get())) return t;
    if (icon_value(t->left->node) != 0) {
        // Never taken: nothing remains.
        free_tree(std::move(t));
        return make_icon(T_INT, 0);
    }
    free_tree(std::move(t->left));
    t->left = std::move(t->right);
    t->node.op = BRANCH;
    t->node.type = T_INT;
    return t;
}

// One case and the default: a two-way branch.
P simp_switch(P t) {
    Tree* list = t->right.get();
    if (!t->left || !list || list->node.op != COMMA || !list->left || !list->right) return t;
    Tree* c = list->left.get();
    Tree* d = list->right.get();
    if (c->node.op != CASE || d->node.op != DEFAULT || !is_icon(c->left.get()) || !c->right ||
        !d->left || !integral(t->left->node.type))
        return t;
    std::uint16_t type = t->left->node.type;
    P value = std::move(t->left);
    P k = make_icon(type, icon_value(c->left->node));
    P case_label = std::move(c->right);
    P default_label = std::move(d->left);
    free_tree(std::move(t));
    P test = simplify_node(make_node(NEQ, T_INT, std::move(value), std::move(k)));
    return make_node(IF, 0, std::move(test),
                     make_node(COMMA, T_INT, std::move(default_label), std::move(case_label)));
}

CallRules& call_rules() {
    static CallRules rules;
    return rules;
}

// A string literal, bare or converted to another pointer type.
const Tree* literal(const Tree* t) {
    if (t && t->node.op == PCONV && t->left) t = t->left.get();
    return t && t->node.op == SCON ? t : nullptr;
}

// The arguments of a call's left-nested COMMA list, first to last.
std::vector<Tree*> call_arguments(Tree* list) {
    std::vector<Tree*> out;
    while (list && list->node.op == COMMA && list->left && list->right) {
        out.push_back(list->right.get());
        list = list->left.get();
    }
    if (list) out.push_back(list);
    return {out.rbegin(), out.rend()};
}

// strlen, strcpy and memmove of string literals.
P simp_call(P t) {
    const CallRules& rules = call_rules();
    if (rules.level < 1 || !rules.library || !rules.name_of) return t;
    std::uint8_t op = t->node.op;
    if (op != CALL && op != UCALL) return t;
    const Tree* f = t->left.get();
    if (!f || f->node.op != UAND || !f->left || f->left->node.op != NAME || !t->right) return t;
    std::string name = rules.name_of(f->left->node);
    if (name.size() < 2 || name[0] != '_') return t;
    name = name.substr(1);
    if (name != "strlen" && name != "strcpy" && name != "memmove") return t;
    if (rules.defined && rules.defined(name)) return t;
    std::vector<Tree*> args = call_arguments(t->right.get());
    if (name == "strlen") {
        const Tree* s = args.size() == 1 ? literal(args[0]) : nullptr;
        if (!s || !integral(t->node.type)) return t;
        // The text up to its first NUL, never past the literal's bytes.
        std::size_t n = s->node.text.find('\0');
        if (n == std::string::npos) n = s->node.text.size();
        std::uint16_t type = t->node.type;
        free_tree(std::move(t));
        return make_icon(type, static_cast<std::int64_t>(n));
    }
    if (args.size() != (name == "strcpy" ? 2u : 3u) || !literal(args[1])) return t;
    std::uint16_t type = t->node.type;
    P list = std::move(t->right);
    if (name == "strcpy") {
        const std::string& text = literal(args[1])->node.text;
        std::size_t n = text.find('\0');
        if (n == std::string::npos) n = text.size();
        list = make_node(COMMA, 0, std::move(list), make_icon(T_UINT, static_cast<std::int64_t>(n + 1)));
    }
    free_tree(std::move(t));
    P x = make_node(XCALL, 0x10, std::move(list));  // void *memcpy(...)
    x->node.text = "memcpy";
    if (type == 0x10 || type == 0) return x;
    return make_node(PCONV, type, std::move(x));
}

}  // namespace

void set_call_rules(CallRules rules) { call_rules() = std::move(rules); }

P simplify_test(P t) {
    for (int round = 0; round < 16 && t; ++round) {
        Tree* x = t.get();
        // x != 0 tests x.
        if (x->node.op == NEQ && is_zero(x->right.get()) && x->left && integral(x->left->node.type) &&
            x->left->node.type < 16) {
            t = take_left(std::move(t));
            continue;
        }
        if (!integral(x->node.type)) return t;
        if (must_bits(x) != 0) return constant_for(std::move(t), T_INT, 1);
        if (may_bits(x) == 0) return constant_for(std::move(t), T_INT, 0);
        std::uint16_t type = x->node.type;
        Tree* l = x->left.get();
        Tree* r = x->right.get();
        int w = type_bits(type);
        bool same_operand = l && same_type(l, type);
        // x % 2^k is zero exactly when the low k bits of x are.
        if (x->node.op == MOD && same_operand && is_icon(r) && log2_exact(icon_value(r->node)) > 0) {
            std::int64_t k = icon_value(r->node);
            x->node.op = ANDB;
            x->right = make_icon(type, k - 1);
            t = simplify_node(std::move(t));
            continue;
        }
        // (x >> n) & 1 tests bit n of x.
        if (x->node.op == ANDB && is_icon(r) && icon_value(r->node) == 1 && l && l->node.op == SRL &&
            same_operand && same_type(l->left.get(), type) && is_icon(l->right.get())) {
            std::int64_t n = icon_value(l->right->node);
            if (n >= 0 && n < w) {
                P shift = std::move(x->left);
                x->left = std::move(shift->left);
                free_tree(std::move(shift));
                x->right = make_icon(type, static_cast<std::int64_t>(std::uint64_t{1} << n));
                continue;
            }
        }
        // x >> (w - 1) tests the sign bit.
        if (x->node.op == SRL && same_operand && is_icon(r) && icon_value(r->node) == w - 1) {
            x->node.op = ANDB;
            x->right = make_icon(type, sign_bit(type));
            continue;
        }
        // (x ^ m) & m, m a power of two, is tested as (x & m) ^ m.
        if (x->node.op == ANDB && same_operand && is_icon(r) && l->node.op == XORB &&
            is_icon(l->right.get()) && same_type(l->left.get(), type) &&
            wrap_to_type(icon_value(l->right->node), type) == wrap_to_type(icon_value(r->node), type) &&
            log2_exact(static_cast<std::int64_t>(wrap_to_type(icon_value(r->node), type))) >= 0) {
            P xorb = std::move(x->left);
            P m = std::move(x->right);
            P inner = simplify_node(make_node(ANDB, type, std::move(xorb->left), std::move(m)));
            xorb->left = std::move(inner);
            free_tree(std::move(t));
            t = std::move(xorb);
            continue;
        }
        // x ^ 2^k, x being 0 or 2^k, is nonzero exactly when x is zero.
        if (x->node.op == XORB && same_operand && is_icon(r) && same_type(r, type)) {
            std::uint32_t p = wrap_to_type(icon_value(r->node), type);
            if (p != 0 && (p & (p - 1)) == 0 && (may_bits(l) & ~p) == 0) {
                x->node.op = ANDB;
                t = simplify_node(std::move(t));
                std::uint16_t tt = t->node.type;
                t = make_node(EQ, T_INT, std::move(t), make_icon(tt, 0));
                continue;
            }
        }
        if (type != T_INT && type != T_UINT) return t;
        switch (x->node.op) {
            case MINUS:
            case XORB:
                // x - y and x ^ y are nonzero exactly when x differs from y.
                if (!same_operand || !r || !same_type(r, type)) return t;
                x->node.op = NEQ;
                x->node.type = T_INT;
                continue;
            case UMINUS:
            case ABS:
                if (same_operand) {
                    t = take_left(std::move(t));
                    continue;
                }
                return t;
            case SRL:
                // x >> n is nonzero exactly when a bit from n upward is.
                if (same_operand && is_icon(r) && icon_value(r->node) >= 1 && icon_value(r->node) < w) {
                    std::int64_t n = icon_value(r->node);
                    x->node.op = ANDB;
                    x->right = make_icon(type, width_mask(type) & ~((1u << n) - 1));
                    continue;
                }
                return t;
            case QUEST:
                if (r && r->node.op == COLON && r->left && r->right) {
                    r->left = simplify_test(std::move(r->left));
                    r->right = simplify_test(std::move(r->right));
                }
                return t;
            default:
                return t;
        }
    }
    return t;
}

P apply_rules(P t) {
    // Rules simplify the nodes they rebuild, which may rebuild nodes below
    // them in turn; past this depth a node keeps its shape, so that a long
    // chain from the input never deepens the stack without bound.
    static int depth = 0;
    if (depth > 64) return t;
    struct Enter {
        Enter() { ++depth; }
        ~Enter() { --depth; }
    } enter;
    if (t->left && (t->left->node.op == COMMAOP || t->left->node.op == ASG || t->right)) {
        std::uint8_t op = t->node.op;
        t = hoist_operands(std::move(t));
        if (!t || t->node.op != op) return t;
    }
    switch (t->node.op) {
        case PLUS: return simp_plus(std::move(t));
        case MINUS: return simp_minus(std::move(t));
        case MULT: return simp_mult(std::move(t));
        case DIV: return simp_div(std::move(t));
        case MOD: return simp_mod(std::move(t));
        case SLL: case SRL: return simp_shift(std::move(t));
        case UMINUS: case NOTB: case ABS: case SQR: return simp_unary(std::move(t));
        case ANDB: case ORB: case XORB: return simp_bitwise(std::move(t));
        case EQ: case NEQ: case LE: case LT: case GE: case GT:
        case ULE: case ULT: case UGE: case UGT:
            return simp_relation(std::move(t));
        case EXCLAIM:
            // !x is x == 0.
            if (t->left && integral(t->left->node.type) && t->left->node.type < 16) {
                std::uint16_t type = t->left->node.type;
                t->node.op = EQ;
                t->node.type = T_INT;
                t->right = make_icon(type, 0);
                return simplify_node(std::move(t));
            }
            return t;
        case ANDAND: case OROR: return simp_andand_oror(std::move(t));
        case QUEST: return simp_quest(std::move(t));
        case CBRANCH: return simp_cbranch(std::move(t));
        case SWITCH: return simp_switch(std::move(t));
        case CALL: case UCALL: case STCALL: case XCALL: {
            std::uint8_t op = t->node.op;
            t = hoist_call_commas(std::move(t));
            if (t->node.op != op) return t;
            return op == CALL || op == UCALL ? simp_call(std::move(t)) : std::move(t);
        }
        case COMMAOP: return simp_commaop(std::move(t));
        case ASSERT: case NASSERT: return simp_assert(std::move(t));
        case STDOT: case STREF: case UMULT: case UAND: return simp_member(std::move(t));
        case ASG: return simp_asg(std::move(t));
        case PLUSASG: case MINUSASG: case MULTASG: case ANDBASG: case ORBASG: case XORBASG:
        case DIVASG: case MODASG: case SLLASG: case SRLASG:
            return simp_asgop(std::move(t));
        default: return t;
    }
}

}  // namespace kv::refine
