/*
 * Wraps the soft-float library's calls, which return through output parameters, in functions that
 * return the value itself. Arithmetic and comparison OR their problems into the caller's status
 * without clearing it, so a chain of operations can be checked once at the end; the caller must
 * start it at zero.
 */
#include "asm/real.hpp"

namespace kvasm {

Real real_zero() { return kv::kSfZero; }

Real real_from_int(std::int32_t v) {
    Real out;
    kv::sf_from_int(v, out);
    return out;
}

// Kept apart from the signed form because the same 32 bits differ in value: 0xFFFFFFFF is
// 4294967295 here and -1 there.
Real real_from_uint(std::uint32_t v) {
    Real out;
    kv::sf_from_uint(v, out);
    return out;
}

std::optional<Real> real_from_text(std::string_view text) {
    Real out;
    kv::fp_status st = 0;
    if (kv::sf_from_text(text, out, st) != 0) return std::nullopt;
    return out;
}

namespace {

// Each operation runs with a fresh status, merged afterwards.
template <class Op>
Real arith(Op op, const Real& a, const Real& b, unsigned& status) {
    Real out;
    kv::fp_status st = 0;
    op(a, b, out, st);
    status |= st;
    return out;
}

}  // namespace

Real real_add(const Real& a, const Real& b, unsigned& status) { return arith(kv::sf_add, a, b, status); }
Real real_sub(const Real& a, const Real& b, unsigned& status) { return arith(kv::sf_sub, a, b, status); }
Real real_mul(const Real& a, const Real& b, unsigned& status) { return arith(kv::sf_mul, a, b, status); }
Real real_div(const Real& a, const Real& b, unsigned& status) { return arith(kv::sf_div, a, b, status); }

Real real_neg(const Real& a) {
    Real out;
    kv::sf_neg(a, out);
    return out;
}

int real_cmp(const Real& a, const Real& b, unsigned& status) {
    kv::fp_status st = 0;
    int lt = kv::sf_lt(a, b, st);
    status |= st;
    // Whatever is neither less nor equal gives 1, so for NaN operands only the status tells.
    if (lt == 1) return -1;
    return kv::sf_eq(a, b) ? 0 : 1;
}

bool real_equal(const Real& a, const Real& b) { return kv::sf_eq(a, b) == 1; }
// Reads the sign field alone, so a zero with its sign set counts as negative.
bool real_is_neg(const Real& a) { return a.sign != 0; }

std::uint32_t real_to_ieee_single(const Real& a, unsigned& status) {
    std::uint32_t out = 0;
    kv::fp_status st = 0;
    kv::sf_to_ieee_single(a, out, st);
    status |= st;
    return out;
}

std::string real_text(const Real& a) {
    kv::fp_status st = 0;
    return kv::sf_printf("%3.2e", a, st);
}

int real_status_index(unsigned status) { return kv::fp_status_index(static_cast<kv::fp_status>(status)); }

}  // namespace kvasm
