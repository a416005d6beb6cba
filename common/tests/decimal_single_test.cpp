#include "common/decimal_single.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

struct Row {
    const char* text;
    std::uint32_t bits;
    unsigned flags;
};

// Bit patterns worked out from the exact value of each text: a tie goes to
// the neighbour whose 24-bit mantissa is even.
const Row kRows[] = {
    {"1.0", 0x3F800000u, 0},
    {"0.1", 0x3DCCCCCDu, 0},
    {"-2.5", 0xC0200000u, 0},
    {"3.14159265358979", 0x40490FDBu, 0},
    // 2^24 + 1 lies half-way between 2^24 and 2^24 + 2: the even one.
    {"16777217.0", 0x4B800000u, 0},
    {"16777217", 0x4B800000u, 0},
    {"-16777217.0", 0xCB800000u, 0},
    // 2^24 + 3: half-way between 2^24 + 2 (odd) and 2^24 + 4 (even).
    {"16777219.0", 0x4B800002u, 0},
    {"16777217.000001", 0x4B800001u, 0},
    {"16777216.999999", 0x4B800000u, 0},
    // A digit far below a double's precision decides the side of the tie.
    {"16777217.00000000001", 0x4B800001u, 0},
    {"16777216.99999999999", 0x4B800000u, 0},
    // 1 + 2^-24 and 1 + 3 * 2^-24, exactly and just beside them.
    {"1.000000059604644775390625", 0x3F800000u, 0},
    {"1.0000000596046447753906251", 0x3F800001u, 0},
    {"1.0000000596046447753906249", 0x3F800000u, 0},
    {"1.000000178813934326171875", 0x3F800002u, 0},
    {"0.1000000000000000055511151231257827021181583404541015625e1", 0x3F800000u, 0},
    // 2^100 + 2^76 and 2^100 + 3 * 2^76.
    {"1267650675786093127411026624512", 0x71800000u, 0},
    {"1267650826901820579239673462784.0", 0x71800002u, 0},
    {"1.267650675786093127411026624513e30", 0x71800001u, 0},
    // 2^-100 + 2^-124 and 2^-100 + 3 * 2^-124.
    {"7.888609522407858383032288840322477185630335478556452756537797910141307511366903781890869140625e-31",
     0x0D800000u, 0},
    {"7.888609522407858383032288840322477185630335478556452756537797910141307511366903781890869140626e-31",
     0x0D800001u, 0},
    {"7.888610462803339040862295215311706963426877733488898174207815117142672534100711345672607421875e-31",
     0x0D800002u, 0},
    // The largest single, and the tie above it that rounds to 2^128.
    {"3.4028235677973366e38", 0x7F7FFFFFu, 0},
    {"340282346638528859811704183484516925440", 0x7F7FFFFFu, 0},
    {"3.40282356779733661637539395458142568448e38", 0x7F800000u, kv::kSingleOverflow},
    {"-1e39", 0xFF800000u, kv::kSingleOverflow},
    // 2^-126 less 2^-151: the tie between the largest value below 2^-126
    // (odd) and 2^-126 itself; one unit of the last digit less rounds
    // below the smallest normal.
    {"1.17549431578982589984830976412900609557076227476553897459585741235171016220995010570504746283404529094696044921875e-38",
     0x00800000u, 0},
    {"1.17549431578982589984830976412900609557076227476553897459585741235171016220995010570504746283404529094696044921874e-38",
     0x00000000u, kv::kSingleUnderflow},
    {"-1e-38", 0x80000000u, kv::kSingleUnderflow},
    {"1e-46", 0x00000000u, kv::kSingleUnderflow},
    // Zeros keep their sign.
    {"0.0", 0x00000000u, 0},
    {"-0.0", 0x80000000u, 0},
    {"-0e5", 0x80000000u, 0},
    {"000.000", 0x00000000u, 0},
    {".5", 0x3F000000u, 0},
    {"5.", 0x40A00000u, 0},
    {"25e-1", 0x40200000u, 0},
    {"0.00025E+4", 0x40200000u, 0},
};

TEST(DecimalSingle, RoundsOnceTiesToEven) {
    for (const Row& r : kRows) {
        std::uint32_t bits = 0x12345678u;
        unsigned flags = 99;
        std::string text = r.text;
        EXPECT_EQ(kv::decimal_to_single(text, bits, flags), text.size()) << text;
        EXPECT_EQ(bits, r.bits) << text;
        EXPECT_EQ(flags, r.flags) << text;
    }
}

TEST(DecimalSingle, ManyDigits) {
    // 2^24 + 1 followed by a thousand zeros, then a 1 that moves it up.
    std::string tie = "16777217." + std::string(1000, '0');
    std::uint32_t bits = 0;
    unsigned flags = 0;
    kv::decimal_to_single(tie, bits, flags);
    EXPECT_EQ(bits, 0x4B800000u);
    kv::decimal_to_single(tie + "1", bits, flags);
    EXPECT_EQ(bits, 0x4B800001u);
    // A thousand integer digits beyond the kept ones still count as places.
    kv::decimal_to_single("1" + std::string(1000, '0'), bits, flags);
    EXPECT_EQ(bits, 0x7F800000u);
    EXPECT_EQ(flags, kv::kSingleOverflow);
    kv::decimal_to_single("0." + std::string(1000, '0') + "1e1031", bits, flags);
    EXPECT_EQ(bits, 0x7149F2CAu);  // 1e30
    EXPECT_EQ(flags, 0u);
}

TEST(DecimalSingle, LengthRead) {
    std::uint32_t bits = 7;
    unsigned flags = 7;
    EXPECT_EQ(kv::decimal_to_single("1.5f", bits, flags), 3u);
    EXPECT_EQ(bits, 0x3FC00000u);
    EXPECT_EQ(kv::decimal_to_single("2e", bits, flags), 1u);
    EXPECT_EQ(bits, 0x40000000u);
    EXPECT_EQ(kv::decimal_to_single("3e+x", bits, flags), 1u);
    bits = 7;
    EXPECT_EQ(kv::decimal_to_single(".", bits, flags), 0u);
    EXPECT_EQ(kv::decimal_to_single("-e5", bits, flags), 0u);
    EXPECT_EQ(kv::decimal_to_single("", bits, flags), 0u);
    EXPECT_EQ(bits, 7u);
}

TEST(DecimalSingle, BitsValue) {
    EXPECT_EQ(kv::single_bits_value(0x3F800000u), 1.0);
    EXPECT_EQ(kv::single_bits_value(0xCB800001u), -16777218.0);
    EXPECT_EQ(kv::single_bits_value(0x00800000u), 0x1p-126);
    EXPECT_TRUE(std::signbit(kv::single_bits_value(0x80000000u)));
    EXPECT_EQ(kv::single_bits_value(0x7F800000u), HUGE_VAL);
}

}  // namespace
