#include "parse/fold.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "common/decimal_single.hpp"
#include "parse/context.hpp"
#include "parse/diag.hpp"
#include "parse/expressions.hpp"
#include "parse/icode/opcode_table.hpp"
#include "parse/symbols.hpp"
#include "parse/type_ops.hpp"

namespace kv::parse {

using namespace kv::icode;

namespace {

bool unsigned_word(std::uint32_t t) { return t >= T_UCHAR && t <= T_ULONG; }
bool floating_word(std::uint32_t t) { return t == T_FLOAT || t == T_DOUBLE || t == T_LDOUBLE; }

// The node becomes a leaf: its children go back to the pool.
void make_leaf(ParserContext& ctx, ExprNode* n, std::uint8_t op) {
    free_tree(ctx, n->left);
    free_tree(ctx, n->right);
    n->left = n->right = nullptr;
    n->depth = 1;
    n->op = op;
    n->sym = nullptr;
    n->ref_name.clear();
    n->ref_level = n->ref_index = 0;
    n->call = 0;
}

void set_icon(ParserContext& ctx, ExprNode* n, std::int64_t v) {
    make_leaf(ctx, n, ICON);
    n->text.clear();
    n->value = reduce_constant(v, n->type.type_word, n->type.size_bits);
}

std::int64_t icon_value(const ExprNode* e, bool as_unsigned) {
    return as_unsigned ? static_cast<std::int64_t>(static_cast<std::uint32_t>(e->value))
                       : static_cast<std::int64_t>(e->value);
}

}  // namespace

std::int32_t reduce_constant(std::int64_t v, std::uint32_t t, std::uint32_t n) {
    auto low32 = static_cast<std::uint32_t>(static_cast<std::uint64_t>(v));
    if (n >= 32 || n == 0) return static_cast<std::int32_t>(low32);
    std::uint32_t mask = (1u << n) - 1;
    std::uint32_t bits = low32 & mask;
    bool keep = t >= 16 || unsigned_word(t) || (t == T_ENUM && v >= 0);
    if (!keep && (bits & (1u << (n - 1)))) bits |= ~mask;
    return static_cast<std::int32_t>(bits);
}

// float, double and long double are all IEEE single on the target: a
// constant takes the single value nearest to it, and a folded operation on
// two singles, done in double and rounded once to single, gives exactly the
// target's own result. The target has no denormals: a value that rounds
// (to 24 bits at its own exponent) below the smallest normal single is a
// zero of its sign, as the run-time arithmetic makes it.
// A result rounded as the target's single: infinities and NaNs stay, a
// value below the smallest normal is a zero of its sign.
static double round_single(double x) {
    if (!std::isfinite(x)) return x;
    if (std::fabs(x) < 0x1p-100) x = std::ldexp(static_cast<double>(static_cast<float>(std::ldexp(x, 64))), -64);
    else x = static_cast<double>(static_cast<float>(x));
    if (std::fabs(x) < static_cast<double>(std::numeric_limits<float>::min())) x = std::copysign(0.0, x);
    return x;
}

static bool to_single(double& x) {
    if (!std::isfinite(x) || std::fabs(x) > static_cast<double>(std::numeric_limits<float>::max())) return false;
    x = round_single(x);
    return std::isfinite(x);
}

// The single a constant's text denotes, rounded once from the decimal
// value (false: no number, or beyond the largest single).
static bool text_single(const std::string& text, double& out) {
    std::uint32_t bits = 0;
    unsigned flags = 0;
    if (kv::decimal_to_single(text, bits, flags) == 0 || (flags & kv::kSingleOverflow)) return false;
    out = kv::single_bits_value(bits);
    return true;
}

std::string constant_text(const std::string& text) {
    double r = 0;
    if (!text_single(text, r) || r == 0) return text;
    // Written as its single when reading the text as a double and rounding
    // that to single would give another value (the double itself lies
    // half-way between two singles, or rounded across such a point), so
    // every later reader of the text gets r.
    char* end = nullptr;
    double x = std::strtod(text.c_str(), &end);
    if (end != text.c_str() && std::isfinite(x) && round_single(x) == r) {
        float toward = r > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        float away = std::nextafter(static_cast<float>(r), toward);
        if (!std::isfinite(away) || (x - r) * 2 != static_cast<double>(away) - r) return text;
    }
    return format_float(r);
}

std::string format_float(double x) {
    if (x == 0.0) x = 0.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.16e", x);
    return buf;
}

// A negative zero is kept as the negation of a zero constant (no constant
// text carries the sign): the run-time negation gives the target's -0.0.
bool is_negative_zero(const ExprNode* node) {
    double z = 0;
    return node && node->op == UMINUS && !node->right && node->left && node->left->op == FCON &&
           constant_value(node->left, z) && z == 0.0 && !std::signbit(z);
}

bool is_float_constant(const ExprNode* node) { return node && (node->op == FCON || is_negative_zero(node)); }

bool constant_value(const ExprNode* node, double& out) {
    if (is_negative_zero(node)) {
        out = -0.0;
        return true;
    }
    if (!node || node->op != FCON) return false;
    return text_single(node->text, out);
}

void int_constant_to_float(ExprNode* node) {
    bool u = unsigned_word(node->type.type_word);
    double d = static_cast<double>(icon_value(node, u));
    to_single(d);
    node->op = FCON;
    node->text = format_float(d);
    node->value = 0;
}

void float_constant_to_int(ParserContext& ctx, ExprNode* node, const TypeDesc& t) {
    std::uint32_t n = t.size_bits ? t.size_bits : 16;
    if (n > 32) n = 32;
    double limit = unsigned_word(t.type_word) || t.type_word >= 16 ? std::ldexp(1.0, static_cast<int>(n)) - 1
                                                                    : std::ldexp(1.0, static_cast<int>(n) - 1) - 1;
    double v = 0;
    if (!constant_value(node, v)) {
        diag(ctx, kWarning, 132);
        v = 0;
    }
    v = std::trunc(v);
    if (v == 0) v = 0;  // -0.0 and values above -1
    if (v > limit) {
        diag(ctx, kWarning, 132);
        v = limit;
    }
    // Below the lower limit the value wraps through the reduction; keep the
    // host conversion in range first.
    if (v < -9223372036854775808.0) v = -9223372036854775808.0;
    if (node->op != FCON) make_leaf(ctx, node, ICON);
    node->op = ICON;
    node->text.clear();
    node->type = t;
    node->value = reduce_constant(static_cast<std::int64_t>(v), t.type_word, n);
}

ExprNode* fold_integer_binary(ParserContext& ctx, ExprNode* n) {
    const ExprNode* l = n->left;
    const ExprNode* r = n->right;
    bool u = unsigned_word(l->type.type_word) || (n->op != SRL && unsigned_word(r->type.type_word));
    std::int64_t a = icon_value(l, u), b = icon_value(r, u);
    auto ua = static_cast<std::uint32_t>(l->value), ub = static_cast<std::uint32_t>(r->value);
    std::int64_t v = 0;
    switch (n->op) {
        case PLUS: v = static_cast<std::uint32_t>(ua + ub); break;
        case MINUS: v = static_cast<std::uint32_t>(ua - ub); break;
        case MULT: v = static_cast<std::uint32_t>(ua * ub); break;
        case ANDB: v = ua & ub; break;
        case ORB: v = ua | ub; break;
        case XORB: v = ua ^ ub; break;
        case ANDAND: v = (a != 0 && b != 0) ? 1 : 0; break;
        case OROR: v = (a != 0 || b != 0) ? 1 : 0; break;
        case COMMAOP: v = b; break;
        case DIV: case MOD:
            if (b == 0) {
                diag(ctx, kWarning, 134);
                v = 0;
            } else if (u) {
                v = n->op == DIV ? ua / ub : ua % ub;
            } else {
                auto sa = static_cast<std::int32_t>(ua), sb = static_cast<std::int32_t>(ub);
                if (sb == -1) v = n->op == DIV ? static_cast<std::uint32_t>(0u - ua) : 0;  // wraps at INT32_MIN
                else v = n->op == DIV ? sa / sb : sa % sb;
            }
            break;
        case SLL: v = static_cast<std::uint32_t>(ua << (ub & 31)); break;
        case SRL:
            if (unsigned_word(l->type.type_word)) {
                std::uint32_t x = static_cast<std::uint32_t>(reduce_constant(ua, T_ULONG, l->type.size_bits));
                v = x >> (ub & 31);
            } else {
                v = static_cast<std::int32_t>(ua) >> (ub & 31);
            }
            break;
        case EQ: v = a == b; break;
        case NEQ: v = a != b; break;
        case LE: v = a <= b; break;
        case LT: v = a < b; break;
        case GE: v = a >= b; break;
        case GT: v = a > b; break;
        case ULE: v = ua <= ub; break;
        case ULT: v = ua < ub; break;
        case UGE: v = ua >= ub; break;
        case UGT: v = ua > ub; break;
        default: return n;
    }
    set_icon(ctx, n, v);
    return n;
}

ExprNode* fold_integer_unary(ParserContext& ctx, ExprNode* n) {
    auto a = static_cast<std::uint32_t>(n->left->value);
    std::int64_t v = 0;
    switch (n->op) {
        case UMINUS: v = static_cast<std::uint32_t>(0u - a); break;
        case EXCLAIM: v = a == 0 ? 1 : 0; break;
        case NOTB: v = static_cast<std::uint32_t>(~a); break;
        default: return n;
    }
    set_icon(ctx, n, v);
    return n;
}

ExprNode* fold_floating(ParserContext& ctx, ExprNode* n) {
    double a = 0, b = 0;
    if (is_negative_zero(n)) return n;
    if (!constant_value(n->left, a)) return n;
    if (n->right && !constant_value(n->right, b)) return n;
    double v = 0;
    switch (n->op) {
        case PLUS: v = a + b; break;
        case MINUS: v = a - b; break;
        case UMINUS: v = -a; break;
        case MULT: v = a * b; break;
        case DIV:
            // The target's division gives an infinity (or a NaN for 0/0),
            // which no constant holds: it is left to the run time.
            if (b == 0) {
                diag(ctx, kWarning, 134);
                return n;
            }
            v = a / b;
            break;
        case COMMAOP: v = b; break;
        case ANDAND: v = (a != 0 && b != 0); break;
        case OROR: v = (a != 0 || b != 0); break;
        case EXCLAIM: v = a == 0; break;
        case EQ: v = a == b; break;
        case NEQ: v = a != b; break;
        case LE: v = a <= b; break;
        case LT: v = a < b; break;
        case GE: v = a >= b; break;
        case GT: v = a > b; break;
        default: return n;
    }
    if (!std::isfinite(v)) return n;
    if (floating_word(n->type.type_word)) {
        if (!to_single(v)) return n;
        if (v == 0 && std::signbit(v)) {
            make_leaf(ctx, n, UMINUS);
            ExprNode* zero = new_expr_node(ctx, FCON, nullptr, nullptr);
            zero->type = n->type;
            zero->text = format_float(0.0);
            zero->value = 0;
            n->left = zero;
            n->depth = 2;
            return n;
        }
        make_leaf(ctx, n, FCON);
        n->text = format_float(v);
        n->value = 0;
    } else {
        set_icon(ctx, n, v != 0 ? 1 : 0);
    }
    return n;
}

namespace {

// The value of a floating expression of constants as the target computes
// it, with the infinities and NaNs that divisions by zero give; false for
// anything else.
bool target_value(const ExprNode* n, double& out) {
    if (!n) return false;
    if (is_float_constant(n)) return constant_value(n, out);
    if (!floating_word(n->type.type_word)) return false;
    double a = 0, b = 0;
    if (n->op == UMINUS && !n->right) {
        if (!target_value(n->left, a)) return false;
        out = -a;
        return true;
    }
    if (n->op != PLUS && n->op != MINUS && n->op != MULT && n->op != DIV) return false;
    if (!target_value(n->left, a) || !target_value(n->right, b)) return false;
    switch (n->op) {
        case PLUS: out = a + b; break;
        case MINUS: out = a - b; break;
        case MULT: out = a * b; break;
        default: out = a / b; break;
    }
    out = round_single(out);
    return true;
}

}  // namespace

ExprNode* fold_for_data(ParserContext& ctx, ExprNode* n) {
    double v = 0;
    if (!n || is_float_constant(n) || !target_value(n, v)) return n;
    if (!std::isfinite(v)) v = 0;
    make_leaf(ctx, n, FCON);
    n->text = v == 0 && std::signbit(v) ? "-" + format_float(0.0) : format_float(v);
    n->value = 0;
    return n;
}

bool float_tree_to_int(ParserContext& ctx, ExprNode* n, const TypeDesc& t) {
    double v = 0;
    if (!n || is_float_constant(n) || !target_value(n, v)) return false;
    make_leaf(ctx, n, FCON);
    n->value = 0;
    if (!std::isfinite(v)) {
        // The target converts an infinity or a NaN to 0.
        n->op = ICON;
        n->text.clear();
        n->type = t;
        return true;
    }
    n->text = format_float(v);
    float_constant_to_int(ctx, n, t);
    return true;
}

ExprNode* fold_conditional(ParserContext& ctx, ExprNode* q) {
    ExprNode* test = q->left;
    ExprNode* colon = q->right;
    if (!colon || colon->op != COLON) return q;
    bool take_left = false;
    if (test->op == ICON) {
        take_left = test->value != 0;
    } else {
        double d = 0;
        if (!constant_value(test, d)) return q;
        take_left = d != 0.0;
    }
    ExprNode* arm = take_left ? colon->left : colon->right;
    ExprNode* other = take_left ? colon->right : colon->left;
    arm->type = colon->type;
    free_tree(ctx, other);
    free_tree(ctx, test);
    colon->left = colon->right = nullptr;
    free_expr_node(ctx, colon);
    q->left = q->right = nullptr;
    free_expr_node(ctx, q);
    return arm;
}

ExprNode* fold(ParserContext& ctx, ExprNode* n) {
    if (!n) return n;
    ExprNode* l = n->left;
    ExprNode* r = n->right;
    if (n->op == QUEST && l && (l->op == ICON || is_float_constant(l))) return fold_conditional(ctx, n);
    if (!l) return n;
    if (l->op == ICON) {
        if (!r) return fold_integer_unary(ctx, n);
        if (r->op == ICON) return fold_integer_binary(ctx, n);
        return n;
    }
    if (is_float_constant(l) && (!r || is_float_constant(r))) return fold_floating(ctx, n);
    return n;
}

namespace {

bool pointer_constant(const ExprNode* e) { return e && e->op == PCONV && e->left && e->left->op == ICON; }

long member_offset(const ExprNode* member_ref) {
    const ExprNode* m = member_ref->right;
    return m && m->sym ? m->sym->value : 0;
}

}  // namespace

ExprNode* fold_address(ParserContext& ctx, ExprNode* u) {
    ExprNode* e = u->left;
    if (!e) return u;
    if (e->op == UMULT && e->left) {
        ExprNode* x = e->left;
        x->type = u->type;
        x->flags |= 1;
        e->left = nullptr;
        free_expr_node(ctx, e);
        u->left = nullptr;
        free_expr_node(ctx, u);
        return x;
    }
    long bits = 0;
    while (e && e->op == STDOT) {
        bits += member_offset(e);
        e = e->left;
    }
    ExprNode* base = nullptr;
    if (e && e->op == STREF) {
        bits += member_offset(e);
        base = e->left;
    } else if (e && e->op == UMULT && e != u->left) {
        base = e->left;
    }
    if (!pointer_constant(base)) return u;
    // Detach the constant, then free the member chain above it.
    for (ExprNode* p = u->left; p; p = p->left)
        if (p->left == base) {
            p->left = nullptr;
            break;
        }
    TypeDesc t = u->type;
    free_tree(ctx, u);
    base->left->value = reduce_constant(static_cast<std::int64_t>(base->left->value) + bits / 16, T_UNSIGNED, 16);
    base->type = t;
    base->flags |= 1;
    return base;
}

ExprNode* fold_pointer_constant(ParserContext& ctx, ExprNode* n) {
    if (n->op != PLUS && n->op != MINUS) return n;
    ExprNode* l = n->left;
    ExprNode* r = n->right;
    ExprNode* p = nullptr;
    std::int64_t delta = 0;
    if (pointer_constant(l) && r && r->op == ICON) {
        p = l;
        delta = n->op == PLUS ? r->value : -static_cast<std::int64_t>(r->value);
        n->left = nullptr;
    } else if (n->op == PLUS && l && l->op == ICON && pointer_constant(r)) {
        p = r;
        delta = l->value;
        n->right = nullptr;
    } else {
        return n;
    }
    p->left->value = reduce_constant(static_cast<std::int64_t>(p->left->value) + delta, T_UNSIGNED, 16);
    p->type = n->type;
    free_tree(ctx, n);
    return p;
}

}  // namespace kv::parse
