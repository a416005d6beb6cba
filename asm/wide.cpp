/*
 * Forwards the 128-bit operations that are not inline to the shared library, returning results by
 * value except for quotient and remainder.
 */
#include "asm/wide.hpp"

namespace kvasm {

Wide wide_mul(const Wide& a, const Wide& b) {
    Wide out{};
    kv::int128_mul(a, b, out);
    return out;
}

bool wide_div(const Wide& a, const Wide& b, Wide& q) {
    // Returns before the library is called, so q keeps the caller's old value.
    if (wide_is_zero(b)) return false;
    kv::int128_div(a, b, q);
    return true;
}

bool wide_mod(const Wide& a, const Wide& b, Wide& r) {
    if (wide_is_zero(b)) return false;
    kv::int128_mod(a, b, r);
    return true;
}

Wide wide_shl(const Wide& a, std::int32_t n) {
    Wide out{};
    kv::int128_shl(a, n, out);
    return out;
}

Wide wide_shr(const Wide& a, std::int32_t n) {
    Wide out{};
    kv::int128_shr(a, n, out);
    return out;
}

int wide_bit_count(const Wide& a) { return kv::int128_bit_count(a); }

}  // namespace kvasm
