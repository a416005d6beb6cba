// The target's floating point in software: a 176-bit mantissa in eleven
// 16-bit words, a binary exponent and a sign, independent of the host.
//
// Stored form: the exponent is a multiple of 16 and word 0 is not zero; the
// value is 0.w0 w1 ... w10 (base 65536) x 2^exponent. Zero has exponent
// -32767 and a zero mantissa (there is no negative zero); an infinity has
// exponent 32767 and word 0 = 0; a NaN has exponent 32767 and word 0 != 0.
//
// Problems never stop a computation: they set bits in an fp_status that the
// caller owns and clears, give a substitute value and return -1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

struct SoftFloat {
    std::array<std::uint16_t, 11> mantissa{};
    std::int16_t exponent = -32767;
    std::uint8_t sign = 0;  // 1 = negative
    std::uint8_t spare = 0;

    friend bool operator==(const SoftFloat&, const SoftFloat&) = default;
};

inline constexpr std::int16_t kSfZeroExponent = -32767;
inline constexpr std::int16_t kSfSpecialExponent = 32767;  // infinities and NaNs

// Status bits.
using fp_status = std::uint8_t;
inline constexpr fp_status FP_INVALID = 0x01;
inline constexpr fp_status FP_DIVIDE_BY_ZERO = 0x02;
inline constexpr fp_status FP_OVERFLOW = 0x04;
inline constexpr fp_status FP_UNDERFLOW = 0x08;

// Number (0-3) of the lowest set status bit, -1 when none is set; the
// message of a status is 0x0500 plus this number.
int fp_status_index(fp_status status);

// Constants.
inline constexpr SoftFloat kSfZero{};
inline constexpr SoftFloat kSfPlusInfinity{{}, kSfSpecialExponent, 0, 0};
inline constexpr SoftFloat kSfMinusInfinity{{}, kSfSpecialExponent, 1, 0};
inline constexpr SoftFloat kSfNaN{{1}, kSfSpecialExponent, 0, 0};
inline constexpr SoftFloat kSfQuarter{{0x4000}, 0, 0, 0};
inline constexpr SoftFloat kSfHalf{{0x8000}, 0, 0, 0};
inline constexpr SoftFloat kSfThreeQuarters{{0xC000}, 0, 0, 0};
inline constexpr SoftFloat kSfOne{{0x0001}, 16, 0, 0};
inline constexpr SoftFloat kSfOneAndHalf{{0x0001, 0x8000}, 16, 0, 0};
inline constexpr SoftFloat kSfTwo{{0x0002}, 16, 0, 0};
inline constexpr SoftFloat kSfMinusTwo{{0x0002}, 16, 1, 0};
inline constexpr SoftFloat kSfTen{{0x000A}, 16, 0, 0};
inline constexpr SoftFloat kSfLargestPower{{0x0001}, 32752, 0, 0};
inline constexpr SoftFloat kSfMinusLargestPower{{0x0001}, 32752, 1, 0};
extern const std::array<SoftFloat, 10> kSfDigits;  // 0.0 to 9.0

bool sf_is_zero(const SoftFloat& v);
bool sf_is_infinity(const SoftFloat& v);
bool sf_is_nan(const SoftFloat& v);

// Conversions from and to integers. sf_to_int truncates toward zero;
// magnitudes of 2^31 and more give +/-2147483647.
void sf_from_int(std::int32_t value, SoftFloat& out);
void sf_from_uint(std::uint32_t value, SoftFloat& out);
std::int32_t sf_to_int(const SoftFloat& v);

// Arithmetic; `out` may be an operand. 0 on success, -1 when a status bit
// was set.
int sf_add(const SoftFloat& a, const SoftFloat& b, SoftFloat& out, fp_status& status);
int sf_sub(const SoftFloat& a, const SoftFloat& b, SoftFloat& out, fp_status& status);
int sf_mul(const SoftFloat& a, const SoftFloat& b, SoftFloat& out, fp_status& status);
int sf_div(const SoftFloat& a, const SoftFloat& b, SoftFloat& out, fp_status& status);
void sf_neg(const SoftFloat& v, SoftFloat& out);  // zero stays zero
void sf_abs(const SoftFloat& v, SoftFloat& out);

// Comparisons: 1 or 0. The ordering tests give -1 and record an invalid
// operation when either operand is a NaN.
int sf_eq(const SoftFloat& a, const SoftFloat& b);
int sf_ne(const SoftFloat& a, const SoftFloat& b);
int sf_lt(const SoftFloat& a, const SoftFloat& b, fp_status& status);
int sf_le(const SoftFloat& a, const SoftFloat& b, fp_status& status);
int sf_gt(const SoftFloat& a, const SoftFloat& b, fp_status& status);
int sf_ge(const SoftFloat& a, const SoftFloat& b, fp_status& status);

// Reads a decimal literal: optional sign, digits with one optional '.',
// optional exponent ('e' or 'E', optional sign, digits). -1 when the text
// holds no number or its decimal exponent reaches 512 in magnitude.
int sf_from_text(std::string_view text, SoftFloat& out, fp_status& status);

// Decimal digits of a value (sf_ecvt: n significant digits; sf_fcvt: the
// integer digits and n more), rounded; the value is 0.d1d2... x 10^exponent.
struct SfDigits {
    std::string digits;
    int exponent = 0;
    bool negative = false;
};
SfDigits sf_ecvt(const SoftFloat& v, int n, fp_status& status);
SfDigits sf_fcvt(const SoftFloat& v, int n, fp_status& status);

// The format with its one float conversion ("%[w][.p]f" or "%[w][.p]e")
// replaced, e.g. "%3.2e" gives 1.23e+03 for 1234.5.
std::string sf_printf(std::string_view format, const SoftFloat& v, fp_status& status);

// 32-bit IEEE single, rounded at the 24th mantissa bit, no denormals. On
// underflow (0) or overflow (signed infinity) the status holds that one bit
// and the result is -1.
int sf_to_ieee_single(const SoftFloat& v, std::uint32_t& out, fp_status& status);

// v x 2^n.
int sf_ldexp(const SoftFloat& v, int n, SoftFloat& out, fp_status& status);
// fraction in [0.5, 1) with v's sign, and the exponent: v = fraction x 2^exp.
int sf_frexp(const SoftFloat& v, SoftFloat& fraction, int& exp, fp_status& status);
// Integer part and fraction, both with v's sign.
int sf_modf(const SoftFloat& v, SoftFloat& integer_part, SoftFloat& fraction, fp_status& status);
// Exponent of the leading bit (may be one above it for values of 65536 and
// more with further bits set in word 0).
int sf_logb(const SoftFloat& v, fp_status& status);
int sf_sqrt(const SoftFloat& v, SoftFloat& out, fp_status& status);

}  // namespace kv
