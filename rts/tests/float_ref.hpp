// float_ref.hpp: the host's model of the run-time library's float results,
// from which rtsgen works out the expected lines of its cases.  IEEE single
// arithmetic done in double and rounded once more to 24 bits (ties to even,
// unbounded exponent), then the library's documented choices: operands with
// a zero exponent count as zeros, results below the smallest normal become
// zeros of their sign, every NaN result is 7FC00000h, and float to integer
// truncates modulo 2^32 with NaN and infinities giving 0.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace rtsref {

inline uint32_t bits_of(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

inline float float_of(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

constexpr uint32_t kNaN = 0x7FC00000u;

// Operands with a zero exponent count as zeros of their sign.
inline float flush(uint32_t u) {
    if ((u & 0x7F800000u) == 0) return float_of(u & 0x80000000u);
    return float_of(u);
}

// The library's rounding: to 24 bits, ties to even, with an unbounded
// exponent; then too small -> a zero of the sign, too large -> infinity.
// Rounding the double result of +, -, *, / again to 24 bits gives the
// correctly rounded result (the double carries more than 2*24+2 bits).
inline uint32_t round_single(double d) {
    if (std::isnan(d)) return kNaN;
    uint32_t sign = std::signbit(d) ? 0x80000000u : 0;
    if (std::isinf(d)) return sign | 0x7F800000u;
    if (d == 0) return sign;
    int e;
    double m = std::frexp(std::fabs(d), &e);          // [0.5, 1)
    double m24 = std::nearbyint(std::ldexp(m, 24));    // ties to even
    double v = std::ldexp(m24, e - 24);
    if (v < std::ldexp(1.0, -126)) return sign;
    if (v > static_cast<double>(std::numeric_limits<float>::max())) return sign | 0x7F800000u;
    return sign | bits_of(static_cast<float>(v));
}

inline uint32_t fadd(uint32_t a, uint32_t b) {
    return round_single(static_cast<double>(flush(a)) + static_cast<double>(flush(b)));
}
inline uint32_t fsub(uint32_t a, uint32_t b) {
    return round_single(static_cast<double>(flush(a)) - static_cast<double>(flush(b)));
}
inline uint32_t fmul(uint32_t a, uint32_t b) {
    return round_single(static_cast<double>(flush(a)) * static_cast<double>(flush(b)));
}
inline uint32_t fdiv(uint32_t a, uint32_t b) {
    return round_single(static_cast<double>(flush(a)) / static_cast<double>(flush(b)));
}

// Truncation toward zero, modulo 2^32; NaN and infinities give 0.
inline uint32_t ftol(uint32_t a) {
    float f = flush(a);
    if (std::isnan(f) || std::isinf(f)) return 0;
    double t = std::trunc(static_cast<double>(f));
    if (std::fabs(t) >= 9.2e18) return 0;  // a multiple of 2^32 anyway
    return static_cast<uint32_t>(static_cast<int64_t>(t));
}

}  // namespace rtsref
