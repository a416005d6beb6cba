// Floating values of the assembler: a thin layer over the shared soft-float
// library. Every operation ORs its problems into `status` (bit 0 invalid
// operation, bit 1 divide by zero, bit 2 overflow, bit 3 underflow).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "asm/softfloat/softfloat.hpp"

namespace kvasm {

using Real = kv::SoftFloat;

Real real_zero();
Real real_from_int(std::int32_t v);
Real real_from_uint(std::uint32_t v);
std::optional<Real> real_from_text(std::string_view text);
Real real_add(const Real& a, const Real& b, unsigned& status);
Real real_sub(const Real& a, const Real& b, unsigned& status);
Real real_mul(const Real& a, const Real& b, unsigned& status);
Real real_div(const Real& a, const Real& b, unsigned& status);
Real real_neg(const Real& a);
// -1, 0 or 1; `status` gets invalid operation for NaN operands.
int real_cmp(const Real& a, const Real& b, unsigned& status);
bool real_equal(const Real& a, const Real& b);
bool real_is_neg(const Real& a);
std::uint32_t real_to_ieee_single(const Real& a, unsigned& status);
// Number of the lowest set status bit (the message is 0x0500 plus it).
int real_status_index(unsigned status);
// "%3.2e" text of the value.
std::string real_text(const Real& a);

}  // namespace kvasm
