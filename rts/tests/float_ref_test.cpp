// The host model behind rtsgen's expected float results, checked against
// values worked out by hand: rounding ties, the flush of tiny values,
// overflow, NaN, signed zeros and the integer conversion's wrap-around.

#include <gtest/gtest.h>

#include <cmath>

#include "float_ref.hpp"

namespace {

using namespace rtsref;

// The input is a double because a tie lies halfway between two floats and no float can hold it.
// The result is kept as bits because a float comparison would take -0 for +0 and never match a
// NaN.
struct RoundCase {
    const char* what;
    double value;
    uint32_t bits;
};

// For 1 + 2^-23 + 2^-24 the scaled mantissa is 8388609.5, which goes to the even 8388610 and so to
// 0x3F800002. The row just under 2^-126 holds the order of steps: rounding comes before the test
// for too small, so it ends as a normal number and not as zero.
const RoundCase kRound[] = {
    {"one", 1.0, 0x3F800000u},
    {"1 + 2^-24: a tie, to even (down)", 1.0 + std::ldexp(1.0, -24), 0x3F800000u},
    {"1 + 2^-23 + 2^-24: a tie, to even (up)", 1.0 + std::ldexp(1.0, -23) + std::ldexp(1.0, -24), 0x3F800002u},
    {"just above a tie", 1.0 + std::ldexp(1.0, -24) + std::ldexp(1.0, -40), 0x3F800001u},
    {"-0.0 keeps its sign", -0.0, 0x80000000u},
    {"smallest normal", std::ldexp(1.0, -126), 0x00800000u},
    {"2^-127 is flushed, not a denormal", std::ldexp(1.0, -127), 0x00000000u},
    {"-2^-127 is flushed to -0", -std::ldexp(1.0, -127), 0x80000000u},
    {"(1 - 2^-25) 2^-126 rounds up to the smallest normal", std::ldexp(1.0 - std::ldexp(1.0, -25), -126),
     0x00800000u},
    {"largest float", std::ldexp(2.0 - std::ldexp(1.0, -23), 127), 0x7F7FFFFFu},
    {"(2 - 2^-24) 2^127: a tie that overflows", std::ldexp(2.0 - std::ldexp(1.0, -24), 127), 0x7F800000u},
    {"-2^128", -std::ldexp(1.0, 128), 0xFF800000u},
    {"NaN", std::nan(""), 0x7FC00000u},
};

TEST(FloatRef, RoundsToNearestEvenAndFlushes) {
    // EXPECT_EQ goes on after a mismatch, so one run reports each bad row by its text.
    for (const auto& c : kRound) EXPECT_EQ(round_single(c.value), c.bits) << c.what;
}

struct OpCase {
    const char* what;
    uint32_t (*op)(uint32_t, uint32_t);
    uint32_t a, b, result;
};

// In 2^24 + 3 floats are 2 apart, so 16777219 is halfway between 16777218 and 16777220, and the
// even mantissa wins. 1.5 MIN - MIN is exactly 2^-127, so there only the result is flushed, not an
// operand.
const OpCase kOps[] = {
    {"inf + -inf", fadd, 0x7F800000u, 0xFF800000u, 0x7FC00000u},
    {"-0 + -0", fadd, 0x80000000u, 0x80000000u, 0x80000000u},
    {"+0 + -0", fadd, 0x00000000u, 0x80000000u, 0x00000000u},
    {"1.5 - 1.5 is +0", fsub, 0x3FC00000u, 0x3FC00000u, 0x00000000u},
    {"a denormal operand counts as 0", fadd, 0x00400000u, 0x3F800000u, 0x3F800000u},
    {"1.5 MIN - MIN: below normal, flushed", fsub, 0x00C00000u, 0x00800000u, 0x00000000u},
    {"2^24 + 3: a tie to 2^24 + 4", fadd, 0x4B800000u, 0x40400000u, 0x4B800002u},
    {"MAX * 2 overflows", fmul, 0x7F7FFFFFu, 0x40000000u, 0x7F800000u},
    {"0 * inf", fmul, 0x00000000u, 0x7F800000u, 0x7FC00000u},
    {"-0 * 5", fmul, 0x80000000u, 0x40A00000u, 0x80000000u},
    {"1 / -0", fdiv, 0x3F800000u, 0x80000000u, 0xFF800000u},
    {"0 / 0", fdiv, 0x00000000u, 0x00000000u, 0x7FC00000u},
    {"1 / 3", fdiv, 0x3F800000u, 0x40400000u, 0x3EAAAAABu},
};

TEST(FloatRef, Operations) {
    for (const auto& c : kOps) EXPECT_EQ(c.op(c.a, c.b), c.result) << c.what;
}

struct ToLongCase {
    const char* what;
    uint32_t a, result;
};

// 3.0e9 does not fit a signed 32-bit integer, hence the step through int64_t in ftol. 1e20 exceeds
// even that and must return before the cast, which would be undefined.
const ToLongCase kToLong[] = {
    {"-1.0", 0xBF800000u, 0xFFFFFFFFu},
    {"1.5 truncates", 0x3FC00000u, 1},
    {"-1.5 truncates toward zero", 0xBFC00000u, 0xFFFFFFFFu},
    {"3.0e9 as unsigned long", 0x4F32D05Eu, 0xB2D05E00u},
    {"2^31", 0x4F000000u, 0x80000000u},
    {"-2^31", 0xCF000000u, 0x80000000u},
    {"2^32 wraps to 0", 0x4F800000u, 0},
    {"2^32 + 2^9 wraps to 2^9", 0x4F800001u, 0x200u},
    {"1e20 is a multiple of 2^32", 0x60AD78ECu, 0},
    {"NaN", 0x7FC00000u, 0},
    {"-inf", 0xFF800000u, 0},
    {"a denormal", 0x00000001u, 0},
};

TEST(FloatRef, FloatToLongWrapsModulo2To32) {
    for (const auto& c : kToLong) EXPECT_EQ(ftol(c.a), c.result) << c.what;
}

}  // namespace
