// The floating-point built-in functions of expressions, computed in the
// assembler's soft float. Problems are ORed into `status`; no routine fails.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "asm/softfloat/softfloat.hpp"

namespace kvasm {

using kv::fp_status;
using kv::SoftFloat;

SoftFloat mb_trunc(const SoftFloat& x);
SoftFloat mb_round(const SoftFloat& x, fp_status& st);
SoftFloat mb_floor(const SoftFloat& x, fp_status& st);
SoftFloat mb_ceil(const SoftFloat& x, fp_status& st);
std::int32_t mb_int(const SoftFloat& x);
std::int32_t mb_sgn(const SoftFloat& x);
std::int32_t mb_cvi(const SoftFloat& x);
SoftFloat mb_max(const std::vector<SoftFloat>& v, bool max, fp_status& st);
SoftFloat mb_exp(const SoftFloat& x, fp_status& st);
SoftFloat mb_log(const SoftFloat& x, fp_status& st);
SoftFloat mb_log10(const SoftFloat& x, fp_status& st);
SoftFloat mb_pow(const SoftFloat& x, const SoftFloat& y, fp_status& st);
SoftFloat mb_fmod(const SoftFloat& x, const SoftFloat& y, fp_status& st);
SoftFloat mb_sin(const SoftFloat& x, fp_status& st);
SoftFloat mb_cos(const SoftFloat& x, fp_status& st);
SoftFloat mb_tan(const SoftFloat& x, fp_status& st);
SoftFloat mb_asin(const SoftFloat& x, fp_status& st);
SoftFloat mb_acos(const SoftFloat& x, fp_status& st);
SoftFloat mb_atan(const SoftFloat& x, fp_status& st);
SoftFloat mb_atan2(const SoftFloat& y, const SoftFloat& x, fp_status& st);
SoftFloat mb_sinh(const SoftFloat& x, fp_status& st);
SoftFloat mb_cosh(const SoftFloat& x, fp_status& st);
SoftFloat mb_tanh(const SoftFloat& x, fp_status& st);
SoftFloat mb_sqrt(const SoftFloat& x, fp_status& st);
SoftFloat mb_ldexp(const SoftFloat& x, std::int32_t n, fp_status& st);

// Calls a built-in of classes 2 to 5 and 7 by its upper-case name
// ("$SQRT"); false for an unknown name.
bool mb_call_float(std::string_view name, const std::vector<SoftFloat>& args, SoftFloat& out,
                   fp_status& st);
// Calls a built-in of class 6 ("$CVI", "$INT", "$SGN").
bool mb_call_int(std::string_view name, const SoftFloat& x, std::int32_t& out);

}  // namespace kvasm
