/*
 * Runs the 128-bit integer functions over tables of cases whose operands and results are short
 * texts. V turns a text into a value, the function under test works on it, and S turns a result
 * back into 32 hex digits so that a failure prints readable numbers. The tables lean on the edges:
 * carries, the smallest and largest values, zero divisors and shift counts out of range. V negates
 * through int128_neg, so cases with a minus sign also depend on that function, which
 * NegNotAndBitwise checks against the fixed constants.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "asm/int128/int128.hpp"

namespace {

using kv::Int128;

// "1f" is 0x1f, "-1f" its negation, "2^64" a power of two, "-2^64" its
// negation.
Int128 V(const char* text) {
    bool neg = false;
    if (*text == '-') {
        neg = true;
        ++text;
    }
    Int128 v;
    // The test for "2^" comes after the sign is taken off, so "-2^64" reaches it as "2^64". The
    // digits after "2^" are decimal, unlike the plain form, which is hexadecimal.
    if (std::strncmp(text, "2^", 2) == 0) {
        const int n = std::stoi(text + 2);
        // n must be 0 to 127. For n = 64 the byte is 15 - 8 = 7 and the bit 0, so bytes[7] becomes
        // 1; for n = 127 it is bytes[0] = 0x80, the smallest value.
        v.bytes[15 - n / 8] = static_cast<std::uint8_t>(1u << (n % 8));
    } else {
        const std::string hex(text);
        int pos = 15;
        // Takes two digits at a time from the right, because the last byte is the least
        // significant. "1fe" gives 0xfe for bytes[15], then the lone "1" for bytes[14]. More than
        // 32 digits would run pos below 0.
        for (std::size_t i = hex.size(); i > 0; i -= std::min<std::size_t>(2, i)) {
            const std::size_t start = i >= 2 ? i - 2 : 0;
            v.bytes[pos--] = static_cast<std::uint8_t>(std::stoul(hex.substr(start, i - start), nullptr, 16));
        }
    }
    // Negates in place, which relies on int128_neg accepting the same object as source and result.
    if (neg) kv::int128_neg(v, v);
    return v;
}

// Prints the bytes in storage order, most significant first, with leading zeros kept, so equal
// values give equal texts of the same length.
std::string S(const Int128& v) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (auto b : v.bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// Written as full 32-digit texts so that they serve both as operands for V and as expected output
// of S.
const char* kMax = "7fffffffffffffffffffffffffffffff";
const char* kMin = "80000000000000000000000000000000";

TEST(Int128, Constants) {
    EXPECT_EQ(S(kv::kInt128Max), kMax);
    EXPECT_EQ(S(kv::kInt128Min), kMin);
    // Ties V's negation to a constant spelled out byte by byte; the tables below build their
    // negative numbers the same way.
    EXPECT_EQ(kv::kInt128MinusOne, V("-1"));
    EXPECT_EQ(kv::kInt128One, V("1"));
}

// The texts are parsed by V when the case runs; status is the function's return value, which means
// a carry for add and sub but lost information for mul.
struct BinCase {
    const char* a;
    const char* b;
    const char* out;
    int status;
};

TEST(Int128, AddAndSub) {
    const BinCase add[] = {
        {kMax, "1", kMin, 0},       // wraps without a carry out of byte 0
        {"1", "-1", "0", 1},        // carry out of byte 0
        {"-1", "-1", "-2", 1},
        {"ff", "1", "100", 0},      // carry across bytes
        {"ffffffffffffffff", "1", "2^64", 0},
    };
    for (const auto& c : add) {
        Int128 out;
        EXPECT_EQ(kv::int128_add(V(c.a), V(c.b), out), c.status) << c.a << " + " << c.b;
        EXPECT_EQ(out, V(c.out)) << c.a << " + " << c.b;
    }
    // The status is the carry of a + (-b), so it reads as "no borrow": 7 - 5 carries out of the
    // top byte and gives 1, while 5 - 7 gives 0. In the last case -kMin is kMin again, and 0 +
    // kMin has no carry.
    const BinCase sub[] = {
        {"5", "7", "-2", 0},
        {"7", "5", "2", 1},
        {kMin, "1", kMax, 1},
        {"0", kMin, kMin, 0},
    };
    for (const auto& c : sub) {
        Int128 out;
        EXPECT_EQ(kv::int128_sub(V(c.a), V(c.b), out), c.status) << c.a << " - " << c.b;
        EXPECT_EQ(out, V(c.out)) << c.a << " - " << c.b;
    }
}

TEST(Int128, NegNotAndBitwise) {
    Int128 out;
    // 2^127 has no positive counterpart in 128 bits, so negation must return the smallest value
    // unchanged.
    kv::int128_neg(kv::kInt128Min, out);
    EXPECT_EQ(out, kv::kInt128Min);
    kv::int128_neg(V("0"), out);
    EXPECT_EQ(out, V("0"));
    kv::int128_neg(V("1"), out);
    EXPECT_EQ(out, kv::kInt128MinusOne);
    kv::int128_not(V("0"), out);
    EXPECT_EQ(out, kv::kInt128MinusOne);
    kv::int128_and(V("ff00ff"), V("0ff0f0"), out);
    EXPECT_EQ(out, V("0f00f0"));
    kv::int128_or(V("ff00ff"), V("0ff0f0"), out);
    EXPECT_EQ(out, V("fff0ff"));
    kv::int128_xor(V("ff00ff"), V("0ff0f0"), out);
    EXPECT_EQ(out, V("f0f00f"));
    kv::int128_xor(V("-1"), V("2^127"), out);
    EXPECT_EQ(out, V(kMax));
}

TEST(Int128, Multiply) {
    const BinCase cases[] = {
        {"3", "-4", "-c", 0},
        {"-3", "-4", "c", 0},
        {"0", kMin, "0", 0},
        {"ffffffff", "ffffffff", "fffffffe00000001", 0},
        {"2^64", "2^64", kMax, 1},       // upper half of the product not zero
        {"2^64", "-2^64", kMin, 1},
        {"2^126", "-2", kMin, 0},        // exactly the smallest value
        {"2^126", "2", kMax, 1},         // 2^127 does not fit: reported
        {"2^63", "2^64", kMax, 1},
        {"-1", kMin, kMax, 1},           // -(-2^127) does not fit
        {kMax, "1", kMax, 0},
    };
    for (const auto& c : cases) {
        Int128 out;
        EXPECT_EQ(kv::int128_mul(V(c.a), V(c.b), out), c.status) << c.a << " * " << c.b;
        // Compares texts rather than values, so that a mismatch shows both numbers in hex.
        EXPECT_EQ(S(out), S(V(c.out))) << c.a << " * " << c.b;
    }
}

TEST(Int128, Divide) {
    struct Case {
        const char* a;
        const char* b;
        const char* q;
        const char* r;
        int status;
    };
    // Division truncates toward zero and the remainder follows the dividend: -7 / 2 is -3 with
    // remainder -1, and 7 / -2 is -3 with remainder 1. With a zero divisor the quotient saturates
    // by the dividend's sign, 0 counting as positive. kMin / -1 wraps back to kMin and still has
    // status 0.
    const Case cases[] = {
        {"7", "-2", "-3", "1", 0},
        {"-7", "2", "-3", "-1", 0},
        {"-7", "-2", "3", "-1", 0},
        {"5", "0", kMax, "0", 1},
        {"-5", "0", kMin, "0", 1},
        {"0", "0", kMax, "0", 1},
        {"0", "5", "0", "0", 0},
        {"5", "5", "1", "0", 0},
        {"3", "5", "0", "3", 0},
        {"-3", "5", "0", "-3", 0},
        // 2^127 = 3 * 0x2aaa...aa + 2, by long division.
        {kMin, "3", "-2aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "-2", 0},
        {kMin, "-1", kMin, "0", 0},
        {kMin, kMin, "1", "0", 0},
        {kMax, kMin, "0", kMax, 0},
        {"5", kMin, "0", "5", 0},
        {"123456789abcdef0123456789abcdef", "fedcba987", "124924924998d0e9a1f870", "b76fdadf", 0},
    };
    for (const auto& c : cases) {
        Int128 q, r, q2, r2;
        EXPECT_EQ(kv::int128_divmod(V(c.a), V(c.b), q, r), c.status) << c.a << " / " << c.b;
        EXPECT_EQ(S(q), S(V(c.q))) << c.a << " / " << c.b;
        EXPECT_EQ(S(r), S(V(c.r))) << c.a << " % " << c.b;
        // The single-result forms must agree with int128_divmod in both result and status, the
        // zero divisor included.
        EXPECT_EQ(kv::int128_div(V(c.a), V(c.b), q2), c.status);
        EXPECT_EQ(kv::int128_mod(V(c.a), V(c.b), r2), c.status);
        EXPECT_EQ(q2, q);
        EXPECT_EQ(r2, r);
    }
}

struct ShiftCase {
    const char* value;
    long long count;
    const char* out;
    int status;
};

TEST(Int128, ShiftLeft) {
    // Status 1 means that a set bit was lost, or that the count was negative or above 128. So 0
    // shifted by 128 gives 0, but 1 shifted by 128 gives 1, though both results are zero.
    const ShiftCase cases[] = {
        {"1", 127, kMin, 0},
        {"80", 1, "100", 0},
        {"2^126", 2, "0", 1},             // byte 0 = 0x40: a set bit leaves
        {"2^120", 8, "0", 1},             // a whole byte dropped is checked too
        {"2^119", 8, kMin, 0},
        {"-1", 1, "-2", 1},
        {"0", 128, "0", 0},
        {"1", 128, "0", 1},
        {"1", 129, "0", 1},
        {"ff", 0, "ff", 0},
        {"10", -2, "4", 1},               // negative count shifts right
        {"-10", -2, "-4", 1},
        {"-1", -300, "0", 1},
    };
    for (const auto& c : cases) {
        Int128 out;
        EXPECT_EQ(kv::int128_shl(V(c.value), c.count, out), c.status) << c.value << " << " << c.count;
        EXPECT_EQ(S(out), S(V(c.out))) << c.value << " << " << c.count;
    }
}

TEST(Int128, ShiftRight) {
    // The shift copies the sign in: -1 by 128 stays -1 with status 0. Beyond 128 the result is
    // zero even for a negative value, so -1 by 200 gives 0 with status 1; the linker's form below
    // differs here.
    const ShiftCase cases[] = {
        {"-8", 1, "-4", 0},
        {"-1", 200, "0", 1},
        {"-1", 128, "-1", 0},
        {"-1", 127, "-1", 0},
        {kMin, 127, "-1", 0},
        {kMax, 126, "1", 0},
        {"12345678", 12, "12345", 0},
        {"12345678", 129, "0", 1},
        {"5", -1, "a", 1},                // negative count shifts left
        {"1", -200, "0", 1},
    };
    for (const auto& c : cases) {
        Int128 out;
        EXPECT_EQ(kv::int128_shr(V(c.value), c.count, out), c.status) << c.value << " >> " << c.count;
        EXPECT_EQ(S(out), S(V(c.out))) << c.value << " >> " << c.count;
    }
}

TEST(Int128, LinkerShifts) {
    // The same -1 by 200 that gives 0 and status 1 in int128_shr must give -1 and status 0 here.
    const ShiftCase right[] = {
        {"-1", 200, "-1", 0},
        {"7", 200, "0", 0},
        {"100", 10, "0", 0},              // count above the bit count (9)
        {"100", 9, "0", 0},
        {"100", 8, "1", 0},
        {"-100", 20, "-1", 0},
        {"5", -1, "a", 1},
    };
    for (const auto& c : right) {
        Int128 out;
        EXPECT_EQ(kv::int128_shr_linker(V(c.value), c.count, out), c.status) << c.value << " >> " << c.count;
        EXPECT_EQ(S(out), S(V(c.out))) << c.value << " >> " << c.count;
    }
    const ShiftCase left[] = {
        {"5", -1, "5", 1},                // unchanged
        {"5", 2, "14", 0},
        {"1", 127, kMin, 0},
    };
    for (const auto& c : left) {
        Int128 out;
        EXPECT_EQ(kv::int128_shl_linker(V(c.value), c.count, out), c.status) << c.value << " << " << c.count;
        EXPECT_EQ(S(out), S(V(c.out))) << c.value << " << " << c.count;
    }
}

TEST(Int128, Compare) {
    struct Case {
        const char* a;
        const char* b;
        int cmp;
    };
    // "80" against "7f" fails if bytes are compared as signed, and "0" against "-1" fails if the
    // sign is ignored, since -1 is all ones.
    const Case cases[] = {
        {"-1", "1", -1}, {kMin, kMax, -1}, {"80", "7f", 1}, {"5", "5", 0},
        {"-2", "-1", -1}, {"2^64", "ffffffffffffffff", 1}, {"0", "-1", 1},
    };
    for (const auto& c : cases) {
        const Int128 a = V(c.a), b = V(c.b);
        EXPECT_EQ(kv::int128_cmp(a, b), c.cmp) << c.a << " ? " << c.b;
        EXPECT_EQ(kv::int128_eq(a, b), c.cmp == 0);
        EXPECT_EQ(kv::int128_ne(a, b), c.cmp != 0);
        EXPECT_EQ(kv::int128_lt(a, b), c.cmp < 0);
        EXPECT_EQ(kv::int128_le(a, b), c.cmp <= 0);
        EXPECT_EQ(kv::int128_gt(a, b), c.cmp > 0);
        EXPECT_EQ(kv::int128_ge(a, b), c.cmp >= 0);
    }
}

TEST(Int128, Conversions) {
    Int128 v;
    kv::int128_from_i32(-2, v);
    EXPECT_EQ(S(v), "fffffffffffffffffffffffffffffffe");
    kv::int128_from_i32(0x12345678, v);
    EXPECT_EQ(S(v), "00000000000000000000000012345678");
    // The top bit of the 32-bit value is set, so this fails if the value is sign-extended instead
    // of zero-extended.
    kv::int128_from_u32(0x80000000u, v);
    EXPECT_EQ(S(v), "00000000000000000000000080000000");
    Int128 c;
    kv::int128_copy(v, c);
    EXPECT_EQ(c, v);

    struct Case {
        const char* value;
        std::uint32_t u;
        int ustatus;
        std::int32_t i;
        int istatus;
    };
    // Both conversions go by the same limit of 32 significant bits, so "ffffffff" passes as signed
    // and reads as -1. A negative value that is too wide saturates to 0x80000000 in the unsigned
    // form as well: -80000001 needs 33 bits.
    const Case cases[] = {
        {"ffffffff", 0xFFFFFFFFu, 0, -1, 0},          // 32 bits fit both ways
        {"2^32", 0xFFFFFFFFu, 1, INT32_MAX, 1},
        {"-1", 0xFFFFFFFFu, 0, -1, 0},
        {"-2^31", 0x80000000u, 0, INT32_MIN, 0},
        {"-80000001", 0x80000000u, 1, INT32_MIN, 1},
        {"-2^40", 0x80000000u, 1, INT32_MIN, 1},
        {"7fffffff", 0x7FFFFFFFu, 0, INT32_MAX, 0},
        {kMax, 0xFFFFFFFFu, 1, INT32_MAX, 1},
    };
    for (const auto& k : cases) {
        std::uint32_t u = 0;
        std::int32_t i = 0;
        EXPECT_EQ(kv::int128_to_u32(V(k.value), u), k.ustatus) << k.value;
        EXPECT_EQ(u, k.u) << k.value;
        EXPECT_EQ(kv::int128_to_i32(V(k.value), i), k.istatus) << k.value;
        EXPECT_EQ(i, k.i) << k.value;
    }
}

TEST(Int128, BitCount) {
    struct Case {
        const char* value;
        int bits;
    };
    // The sign bit counts for negative values alone: -80 (-128) fits in 8 bits and -81 (-129)
    // needs 9, while kMax counts 127 and kMin 128.
    const Case cases[] = {
        {"0", 1}, {"-1", 1}, {"1", 1}, {"80", 8}, {"ffff", 16}, {"ffffff", 24},
        {"-2^24", 25}, {"-2", 2}, {"-80", 8}, {"-81", 9}, {kMax, 127}, {kMin, 128},
        {"-100", 9},
    };
    for (const auto& c : cases) EXPECT_EQ(kv::int128_bit_count(V(c.value)), c.bits) << c.value;
}

// The same object is operand and result, so a function that wrote output bytes before it had read
// its inputs would fail: ff + ff = 1fe, 1fe * 1fe = 3f804, -7 / 2 = -3, and -3 shifted left by 4
// is -30 in hex.
TEST(Int128, ResultMayBeAnOperand) {
    Int128 a = V("ff");
    kv::int128_add(a, a, a);
    EXPECT_EQ(a, V("1fe"));
    kv::int128_mul(a, a, a);
    EXPECT_EQ(a, V("3f804"));
    Int128 q = V("-7"), r;
    kv::int128_divmod(q, V("2"), q, r);
    EXPECT_EQ(q, V("-3"));
    kv::int128_shl(q, 4, q);
    EXPECT_EQ(q, V("-30"));
}

}  // namespace
