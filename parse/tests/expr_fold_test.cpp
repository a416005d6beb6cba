/*
 * Checks constant folding for a target with 16-bit int and 32-bit long: reducing an integer to its
 * type, printing a double, and turning a floating constant node into an integer one in place. The
 * cases share nothing, and each conversion gets its own context and node.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "parse/context.hpp"
#include "parse/fold.hpp"
#include "parse/icode/opcode_table.hpp"
#include "parse/type_ops.hpp"

using namespace kv::parse;

TEST(ExprFold, ReduceConstant) {
    struct Case { std::int64_t v; std::uint32_t type; std::uint32_t bits; std::int32_t want; };
    // 0x18000 keeps its low 16 bits, 0x8000, which a signed type reads as -32768. 300 survives as
    // T_UCHAR because the width is 16 bits, not 8.
    const Case cases[] = {
        {65536, T_INT, 16, 0},
        {32768, T_INT, 16, -32768},
        {0x18000, T_SCHAR, 16, -32768},
        {300, T_UCHAR, 16, 300},
        {-1, T_UNSIGNED, 16, 0xFFFF},
        {-1, T_ENUM, 16, -1},
        {0x8000, T_ENUM, 16, 0x8000},
        {0x1FFFF, 0x14, 16, 0xFFFF},  // a pointer keeps its bits unsigned
        {0x100000000LL, T_LONG, 32, 0},
        {0x80000000LL, T_LONG, 32, INT32_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reduce_constant(c.v, c.type, c.bits), c.want) << c.v << " type " << c.type;
}

TEST(ExprFold, FormatFloat) {
    EXPECT_EQ(format_float(3.75), "3.7500000000000000e+00");
    // Negative zero must print without its sign.
    EXPECT_EQ(format_float(-0.0), "0.0000000000000000e+00");
}

TEST(ExprFold, FloatToInt) {
    struct Case { const char* text; std::uint32_t type; std::int32_t want; };
    const Case cases[] = {
        {"40000.0", T_INT, 32767},
        {"1e10", T_UNSIGNED, 0xFFFF},
        {"-3.99", T_INT, -3},
        {"1e999", T_INT, 0},  // does not read as a double
        {"-1e300", T_LONG, 0},  // far below the range: clamped, then wrapped
    };
    for (const auto& c : cases) {
        ParserContext ctx;
        ExprNode n;
        n.op = kv::icode::FCON;
        n.text = c.text;
        // The capture only keeps messages out of the test log; their text is not compared.
        testing::internal::CaptureStdout();
        float_constant_to_int(ctx, &n, StandardTypes::basic(c.type));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(n.op, kv::icode::ICON);
        EXPECT_EQ(n.value, c.want) << c.text;
    }
}
