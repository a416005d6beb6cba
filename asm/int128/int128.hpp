// 128-bit signed integers for the assembler's expressions and the linker's
// relocation programs: 16 bytes, two's complement, most significant first.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace kv {

struct Int128 {
    // bytes[0] holds the sign in its top bit; bytes[15] is the least
    // significant byte.
    std::array<std::uint8_t, 16> bytes{};

    friend bool operator==(const Int128&, const Int128&) = default;
};

inline constexpr Int128 kInt128Zero{};
inline constexpr Int128 kInt128One{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
inline constexpr Int128 kInt128MinusOne{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
inline constexpr Int128 kInt128Max{{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
inline constexpr Int128 kInt128Min{{0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

inline bool int128_is_negative(const Int128& v) { return (v.bytes[0] & 0x80) != 0; }

// The value as the compiler's unsigned 128-bit integer (two's complement),
// and back: each half is one load or store, byte-swapped on a
// little-endian host.
using Int128Native = unsigned __int128;

inline std::uint64_t int128_load_half(const std::uint8_t* p) {
    std::uint64_t r;
    std::memcpy(&r, p, sizeof r);
    if constexpr (std::endian::native == std::endian::little) r = __builtin_bswap64(r);
    return r;
}

inline void int128_store_half(std::uint64_t r, std::uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) r = __builtin_bswap64(r);
    std::memcpy(p, &r, sizeof r);
}

inline Int128Native int128_load(const Int128& v) {
    return static_cast<Int128Native>(int128_load_half(v.bytes.data())) << 64 |
           int128_load_half(v.bytes.data() + 8);
}

inline Int128 int128_store(Int128Native r) {
    Int128 v;
    int128_store_half(static_cast<std::uint64_t>(r >> 64), v.bytes.data());
    int128_store_half(static_cast<std::uint64_t>(r), v.bytes.data() + 8);
    return v;
}

// Every operation writes its result; `out` may be the same object as an
// operand. Operations that can lose information return 0 when exact, 1 when
// not.

// out = a + b modulo 2^128; returns the carry out of the top byte.
int int128_add(const Int128& a, const Int128& b, Int128& out);
// out = a + (-b) modulo 2^128; returns the carry of that addition.
int int128_sub(const Int128& a, const Int128& b, Int128& out);
// dst = -src; the smallest value stays itself.
void int128_neg(const Int128& src, Int128& dst);
// out = a * b. On overflow: the largest value when the signs are equal, else
// the smallest value, and status 1.
int int128_mul(const Int128& a, const Int128& b, Int128& out);
// Truncating division; a zero divisor gives the largest (dividend >= 0) or
// smallest value as quotient, zero remainder and status 1. The remainder takes
// the dividend's sign.
int int128_divmod(const Int128& a, const Int128& b, Int128& quotient, Int128& remainder);
int int128_div(const Int128& a, const Int128& b, Int128& out);
int int128_mod(const Int128& a, const Int128& b, Int128& out);

void int128_and(const Int128& a, const Int128& b, Int128& out);
void int128_or(const Int128& a, const Int128& b, Int128& out);
void int128_xor(const Int128& a, const Int128& b, Int128& out);
void int128_not(const Int128& src, Int128& dst);

// Shifts by a signed bit count (the assembler's forms). A negative count
// shifts the other way with status 1; a count above 128 gives zero with
// status 1. A left shift reports 1 when any bit shifted out was set.
int int128_shl(const Int128& value, std::int64_t count, Int128& out);
int int128_shr(const Int128& value, std::int64_t count, Int128& out);
// The linker's forms: a negative left-shift count leaves the value unchanged
// (status 1); a right shift by more than the value's bit count gives 0 or -1
// with status 0, a negative right-shift count shifts left (status 1).
int int128_shl_linker(const Int128& value, std::int64_t count, Int128& out);
int int128_shr_linker(const Int128& value, std::int64_t count, Int128& out);

// -1, 0 or 1 as signed a is below, equal to or above b.
int int128_cmp(const Int128& a, const Int128& b);
int int128_eq(const Int128& a, const Int128& b);
int int128_ne(const Int128& a, const Int128& b);
int int128_lt(const Int128& a, const Int128& b);
int int128_le(const Int128& a, const Int128& b);
int int128_gt(const Int128& a, const Int128& b);
int int128_ge(const Int128& a, const Int128& b);

void int128_copy(const Int128& src, Int128& dst);
void int128_from_i32(std::int32_t value, Int128& out);
void int128_from_u32(std::uint32_t value, Int128& out);
// The low 32 bits when the value has at most 32 significant bits (status 0);
// otherwise the saturated value and status 1.
int int128_to_i32(const Int128& value, std::int32_t& out);
int int128_to_u32(const Int128& value, std::uint32_t& out);
// Number of significant bits: the highest set bit of a non-negative value,
// the shortest two's-complement width (sign included) of a negative one;
// 0 and -1 count 1.
int int128_bit_count(const Int128& value);

}  // namespace kv
