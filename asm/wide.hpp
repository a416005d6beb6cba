// 128-bit values of the expression evaluator: a thin layer over the shared
// Int128 library, so the evaluator reads as arithmetic.
#pragma once

#include <cstdint>

#include "asm/int128/int128.hpp"

namespace kvasm {

using Wide = kv::Int128;

// The few operations of every expression are inline, on the compiler's
// 128-bit integers; the rest go to the library.
namespace wide_detail {
using Native = kv::Int128Native;
inline Native load(const Wide& a) { return kv::int128_load(a); }
inline Wide store(Native r) { return kv::int128_store(r); }
inline Native from_i64(std::int64_t v) { return static_cast<Native>(static_cast<__int128>(v)); }
}  // namespace wide_detail

inline Wide wide_from_i64(std::int64_t v) { return wide_detail::store(wide_detail::from_i64(v)); }
inline Wide wide_from_u32(std::uint32_t v) { return wide_detail::store(v); }
inline Wide wide_add(const Wide& a, const Wide& b) {
    return wide_detail::store(wide_detail::load(a) + wide_detail::load(b));
}
inline Wide wide_sub(const Wide& a, const Wide& b) {
    return wide_detail::store(wide_detail::load(a) - wide_detail::load(b));
}
Wide wide_mul(const Wide& a, const Wide& b);
// Quotient and remainder; false for a zero divisor.
bool wide_div(const Wide& a, const Wide& b, Wide& q);
bool wide_mod(const Wide& a, const Wide& b, Wide& r);
inline Wide wide_neg(const Wide& a) { return wide_detail::store(-wide_detail::load(a)); }
inline Wide wide_not(const Wide& a) { return wide_detail::store(~wide_detail::load(a)); }
inline Wide wide_and(const Wide& a, const Wide& b) {
    return wide_detail::store(wide_detail::load(a) & wide_detail::load(b));
}
inline Wide wide_or(const Wide& a, const Wide& b) {
    return wide_detail::store(wide_detail::load(a) | wide_detail::load(b));
}
inline Wide wide_xor(const Wide& a, const Wide& b) {
    return wide_detail::store(wide_detail::load(a) ^ wide_detail::load(b));
}
Wide wide_shl(const Wide& a, std::int32_t n);
Wide wide_shr(const Wide& a, std::int32_t n);
inline int wide_cmp(const Wide& a, const Wide& b) {
    const auto x = static_cast<__int128>(wide_detail::load(a));
    const auto y = static_cast<__int128>(wide_detail::load(b));
    return x == y ? 0 : x < y ? -1 : 1;
}
inline bool wide_is_neg(const Wide& a) { return kv::int128_is_negative(a); }
inline bool wide_is_zero(const Wide& a) { return wide_detail::load(a) == 0; }
inline bool wide_equals(const Wide& a, std::int64_t v) {
    return wide_detail::load(a) == wide_detail::from_i64(v);
}
int wide_bit_count(const Wide& a);
// The low 32 bits, unconverted.
inline std::uint32_t wide_low32(const Wide& a) {
    return static_cast<std::uint32_t>(wide_detail::load(a));
}
// The value cut to 32 bits by the unsigned conversion (which saturates):
// a negative value below -2^31 gives 0x80000000, a positive one above
// 2^32 - 1 gives 0xFFFFFFFF.
inline std::uint32_t wide_to_u32(const Wide& a) {
    const auto s = static_cast<__int128>(wide_detail::load(a));
    if (s < 0) return s >= INT32_MIN ? static_cast<std::uint32_t>(s) : 0x80000000u;
    return s <= 0xFFFFFFFF ? static_cast<std::uint32_t>(s) : 0xFFFFFFFFu;
}

}  // namespace kvasm
