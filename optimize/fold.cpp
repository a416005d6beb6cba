#include "optimize/fold.hpp"

#include "optimize/flow.hpp"
#include "optimize/rules.hpp"

#include <cmath>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kv::refine {

using namespace icode;

int type_bits(std::uint16_t type) {
    if (type >= 16) return (type >> 4 & 3) == D_PTR ? 16 : 0;
    switch (type & 15) {
        case T_CHAR: case T_SCHAR: case T_SHORT: case T_INT: case T_ENUM:
        case T_UCHAR: case T_USHORT: case T_UINT:
            return 16;
        case T_LONG: case T_ULONG: case T_FLOAT: case T_DOUBLE: case T_LDOUBLE:
            return 32;
        default:
            return 0;
    }
}

bool is_unsigned_type(std::uint16_t type) {
    if (type >= 16) return (type >> 4 & 3) == D_PTR;
    return (type & 15) >= T_UCHAR;
}

bool is_float_type(std::uint16_t type) {
    if (type >= 16) return false;
    std::uint16_t b = type & 15;
    return b == T_FLOAT || b == T_DOUBLE || b == T_LDOUBLE;
}

bool is_integral_type(std::uint16_t type) {
    if (type >= 16) return (type >> 4 & 3) == D_PTR;
    switch (type & 15) {
        case T_CHAR: case T_SCHAR: case T_SHORT: case T_INT: case T_ENUM: case T_LONG:
        case T_UCHAR: case T_USHORT: case T_UINT: case T_ULONG:
            return true;
        default:
            return false;
    }
}

std::uint32_t wrap_to_type(std::int64_t v, std::uint16_t type) {
    std::uint64_t u = static_cast<std::uint64_t>(v);
    return type_bits(type) == 16 ? static_cast<std::uint32_t>(u & 0xFFFF)
                                 : static_cast<std::uint32_t>(u & 0xFFFFFFFF);
}

std::int64_t icon_value(const Node& n) {
    std::uint32_t v = wrap_to_type(n.value, n.type);
    if (is_unsigned_type(n.type)) return v;
    if (type_bits(n.type) == 16) return static_cast<std::int16_t>(v);
    return static_cast<std::int32_t>(v);
}

std::unique_ptr<Tree> make_node(std::uint8_t op, std::uint16_t type, std::unique_ptr<Tree> left,
                                std::unique_ptr<Tree> right) {
    auto t = std::make_unique<Tree>();
    t->node.op = op;
    t->node.type = type;
    t->left = std::move(left);
    t->right = std::move(right);
    return t;
}

std::unique_ptr<Tree> make_icon(std::uint16_t type, std::int64_t value) {
    auto t = make_node(ICON, type);
    t->node.value = wrap_to_type(value, type);
    return t;
}

std::string normalize_float_text(std::string_view in) {
    std::size_t i = 0, n = in.size();
    char sign = '+';
    if (i < n && (in[i] == '+' || in[i] == '-')) sign = in[i++];
    bool point = false;
    long zeros_after_point = 0;
    while (i < n && (in[i] == '0' || in[i] == '.')) {
        if (in[i] == '.') point = true;
        else if (point) ++zeros_after_point;
        ++i;
    }
    if (i >= n || in[i] < '1' || in[i] > '9') return "+0.0";
    char first = in[i++];
    long e = point ? -(zeros_after_point + 1) : 0;
    std::string frac;
    while (i < n && ((in[i] >= '0' && in[i] <= '9') || in[i] == '.')) {
        if (in[i] == '.') {
            point = true;
        } else {
            frac += in[i];
            if (!point) ++e;
        }
        ++i;
    }
    if (i < n && (in[i] == 'e' || in[i] == 'E')) {
        // The exponent as "%d" reads it: optional sign, then digits.
        ++i;
        bool neg = false;
        if (i < n && (in[i] == '+' || in[i] == '-')) neg = in[i++] == '-';
        long x = 0;
        while (i < n && in[i] >= '0' && in[i] <= '9') {
            if (x < 100000000) x = x * 10 + (in[i] - '0');
            ++i;
        }
        e += neg ? -x : x;
    }
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    std::string out(1, sign);
    if (e >= 1 && e <= 4) {
        std::string digits = std::string(1, first) + frac;
        while (digits.size() < static_cast<std::size_t>(e) + 1) digits += '0';
        std::string rest = digits.substr(static_cast<std::size_t>(e) + 1);
        out += digits.substr(0, static_cast<std::size_t>(e) + 1) + "." + (rest.empty() ? "0" : rest);
        return out;
    }
    if (e >= -3 && e <= -1) {
        out += "0." + std::string(static_cast<std::size_t>(-e - 1), '0') + first + frac;
        return out;
    }
    out += std::string(1, first) + "." + (frac.empty() ? "0" : frac);
    if (e != 0) out += "e" + std::to_string(e);
    return out;
}

void free_tree(std::unique_ptr<Tree> t) {
    std::vector<std::unique_ptr<Tree>> stack;
    if (t) stack.push_back(std::move(t));
    while (!stack.empty()) {
        std::unique_ptr<Tree> x = std::move(stack.back());
        stack.pop_back();
        if (x->left) stack.push_back(std::move(x->left));
        if (x->right) stack.push_back(std::move(x->right));
    }
}

namespace {

// Rewrites every node of a tree bottom-up (operands before the node that
// holds them), with an explicit stack of owning slots rather than
// recursion, since the depth comes from the input.
template <class Rule>
std::unique_ptr<Tree> rewrite_bottom_up(std::unique_ptr<Tree> root, Rule rule) {
    struct Frame {
        std::unique_ptr<Tree>* slot;
        bool expanded;
    };
    std::vector<Frame> stack{{&root, false}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (!*f.slot) {
            stack.pop_back();
            continue;
        }
        if (!f.expanded) {
            f.expanded = true;
            Tree* t = f.slot->get();
            if (t->right) stack.push_back({&t->right, false});
            if (t->left) stack.push_back({&t->left, false});
            continue;
        }
        std::unique_ptr<Tree>* slot = f.slot;
        stack.pop_back();
        *slot = rule(std::move(*slot));
    }
    return root;
}

}  // namespace

namespace {

bool is_icon(const Tree* t) { return t && t->node.op == ICON && is_integral_type(t->node.type); }

bool is_relation(std::uint8_t op) { return op >= EQ && op <= UGT; }

// Folds a binary operator over two constants; false when it must stay.
bool fold_binary(std::uint8_t op, std::uint16_t type, const Node& a, const Node& b,
                 std::int64_t& out) {
    std::int64_t x = icon_value(a), y = icon_value(b);
    int bits = type_bits(type);
    if (!is_relation(op) && (bits == 0 || !is_integral_type(type))) return false;
    bool uns = is_unsigned_type(type);
    switch (op) {
        case PLUS: out = x + y; return true;
        case MINUS: out = x - y; return true;
        case MULT:
            // Unsigned 32-bit constants may pass 2^63 as a product; only the
            // low bits are kept.
            out = static_cast<std::int64_t>(static_cast<std::uint64_t>(x) * static_cast<std::uint64_t>(y));
            return true;
        case DIV:
        case MOD: {
            if (y == 0) return false;
            // The one quotient that overflows 32 bits stays for run time.
            if (!uns && bits == 32 && x == INT32_MIN && y == -1) return false;
            if (uns) {
                std::uint64_t ux = wrap_to_type(x, type), uy = wrap_to_type(y, type);
                out = static_cast<std::int64_t>(op == DIV ? ux / uy : ux % uy);
            } else {
                out = op == DIV ? x / y : x % y;
            }
            return true;
        }
        case ANDB: out = x & y; return true;
        case ORB: out = x | y; return true;
        case XORB: out = x ^ y; return true;
        case SLL:
            if (y < 0 || y >= bits) return false;
            out = static_cast<std::int64_t>(static_cast<std::uint64_t>(x) << y);
            return true;
        case SRL:
            if (y < 0 || y >= bits) return false;
            if (uns) out = static_cast<std::int64_t>(wrap_to_type(x, type) >> y);
            else out = x >> y;
            return true;
        case EQ: out = x == y; return true;
        case NEQ: out = x != y; return true;
        case LT: out = x < y; return true;
        case LE: out = x <= y; return true;
        case GT: out = x > y; return true;
        case GE: out = x >= y; return true;
        case ULT: case ULE: case UGT: case UGE: {
            std::uint64_t ux = wrap_to_type(x, a.type), uy = wrap_to_type(y, b.type);
            out = op == ULT ? ux < uy : op == ULE ? ux <= uy : op == UGT ? ux > uy : ux >= uy;
            return true;
        }
        default:
            return false;
    }
}

bool is_fcon(const Tree* t) { return t && t->node.op == FCON && is_float_type(t->node.type); }

// Floating constants folded as the target computes them: float and double
// are both single, so the operands are read as singles and the result,
// computed in double precision, is rounded to single (double holds every
// sum, difference, product, quotient and root of singles closely enough
// for that one rounding to be the single operation's). A result that no
// normal single holds, a negative zero (which no constant text keeps), a
// division by zero or a root of a negative value stays.
std::unique_ptr<Tree> fold_float(std::unique_ptr<Tree> t) {
    Node& n = t->node;
    Tree* l = t->left.get();
    Tree* r = t->right.get();
    int arity = opcode_arity(n.op);
    if (!is_fcon(l) || l->node.type == T_LDOUBLE) return t;
    if (arity == 2 && (!is_fcon(r) || r->node.type != l->node.type)) return t;
    if (arity != 1 && arity != 2) return t;
    auto single = [](const std::string& text) {
        return static_cast<double>(static_cast<float>(std::strtod(text.c_str(), nullptr)));
    };
    double a = single(l->node.text);
    double b = arity == 2 ? single(r->node.text) : 0.0;
    if (is_relation(n.op)) {
        bool v;
        switch (n.op) {
            case EQ: v = a == b; break;
            case NEQ: v = a != b; break;
            case LT: v = a < b; break;
            case LE: v = a <= b; break;
            case GT: v = a > b; break;
            case GE: v = a >= b; break;
            default: return t;
        }
        free_tree(std::move(t));
        return make_icon(T_INT, v ? 1 : 0);
    }
    double v;
    switch (n.op) {
        case PLUS: v = a + b; break;
        case MINUS: v = a - b; break;
        case MULT: v = a * b; break;
        case DIV:
            if (b == 0) return t;
            v = a / b;
            break;
        case UMINUS: v = -a; break;
        case ABS: v = std::fabs(a); break;
        case SQR: v = a * a; break;
        case SQRT:
            if (a < 0) return t;
            v = std::sqrt(a);
            break;
        default:
            return t;
    }
    // A result beyond the single range, or too small for a normal single,
    // is left to the run-time arithmetic (the assembler refuses such a
    // constant).
    if (!std::isfinite(v) || std::isinf(static_cast<float>(v)) ||
        (v != 0 && std::fabs(v) < static_cast<double>(std::numeric_limits<float>::min())) ||
        (v == 0 && std::signbit(v)))
        return t;
    v = static_cast<double>(static_cast<float>(v));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", v);
    std::unique_ptr<Tree> keep = std::move(t->left);
    keep->node.text = normalize_float_text(buf);
    free_tree(std::move(t));
    return keep;
}

}  // namespace

// One node whose children are already simplified.
std::unique_ptr<Tree> simplify_node(std::unique_ptr<Tree> t) {
    if (!t) return t;
    std::uint8_t op = t->node.op;
    if (is_fcon(t->left.get())) {
        t = fold_float(std::move(t));
        if (t->node.op == FCON || t->node.op == ICON) return t;
    }
    if (opcode_arity(op) == 2 && is_icon(t->left.get()) && is_icon(t->right.get())) {
        std::int64_t v;
        if (fold_binary(op, t->node.type, t->left->node, t->right->node, v)) {
            std::uint16_t type = t->node.type;
            free_tree(std::move(t));
            return make_icon(type, v);
        }
        return t;
    }
    if (opcode_arity(op) == 1 && is_icon(t->left.get()) && is_integral_type(t->node.type)) {
        std::int64_t x = icon_value(t->left->node);
        std::int64_t v;
        switch (op) {
            case UMINUS: v = -x; break;
            case NOTB: v = ~x; break;
            case EXCLAIM: v = x == 0; break;
            case SCONV: case UPLUS: v = x; break;
            default: return t;
        }
        std::uint16_t type = t->node.type;
        free_tree(std::move(t));
        return make_icon(type, v);
    }
    // An integer constant converted to a floating type (an argument's
    // conversion keeps its node): the value rounded to the nearest single
    // (ties to even), as the conversion at run time makes it.
    if ((op == SCONV || op == ACONV) && is_icon(t->left.get()) && is_float_type(t->node.type) &&
        is_integral_type(t->left->node.type)) {
        float f = static_cast<float>(icon_value(t->left->node));
        char buf[48];
        std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
        auto c = make_node(FCON, t->node.type);
        c->node.text = normalize_float_text(buf);
        if (op == ACONV) {
            free_tree(std::move(t->left));
            t->left = std::move(c);
            return t;
        }
        free_tree(std::move(t));
        return c;
    }
    t = apply_rules(std::move(t));
    if (!t) return t;
    Node& n = t->node;
    op = n.op;
    // x + 0, x - 0, x * 1, x | 0, x ^ 0 keep x when the types agree.
    if ((op == PLUS || op == MINUS || op == MULT || op == ORB || op == XORB || op == SLL ||
         op == SRL) &&
        is_icon(t->right.get()) && t->left && t->left->node.type == n.type &&
        is_integral_type(n.type)) {
        std::int64_t c = icon_value(t->right->node);
        bool identity = op == MULT ? c == 1 : c == 0;
        if (identity) {
            std::unique_ptr<Tree> keep = std::move(t->left);
            free_tree(std::move(t));
            return keep;
        }
    }
    // The logical not of an integer relation is the inverse relation.
    if (op == EXCLAIM && t->left && is_relation(t->left->node.op) && t->left->left &&
        is_integral_type(t->left->left->node.type)) {
        std::unique_ptr<Tree> rel = std::move(t->left);
        free_tree(std::move(t));
        return negate_test(std::move(rel));
    }
    // A test of a logical not of a logical not is the value as a boolean.
    if (op == EXCLAIM && t->left && t->left->node.op == EXCLAIM && t->left->left &&
        is_relation(t->left->left->node.op)) {
        std::unique_ptr<Tree> keep = std::move(t->left->left);
        free_tree(std::move(t));
        return keep;
    }
    return t;
}

std::unique_ptr<Tree> simplify(std::unique_ptr<Tree> root) {
    return rewrite_bottom_up(std::move(root), simplify_node);
}

namespace {

std::uint32_t type_mask(std::uint16_t type) { return type_bits(type) == 32 ? 0xFFFFFFFF : 0xFFFF; }

// A positive constant of the same type with the value -c, when -c stays positive.
bool negated_positive(const Tree* c, std::uint16_t type, std::unique_ptr<Tree>& out) {
    if (!is_icon(c) || !is_integral_type(type) || is_unsigned_type(c->node.type)) return false;
    std::int64_t v = icon_value(c->node);
    if (v >= 0) return false;
    std::int64_t neg = -v;
    std::int64_t max = type_bits(c->node.type) == 16 ? 0x7FFF : 0x7FFFFFFF;
    if (neg > max) return false;
    out = make_icon(c->node.type, neg);
    return true;
}

// A switch's range (last case value minus the first, the cases in ascending
// order) and its number of cases, counted again from its case list.
void recount_switch(Tree& sw) {
    std::vector<const Tree*> stack{sw.right.get()};
    std::uint16_t count = 0;
    std::uint32_t first = 0, last = 0;
    // The list is a chain of COMMA nodes; its cases come in prefix order.
    while (!stack.empty()) {
        const Tree* c = stack.back();
        stack.pop_back();
        if (!c) continue;
        if (c->node.op == COMMA) {
            stack.push_back(c->right.get());
            stack.push_back(c->left.get());
        } else if (c->node.op == CASE && c->left) {
            std::uint32_t v = wrap_to_type(icon_value(c->left->node), sw.node.type);
            if (count == 0) first = v;
            last = v;
            if (count < 0xFFFF) ++count;
        }
    }
    sw.node.count = count;
    sw.node.value = count == 0 ? 0 : wrap_to_type(static_cast<std::int64_t>(last) - first, sw.node.type);
}

// (a -= c) + c is the post-decrement of a by c, (a += c) - c the
// post-increment: the value is a's old one. Integral types only, where the
// two steps cancel exactly. Returns null when `t` has another shape.
std::unique_ptr<Tree> post_step(std::unique_ptr<Tree>& t, std::uint8_t inner_op, std::uint8_t post_op) {
    Tree* in = t->left.get();
    std::uint16_t type = t->node.type;
    if (!in || in->node.op != inner_op || !is_integral_type(type) || in->node.type != type ||
        !is_icon(t->right.get()) || !is_icon(in->right.get()) || !in->left)
        return nullptr;
    if (wrap_to_type(icon_value(in->right->node), type) != wrap_to_type(icon_value(t->right->node), type))
        return nullptr;
    std::unique_ptr<Tree> keep = std::move(t->left);
    keep->node.op = post_op;
    free_tree(std::move(t));
    return keep;
}

// The opcode after exchanging the operands of a binary operator; 0 when
// the operands cannot be exchanged.
std::uint8_t swapped_op(std::uint8_t op) {
    switch (op) {
        case PLUS: case MULT: case ANDB: case ORB: case XORB: case EQ: case NEQ: return op;
        case LE: return GE;
        case GE: return LE;
        case LT: return GT;
        case GT: return LT;
        case ULE: return UGE;
        case UGE: return ULE;
        case ULT: return UGT;
        case UGT: return ULT;
        default: return 0;
    }
}

std::uint8_t compound_op(std::uint8_t op) {
    switch (op) {
        case PLUS: return PLUSASG;
        case MINUS: return MINUSASG;
        case MULT: return MULTASG;
        case ANDB: return ANDBASG;
        case ORB: return ORBASG;
        case XORB: return XORBASG;
        case DIV: return DIVASG;
        case MOD: return MODASG;
        case SLL: return SLLASG;
        case SRL: return SRLASG;
        default: return 0;
    }
}

// A type that its own usual arithmetic conversions keep: the operation of
// x op x is made in x's type.
bool keeps_own_arithmetic(std::uint16_t type) {
    switch (type) {
        case T_INT: case T_UINT: case T_LONG: case T_ULONG: case T_FLOAT: case T_DOUBLE:
        case T_LDOUBLE:
            return true;
        default:
            return false;
    }
}

std::unique_ptr<Tree> unsimplify_node(std::unique_ptr<Tree> t);

// (a * k) + c with c a whole multiple of k, all of one integral type, as
// (a + c / k) * k: equal in the type's wrapping arithmetic, since c is
// exactly (c / k) * k. Null when `t` has another shape.
std::unique_ptr<Tree> scaled_sum(std::unique_ptr<Tree>& t) {
    std::uint16_t type = t->node.type;
    Tree* m = t->left.get();
    if (type >= 16 || !is_integral_type(type) || !m || m->node.op != MULT || m->node.type != type ||
        !m->left || m->left->node.type != type || !is_icon(m->right.get()) ||
        m->right->node.type != type || !is_icon(t->right.get()) || t->right->node.type != type)
        return nullptr;
    std::int64_t k = icon_value(m->right->node);
    std::int64_t c = icon_value(t->right->node);
    if (k == 0 || c == 0 || c % k != 0) return nullptr;
    std::unique_ptr<Tree> mult = std::move(t->left);
    std::unique_ptr<Tree> sum = make_node(PLUS, type, std::move(mult->left), make_icon(type, c / k));
    free_tree(std::move(t));
    mult->left = unsimplify_node(std::move(sum));
    return unsimplify_node(std::move(mult));
}

// x = y op x as x = x op' y, then x = x op y as x op= y, for a variable x
// that is not volatile and an operation made in x's own type (a pointer
// stepped by a sum or a difference of its own type).
std::unique_ptr<Tree> compound_assignment(std::unique_ptr<Tree> t) {
    Tree* x = t->left.get();
    Tree* r = t->right.get();
    if (!x || !r || x->node.op != NAME || (x->node.qual & Q_VOLATILE) != 0 || !r->left || !r->right)
        return t;
    std::uint8_t swapped = swapped_op(r->node.op);
    if (swapped != 0 && same_tree(r->right.get(), x) && !same_tree(r->left.get(), x)) {
        std::swap(r->left, r->right);
        r->node.op = swapped;
    }
    std::uint8_t op = compound_op(r->node.op);
    bool pointer_step = (x->node.type >> 4 & 3) == D_PTR && (op == PLUSASG || op == MINUSASG);
    if (op == 0 || !same_tree(r->left.get(), x) || r->node.type != x->node.type ||
        t->node.type != x->node.type || !(keeps_own_arithmetic(x->node.type) || pointer_step))
        return t;
    std::unique_ptr<Tree> y = std::move(r->right);
    free_tree(std::move(t->right));
    t->right = std::move(y);
    t->node.op = op;
    return unsimplify_node(std::move(t));
}

std::unique_ptr<Tree> unsimplify_node(std::unique_ptr<Tree> t) {
    Node& n = t->node;
    std::unique_ptr<Tree> pos;
    switch (n.op) {
        case ICON:
            // A constant of a signed 16-bit type is written sign-extended,
            // as the parser writes it: the code generator widens it to a
            // long from the whole value.
            if (n.type < 16 && is_integral_type(n.type) && !is_unsigned_type(n.type) && type_bits(n.type) == 16)
                n.value = static_cast<std::uint32_t>(icon_value(n));
            break;
        case PLUS:
            // A constant added to a constant address is one constant address.
            if (t->left && t->left->node.op == PCONV && is_icon(t->left->left.get()) &&
                is_icon(t->right.get())) {
                Node& c1 = t->left->left->node;
                c1.value = wrap_to_type(icon_value(c1) + icon_value(t->right->node), c1.type);
                std::unique_ptr<Tree> keep = std::move(t->left);
                keep->node.type = n.type;
                free_tree(std::move(t));
                return keep;
            }
            if (std::unique_ptr<Tree> post = post_step(t, MINUSASG, MINMIN)) return post;
            if (std::unique_ptr<Tree> scaled = scaled_sum(t)) return scaled;
            if (n.type < 16 && negated_positive(t->right.get(), n.type, pos)) {
                n.op = MINUS;
                free_tree(std::move(t->right));
                t->right = std::move(pos);
            }
            break;
        case PLUSASG:
            if (negated_positive(t->right.get(), n.type, pos)) {
                n.op = MINUSASG;
                free_tree(std::move(t->right));
                t->right = std::move(pos);
            }
            break;
        case MINUS:
            if (std::unique_ptr<Tree> post = post_step(t, PLUSASG, PLUSPLUS)) return post;
            if (n.type < 16 && negated_positive(t->right.get(), n.type, pos)) {
                n.op = PLUS;
                free_tree(std::move(t->right));
                t->right = std::move(pos);
            }
            break;
        case UMINUS: {
            // Negation moves into the operand where that costs nothing:
            // -(a * k) as a * -k, -(a - b) as b - a, -((a - b) * c) as (b - a) * c.
            Tree* x = t->left.get();
            if (!x || !is_integral_type(n.type) || n.type >= 16 || x->node.type != n.type) break;
            if (x->node.op == MULT && is_icon(x->right.get()) &&
                x->right->node.type == n.type &&
                (wrap_to_type(2 * icon_value(x->right->node), n.type) & type_mask(n.type)) != 0) {
                Node& k = x->right->node;
                k.value = wrap_to_type(-icon_value(k), k.type);
                std::unique_ptr<Tree> keep = std::move(t->left);
                free_tree(std::move(t));
                return unsimplify_node(std::move(keep));
            }
            Tree* d = x->node.op == MULT ? x->left.get() : x;
            if (d && d->node.op == MINUS && d->node.type == n.type && d->left && d->right) {
                std::swap(d->left, d->right);
                std::unique_ptr<Tree> keep = std::move(t->left);
                free_tree(std::move(t));
                if (keep->node.op == MULT) keep->left = unsimplify_node(std::move(keep->left));
                return unsimplify_node(std::move(keep));
            }
            break;
        }
        case ANDBASG:
        case ORBASG:
        case XORBASG:
            // The constant operand is given the assignment's type.
            if (is_icon(t->right.get()) && t->right->node.type != n.type && is_integral_type(n.type) &&
                is_integral_type(t->right->node.type)) {
                Node& c = t->right->node;
                c.value = wrap_to_type(icon_value(c), n.type);
                c.type = n.type;
            }
            break;
        case SWITCH:
            recount_switch(*t);
            break;
        case ASG:
            return compound_assignment(std::move(t));
        case MULT:
            if (is_icon(t->right.get()) && is_integral_type(n.type) && n.type < 16 && t->left &&
                t->left->node.type == n.type) {
                // Read in the width: x * -32768 is x << 15 in 16 bits.
                std::int64_t k = wrap_to_type(icon_value(t->right->node), n.type);
                if (k >= 8 && (k & (k - 1)) == 0) {
                    int shift = 0;
                    while ((std::int64_t{1} << shift) < k) ++shift;
                    n.op = SLL;
                    free_tree(std::move(t->right));
                    t->right = make_icon(T_INT, shift);
                }
            }
            break;
        case ANDB: {
            // The mask applied before the shift: (a << s) & c as (a & (c >> s)) << s,
            // (a * 2^j) & c with c a positive multiple of 2^j as (a & c / 2^j) * 2^j.
            Tree* x = t->left.get();
            if (!x || !is_integral_type(n.type) || n.type >= 16 || x->node.type != n.type ||
                !is_icon(t->right.get()) || !is_icon(x->right.get()) || !x->left)
                break;
            std::uint32_t mask = type_mask(n.type);
            std::uint32_t c = wrap_to_type(icon_value(t->right->node), n.type) & mask;
            std::int64_t k = icon_value(x->right->node);
            int shift = -1;
            if (x->node.op == SLL && k >= 0 && k < type_bits(n.type)) {
                shift = static_cast<int>(k);
            } else if (x->node.op == MULT && k > 1 && (k & (k - 1)) == 0 && k <= mask &&
                       icon_value(t->right->node) > 0 && c % static_cast<std::uint32_t>(k) == 0) {
                shift = 0;
                while ((std::int64_t{1} << shift) < k) ++shift;
            }
            if (shift < 0) break;
            std::uint32_t inner = (c >> shift) & (mask >> shift);
            std::unique_ptr<Tree> outer = std::move(t->left);
            std::unique_ptr<Tree> a = std::move(outer->left);
            outer->left = make_node(ANDB, n.type, std::move(a), make_icon(n.type, inner));
            free_tree(std::move(t));
            return outer;
        }
        case XORB:
            if (is_icon(t->right.get()) && is_integral_type(n.type) && n.type < 16 &&
                (wrap_to_type(icon_value(t->right->node), n.type) & type_mask(n.type)) == type_mask(n.type)) {
                n.op = NOTB;
                free_tree(std::move(t->right));
            }
            break;
        case SCONV:
        case PCONV:
            if (t->left && t->left->node.type == n.type) {
                std::unique_ptr<Tree> keep = std::move(t->left);
                free_tree(std::move(t));
                return keep;
            }
            break;
        default:
            break;
    }
    return t;
}

}  // namespace

std::unique_ptr<Tree> unsimplify(std::unique_ptr<Tree> root) {
    return rewrite_bottom_up(std::move(root), unsimplify_node);
}

bool is_pure_value(const Tree& root) {
    std::vector<const Tree*> stack{&root};
    while (!stack.empty()) {
        const Tree* t = stack.back();
        stack.pop_back();
        if (!t) continue;
        const Node& n = t->node;
        switch (n.op) {
            case NAME: case UMULT: case STDOT: case STREF:
                if (n.qual & Q_VOLATILE) return false;
                break;
            case ICON: case FCON: case SCON: case PLUS: case MINUS: case UMINUS: case MULT:
            case ANDB: case UAND: case ORB: case XORB: case QUEST: case COLON: case ANDAND:
            case OROR: case UPLUS: case COMMAOP: case DIV: case MOD: case SLL: case SRL:
            case EXCLAIM: case NOTB: case EQ: case NEQ: case LE: case LT: case GE: case GT:
            case ULE: case ULT: case UGE: case UGT: case SCONV: case PCONV: case PMCONV:
            case PVCONV: case ABS:
                break;
            default:
                return false;
        }
        stack.push_back(t->left.get());
        stack.push_back(t->right.get());
    }
    return true;
}

std::unique_ptr<Tree> negate_test(std::unique_ptr<Tree> t) {
    Node& n = t->node;
    static constexpr std::uint8_t inverse[][2] = {
        {EQ, NEQ}, {NEQ, EQ}, {LT, GE}, {GE, LT}, {LE, GT}, {GT, LE},
        {ULT, UGE}, {UGE, ULT}, {ULE, UGT}, {UGT, ULE}};
    for (const auto& row : inverse) {
        if (n.op == row[0]) {
            n.op = row[1];
            // An equality with zero inverted is the logical not of the value.
            if (n.op == EQ && is_icon(t->right.get()) && icon_value(t->right->node) == 0 &&
                t->left && is_integral_type(t->left->node.type)) {
                auto x = std::move(t->left);
                free_tree(std::move(t));
                return make_node(EXCLAIM, T_INT, std::move(x));
            }
            return t;
        }
    }
    if (n.op == EXCLAIM && t->left) {
        auto x = std::move(t->left);
        free_tree(std::move(t));
        return x;
    }
    if (is_icon(t.get())) {
        bool zero = icon_value(n) == 0;
        free_tree(std::move(t));
        return make_icon(T_INT, zero ? 1 : 0);
    }
    return simplify(make_node(EXCLAIM, T_INT, std::move(t)));
}

}  // namespace kv::refine
