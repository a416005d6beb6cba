/*
 * Does signed 128-bit arithmetic by loading each Int128 into an unsigned 128-bit integer, working
 * on the two's complement bits and storing the result. Unsigned work keeps wraparound defined;
 * where the sign matters, the code splits a value into sign and magnitude or fills in sign bits
 * itself. Arithmetic, shift and narrowing functions return a status and still write a result when
 * it is nonzero, whereas the comparisons return their answer. Operands are loaded before results
 * are stored.
 */
#include "asm/int128/int128.hpp"

#include <bit>

namespace kv {
namespace {

using u128 = unsigned __int128;

u128 load(const Int128& v) { return int128_load(v); }
Int128 store(u128 r) { return int128_store(r); }

constexpr u128 kSignBit = static_cast<u128>(1) << 127;

bool negative(u128 r) { return (r & kSignBit) != 0; }
// The lowest value, -2^127, negates to the same bits, which read as unsigned are the right
// magnitude 2^127.
u128 magnitude(u128 r) { return negative(r) ? ~r + 1 : r; }

// Arithmetic right shift by 0..128.
u128 sar(u128 r, std::int64_t n) {
    const bool neg = negative(r);
    if (n >= 128) return neg ? ~static_cast<u128>(0) : 0;
    // Handled apart because the fill below would otherwise shift by 128, which is undefined for a
    // 128-bit type.
    if (n == 0) return r;
    u128 s = r >> n;
    // Sets the n vacated top bits, so -8 shifted by 1 gives -4 and not a large positive number.
    if (neg) s |= ~static_cast<u128>(0) << (128 - n);
    return s;
}

// Left shift by 0..128; *lost is set when a shifted-out bit was 1.
u128 shl_checked(u128 r, std::int64_t n, int* lost) {
    // Returns early for the same reason as in sar: the test for lost bits would shift by 128.
    if (n == 0) {
        *lost = 0;
        return r;
    }
    if (n >= 128) {
        *lost = r != 0;
        return 0;
    }
    *lost = (r >> (128 - n)) != 0;
    return r << n;
}

}  // namespace

// The status is the carry out of the unsigned sum, seen by the sum being smaller than an operand.
// So -1 + 1 stores 0 and returns 1.
int int128_add(const Int128& a, const Int128& b, Int128& out) {
    const u128 x = load(a);
    const u128 s = x + load(b);
    out = store(s);
    return s < x ? 1 : 0;
}

// Adds the negated b, so the status is the carry of that addition: 5 - 3 returns 1 and 3 - 5
// returns 0.
int int128_sub(const Int128& a, const Int128& b, Int128& out) {
    Int128 nb;
    int128_neg(b, nb);
    return int128_add(a, nb, out);
}

void int128_neg(const Int128& src, Int128& dst) { dst = store(~load(src) + 1); }

// Multiplies the magnitudes and puts the sign back at the end. A product out of range is replaced
// by the limit on its side, with status 1.
int int128_mul(const Int128& a, const Int128& b, Int128& out) {
    const u128 x = load(a), y = load(b);
    const bool neg = negative(x) != negative(y);
    const u128 mx = magnitude(x), my = magnitude(y);
    // Significant bits are lost when the magnitude product needs more than
    // 128 bits, or does not fit the signed range of the result. Two
    // magnitudes of 64 bits each always multiply within 128 bits.
    const bool narrow = (mx >> 64) == 0 && (my >> 64) == 0;
    // Dividing the largest 128-bit value by mx tests for overflow without forming the product. The
    // check on mx keeps zero out of the division.
    bool overflow = !narrow && mx != 0 && my > ~static_cast<u128>(0) / mx;
    u128 p = 0;
    if (!overflow) {
        p = mx * my;
        // A negative result may reach 2^127 in magnitude, a positive one only 2^127 - 1. The
        // lowest value times 1 therefore fits, but times -1 it gives kInt128Max.
        if (p > (neg ? kSignBit : kSignBit - 1)) overflow = true;
    }
    if (overflow) {
        out = neg ? kInt128Min : kInt128Max;
        return 1;
    }
    out = store(neg ? ~p + 1 : p);
    return 0;
}

// Division truncates toward zero and the remainder takes the sign of the dividend: -7 by 2 gives
// -3 and -1.
int int128_divmod(const Int128& a, const Int128& b, Int128& quotient, Int128& remainder) {
    const u128 x = load(a), y = load(b);
    // A zero divisor yields the limit with the dividend's sign, remainder 0 and status 1; 0 / 0
    // gives kInt128Max.
    if (y == 0) {
        quotient = negative(x) ? kInt128Min : kInt128Max;
        remainder = kInt128Zero;
        return 1;
    }
    const u128 mx = magnitude(x), my = magnitude(y);
    u128 q = mx / my;
    u128 r = mx % my;
    if (negative(x) != negative(y)) q = ~q + 1;
    if (negative(x)) r = ~r + 1;
    quotient = store(q);
    remainder = store(r);
    return 0;
}

int int128_div(const Int128& a, const Int128& b, Int128& out) {
    Int128 r;
    return int128_divmod(a, b, out, r);
}

int int128_mod(const Int128& a, const Int128& b, Int128& out) {
    Int128 q;
    return int128_divmod(a, b, q, out);
}

void int128_and(const Int128& a, const Int128& b, Int128& out) { out = store(load(a) & load(b)); }
void int128_or(const Int128& a, const Int128& b, Int128& out) { out = store(load(a) | load(b)); }
void int128_xor(const Int128& a, const Int128& b, Int128& out) { out = store(load(a) ^ load(b)); }
void int128_not(const Int128& src, Int128& dst) { dst = store(~load(src)); }

// A negative count shifts right instead and always returns 1. Otherwise the status tells whether a
// 1 bit was pushed out, sign bits included, so -1 shifted by 1 stores -2 and returns 1.
int int128_shl(const Int128& value, std::int64_t count, Int128& out) {
    const u128 r = load(value);
    if (count < 0) {
        // INT64_MIN has no positive counterpart, so the largest count stands in for it; both are
        // far beyond 128.
        const std::int64_t n = count == INT64_MIN ? INT64_MAX : -count;
        out = store(n > 128 ? 0 : sar(r, n));
        return 1;
    }
    if (count > 128) {
        out = kInt128Zero;
        return 1;
    }
    int lost = 0;
    out = store(shl_checked(r, count, &lost));
    return lost;
}

int int128_shr(const Int128& value, std::int64_t count, Int128& out) {
    const u128 r = load(value);
    if (count < 0) {
        const std::int64_t n = count == INT64_MIN ? INT64_MAX : -count;
        int lost = 0;
        out = store(n > 128 ? 0 : shl_checked(r, n, &lost));
        return 1;
    }
    // Past 128 the result is 0 with status 1 even for a negative value, while exactly 128 still
    // goes to sar and gives the sign fill.
    if (count > 128) {
        out = kInt128Zero;
        return 1;
    }
    out = store(sar(r, count));
    return 0;
}

// Unlike int128_shl, a negative count leaves the value unshifted.
int int128_shl_linker(const Int128& value, std::int64_t count, Int128& out) {
    if (count < 0) {
        out = value;
        return 1;
    }
    return int128_shl(value, count, out);
}

int int128_shr_linker(const Int128& value, std::int64_t count, Int128& out) {
    if (count < 0) {
        int128_shr(value, count, out);
        return 1;
    }
    const u128 r = load(value);
    // Past the significant bits only the sign is left, and this is no failure here: 5 has 3 bits,
    // so a count of 4 gives 0 with status 0. It also keeps the count given to sar within 128.
    if (count > int128_bit_count(value)) {
        out = negative(r) ? kInt128MinusOne : kInt128Zero;
        return 0;
    }
    out = store(sar(r, count));
    return 0;
}

int int128_cmp(const Int128& a, const Int128& b) {
    const bool na = int128_is_negative(a), nb = int128_is_negative(b);
    if (na != nb) return na ? -1 : 1;
    // Of one sign, the unsigned order is the signed one.
    const u128 x = load(a), y = load(b);
    return x == y ? 0 : x < y ? -1 : 1;
}

int int128_eq(const Int128& a, const Int128& b) { return int128_cmp(a, b) == 0; }
int int128_ne(const Int128& a, const Int128& b) { return int128_cmp(a, b) != 0; }
int int128_lt(const Int128& a, const Int128& b) { return int128_cmp(a, b) < 0; }
int int128_le(const Int128& a, const Int128& b) { return int128_cmp(a, b) <= 0; }
int int128_gt(const Int128& a, const Int128& b) { return int128_cmp(a, b) > 0; }
int int128_ge(const Int128& a, const Int128& b) { return int128_cmp(a, b) >= 0; }

void int128_copy(const Int128& src, Int128& dst) { dst = src; }

void int128_from_i32(std::int32_t value, Int128& out) {
    // Going through the signed 128-bit type extends the sign, so -1 becomes all ones.
    out = store(static_cast<u128>(static_cast<__int128>(value)));
}

void int128_from_u32(std::uint32_t value, Int128& out) { out = store(value); }

namespace {
std::uint32_t low32(const Int128& v) {
    // The bytes run from most to least significant, so the low 32 bits are the last four.
    return static_cast<std::uint32_t>(v.bytes[12]) << 24 | static_cast<std::uint32_t>(v.bytes[13]) << 16 |
           static_cast<std::uint32_t>(v.bytes[14]) << 8 | v.bytes[15];
}
}  // namespace

int int128_to_i32(const Int128& value, std::int32_t& out) {
    // The bit count of a positive value leaves out the sign bit, so values up to 0xFFFFFFFF pass
    // and keep their bit pattern: 0x80000000 comes out as INT32_MIN.
    if (int128_bit_count(value) <= 32) {
        out = static_cast<std::int32_t>(low32(value));
        return 0;
    }
    out = int128_is_negative(value) ? INT32_MIN : INT32_MAX;
    return 1;
}

int int128_to_u32(const Int128& value, std::uint32_t& out) {
    // Negative values keep their 32-bit pattern: -1 becomes 0xFFFFFFFF with status 0, and one
    // below -2^31 becomes 0x80000000 with status 1.
    if (int128_is_negative(value)) {
        std::int32_t s;
        const int status = int128_to_i32(value, s);
        out = static_cast<std::uint32_t>(s);
        return status;
    }
    if (int128_bit_count(value) <= 32) {
        out = low32(value);
        return 0;
    }
    out = 0xFFFFFFFFu;
    return 1;
}

// Negative values count their sign bit and positive ones do not: 5 needs 3 bits, -5 needs 4. Both
// 0 and -1 count as 1.
int int128_bit_count(const Int128& value) {
    u128 r = load(value);
    if (negative(r)) r = ~r;  // -1 -> 0, -2 -> 1, -129 -> 128
    // The position of the highest set bit, found a half at a time.
    const auto high = static_cast<std::uint64_t>(r >> 64);
    const int bits = high != 0 ? 64 + std::bit_width(high) : std::bit_width(static_cast<std::uint64_t>(r));
    if (bits == 0) return 1;
    return int128_is_negative(value) ? bits + 1 : bits;
}

}  // namespace kv
