/*
 * Does floating-point arithmetic in software on eleven 16-bit words, with conversions to and from
 * integers and text and to IEEE single. A finite value is the fraction 0.w0 w1 ... times two to
 * the exponent, and word 0 is nonzero unless the value is zero. Addition, multiplication and
 * division build a longer intermediate, which round_and_store trims, rounds and checks for range;
 * text, scaling and root functions are built on them. Exponents move in steps of 16, because
 * alignment shifts whole words. When these three operations fail, they return -1 and set a bit in
 * the caller's status.
 */
#include "asm/softfloat/softfloat.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "asm/softfloat/softfloat_tables.hpp"
#include "common/alloc.hpp"

namespace kv {
namespace {

constexpr int kWords = 11;
constexpr std::int32_t kMaxExponent = 32767;   // at or above: overflow
constexpr std::int32_t kMinExponent = -32767;  // below: underflow
constexpr std::uint32_t kBase = 65536;

using Mantissa = std::array<std::uint16_t, kWords>;

bool is_special(const SoftFloat& v) { return v.exponent == kSfSpecialExponent; }

// A value whose word 0 is zero must be zero, an infinity or a NaN.
void require_legal(const SoftFloat& v) {
    // compare_magnitude and sf_div need a nonzero word 0: the first decides on exponents alone
    // when they differ, and the second scales by that word.
    if (v.mantissa[0] == 0 && v.exponent != kSfSpecialExponent && v.exponent != kSfZeroExponent) {
        std::fputs(">>>Internal Error: Illegal float representation!\n", stdout);
        throw ProgramExit{1};
    }
}

SoftFloat infinity(std::uint8_t sign) { return sign ? kSfMinusInfinity : kSfPlusInfinity; }

// A wide intermediate: (carry + 0.w0 w1 ...) x 2^exponent.
struct Wide {
    std::int32_t exponent = 0;
    std::uint16_t carry = 0;
    std::vector<std::uint16_t> w;
};

// Rounds a wide value to eleven words (ties away from zero on whole words)
// and checks the exponent range. Returns 0, or -1 with a status bit.
int round_and_store(Wide x, std::uint8_t sign, SoftFloat& out, fp_status& status) {
    if (x.carry != 0) {
        // The carry becomes a new top word, so the exponent grows by that word's 16 bits.
        x.w.insert(x.w.begin(), x.carry);
        x.carry = 0;
        x.exponent += 16;
    }
    std::size_t lead = 0;
    while (lead < x.w.size() && x.w[lead] == 0) ++lead;
    if (lead == x.w.size()) {  // exact zero
        out = kSfZero;
        return 0;
    }
    // Each leading zero word dropped takes 16 off the exponent: words 0, 6 with exponent 32 become
    // word 6 with exponent 16.
    x.exponent -= 16 * static_cast<std::int32_t>(lead);
    Mantissa m{};
    for (int i = 0; i < kWords && lead + i < x.w.size(); ++i) m[i] = x.w[lead + i];
    const std::size_t round_at = lead + kWords;
    if (round_at < x.w.size() && x.w[round_at] >= 0x8000) {
        // Adds one to the last kept word and carries upwards while words wrap to zero. If all
        // eleven were 0xFFFF, word 0 becomes 1 and the exponent grows by 16.
        int i = kWords - 1;
        while (i >= 0 && ++m[i] == 0) --i;
        if (i < 0) {  // carry out of word 0
            m.fill(0);
            m[0] = 1;
            x.exponent += 16;
        }
    }
    // The range is checked after rounding, because a rounding carry can itself raise the exponent.
    if (x.exponent < kMinExponent) {
        out = kSfZero;
        status |= FP_UNDERFLOW;
        return -1;
    }
    if (x.exponent >= kMaxExponent) {
        out = infinity(sign);
        status |= FP_OVERFLOW;
        return -1;
    }
    out.mantissa = m;
    out.exponent = static_cast<std::int16_t>(x.exponent);
    out.sign = sign;
    out.spare = 0;
    return 0;
}

// -1, 0, 1 comparing magnitudes of two finite, legal values.
int compare_magnitude(const SoftFloat& a, const SoftFloat& b) {
    if (a.exponent != b.exponent) return a.exponent < b.exponent ? -1 : 1;
    for (int i = 0; i < kWords; ++i) {
        if (a.mantissa[i] != b.mantissa[i]) return a.mantissa[i] < b.mantissa[i] ? -1 : 1;
    }
    return 0;
}

// Gives 0 for w = 0 as well as for w = 1, so callers run require_legal first.
int leading_bit(std::uint16_t w) {
    int b = 15;
    while (b > 0 && !(w & (1u << b))) --b;
    return b;
}

// Integer magnitude below 2^32 as an exact value.
void from_magnitude(std::uint32_t mag, std::uint8_t sign, SoftFloat& out) {
    if (mag == 0) {
        out = kSfZero;
        return;
    }
    out = SoftFloat{};
    if (mag > 0xFFFF) {
        out.mantissa[0] = static_cast<std::uint16_t>(mag >> 16);
        out.mantissa[1] = static_cast<std::uint16_t>(mag);
        out.exponent = 32;
    } else {
        // As a fraction word 0 is worth mag / 65536, and exponent 16 scales it back: 5 is stored
        // as word 5 with exponent 16.
        out.mantissa[0] = static_cast<std::uint16_t>(mag);
        out.exponent = 16;
    }
    out.sign = sign;
}

// Ordering of a and b; NaN operands record an invalid operation and give
// nothing.
bool order(const SoftFloat& a, const SoftFloat& b, int& result, fp_status& status) {
    if (sf_is_nan(a) || sf_is_nan(b)) {
        status |= FP_INVALID;
        return false;
    }
    require_legal(a);
    require_legal(b);
    if (a.sign != b.sign) {
        result = a.sign ? -1 : 1;
        return true;
    }
    const int m = compare_magnitude(a, b);
    // Of two negative values, the one with the larger magnitude is the smaller.
    result = a.sign ? -m : m;
    return true;
}

SoftFloat power_of_ten(int index) {
    const auto& row = sf_tables::kPowersOfTen[index];
    SoftFloat v;
    std::copy(row.words.begin(), row.words.end(), v.mantissa.begin());
    v.exponent = row.exponent;
    return v;
}

}  // namespace

const std::array<SoftFloat, 10> kSfDigits = {
    kSfZero,
    SoftFloat{{1}, 16, 0, 0},
    SoftFloat{{2}, 16, 0, 0},
    SoftFloat{{3}, 16, 0, 0},
    SoftFloat{{4}, 16, 0, 0},
    SoftFloat{{5}, 16, 0, 0},
    SoftFloat{{6}, 16, 0, 0},
    SoftFloat{{7}, 16, 0, 0},
    SoftFloat{{8}, 16, 0, 0},
    SoftFloat{{9}, 16, 0, 0},
};

int fp_status_index(fp_status status) {
    for (int i = 0; i < 4; ++i) {
        // The lowest set bit wins: a status of binary 0110 gives 1.
        if (status & (1u << i)) return i;
    }
    return -1;
}

bool sf_is_zero(const SoftFloat& v) { return v.exponent == kSfZeroExponent; }
bool sf_is_infinity(const SoftFloat& v) { return is_special(v) && v.mantissa[0] == 0; }
bool sf_is_nan(const SoftFloat& v) { return is_special(v) && v.mantissa[0] != 0; }

void sf_from_int(std::int32_t value, SoftFloat& out) {
    // Negated as unsigned, because -2147483648 has no positive counterpart in int32_t; its
    // magnitude comes out as 2147483648.
    const std::uint32_t mag = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    from_magnitude(mag, value < 0 ? 1 : 0, out);
}

void sf_from_uint(std::uint32_t value, SoftFloat& out) { from_magnitude(value, 0, out); }

std::int32_t sf_to_int(const SoftFloat& v) {
    if (sf_is_zero(v) || v.exponent <= 0) return 0;
    require_legal(v);
    // Values too large saturate at plus or minus 2147483647, so -2147483648 is never returned.
    if (v.exponent > 32) return v.sign ? -2147483647 : 2147483647;
    const std::uint64_t top = static_cast<std::uint64_t>(v.mantissa[0]) << 32 |
                              static_cast<std::uint64_t>(v.mantissa[1]) << 16 | v.mantissa[2];
    // Three words hold 48 fraction bits, and the shift leaves the integer part, truncating toward
    // zero. For 2.5 the exponent is 16, the shift is 32, and word 0 remains: 2.
    const std::uint64_t mag = top >> (48 - v.exponent);
    if (mag >= 0x80000000u) return v.sign ? -2147483647 : 2147483647;
    const auto i = static_cast<std::int32_t>(mag);
    return v.sign ? -i : i;
}

int sf_add(const SoftFloat& a, const SoftFloat& b, SoftFloat& out, fp_status& status) {
    if (sf_is_nan(a) || sf_is_nan(b)) {
        out = sf_is_nan(a) ? a : b;
        status |= FP_INVALID;
        return -1;
    }
    if (sf_is_infinity(a) && sf_is_infinity(b)) {
        out = kSfNaN;
        status |= FP_INVALID;
        return -1;
    }
    if (sf_is_zero(a)) {
        out = b;
        return 0;
    }
    if (sf_is_zero(b) || sf_is_infinity(a)) {
        out = a;
        return 0;
    }
    if (sf_is_infinity(b)) {
        out = b;
        return 0;
    }
    require_legal(a);
    require_legal(b);
    const bool a_larger = compare_magnitude(a, b) >= 0;
    const SoftFloat& L = a_larger ? a : b;
    const SoftFloat& S = a_larger ? b : a;
    const std::int32_t diff = static_cast<std::int32_t>(L.exponent) - S.exponent;
    // 208 bits are thirteen words. An operand that starts lower than that cannot change the eleven
    // words kept after rounding, and the limit also bounds the buffer below.
    if (diff > 208) {
        out = L;
        return 0;
    }
    // S moves down by whole words, so diff has to be a multiple of 16. With diff 32, word 0 of S
    // lines up with word 2 of L, and the buffer has 13 words, so nothing is lost before rounding.
    const int shift = diff / 16;
    Wide x;
    x.exponent = L.exponent;
    x.w.assign(kWords + shift, 0);
    if (L.sign == S.sign) {
        std::uint32_t carry = 0;
        for (int i = kWords + shift - 1; i >= 0; --i) {
            std::uint32_t sum = carry;
            if (i < kWords) sum += L.mantissa[i];
            if (i >= shift) sum += S.mantissa[i - shift];
            x.w[i] = static_cast<std::uint16_t>(sum);
            carry = sum >> 16;
        }
        x.carry = static_cast<std::uint16_t>(carry);
    } else {
        // L has the larger magnitude, so no borrow is left after word 0 and the result takes L's
        // sign. Equal magnitudes leave zero words, which round_and_store turns into kSfZero.
        std::int32_t borrow = 0;
        for (int i = kWords + shift - 1; i >= 0; --i) {
            std::int32_t d = -borrow;
            if (i < kWords) d += L.mantissa[i];
            if (i >= shift) d -= S.mantissa[i - shift];
            borrow = d < 0 ? 1 : 0;
            x.w[i] = static_cast<std::uint16_t>(d + (borrow ? static_cast<std::int32_t>(kBase) : 0));
        }
    }
    return round_and_store(std::move(x), L.sign, out, status);
}

int sf_sub(const SoftFloat& a, const SoftFloat& b, SoftFloat& out, fp_status& status) {
    // Equal finite values cancel exactly; infinities and NaNs go through the
    // addition, which reports them.
    if (!is_special(a) && sf_eq(a, b)) {
        out = kSfZero;
        return 0;
    }
    SoftFloat nb;
    sf_neg(b, nb);
    return sf_add(a, nb, out, status);
}

int sf_mul(const SoftFloat& a, const SoftFloat& b, SoftFloat& out, fp_status& status) {
    if (sf_is_nan(a) || sf_is_nan(b)) {
        out = sf_is_nan(a) ? a : b;
        status |= FP_INVALID;
        return -1;
    }
    if ((sf_is_zero(a) && sf_is_infinity(b)) || (sf_is_infinity(a) && sf_is_zero(b))) {
        out = kSfNaN;
        status |= FP_INVALID;
        return -1;
    }
    if (sf_is_zero(a) || sf_is_zero(b)) {
        out = kSfZero;
        return 0;
    }
    const std::uint8_t sign = a.sign ^ b.sign;
    if (sf_is_infinity(a) || sf_is_infinity(b)) {
        out = infinity(sign);
        return 0;
    }
    require_legal(a);
    require_legal(b);
    std::vector<std::uint32_t> acc(2 * kWords, 0);
    for (int i = kWords - 1; i >= 0; --i) {
        std::uint32_t carry = 0;
        for (int j = kWords - 1; j >= 0; --j) {
            // The cast keeps the product out of signed int. The sum cannot overflow: 65535 x 65535
            // + 65535 + 65535 is exactly 2^32 - 1.
            const std::uint32_t t = static_cast<std::uint32_t>(a.mantissa[i]) * b.mantissa[j] + acc[i + j + 1] + carry;
            acc[i + j + 1] = t & 0xFFFF;
            carry = t >> 16;
        }
        // Rows run from the last word up, so acc[i] is still zero here and the carry fits in it.
        acc[i] += carry;
    }
    Wide x;
    // The 22 words are again a fraction, so the exponents simply add. For 2 x 3, the 6 lands in
    // acc[1] with exponent 32; dropping the zero word gives word 6 with exponent 16.
    x.exponent = static_cast<std::int32_t>(a.exponent) + b.exponent;
    x.w.assign(acc.begin(), acc.end());
    return round_and_store(std::move(x), sign, out, status);
}

int sf_div(const SoftFloat& a, const SoftFloat& b, SoftFloat& out, fp_status& status) {
    if (sf_is_nan(a) || sf_is_nan(b)) {
        out = sf_is_nan(a) ? a : b;
        status |= FP_INVALID;
        return -1;
    }
    if ((sf_is_zero(a) && sf_is_zero(b)) || (sf_is_infinity(a) && sf_is_infinity(b))) {
        out = kSfNaN;
        status |= FP_INVALID;
        return -1;
    }
    const std::uint8_t sign = a.sign ^ b.sign;
    if (sf_is_zero(b)) {
        out = infinity(sign);
        status |= FP_DIVIDE_BY_ZERO;
        return -1;
    }
    if (sf_is_zero(a) || sf_is_infinity(b)) {
        out = kSfZero;
        return 0;
    }
    if (sf_is_infinity(a)) {
        out = infinity(sign);
        return 0;
    }
    require_legal(a);
    require_legal(b);

    // Long division in base 65536: (a's words followed by twelve zero words)
    // by b's words gives thirteen quotient words, the first of them the
    // integer part.
    constexpr int n = kWords;
    constexpr int m = 12;
    // Scales both operands so that the divisor's top word is at least 0x8000, which keeps the
    // estimates below close and leaves the quotient unchanged. For a divisor of 3, d is 65536 / 4
    // = 16384 and v[0] becomes 49152.
    const std::uint32_t d = kBase / (static_cast<std::uint32_t>(b.mantissa[0]) + 1);
    std::vector<std::uint32_t> v(n), u(n + m + 1, 0);
    std::uint32_t carry = 0;
    for (int i = n - 1; i >= 0; --i) {
        const std::uint32_t t = b.mantissa[i] * d + carry;
        v[i] = t & 0xFFFF;
        carry = t >> 16;
    }
    carry = 0;
    for (int i = n + m; i >= 1; --i) {
        const std::uint32_t src = i - 1 < n ? a.mantissa[i - 1] : 0;
        const std::uint32_t t = src * d + carry;
        u[i] = t & 0xFFFF;
        carry = t >> 16;
    }
    // The scaled dividend may need one more word at the top, which is why u starts one place
    // earlier than a's words.
    u[0] = carry;
    std::vector<std::uint16_t> q(m + 1, 0);
    for (int j = 0; j <= m; ++j) {
        const std::uint64_t num = static_cast<std::uint64_t>(u[j]) << 16 | u[j + 1];
        std::uint64_t qhat = num / v[0];
        std::uint64_t rhat = num % v[0];
        if (qhat > 0xFFFF) {
            qhat = 0xFFFF;
            rhat = num - qhat * v[0];
        }
        // Brings in the divisor's second word, after which the estimate is at most one too large.
        // Once rhat reaches 65536 the comparison can no longer hold, so the loop ends.
        while (rhat < kBase && qhat * v[1] > (rhat << 16 | u[j + 2])) {
            --qhat;
            rhat += v[0];
        }
        // u[j..j+n] -= qhat * v
        std::int64_t borrow = 0;
        std::uint64_t mcarry = 0;
        for (int i = n - 1; i >= 0; --i) {
            const std::uint64_t p = qhat * v[i] + mcarry;
            mcarry = p >> 16;
            std::int64_t t = static_cast<std::int64_t>(u[j + i + 1]) - static_cast<std::int64_t>(p & 0xFFFF) - borrow;
            borrow = t < 0 ? 1 : 0;
            u[j + i + 1] = static_cast<std::uint32_t>(t + (borrow ? kBase : 0));
        }
        std::int64_t t = static_cast<std::int64_t>(u[j]) - static_cast<std::int64_t>(mcarry) - borrow;
        if (t < 0) {  // the estimate was one too large: add the divisor back
            u[j] = static_cast<std::uint32_t>(t + kBase);
            --qhat;
            std::uint32_t c = 0;
            for (int i = n - 1; i >= 0; --i) {
                const std::uint32_t s = u[j + i + 1] + v[i] + c;
                u[j + i + 1] = s & 0xFFFF;
                c = s >> 16;
            }
            // The carry out of the add-back cancels the earlier borrow, so the mask drops it.
            u[j] = (u[j] + c) & 0xFFFF;
        } else {
            u[j] = static_cast<std::uint32_t>(t);
        }
        q[j] = static_cast<std::uint16_t>(qhat);
    }
    Wide x;
    x.exponent = static_cast<std::int32_t>(a.exponent) - b.exponent;
    // The integer part goes in as the carry: for 6 / 3 it is 2 with exponent 0, and
    // round_and_store makes it word 0 with exponent 16. If q[0] is zero, the twelve words after it
    // still leave one for rounding.
    x.carry = q[0];
    x.w.assign(q.begin() + 1, q.end());
    return round_and_store(std::move(x), sign, out, status);
}

void sf_neg(const SoftFloat& v, SoftFloat& out) {
    out = v;
    // Zero keeps its sign, because sf_eq would tell a negative zero from a positive one.
    if (!sf_is_zero(v)) out.sign ^= 1;
}

void sf_abs(const SoftFloat& v, SoftFloat& out) {
    out = v;
    out.sign = 0;
}

int sf_eq(const SoftFloat& a, const SoftFloat& b) {
    // Compares the stored form, leaving out spare. This works because nonzero values have one form
    // as long as word 0 is nonzero and exponents are multiples of 16.
    return a.sign == b.sign && a.exponent == b.exponent && a.mantissa == b.mantissa;
}

int sf_ne(const SoftFloat& a, const SoftFloat& b) { return !sf_eq(a, b); }

// Gives 1 or 0, and -1 when an operand is a NaN. As -1 also counts as true, callers test for == 1.
// The other three ordering functions do the same.
int sf_lt(const SoftFloat& a, const SoftFloat& b, fp_status& status) {
    int r;
    return order(a, b, r, status) ? r < 0 : -1;
}

int sf_le(const SoftFloat& a, const SoftFloat& b, fp_status& status) {
    int r;
    return order(a, b, r, status) ? r <= 0 : -1;
}

int sf_gt(const SoftFloat& a, const SoftFloat& b, fp_status& status) {
    int r;
    return order(a, b, r, status) ? r > 0 : -1;
}

int sf_ge(const SoftFloat& a, const SoftFloat& b, fp_status& status) {
    int r;
    return order(a, b, r, status) ? r >= 0 : -1;
}

// Stops at the first character that does not fit, so trailing text is ignored. On failure out
// stays zero; missing digits or a power of ten out of range return -1 without a status bit.
int sf_from_text(std::string_view text, SoftFloat& out, fp_status& status) {
    out = kSfZero;
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    SoftFloat value = kSfZero;
    int places = 0;
    bool dot = false, digits = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            if (dot) break;
            dot = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            // Digits on both sides of the dot build one integer, and places counts those after it.
            // The result may share an object with an operand, because the arithmetic writes it
            // last.
            if (sf_mul(value, kSfTen, value, status) != 0) return -1;
            if (sf_add(value, kSfDigits[c - '0'], value, status) != 0) return -1;
            if (dot) ++places;
        } else {
            break;
        }
    }
    if (!digits) return -1;
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
        bool exp_digits = false;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            exp_digits = true;
            // The cap keeps a long run of exponent digits from overflowing.
            if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (!exp_digits) return -1;
        if (exp_negative) exponent = -exponent;
    }
    const long net = exponent - places;
    // The nine powers used below add up to 511 at most.
    if (net >= 512 || net <= -512) return -1;
    const long mag = net < 0 ? -net : net;
    for (int bit = 0; bit < 9; ++bit) {
        if (!(mag & (1L << bit))) continue;
        // Row b of the table stands for 10^(2^b). For 1.25e-3 the value is 125 and net is -3 - 2 =
        // -5, so it is divided by 10^1 and by 10^4.
        const SoftFloat p = power_of_ten(bit);
        const int rc = net > 0 ? sf_mul(value, p, value, status) : sf_div(value, p, value, status);
        if (rc != 0) return -1;
    }
    if (negative && !sf_is_zero(value)) value.sign = 1;
    out = value;
    return 0;
}

namespace {

// Digit generation shared by sf_ecvt (fixed = false) and sf_fcvt.
SfDigits convert_digits(const SoftFloat& v, int n, bool fixed, fp_status& status) {
    SfDigits r;
    SoftFloat x = v;
    if (is_special(x)) x = v.sign ? kSfMinusLargestPower : kSfLargestPower;
    r.negative = x.sign != 0;
    x.sign = 0;
    require_legal(x);
    SoftFloat big;
    sf_from_int(2147483647, big);
    int count = 0;
    // These two loops bring a nonzero x to at least 1 and below 2147483647, where sf_to_int does
    // not saturate. count keeps the power of ten taken out.
    while (sf_ge(x, big, status) == 1) {
        sf_div(x, kSfTen, x, status);
        ++count;
    }
    while (!sf_is_zero(x) && sf_lt(x, kSfOne, status) == 1) {
        sf_mul(x, kSfTen, x, status);
        --count;
    }
    std::int32_t ip = sf_to_int(x);
    std::string digits = std::to_string(ip);
    // The value reads as 0.digits x 10^exponent. For 0.25, one multiplication gives 2.5 with count
    // -1, the first digit is 2, and the exponent is 1 - 1 = 0.
    r.exponent = static_cast<int>(digits.size()) + count;
    // Asks for one digit more than is returned, to round on.
    const long wanted = std::max(1L, fixed ? static_cast<long>(digits.size()) + n + 1 : static_cast<long>(n) + 1);
    while (static_cast<long>(digits.size()) < wanted) {
        SoftFloat whole;
        sf_from_int(ip, whole);
        sf_sub(x, whole, x, status);
        sf_mul(x, kSfTen, x, status);
        // The clamp makes sure that each turn appends exactly one decimal digit.
        ip = std::min<std::int32_t>(9, std::max<std::int32_t>(0, sf_to_int(x)));
        digits += static_cast<char>('0' + ip);
    }
    // If the integer part alone is longer than wanted, the loop above does not run and the cut
    // happens here. Either way the last digit is the one to round on.
    digits.resize(static_cast<std::size_t>(wanted));
    const char round_digit = digits.back();
    digits.pop_back();
    if (round_digit >= '5') {
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {
            // The kept digits were all 9: 99 followed by a 9 becomes 100, one digit longer, with
            // the exponent raised by one.
            digits.insert(digits.begin(), '1');
            ++r.exponent;
        }
    }
    r.digits = digits;
    return r;
}

}  // namespace

SfDigits sf_ecvt(const SoftFloat& v, int n, fp_status& status) { return convert_digits(v, n, false, status); }
SfDigits sf_fcvt(const SoftFloat& v, int n, fp_status& status) { return convert_digits(v, n, true, status); }

// Handles a single conversion. Text before the % is copied, and whatever follows the conversion
// letter is appended as it stands, including further % signs.
std::string sf_printf(std::string_view format, const SoftFloat& v, fp_status& status) {
    std::string out;
    std::size_t i = 0;
    while (i < format.size() && format[i] != '%') out += format[i++];
    if (i == format.size()) return out;
    ++i;
    int w = -1, p = -1;
    if (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        w = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9' && w < 1000) w = w * 10 + (format[i++] - '0');
    }
    bool dot = false;
    if (i < format.size() && format[i] == '.') {
        dot = true;
        ++i;
        p = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9' && p < 1000) p = p * 10 + (format[i++] - '0');
    }
    // w is a number of digits, not a field width, so nothing is padded. A bare %f gets 10 and 6,
    // %.3f gets w = 3, and %4.6f has its precision cut to 4.
    if (w < 0 && !dot) {
        w = 10;
        p = 6;
    }
    if (p < 0) p = 6;
    if (w <= 0) w = p;
    if (p > w) p = w;
    const char conv = i < format.size() ? format[i++] : 'e';
    // Positions outside the string read as 0, which supplies the zeros after the point: digit 5
    // with exponent -1 and p = 2 gives 0.05.
    const auto digit_at = [](const std::string& d, long k) { return k >= 0 && k < static_cast<long>(d.size()) ? d[k] : '0'; };
    if (conv == 'f' || conv == 'F') {
        const SfDigits d = sf_ecvt(v, w, status);
        const bool all_zero = d.digits.find_first_not_of('0') == std::string::npos;
        if (d.negative && !all_zero) out += '-';
        if (d.exponent > 0) {
            for (long k = 0; k < d.exponent; ++k) out += digit_at(d.digits, k);
        } else {
            out += '0';
        }
        out += '.';
        for (long k = 0; k < p; ++k) out += digit_at(d.digits, d.exponent + k);
    } else {
        const SfDigits d = sf_fcvt(v, w, status);
        const bool all_zero = d.digits.find_first_not_of('0') == std::string::npos;
        if (d.negative && !all_zero) out += '-';
        out += digit_at(d.digits, 0);
        if (p > 0) {
            out += '.';
            for (long k = 1; k <= p; ++k) out += digit_at(d.digits, k);
        }
        // One digit stands before the point here, while d.exponent belongs to the form 0.digits,
        // hence the 1 taken off.
        const int e = all_zero ? 0 : d.exponent - 1;
        char buf[16];
        std::snprintf(buf, sizeof buf, "e%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
        out += buf;
    }
    out.append(format.substr(i));
    return out;
}

int sf_to_ieee_single(const SoftFloat& v, std::uint32_t& out, fp_status& status) {
    if (sf_is_zero(v)) {
        out = 0;
        return 0;
    }
    const std::uint32_t sign = static_cast<std::uint32_t>(v.sign) << 31;
    if (sf_is_infinity(v)) {
        out = sign | 0x7F800000u;
        return 0;
    }
    std::int32_t biased;
    std::uint32_t mant = 0;
    if (sf_is_nan(v)) {
        biased = 255;
    } else {
        require_legal(v);
        // Working form: bit 15 of word 0 set.
        const int lz = 15 - leading_bit(v.mantissa[0]);
        // Two words would not do: a shift of up to 15 bits must still leave 24 mantissa bits and
        // the rounding bit.
        const std::uint64_t top = (static_cast<std::uint64_t>(v.mantissa[0]) << 32 |
                                   static_cast<std::uint64_t>(v.mantissa[1]) << 16 | v.mantissa[2])
                                  << lz;
        std::int32_t exponent = v.exponent - lz;
        mant = static_cast<std::uint32_t>(top >> 24) & 0xFFFFFF;  // word 0 and the high byte of word 1
        // Rounds on the first dropped bit. 0xFFFFFF plus one reaches bit 24, so the mantissa is
        // halved and the exponent raised.
        if ((top >> 23) & 1) {
            ++mant;
            if (mant & 0x1000000) {
                mant >>= 1;
                ++exponent;
            }
        }
        // The mantissa here reads 0.1xxx, while IEEE has 1.xxx with bias 127, hence 126. For 1, lz
        // is 15, the exponent becomes 16 - 15 = 1, and biased is 127.
        biased = exponent + 126;
    }
    if (biased < 1) {
        out = 0;
        status = FP_UNDERFLOW;
        return -1;
    }
    if (biased >= 255) {
        out = sign | 0x7F800000u;
        status = FP_OVERFLOW;
        return -1;
    }
    out = sign | static_cast<std::uint32_t>(biased) << 23 | (mant & 0x7FFFFF);
    return 0;
}

int sf_ldexp(const SoftFloat& v, int n, SoftFloat& out, fp_status& status) {
    if (sf_is_zero(v)) {
        out = kSfZero;
        return 0;
    }
    if (n < -32766) {
        out = kSfZero;
        status |= FP_UNDERFLOW;
        return -1;
    }
    if (n >= 32767) {
        out = infinity(v.sign);
        status |= FP_OVERFLOW;
        return -1;
    }
    if (n == 0) {
        out = v;
        return 0;
    }
    // The remainder of a negative n is negative in C++, so r is first brought into 0 to 15. For n
    // = -3, r is 13 and e is 0, and the factor is 2^13 / 2^16. Making e a multiple of 16 keeps the
    // alignment that sf_add and sf_modf rely on.
    const int r = ((n % 16) + 16) % 16;
    const int e = n - r + 16;
    if (e < -32752 || e > 32752) {  // 2^n itself is out of range: two steps
        // Each half is well inside the range, so the recursion goes one level deep.
        const int half = n / 2;
        SoftFloat t;
        if (sf_ldexp(v, half, t, status) != 0) {
            out = t;
            return -1;
        }
        return sf_ldexp(t, n - half, out, status);
    }
    SoftFloat p;
    p.mantissa[0] = static_cast<std::uint16_t>(1u << r);
    p.exponent = static_cast<std::int16_t>(e);
    return sf_mul(v, p, out, status);
}

int sf_logb(const SoftFloat& v, fp_status& status) {
    if (v.exponent <= -32767) {
        status |= FP_UNDERFLOW;
        return v.exponent;
    }
    if (v.exponent >= 32767) {
        status |= FP_OVERFLOW;
        return v.exponent;
    }
    require_legal(v);
    const std::uint16_t w0 = v.mantissa[0];
    const int b = leading_bit(w0);
    const bool more = (w0 & ((1u << b) - 1)) != 0;
    // Built from the leading bit: 5 has exponent 16 and top bit 2, which gives 2. Above exponent
    // 16, lower set bits in word 0 add one, so 3 x 65536 gives 18.
    return v.exponent - 16 + b + (more && v.exponent > 16 ? 1 : 0);
}

int sf_frexp(const SoftFloat& v, SoftFloat& fraction, int& exp, fp_status& status) {
    if (sf_is_zero(v)) {
        fraction = kSfZero;
        exp = 0;
        return 0;
    }
    SoftFloat mag;
    sf_abs(v, mag);
    int n = sf_logb(mag, status);
    // The first estimate may leave a fraction of 1 or more; then n goes up by one and the division
    // is repeated, giving a fraction from 0.5 to below 1. For 5, n = 2 gives 1.25, and n = 3 gives
    // 0.625.
    for (int pass = 0; pass < 2; ++pass) {
        SoftFloat p;
        if (sf_ldexp(kSfOne, n, p, status) != 0) {
            status |= FP_INVALID;
            fraction = kSfZero;
            exp = 0;
            return -1;
        }
        sf_div(mag, p, fraction, status);
        if (pass == 0 && sf_ge(fraction, kSfOne, status) == 1) {
            ++n;
            continue;
        }
        break;
    }
    if (!sf_is_zero(fraction)) fraction.sign = v.sign;
    exp = n;
    return 0;
}

int sf_modf(const SoftFloat& v, SoftFloat& integer_part, SoftFloat& fraction, fp_status& status) {
    if (is_special(v) || sf_is_zero(v)) {
        integer_part = v;
        fraction = kSfZero;
        return 0;
    }
    require_legal(v);
    SoftFloat ip;
    if (v.exponent <= 0) {
        ip = kSfZero;
    } else {
        ip = v;
        // The exponent divided by 16 is the number of integer words. For 2.5 that is 1, so word 0
        // stays and the 0x8000 in word 1 is cleared. At 11 words or more there is no fraction to
        // clear.
        for (int k = v.exponent / 16; k < kWords; ++k) ip.mantissa[k] = 0;
    }
    // Either output may be the same object as v, so v is copied before integer_part is written.
    const SoftFloat copy = v;
    integer_part = ip;
    return sf_sub(copy, ip, fraction, status);
}

int sf_sqrt(const SoftFloat& v, SoftFloat& out, fp_status& status) {
    if (sf_is_zero(v)) {
        out = kSfZero;
        return 0;
    }
    if (sf_is_nan(v)) {
        out = v;
        status |= FP_INVALID;
        return -1;
    }
    if (v.sign) {
        out = kSfZero;
        status |= FP_INVALID;
        return -1;
    }
    if (sf_is_infinity(v)) {
        out = v;
        return 0;
    }
    const int e = sf_logb(v, status);
    SoftFloat y;
    // Starts from a guess at 1 / sqrt(v), not at the root itself: for v = 4, e is 2 and y is 0.75
    // / 2 = 0.375, against a true 0.5.
    sf_ldexp(kSfThreeQuarters, -(e / 2), y, status);
    // Newton steps y = y x (1.5 - 0.5 x v x y x y) need no division and roughly double the correct
    // digits each time. From 0.375 the first step gives 0.45703125. Multiplying by v at the end
    // turns 1 / sqrt(v) into sqrt(v).
    for (int i = 0; i < 10; ++i) {
        SoftFloat t;
        sf_mul(kSfHalf, v, t, status);
        sf_mul(t, y, t, status);
        sf_mul(t, y, t, status);
        sf_sub(kSfOneAndHalf, t, t, status);
        sf_mul(y, t, y, status);
    }
    return sf_mul(v, y, out, status);
}

}  // namespace kv
