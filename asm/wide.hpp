// 128-bit values of the expression evaluator: a thin layer over the shared
// Int128 library, so the evaluator reads as arithmetic.
#pragma once

#include <cstdint>

#include "asm/int128/int128.hpp"

namespace kvasm {

using Wide = kv::Int128;

Wide wide_from_i64(std::int64_t v);
Wide wide_from_u32(std::uint32_t v);
Wide wide_add(const Wide& a, const Wide& b);
Wide wide_sub(const Wide& a, const Wide& b);
Wide wide_mul(const Wide& a, const Wide& b);
// Quotient and remainder; false for a zero divisor.
bool wide_div(const Wide& a, const Wide& b, Wide& q);
bool wide_mod(const Wide& a, const Wide& b, Wide& r);
Wide wide_neg(const Wide& a);
Wide wide_not(const Wide& a);
Wide wide_and(const Wide& a, const Wide& b);
Wide wide_or(const Wide& a, const Wide& b);
Wide wide_xor(const Wide& a, const Wide& b);
Wide wide_shl(const Wide& a, std::int32_t n);
Wide wide_shr(const Wide& a, std::int32_t n);
int wide_cmp(const Wide& a, const Wide& b);
bool wide_is_neg(const Wide& a);
bool wide_is_zero(const Wide& a);
bool wide_equals(const Wide& a, std::int64_t v);
int wide_bit_count(const Wide& a);
// The low 32 bits, unconverted.
std::uint32_t wide_low32(const Wide& a);
// The value cut to 32 bits by the unsigned conversion (which saturates).
std::uint32_t wide_to_u32(const Wide& a);

}  // namespace kvasm
