// The floating built-ins against values worked out by hand: exact results
// where the routines must give them, close ones for the approximations, and
// the status each failure records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "asm/builtins.hpp"
#include "asm/math_builtins.hpp"

namespace kvasm {
namespace {

// Calls the built-ins by name, with no assembler context or source line involved. Float cases turn
// their argument texts into SoftFloat values with F, then compare the result either exactly or,
// through to_double, within a relative margin, and check the status bits last. Integer and text
// built-ins have smaller tables of their own. F discards the conversion status, so its text must
// be a valid number, and the status a case checks comes from the built-in alone.
SoftFloat F(const char* text) {
    SoftFloat r;
    kv::fp_status s = 0;
    kv::sf_from_text(text, r, s);
    return r;
}

// Goes through text: %.17e gives 18 significant digits, one more than the 17 that identify a
// double, so the detour loses nothing the 1e-15 margin would notice.
double to_double(const SoftFloat& v) {
    kv::fp_status s = 0;
    std::string t = kv::sf_printf("%.17e", v, s);
    return std::strtod(t.c_str(), nullptr);
}

// A non-null exact text takes precedence and approx is then ignored, which is why those rows carry
// 0 there. The status lists bits that must be set, not the complete status word.
struct Case {
    const char* name;
    std::vector<const char*> args;
    const char* exact;  // exact result text, or nullptr
    double approx;      // else this within 1e-15 relative
    kv::fp_status status;
};

TEST(MathBuiltins, Table) {
    // Some rows pin conventions rather than mathematics: $ROUND takes halves away from zero, $MAX
    // of nothing is 0, and $FMOD keeps the sign of the dividend and gives 0 for a zero divisor
    // without an error bit. $ATAN2 takes y first, so (1, 0) is half of pi. e to the 89.5 is about
    // 7e38, well inside a double's range, yet must overflow, so the limit here is narrower.
    const Case cases[] = {
        {"$ROUND", {"2.5"}, "3", 0, 0},
        {"$ROUND", {"-2.5"}, "-3", 0, 0},
        {"$ROUND", {"-0.4"}, "0", 0, 0},
        {"$FLOOR", {"-2.5"}, "-3", 0, 0},
        {"$FLOOR", {"2.5"}, "2", 0, 0},
        {"$CEIL", {"2.1"}, "3", 0, 0},
        {"$CEIL", {"-2.5"}, "-2", 0, 0},
        {"$TRUNC", {"-2.9"}, "-2", 0, 0},
        {"$TRUNC", {"0.75"}, "0", 0, 0},
        {"$TRUNC", {"65537.5"}, "65537", 0, 0},
        {"$MAX", {"1", "3", "2"}, "3", 0, 0},
        {"$MIN", {"4", "-1", "0"}, "-1", 0, 0},
        {"$MIN", {"5"}, "5", 0, 0},
        {"$MAX", {}, "0", 0, 0},
        {"$CVF", {"7"}, "7", 0, 0},
        {"$FABS", {"-7.25"}, "7.25", 0, 0},
        {"$EXP", {"0"}, "1", 0, 0},
        {"$EXP", {"1"}, nullptr, 2.718281828459045, 0},
        {"$EXP", {"-1"}, nullptr, 0.36787944117144233, 0},
        {"$EXP", {"89.5"}, "+inf", 0, kv::FP_OVERFLOW},
        {"$LOG", {"1"}, "0", 0, 0},
        {"$LOG", {"10"}, nullptr, 2.302585092994046, 0},
        {"$LOG", {"0"}, "-inf", 0, kv::FP_INVALID},
        {"$LOG", {"-3"}, "-inf", 0, kv::FP_INVALID},
        {"$LOG10", {"1000"}, nullptr, 3.0, 0},
        {"$LOG10", {"0"}, "-inf", 0, kv::FP_INVALID},
        {"$POW", {"-2", "3"}, nullptr, -8.0, 0},
        {"$POW", {"2", "0.5"}, nullptr, 1.4142135623730951, 0},
        {"$POW", {"-2", "0.5"}, "0", 0, kv::FP_INVALID},
        {"$POW", {"0", "-1"}, "0", 0, 0},
        {"$POW", {"5", "0"}, "1", 0, 0},
        {"$POW", {"-8", "1"}, "-8", 0, 0},
        {"$FMOD", {"7", "3"}, "1", 0, 0},
        {"$FMOD", {"-7", "3"}, "-1", 0, 0},
        {"$FMOD", {"5", "0"}, "0", 0, 0},
        {"$FMOD", {"3", "3"}, "0", 0, 0},
        {"$SQRT", {"2"}, nullptr, 1.4142135623730951, 0},
        {"$SQRT", {"-1"}, "0", 0, kv::FP_INVALID},
        {"$SIN", {"1"}, nullptr, 0.8414709848078965, 0},
        {"$SIN", {"-0.5"}, nullptr, -0.479425538604203, 0},
        {"$COS", {"1"}, nullptr, 0.5403023058681398, 0},
        {"$COS", {"0"}, nullptr, 1.0, 0},
        {"$TAN", {"1"}, nullptr, 1.5574077246549023, 0},
        {"$TAN", {"2"}, nullptr, -2.185039863261519, 0},
        {"$ASIN", {"1"}, nullptr, 1.5707963267948966, 0},
        {"$ASIN", {"0.25"}, nullptr, 0.25268025514207865, 0},
        {"$ASIN", {"-0.75"}, nullptr, -0.848062078981481, 0},
        {"$ASIN", {"1.5"}, "0", 0, kv::FP_INVALID},
        {"$ACOS", {"1"}, "0", 0, 0},
        {"$ACOS", {"-1"}, nullptr, 3.141592653589793, 0},
        {"$ACOS", {"0.25"}, nullptr, 1.318116071652818, 0},
        {"$ACOS", {"-0.25"}, nullptr, 1.8234765819369751, 0},
        {"$ACOS", {"-1.5"}, "0", 0, kv::FP_INVALID},
        {"$ATAN", {"1"}, nullptr, 0.7853981633974483, 0},
        {"$ATAN", {"-4"}, nullptr, -1.3258176636680326, 0},
        {"$ATAN", {"0.1"}, nullptr, 0.09966865249116204, 0},
        {"$ATAN2", {"1", "0"}, nullptr, 1.5707963267948966, 0},
        {"$ATAN2", {"-1", "0"}, nullptr, -1.5707963267948966, 0},
        {"$ATAN2", {"0", "-1"}, nullptr, 3.141592653589793, 0},
        {"$ATAN2", {"-1", "-1"}, nullptr, -2.356194490192345, 0},
        {"$ATAN2", {"0", "0"}, "0", 0, kv::FP_INVALID},
        {"$SINH", {"1"}, nullptr, 1.1752011936438014, 0},
        {"$SINH", {"-0.5"}, nullptr, -0.5210953054937474, 0},
        {"$SINH", {"-100"}, "+inf", 0, kv::FP_OVERFLOW},
        {"$COSH", {"2"}, nullptr, 3.7621956910836314, 0},
        {"$COSH", {"-90"}, "+inf", 0, kv::FP_OVERFLOW},
        {"$TANH", {"10"}, "1", 0, 0},
        {"$TANH", {"-10"}, "-1", 0, 0},
        {"$TANH", {"1"}, nullptr, 0.7615941559557649, 0},
        {"$TANH", {"-0.25"}, nullptr, -0.24491866240370913, 0},
        {"$LDEXP", {"3", "4"}, "48", 0, 0},
        {"$LDEXP", {"1", "40000"}, "+inf", 0, kv::FP_OVERFLOW},
    };
    for (const Case& c : cases) {
        std::vector<SoftFloat> args;
        for (const char* a : c.args) args.push_back(F(a));
        SoftFloat out;
        kv::fp_status st = 0;
        // A refused name leaves nothing to compare, so this ends the whole table, while a wrong
        // value further down only fails its own row.
        ASSERT_TRUE(mb_call_float(c.name, args, out, st)) << c.name;
        std::string what = std::string(c.name) + "(" + (c.args.empty() ? "" : c.args[0]) + ")";
        if (c.exact) {
            SoftFloat want;
            if (std::string(c.exact) == "+inf") want = kv::kSfPlusInfinity;
            else if (std::string(c.exact) == "-inf") want = kv::kSfMinusInfinity;
            else want = F(c.exact);
            EXPECT_EQ(out, want) << what;
        } else {
            double got = to_double(out);
            // For 2.718 the margin is about 2.7e-15, some six steps between neighbouring doubles.
            // The tiny addend keeps the margin above zero should an expected value be 0.
            EXPECT_NEAR(got, c.approx, 1e-15 * (c.approx < 0 ? -c.approx : c.approx) + 1e-300) << what;
        }
        // Only the wanted bits are tested, so extra ones pass. With a wanted status of 0 this
        // compares 0 with 0, and the check below does the work by requiring the invalid and
        // overflow bits to be clear.
        EXPECT_EQ(st & c.status, c.status) << what;
        if (!c.status) {
            EXPECT_EQ(st & (kv::FP_INVALID | kv::FP_OVERFLOW), 0) << what;
        }
    }
}

TEST(MathBuiltins, IntegerResults) {
    // $CVI cuts toward zero and saturates symmetrically, so -1e10 gives -2147483647 and not the
    // lowest 32-bit value. $INT answers whether a value is whole, even for 1e30, which no 32-bit
    // integer could hold.
    struct IntCase {
        const char* name;
        const char* arg;
        std::int32_t want;
    } cases[] = {
        {"$CVI", "-7.9", -7}, {"$CVI", "1e10", 2147483647}, {"$CVI", "-1e10", -2147483647},
        {"$INT", "3.0", 1},   {"$INT", "3.5", 0},           {"$INT", "0", 1},
        {"$INT", "0.5", 0},   {"$INT", "1e30", 1},          {"$SGN", "-0.1", -1},
        {"$SGN", "0", 0},     {"$SGN", "12", 1},
    };
    for (const IntCase& c : cases) {
        // 99 is no row's expected result, so a call that reports success without storing anything
        // still fails.
        std::int32_t out = 99;
        ASSERT_TRUE(mb_call_int(c.name, F(c.arg), out));
        EXPECT_EQ(out, c.want) << c.name << "(" << c.arg << ")";
    }
}

TEST(TextBuiltins, ConstantClassAndNames) {
    // The classes are 1 binary, 2 octal, 3 hex, 4 character, 5 decimal and 0 for no constant. A
    // suffix needs fitting digits before it: "18q" fails on the 8 and "b" has none. Inside quotes
    // a quote must be doubled, so "'a'b'" is refused.
    struct C {
        const char* text;
        int cls;
    } cases[] = {{"1010b", 1}, {"b", 0},    {"0FFh", 3}, {"17q", 2},  {"18q", 0}, {"-12", 5},
                 {"+", 0},     {"'a''b'", 4}, {"'a'b'", 0}, {"12a", 0}, {"", 0},    {"7", 5},
                 {"1B", 1},    {"x", 0}};
    for (const C& c : cases) EXPECT_EQ(constant_class(c.text), c.cls) << c.text;
    EXPECT_TRUE(valid_name("_a$1"));
    EXPECT_FALSE(valid_name("1a"));
    EXPECT_FALSE(valid_name("a-b"));
    EXPECT_FALSE(valid_name(""));
    // Shows that 1025 characters are too many, but not where exactly the limit lies.
    EXPECT_FALSE(valid_name(std::string(1025, 'a')));
}

}  // namespace
}  // namespace kvasm
