/*
 * Checks the software floating point through its public functions, comparing stored words and
 * exponents, status bits, return codes and decimal digits with fixed tables, then with properties
 * over generated values. The operands come from small helpers that call the library's own integer,
 * text and power-of-two conversions, so a fault in one of those shows up in many tests at once.
 * Most status bits accumulate until the caller clears them, so a test starts from a zeroed status
 * wherever it needs to know which call set a bit. Expected values are compared as whole stored
 * forms where the result is exact or its rounding is known, and as leading decimal digits or error
 * bounds elsewhere.
 */
#include <gtest/gtest.h>

#include <string>

#include "asm/softfloat/softfloat.hpp"
#include "common/alloc.hpp"

namespace {

using kv::SoftFloat;

// A literal has to convert with no status bit set. The checks do not end the test on failure, so
// the caller goes on with whatever the conversion left in v, and the message names the literal.
SoftFloat T(const char* text) {
    SoftFloat v;
    kv::fp_status st = 0;
    EXPECT_EQ(kv::sf_from_text(text, v, st), 0) << text;
    EXPECT_EQ(st, 0) << text;
    return v;
}

// Needs no status: the magnitude of a 32-bit integer fits in two mantissa words, so the result is
// exact.
SoftFloat I(std::int32_t i) {
    SoftFloat v;
    kv::sf_from_int(i, v);
    return v;
}

// Usable only while 2^n is in range: n = 32750 works, but n = 32766 already overflows and would
// fail the check here.
SoftFloat Pow2(int n) {
    SoftFloat v;
    kv::fp_status st = 0;
    EXPECT_EQ(kv::sf_ldexp(kv::kSfOne, n, v, st), 0);
    return v;
}

// The first n significant digits and the decimal exponent. (A rounding
// carry into the spare position gives one digit more: "1" and n zeros.)
std::string Digits(const SoftFloat& v, int n) {
    kv::fp_status st = 0;
    const kv::SfDigits d = kv::sf_ecvt(v, n, st);
    // The digits stand behind "0.", so 1234.5 with n = 3 reads "123e4". Cutting to n also hides a
    // rounding carry: 9.96 with n = 2 comes back as "100" with exponent 2 and reads "10e2", which
    // is 0.10 x 10^2.
    return (d.negative ? "-" : "") + d.digits.substr(0, n) + "e" + std::to_string(d.exponent);
}

TEST(SoftFloat, StoredForm) {
    EXPECT_EQ(I(1), kv::kSfOne);
    EXPECT_EQ(T("1.0"), kv::kSfOne);
    EXPECT_EQ(kv::kSfOne.mantissa[0], 0x0001);
    EXPECT_EQ(kv::kSfOne.exponent, 16);
    EXPECT_EQ(T("0.5"), kv::kSfHalf);
    EXPECT_EQ(T("10"), kv::kSfTen);
    EXPECT_EQ(T("1.5"), kv::kSfOneAndHalf);
    EXPECT_EQ(I(-2), kv::kSfMinusTwo);
    EXPECT_EQ(I(0), kv::kSfZero);
    EXPECT_EQ(kv::kSfZero.exponent, -32767);
    EXPECT_EQ(I(9), kv::kSfDigits[9]);

    // Powers of two show how the multiple-of-16 exponent pushes the remaining factor into word 0:
    // 2^-17 is 0.5 x 2^-16, so word 0 is 0x8000 and the exponent -16. INT32_MIN is here because
    // its magnitude 2^31 does not fit in a signed 32-bit integer.
    const struct {
        SoftFloat value;
        std::uint16_t w0, w1;
        int exponent;
        int sign;
    } cases[] = {
        {I(INT32_MIN), 0x8000, 0x0000, 32, 1},
        {I(65536), 0x0001, 0x0000, 32, 0},
        {I(-5), 0x0005, 0, 16, 1},
        {I(0x12345678), 0x1234, 0x5678, 32, 0},
        {Pow2(127), 0x8000, 0, 128, 0},
        {Pow2(-1), 0x8000, 0, 0, 0},
        {Pow2(-17), 0x8000, 0, -16, 0},
        {Pow2(32750), 0x4000, 0, 32752, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.mantissa[0], c.w0);
        EXPECT_EQ(c.value.mantissa[1], c.w1);
        EXPECT_EQ(c.value.exponent, c.exponent);
        EXPECT_EQ(c.value.sign, c.sign);
    }
    // The top bit must count as magnitude: read as a signed -1, the value would have word 0 = 1
    // and exponent 16 instead.
    SoftFloat u;
    kv::sf_from_uint(0xFFFFFFFFu, u);
    EXPECT_EQ(u.mantissa[0], 0xFFFF);
    EXPECT_EQ(u.mantissa[1], 0xFFFF);
    EXPECT_EQ(u.exponent, 32);
}

// The limit is symmetric, so -2147483648 gives -2147483647 although it would fit in the result
// type. 65536.5 and -65535.999 put the dropped fraction in different words, after word 1 and after
// word 0.
TEST(SoftFloat, ToInt) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"-2.9", -2},          {"3e9", 2147483647},   {"-3e9", -2147483647}, {"0.99", 0},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647}, {"65536.5", 65536},
        {"-65535.999", -65535}, {"0", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(kv::sf_to_int(T(c.text)), c.value) << c.text;
    EXPECT_EQ(kv::sf_to_int(kv::kSfMinusInfinity), -2147483647);
}

// Each row: a op b, the expected result, the status and return code.
struct OpCase {
    const char* what;
    // All four arithmetic functions share this signature, so one table and one loop serve them
    // all.
    int (*op)(const SoftFloat&, const SoftFloat&, SoftFloat&, kv::fp_status&);
    SoftFloat a, b, expected;
    // Also decides the expected return code: -1 when it is nonzero, 0 otherwise.
    kv::fp_status status;
};

TEST(SoftFloat, Arithmetic) {
    const SoftFloat largest = kv::kSfLargestPower;
    SoftFloat third, two_thirds;
    // 1/3 is 0x5555 repeated without end in base 65536. The first dropped word, 0x5555, is below
    // half (0x8000), so the last kept word stays as it is; for 2/3 the dropped word is 0xAAAA and
    // the last word goes up by one.
    third.mantissa.fill(0x5555);
    third.exponent = 0;
    two_thirds.mantissa.fill(0xAAAA);
    two_thirds.mantissa[10] = 0xAAAB;  // rounded up on the twelfth word
    two_thirds.exponent = 0;
    // Several rows test moves of the leading word. 65535 + 1 carries out of word 0 and raises the
    // exponent from 16 to 32; (1 + 2^-100) - 1 cancels the leading words, and the rest must shift
    // up to word 0 = 0x1000 with exponent -96. In 1 + 1e-70 the small operand lies below the last
    // kept bit, 2^-160, and vanishes.
    const OpCase cases[] = {
        {"1 + 2", kv::sf_add, I(1), I(2), I(3), 0},
        {"1 + 1e-70", kv::sf_add, I(1), T("1e-70"), I(1), 0},
        {"1 + -1", kv::sf_add, I(1), I(-1), kv::kSfZero, 0},
        {"-3 + 1", kv::sf_add, I(-3), I(1), I(-2), 0},
        {"65535 + 1", kv::sf_add, I(65535), I(1), I(65536), 0},
        {"NaN + 1", kv::sf_add, kv::kSfNaN, I(1), kv::kSfNaN, kv::FP_INVALID},
        {"inf + -inf", kv::sf_add, kv::kSfPlusInfinity, kv::kSfMinusInfinity, kv::kSfNaN, kv::FP_INVALID},
        {"inf + 1", kv::sf_add, kv::kSfPlusInfinity, I(1), kv::kSfPlusInfinity, 0},
        {"0 + -2", kv::sf_add, kv::kSfZero, I(-2), I(-2), 0},
        {"(1 + 2^-100) - 1", kv::sf_sub, T("1.0000000000000000000000000000007888609052210118054117285652827862296732064351090230047702789306640625"),
         I(1), Pow2(-100), 0},
        {"1 - 1", kv::sf_sub, I(1), I(1), kv::kSfZero, 0},
        {"2 - 5", kv::sf_sub, I(2), I(5), I(-3), 0},
        {"inf - inf", kv::sf_sub, kv::kSfPlusInfinity, kv::kSfPlusInfinity, kv::kSfNaN, kv::FP_INVALID},
        {"1.5 * 2", kv::sf_mul, kv::kSfOneAndHalf, I(2), I(3), 0},
        {"-2 * 3", kv::sf_mul, I(-2), I(3), I(-6), 0},
        {"0.1 * 10", kv::sf_mul, T("0.1"), I(10), I(1), 0},
        {"0 * inf", kv::sf_mul, kv::kSfZero, kv::kSfPlusInfinity, kv::kSfNaN, kv::FP_INVALID},
        {"-0.5 * 0", kv::sf_mul, T("-0.5"), kv::kSfZero, kv::kSfZero, 0},
        {"-inf * 2", kv::sf_mul, kv::kSfMinusInfinity, I(2), kv::kSfMinusInfinity, 0},
        {"largest * largest", kv::sf_mul, largest, largest, kv::kSfPlusInfinity, kv::FP_OVERFLOW},
        {"-largest * largest", kv::sf_mul, kv::kSfMinusLargestPower, largest, kv::kSfMinusInfinity, kv::FP_OVERFLOW},
        {"2^-32000 * 2^-32000", kv::sf_mul, Pow2(-32000), Pow2(-32000), kv::kSfZero, kv::FP_UNDERFLOW},
        {"1 / 3", kv::sf_div, I(1), I(3), third, 0},
        {"2 / 3", kv::sf_div, I(2), I(3), two_thirds, 0},
        {"7 / 2", kv::sf_div, I(7), I(2), T("3.5"), 0},
        {"-1 / 4", kv::sf_div, I(-1), I(4), T("-0.25"), 0},
        {"0 / 0", kv::sf_div, kv::kSfZero, kv::kSfZero, kv::kSfNaN, kv::FP_INVALID},
        {"1 / 0", kv::sf_div, I(1), kv::kSfZero, kv::kSfPlusInfinity, kv::FP_DIVIDE_BY_ZERO},
        {"-1 / 0", kv::sf_div, I(-1), kv::kSfZero, kv::kSfMinusInfinity, kv::FP_DIVIDE_BY_ZERO},
        {"inf / inf", kv::sf_div, kv::kSfPlusInfinity, kv::kSfMinusInfinity, kv::kSfNaN, kv::FP_INVALID},
        {"inf / -2", kv::sf_div, kv::kSfPlusInfinity, I(-2), kv::kSfMinusInfinity, 0},
        {"3 / inf", kv::sf_div, I(3), kv::kSfPlusInfinity, kv::kSfZero, 0},
        {"largest / 2^-100", kv::sf_div, largest, Pow2(-100), kv::kSfPlusInfinity, kv::FP_OVERFLOW},
        {"2^-32000 / 2^1000", kv::sf_div, Pow2(-32000), Pow2(1000), kv::kSfZero, kv::FP_UNDERFLOW},
    };
    for (const auto& c : cases) {
        SoftFloat out;
        kv::fp_status st = 0;
        const int rc = c.op(c.a, c.b, out, st);
        // Equality covers every field, the spare byte included, so a result must also leave that
        // byte at 0.
        EXPECT_EQ(out, c.expected) << c.what;
        EXPECT_EQ(st, c.status) << c.what;
        EXPECT_EQ(rc, c.status ? -1 : 0) << c.what;
    }
    // The result may be an operand.
    SoftFloat x = I(6);
    // x is both dividend and result, so writing the result before the operands are fully read
    // would spoil the quotient.
    kv::fp_status st = 0;
    kv::sf_div(x, I(4), x, st);
    EXPECT_EQ(x, kv::kSfOneAndHalf);
}

TEST(SoftFloat, NegAbsAndComparisons) {
    SoftFloat out;
    kv::sf_neg(kv::kSfZero, out);
    EXPECT_EQ(out, kv::kSfZero);
    kv::sf_neg(I(3), out);
    EXPECT_EQ(out, I(-3));
    kv::sf_abs(I(-3), out);
    EXPECT_EQ(out, I(3));

    // The exponent has to decide before the words do: 2^-17 has word 0 = 0x8000 at exponent -16,
    // while the larger 2^-16 has word 0 = 1 at exponent 0. Between negative values the order of
    // magnitudes turns round. The two decimals near 0.1 agree in their first four words and differ
    // in the fifth.
    const struct {
        SoftFloat a, b;
        int lt, le, gt, ge, eq;
    } cases[] = {
        {I(1), I(2), 1, 1, 0, 0, 0},
        {I(-1), kv::kSfZero, 1, 1, 0, 0, 0},
        {I(-2), I(-1), 1, 1, 0, 0, 0},
        {I(1), I(1), 0, 1, 0, 1, 1},
        {kv::kSfZero, kv::kSfZero, 0, 1, 0, 1, 1},
        {kv::kSfPlusInfinity, kv::kSfPlusInfinity, 0, 1, 0, 1, 1},
        {kv::kSfLargestPower, kv::kSfPlusInfinity, 1, 1, 0, 0, 0},
        {T("0.1"), T("0.10000000000000000001"), 1, 1, 0, 0, 0},
        {Pow2(-17), Pow2(-16), 1, 1, 0, 0, 0},
        {I(65536), I(65535), 0, 0, 1, 1, 0},
    };
    for (const auto& c : cases) {
        kv::fp_status st = 0;
        EXPECT_EQ(kv::sf_lt(c.a, c.b, st), c.lt);
        EXPECT_EQ(kv::sf_le(c.a, c.b, st), c.le);
        EXPECT_EQ(kv::sf_gt(c.a, c.b, st), c.gt);
        EXPECT_EQ(kv::sf_ge(c.a, c.b, st), c.ge);
        EXPECT_EQ(kv::sf_eq(c.a, c.b), c.eq);
        EXPECT_EQ(kv::sf_ne(c.a, c.b), !c.eq);
        EXPECT_EQ(st, 0);
    }
    kv::fp_status st = 0;
    // The -1 is nonzero, so a caller that uses an ordering test as a plain condition would take a
    // NaN comparison as true; compare with 1 instead.
    EXPECT_EQ(kv::sf_lt(kv::kSfNaN, I(1), st), -1);
    EXPECT_EQ(st, kv::FP_INVALID);
    st = 0;
    EXPECT_EQ(kv::sf_ge(I(1), kv::kSfNaN, st), -1);
    EXPECT_EQ(st, kv::FP_INVALID);
}

TEST(SoftFloat, FromText) {
    // Reading stops at the first character that cannot continue the number, and what follows is no
    // error: "1.2.3" gives 1.2. A minus sign on zero is dropped, since the format has no negative
    // zero.
    const struct {
        const char* text;
        SoftFloat value;
    } good[] = {
        {"+3", I(3)},       {"-2.5", T("-25e-1")}, {"1.5e1", I(15)},  {"12.5e-1", T("1.25")},
        {"1.2.3", T("1.2")}, {"-0", kv::kSfZero},  {"0.0e5", kv::kSfZero}, {"123456789", I(123456789)},
        {".5", kv::kSfHalf}, {"5.", I(5)},        {"1E+2", I(100)},
    };
    for (const auto& c : good) {
        SoftFloat v;
        kv::fp_status st = 0;
        EXPECT_EQ(kv::sf_from_text(c.text, v, st), 0) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    SoftFloat e10;
    kv::fp_status st = 0;
    // 10^10 is beyond a 32-bit integer, so the expected value is built as an exact product.
    kv::sf_mul(I(100000), I(100000), e10, st);
    EXPECT_EQ(T("1e10"), e10);

    // The limit of 512 counts the digits after the point as well: "0.1e-511" is 1 x 10^-512 and is
    // refused, while "1e-511" is read. An exponent mark without digits makes the whole text fail
    // instead of being left unread.
    for (const char* bad : {"1e512", "1e-512", "", ".", "e5", "-", "1e", "1e+", "0.1e-511"}) {
        SoftFloat v;
        kv::fp_status s = 0;
        EXPECT_EQ(kv::sf_from_text(bad, v, s), -1) << bad;
    }
    SoftFloat v;
    EXPECT_EQ(kv::sf_from_text("1e511", v, st), 0);
    EXPECT_EQ(kv::sf_from_text("1e-511", v, st), 0);
    EXPECT_EQ(st, 0);
    // The digits form is 0.1 x 10^512, hence an exponent one above that of the literal.
    EXPECT_EQ(Digits(T("1e511"), 10), "1000000000e512");
    EXPECT_EQ(Digits(T("1e-511"), 10), "1000000000e-510");
}

TEST(SoftFloat, IeeeSingle) {
    // Ties go up in magnitude, not to even: 16777217 lies midway between 16777216 and 16777218 and
    // gives the upper one. 2^-126 is the smallest result that is not an underflow.
    const struct {
        SoftFloat value;
        std::uint32_t bits;
    } cases[] = {
        {I(1), 0x3F800000u},      {T("0.1"), 0x3DCCCCCDu},      {I(-2), 0xC0000000u},
        {kv::kSfHalf, 0x3F000000u}, {I(3), 0x40400000u},        {kv::kSfZero, 0},
        {I(16777217), 0x4B800001u},  // halfway: rounded up
        {Pow2(127), 0x7F000000u},  {Pow2(-126), 0x00800000u},  {kv::kSfMinusInfinity, 0xFF800000u},
        {T("0.0025"), 0x3B23D70Au}, {T("3.14159"), 0x40490FD0u}, {T("1e38"), 0x7E967699u},
        {T("-123.456"), 0xC2F6E979u}, {T("1e-37"), 0x02081CEAu}, {T("6.02214076e23"), 0x66FF0C2Eu},
        {T("16777215.5"), 0x4B800000u},  // the carry into bit 24 moves the exponent
    };
    for (const auto& c : cases) {
        std::uint32_t out = 0;
        kv::fp_status st = 0;
        EXPECT_EQ(kv::sf_to_ieee_single(c.value, out, st), 0);
        EXPECT_EQ(out, c.bits) << std::hex << c.bits;
        EXPECT_EQ(st, 0);
    }
    // 2^-127 would be representable as a denormal but becomes 0 with an underflow. A NaN has the
    // same exponent as an infinity and comes out as positive infinity with an overflow.
    const struct {
        SoftFloat value;
        std::uint32_t bits;
        kv::fp_status status;
    } failing[] = {
        {T("1e39"), 0x7F800000u, kv::FP_OVERFLOW},
        {T("-1e39"), 0xFF800000u, kv::FP_OVERFLOW},
        {Pow2(128), 0x7F800000u, kv::FP_OVERFLOW},
        {T("1e-46"), 0, kv::FP_UNDERFLOW},
        {Pow2(-127), 0, kv::FP_UNDERFLOW},
        {kv::kSfNaN, 0x7F800000u, kv::FP_OVERFLOW},
    };
    for (const auto& c : failing) {
        // 1 is none of the expected results, so a call that fails without storing its substitute
        // is noticed.
        std::uint32_t out = 1;
        kv::fp_status st = kv::FP_INVALID | kv::FP_DIVIDE_BY_ZERO;  // replaced, not added to
        EXPECT_EQ(kv::sf_to_ieee_single(c.value, out, st), -1);
        EXPECT_EQ(out, c.bits);
        EXPECT_EQ(st, c.status);
    }
}

TEST(SoftFloat, DigitsAndPrintf) {
    // Rounding can carry through all the digits and move the exponent: 9.9999 gives 1.00e+01. The
    // exponent has at least two digits and grows when needed, as in e-300; without a precision six
    // decimals are written, and a format without a conversion comes back unchanged.
    const struct {
        SoftFloat value;
        const char* format;
        const char* text;
    } cases[] = {
        {T("0.1"), "%3.2e", "1.00e-01"},
        {T("1234.5"), "%3.2e", "1.23e+03"},
        {kv::kSfZero, "%3.2e", "0.00e+00"},
        {T("-2.5"), "%3.2e", "-2.50e+00"},
        {T("1e10"), "%3.2e", "1.00e+10"},
        {T("9.9999"), "%3.2e", "1.00e+01"},
        {T("1e-300"), "%3.2e", "1.00e-300"},
        {T("0.1"), "x=%3.2e!", "x=1.00e-01!"},
        {T("3.14159"), "%8.3f", "3.141"},
        {T("0.05"), "%8.3f", "0.050"},
        {T("-12.5"), "%8.2f", "-12.50"},
        {T("2.5"), "%e", "2.500000e+00"},
        {T("2.5"), "no conversion", "no conversion"},
    };
    for (const auto& c : cases) {
        kv::fp_status st = 0;
        EXPECT_EQ(kv::sf_printf(c.format, c.value, st), c.text) << c.format;
    }
    EXPECT_EQ(Digits(T("1234.5"), 3), "123e4");
    EXPECT_EQ(Digits(T("1234.5"), 2), "12e4");
    EXPECT_EQ(Digits(T("-0.5"), 3), "-500e0");
    kv::fp_status st = 0;
    const kv::SfDigits carry = kv::sf_ecvt(T("9.96"), 2, st);  // 9.9|6 rounds into the spare digit
    EXPECT_EQ(carry.digits, "100");
    EXPECT_EQ(carry.exponent, 2);
    // Here the count covers decimals only: four integer digits and one more give five, and 0.12345
    // x 10^4 is the value.
    const kv::SfDigits f = kv::sf_fcvt(T("1234.5"), 1, st);
    EXPECT_EQ(f.digits, "12345");
    EXPECT_EQ(f.exponent, 4);
    // An infinity still gives the requested number of characters and its sign, so callers can
    // index the digits as usual.
    const kv::SfDigits inf = kv::sf_ecvt(kv::kSfMinusInfinity, 5, st);
    EXPECT_TRUE(inf.negative);
    EXPECT_EQ(inf.digits.size(), 5u);
}

TEST(SoftFloat, LdexpFrexpModfLogb) {
    // Zero stays zero for any n, with no range error. 2^32766 overflows because the largest finite
    // exponent is 32752, the last multiple of 16 below 32767. 3 x 2^-1 must spread into a second
    // word, while 3 x 2^4 stays within word 0.
    const struct {
        SoftFloat v;
        int n;
        SoftFloat out;
        kv::fp_status status;
    } ld[] = {
        {kv::kSfZero, 40000, kv::kSfZero, 0},
        {I(-1), 40000, kv::kSfMinusInfinity, kv::FP_OVERFLOW},
        {I(1), -40000, kv::kSfZero, kv::FP_UNDERFLOW},
        {I(3), 0, I(3), 0},
        {I(3), 4, I(48), 0},
        {I(3), -1, kv::kSfOneAndHalf, 0},
        {I(1), 32766, kv::kSfPlusInfinity, kv::FP_OVERFLOW},
        {Pow2(-32000), 32000, I(1), 0},
    };
    for (const auto& c : ld) {
        SoftFloat out;
        kv::fp_status st = 0;
        EXPECT_EQ(kv::sf_ldexp(c.v, c.n, out, st), c.status ? -1 : 0) << c.n;
        EXPECT_EQ(out, c.out) << c.n;
        EXPECT_EQ(st, c.status) << c.n;
    }

    // 196608 is 3 x 2^16, or 0.75 x 2^18: its word 0 holds 3 at exponent 32, so the fraction needs
    // both a bit shift and a change of exponent.
    const struct {
        SoftFloat v;
        SoftFloat fraction;
        int exp;
    } fr[] = {
        {I(8), kv::kSfHalf, 4},
        {I(-3), T("-0.75"), 2},
        {I(196608), kv::kSfThreeQuarters, 18},
        {kv::kSfZero, kv::kSfZero, 0},
        {Pow2(-17), kv::kSfHalf, -16},
    };
    for (const auto& c : fr) {
        SoftFloat f;
        // 99 is no expected exponent, so the zero row also proves that 0 is really stored.
        int e = 99;
        kv::fp_status st = 0;
        EXPECT_EQ(kv::sf_frexp(c.v, f, e, st), 0);
        EXPECT_EQ(f, c.fraction);
        EXPECT_EQ(e, c.exp);
        EXPECT_EQ(st, 0);
    }
    SoftFloat f;
    int e = 0;
    kv::fp_status st = 0;
    // 0.1 is 0.8 x 2^-3. It has no exact binary form, so the fraction is compared by its leading
    // digits.
    kv::sf_frexp(T("0.1"), f, e, st);
    EXPECT_EQ(e, -3);
    EXPECT_EQ(Digits(f, 20), "80000000000000000000e0");

    // 196608 has its leading bit at 17 but yields 18, because word 0 holds 3, more than a single
    // bit; 65536 has word 0 = 1 and yields exactly 16. Bounds built on this function need at least
    // one bit of slack.
    const struct {
        SoftFloat v;
        int logb;
    } lb[] = {{I(1), 0}, {I(3), 1}, {kv::kSfThreeQuarters, -1}, {I(300), 8}, {I(196608), 18}, {I(65536), 16}};
    for (const auto& c : lb) {
        kv::fp_status s = 0;
        EXPECT_EQ(kv::sf_logb(c.v, s), c.logb);
        EXPECT_EQ(s, 0);
    }
    // Zero and infinity have no leading bit, so they return their own stored exponents, with
    // underflow and overflow set.
    st = 0;
    EXPECT_EQ(kv::sf_logb(kv::kSfZero, st), -32767);
    EXPECT_EQ(st, kv::FP_UNDERFLOW);
    st = 0;
    EXPECT_EQ(kv::sf_logb(kv::kSfPlusInfinity, st), 32767);
    EXPECT_EQ(st, kv::FP_OVERFLOW);

    // In 65536.25 the integer part fills two words and the fraction starts in the third, so the
    // fraction has to move up to word 0 with exponent 0. An infinity is all integer part and
    // counts as a success.
    const struct {
        SoftFloat v, ip, frac;
    } mf[] = {
        {T("-2.75"), I(-2), T("-0.75")},
        {kv::kSfHalf, kv::kSfZero, kv::kSfHalf},
        {T("65536.25"), I(65536), kv::kSfQuarter},
        {I(7), I(7), kv::kSfZero},
        {kv::kSfPlusInfinity, kv::kSfPlusInfinity, kv::kSfZero},
    };
    for (const auto& c : mf) {
        SoftFloat ip, frac;
        kv::fp_status s = 0;
        EXPECT_EQ(kv::sf_modf(c.v, ip, frac, s), 0);
        EXPECT_EQ(ip, c.ip);
        EXPECT_EQ(frac, c.frac);
    }
}

TEST(SoftFloat, SquareRoot) {
    // The digits are read as 0.d x 10^e: the root of 2 is 0.1414... x 10^1. 1e-301 covers an odd
    // decimal exponent, whose root is 0.316... x 10^-150. Thirty digits stay well inside the
    // mantissa's precision, so a difference in its last bits does not show.
    const struct {
        SoftFloat v;
        const char* digits;
    } cases[] = {
        {I(2), "141421356237309504880168872421e1"},
        {I(4), "200000000000000000000000000000e1"},
        {T("1e300"), "100000000000000000000000000000e151"},
        {T("1e-301"), "316227766016837933199889354443e-150"},
        {T("0.01"), "100000000000000000000000000000e0"},
    };
    for (const auto& c : cases) {
        SoftFloat r;
        kv::fp_status st = 0;
        EXPECT_EQ(kv::sf_sqrt(c.v, r, st), 0);
        EXPECT_EQ(Digits(r, 30), c.digits);
        EXPECT_EQ(st, 0);
    }
    SoftFloat r;
    kv::fp_status st = 0;
    // A negative operand gives zero, not a NaN, so only the status or the return code tells this
    // apart from the root of zero below.
    EXPECT_EQ(kv::sf_sqrt(I(-1), r, st), -1);
    EXPECT_EQ(r, kv::kSfZero);
    EXPECT_EQ(st, kv::FP_INVALID);
    st = 0;
    EXPECT_EQ(kv::sf_sqrt(kv::kSfZero, r, st), 0);
    EXPECT_EQ(r, kv::kSfZero);
}

TEST(SoftFloat, StatusIndex) {
    // Lower bits win: 0x01 with 0x04 gives 0, and 0x02 with 0x08 gives 1.
    EXPECT_EQ(kv::fp_status_index(0), -1);
    EXPECT_EQ(kv::fp_status_index(kv::FP_INVALID | kv::FP_OVERFLOW), 0);
    EXPECT_EQ(kv::fp_status_index(kv::FP_DIVIDE_BY_ZERO | kv::FP_UNDERFLOW), 1);
    EXPECT_EQ(kv::fp_status_index(kv::FP_UNDERFLOW), 3);
    // One operation that raises two bits: the fraction of an infinity
    // overflows in its exponent and then fails to build 2^n.
    kv::fp_status st = 0;
    SoftFloat f;
    int e = 0;
    EXPECT_EQ(kv::sf_frexp(kv::kSfPlusInfinity, f, e, st), -1);
    EXPECT_EQ(st, kv::FP_INVALID | kv::FP_OVERFLOW);
    EXPECT_EQ(kv::fp_status_index(st), 0);
    EXPECT_EQ(f, kv::kSfZero);
}

TEST(SoftFloat, IllegalRepresentationStops) {
    SoftFloat bad;
    // Only the exponent changes, so the value is neither the stored zero, which needs -32767, nor
    // a number with a leading word.
    bad.exponent = 16;  // word 0 is zero
    SoftFloat out;
    kv::fp_status st = 0;
    // Capturing has to begin before the call, since the message is written before the exception
    // arrives. It is ended after the try block, so that happens whether or not the stop comes.
    testing::internal::CaptureStdout();
    try {
        kv::sf_add(bad, kv::kSfOne, out, st);
        ADD_FAILURE() << "no stop";
    } catch (const kv::ProgramExit& e) {
        EXPECT_EQ(e.status, 1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ">>>Internal Error: Illegal float representation!\n");
}

}  // namespace

namespace {

// Small deterministic generator for the property tables below.
struct Lcg {
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    std::uint32_t next() {
        // The product wraps modulo 2^64, which is well defined for unsigned integers and part of
        // the method.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Keeps the upper 31 bits, because the low bits of such a generator repeat after short
        // periods.
        return static_cast<std::uint32_t>(state >> 33);
    }
    // For limit = 3 the remainder modulo 5 is 0 to 4, and subtracting 2 gives -2 to 2. limit must
    // be at least 1, and up to 2^30 the remainder fits a signed 32-bit integer.
    std::int32_t in(std::int32_t limit) {  // in (-limit, limit)
        return static_cast<std::int32_t>(next() % (2u * static_cast<std::uint32_t>(limit) - 1)) - (limit - 1);
    }
};

// The two reserved exponents have to be handled first: neither is a multiple of 16, and zero and
// infinity have an empty word 0, so the general rule in the last line would reject them.
bool legal(const SoftFloat& v) {
    if (v.exponent == kv::kSfZeroExponent) return v.sign == 0 && v.mantissa == SoftFloat{}.mantissa;
    if (v.exponent == kv::kSfSpecialExponent) return true;
    return v.mantissa[0] != 0 && v.exponent % 16 == 0;
}

// Exact integer results must come out exact.
TEST(SoftFloat, IntegerArithmeticIsExact) {
    Lcg rng;
    for (int i = 0; i < 3000; ++i) {
        // Magnitudes below 2^30 keep a + b and a - b within 32 bits, and those below 2^15 do the
        // same for c * d; otherwise the expected values themselves would overflow.
        const std::int32_t a = rng.in(1 << 30), b = rng.in(1 << 30);
        const std::int32_t c = rng.in(1 << 15), d = rng.in(1 << 15);
        SoftFloat out;
        // Shared by all operations of the round and tested once at the end, so none of them may
        // set a bit. This is why division by d = 0 is left out.
        kv::fp_status st = 0;
        kv::sf_add(I(a), I(b), out, st);
        EXPECT_EQ(out, I(a + b)) << a << " + " << b;
        kv::sf_sub(I(a), I(b), out, st);
        EXPECT_EQ(out, I(a - b)) << a << " - " << b;
        kv::sf_mul(I(c), I(d), out, st);
        EXPECT_EQ(out, I(c * d)) << c << " * " << d;
        if (d != 0) {
            kv::sf_div(I(c * d), I(d), out, st);
            EXPECT_EQ(out, I(c)) << c * d << " / " << d;
        }
        EXPECT_EQ(kv::sf_to_int(I(a)), a);
        EXPECT_EQ(st, 0);
    }
}

// Results of every operation on values across the range stay in stored
// form, and x / y * y and x - y + y come back to x within rounding.
TEST(SoftFloat, ResultsStayInStoredForm) {
    Lcg rng;
    // Alternately a 30-bit integer scaled by a power of two and a value with
    // all eleven words random.
    int turn = 0;
    auto random_value = [&]() {
        SoftFloat v;
        // Each round draws x first and then y, so x always takes the scaled integers and y the
        // full random words.
        if (++turn % 2 == 0) {
            for (auto& w : v.mantissa) w = static_cast<std::uint16_t>(rng.next());
            // Word 0 must not be zero in stored form, and the library stops on such a value.
            if (v.mantissa[0] == 0) v.mantissa[0] = 1;
            // Exponents run from -1584 to 1584 in steps of 16, far enough from the limits that one
            // operation on two such values stays in range.
            v.exponent = static_cast<std::int16_t>(16 * rng.in(100));
            v.sign = rng.next() & 1;
            return v;
        }
        kv::fp_status st = 0;
        SoftFloat m;
        kv::sf_from_int(rng.in(1 << 30), m);
        kv::sf_ldexp(m, rng.in(2000), v, st);
        return v;
    };
    for (int i = 0; i < 3000; ++i) {
        const SoftFloat x = random_value(), y = random_value();
        SoftFloat r, back;
        kv::fp_status st = 0;
        // The status is not looked at here: whatever an operation reports, the value it leaves
        // must be in stored form.
        for (auto op : {kv::sf_add, kv::sf_sub, kv::sf_mul, kv::sf_div}) {
            op(x, y, r, st);
            EXPECT_TRUE(legal(r));
        }
        if (!kv::sf_is_zero(y)) {
            kv::sf_div(x, y, r, st);
            kv::sf_mul(r, y, back, st);
            SoftFloat diff;
            kv::sf_sub(back, x, diff, st);
            // |x / y * y - x| is far below |x| x 2^-150.
            if (!kv::sf_is_zero(diff) && !kv::sf_is_zero(x)) {
                EXPECT_LT(kv::sf_logb(diff, st), kv::sf_logb(x, st) - 150);
            }
        }
        {
            // (x + y) - y is x up to rounding at the larger operand.
            kv::sf_add(x, y, r, st);
            kv::sf_sub(r, y, back, st);
            SoftFloat diff, ax, ay;
            kv::sf_sub(back, x, diff, st);
            kv::sf_abs(x, ax);
            kv::sf_abs(y, ay);
            // The larger operand sets the bound because the smaller one can be lost altogether:
            // with x = 1 and y = 2^1000 the sum is 2^1000, back is 0 and diff is -1, whose logb 0
            // is below 1000 - 150 but not below 0 - 150.
            const SoftFloat& big = kv::sf_gt(ax, ay, st) == 1 ? ax : ay;
            if (!kv::sf_is_zero(diff)) {
                EXPECT_LT(kv::sf_logb(diff, st), kv::sf_logb(big, st) - 150);
            }
        }
        std::uint32_t bits;
        kv::fp_status s2 = 0;
        // Nothing is asserted on the result: x is often outside the single range, and the call
        // only has to return.
        kv::sf_to_ieee_single(x, bits, s2);
    }
}

// Any text is read without a fault; what is read is in stored form.
TEST(SoftFloat, AnyTextIsSafe) {
    Lcg rng;
    const char alphabet[] = "0123456789.eE+-x ";
    for (int i = 0; i < 5000; ++i) {
        std::string text;
        const int len = static_cast<int>(rng.next() % 40);
        // The 1 taken off sizeof excludes the terminating null character from the choice.
        for (int k = 0; k < len; ++k) text += alphabet[rng.next() % (sizeof alphabet - 1)];
        SoftFloat v;
        kv::fp_status st = 0;
        kv::sf_from_text(text, v, st);
        // Holds after a failed read too, since the return value is ignored and v starts as zero; a
        // failure must not leave a half-built number behind.
        EXPECT_TRUE(legal(v)) << text;
        kv::sf_printf("%3.2e", v, st);
    }
}

}  // namespace
