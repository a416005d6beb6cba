// The constant expressions of #if and #elif.
#include <cstdint>

#include "parse/context.hpp"
#include "parse/diag.hpp"
#include "parse/preprocessor.hpp"

namespace kv::parse {

namespace {

// Holds the 32 bits of an operand and whether it is unsigned. Arithmetic is done on the unsigned
// bits, where wrapping is well defined, and the flag matters only where signedness changes the
// result.
struct Value {
    std::uint32_t v = 0;
    bool uns = false;
};

// Thrown from any depth of the recursive descent and caught in eval_if, so the parsing methods
// need no error returns.
struct SyntaxError {};

std::int32_t as_signed(std::uint32_t v) { return static_cast<std::int32_t>(v); }

}  // namespace

// Recursive descent with one token of lookahead in cur_. Each method handles one precedence level,
// calls the next tighter one for its operands, and returns with cur_ on the first token it did not
// use. Results are computed while parsing; no tree is built.
class IfEvaluator {
public:
    // The first token is fetched here, so macro expansion must already be switched on when the
    // object is built.
    IfEvaluator(ParserContext& ctx, Preprocessor& pp) : ctx_(ctx), pp_(pp) { advance(); }

    bool run() {
        Value v = comma();
        // Tokens left after a complete expression, as in "1 2", are a syntax error.
        if (cur_.token.number != TK_EOL) throw SyntaxError{};
        return v.v != 0;
    }

    // Skips to the end of the line after an error, with expansion off so that the skipped names
    // are not replaced. If cur_ is already at the end, nothing more is read.
    void drain() {
        pp_.expand_ = false;
        while (cur_.token.number != TK_EOL) advance();
    }

private:
    void advance() { cur_ = pp_.next(); }
    bool is(std::uint16_t n) const { return cur_.token.number == n; }

    Value comma() {
        Value v = conditional();
        while (is(',')) {
            advance();
            v = conditional();
        }
        return v;
    }

    Value conditional() {
        Value c = logical_or();
        if (!is('?')) return c;
        advance();
        // The middle operand may hold a comma expression, while the last one recurses into
        // conditional, which makes the operator group to the right.
        Value a = comma();
        if (!is(':')) throw SyntaxError{};
        advance();
        Value b = conditional();
        Value r = c.v ? a : b;
        // The result type depends on both arms, not just the chosen one: "(1 ? -1 : 0u) > 0"
        // compares 0xFFFFFFFF as unsigned and gives 1.
        r.uns = a.uns || b.uns;
        return r;
    }

    Value logical_or() {
        Value a = logical_and();
        while (is(TK_OROR)) {
            advance();
            // The right operand is parsed whatever the left one holds, because its tokens must be
            // consumed.
            Value b = logical_and();
            a = {static_cast<std::uint32_t>(a.v || b.v), false};
        }
        return a;
    }

    Value logical_and() {
        Value a = bit_or();
        while (is(TK_ANDAND)) {
            advance();
            Value b = bit_or();
            a = {static_cast<std::uint32_t>(a.v && b.v), false};
        }
        return a;
    }

    Value bit_or() {
        Value a = bit_xor();
        while (is(TK_OR)) {
            advance();
            Value b = bit_xor();
            a = {a.v | b.v, a.uns || b.uns};
        }
        return a;
    }

    Value bit_xor() {
        Value a = bit_and();
        while (is(TK_XOR)) {
            advance();
            Value b = bit_and();
            a = {a.v ^ b.v, a.uns || b.uns};
        }
        return a;
    }

    Value bit_and() {
        Value a = equality();
        while (is(TK_AND)) {
            advance();
            Value b = equality();
            a = {a.v & b.v, a.uns || b.uns};
        }
        return a;
    }

    Value equality() {
        Value a = relational();
        while (is(TK_EQ) || is(TK_NE)) {
            bool eq = is(TK_EQ);
            advance();
            Value b = relational();
            // Equality needs no signed case, since equal bits mean equal values once both sides
            // are converted: -1 == 0xFFFFFFFFu gives 1.
            a = {static_cast<std::uint32_t>(eq ? a.v == b.v : a.v != b.v), false};
        }
        return a;
    }

    Value relational() {
        Value a = shift();
        while (is(TK_LT) || is(TK_GT) || is(TK_LE) || is(TK_GE)) {
            std::uint16_t op = cur_.token.number;
            advance();
            Value b = shift();
            bool r;
            // One unsigned operand makes the comparison unsigned: -1 < 0 gives 1, but -1 < 0u
            // compares 0xFFFFFFFF with 0 and gives 0.
            if (a.uns || b.uns) {
                r = op == TK_LT ? a.v < b.v : op == TK_GT ? a.v > b.v : op == TK_LE ? a.v <= b.v : a.v >= b.v;
            } else {
                std::int32_t x = as_signed(a.v), y = as_signed(b.v);
                r = op == TK_LT ? x < y : op == TK_GT ? x > y : op == TK_LE ? x <= y : x >= y;
            }
            a = {static_cast<std::uint32_t>(r), false};
        }
        return a;
    }

    Value shift() {
        Value a = additive();
        while (is(TK_SHL) || is(TK_SHR)) {
            bool left = is(TK_SHL);
            advance();
            Value b = additive();
            // A C++ shift by 32 or more is undefined, so the count is taken modulo 32: 1 << 33
            // gives 2. The result keeps the left operand's signedness.
            unsigned n = b.v % 32;
            if (left) {
                a.v = a.v << n;
            } else if (a.uns || !(a.v & 0x80000000u)) {
                a.v = a.v >> n;
            } else {
                // For -8 >> 1 the complement is 7, shifted it is 3, and complementing again gives
                // 0xFFFFFFFC, which is -4.
                a.v = ~(~a.v >> n);  // arithmetic on a negative signed value
            }
        }
        return a;
    }

    Value additive() {
        Value a = multiplicative();
        while (is(TK_PLUS) || is(TK_MINUS)) {
            bool plus = is(TK_PLUS);
            advance();
            Value b = multiplicative();
            a = {plus ? a.v + b.v : a.v - b.v, a.uns || b.uns};
        }
        return a;
    }

    Value multiplicative() {
        Value a = unary();
        while (is(TK_STAR) || is(TK_SLASH) || is(TK_PERCENT)) {
            std::uint16_t op = cur_.token.number;
            advance();
            Value b = unary();
            bool uns = a.uns || b.uns;
            if (op == TK_STAR) {
                a = {a.v * b.v, uns};
                continue;
            }
            // Tested before either division below, since dividing by zero is undefined in C++. The
            // result becomes 0 and parsing goes on, so this is a warning and not a syntax error.
            if (b.v == 0) {
                diag(ctx_, kWarning, 134);
                a = {0, uns};
                continue;
            }
            std::uint32_t r;
            if (uns) {
                r = op == TK_SLASH ? a.v / b.v : a.v % b.v;
            } else if (a.v == 0x80000000u && b.v == 0xFFFFFFFFu) {
                r = op == TK_SLASH ? a.v : 0;  // the one quotient that does not fit
            } else {
                // Signed division truncates toward zero, so -7 / 2 gives -3 and -7 % 2 gives -1.
                std::int32_t x = as_signed(a.v), y = as_signed(b.v);
                r = static_cast<std::uint32_t>(op == TK_SLASH ? x / y : x % y);
            }
            a = {r, uns};
        }
        return a;
    }

    Value unary() {
        if (is(TK_NOT)) {
            advance();
            Value v = unary();
            return {static_cast<std::uint32_t>(v.v == 0), false};
        }
        if (is('~')) {
            advance();
            Value v = unary();
            return {~v.v, v.uns};
        }
        if (is(TK_MINUS)) {
            advance();
            Value v = unary();
            // Subtracting from an unsigned zero wraps, so negating 0x80000000 yields itself
            // without signed overflow.
            return {0u - v.v, v.uns};
        }
        if (is(TK_PLUS)) {
            advance();
            return unary();
        }
        return primary();
    }

    Value primary() {
        std::uint16_t n = cur_.token.number;
        if (n == '(') {
            advance();
            Value v = comma();
            if (!is(')')) throw SyntaxError{};
            advance();
            return v;
        }
        if (n == TK_ICON || n == TK_LCON || n == TK_CCON || n == TK_WCON || n == TK_UCON || n == TK_ULCON) {
            Value v{cur_.token.value, n == TK_UCON || n == TK_ULCON};
            advance();
            return v;
        }
        if (n == TK_NAME && cur_.spelling == "defined") {
            // Expansion must be off before the next token is fetched, or a defined macro's name
            // would be replaced before it could be looked up. It stays off across an opening
            // parenthesis.
            pp_.expand_ = false;
            advance();
            bool paren = is('(');
            if (paren) advance();
            if (!is(TK_NAME)) {
                pp_.expand_ = true;
                throw SyntaxError{};
            }
            bool defined = pp_.find_macro(cur_.spelling) != nullptr;
            // Switched on again before advancing, because the token after the name may itself be a
            // macro, as in "defined A == B".
            pp_.expand_ = true;
            advance();
            if (paren) {
                if (!is(')')) throw SyntaxError{};
                advance();
            }
            return {static_cast<std::uint32_t>(defined), false};
        }
        // A name still here after expansion counts as 0, with a minor warning.
        if (n == TK_NAME) {
            diag(ctx_, kMinorWarning, 38, {cur_.spelling});
            advance();
            return {0, false};
        }
        throw SyntaxError{};
    }

    ParserContext& ctx_;
    Preprocessor& pp_;
    StreamToken cur_;
};

// Expansion is on only while the expression is read. A syntax error is reported once, the rest of
// the line is drained and the condition counts as false.
bool Preprocessor::eval_if() {
    expand_ = true;
    IfEvaluator ev(ctx_, *this);
    bool result = false;
    try {
        result = ev.run();
    } catch (const SyntaxError&) {
        diag(ctx_, kError, 41);
        ev.drain();
        result = false;
    }
    expand_ = false;
    return result;
}

}  // namespace kv::parse
