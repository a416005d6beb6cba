#include "asm/wide.hpp"

namespace kvasm {

Wide wide_from_i64(std::int64_t v) {
    Wide out{};
    std::uint64_t u = static_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) out.bytes[15 - i] = static_cast<std::uint8_t>(u >> (8 * i));
    for (int i = 0; i < 8; ++i) out.bytes[i] = v < 0 ? 0xFF : 0x00;
    return out;
}

Wide wide_from_u32(std::uint32_t v) {
    Wide out{};
    kv::int128_from_u32(v, out);
    return out;
}

Wide wide_add(const Wide& a, const Wide& b) {
    Wide out{};
    kv::int128_add(a, b, out);
    return out;
}

Wide wide_sub(const Wide& a, const Wide& b) {
    Wide out{};
    kv::int128_sub(a, b, out);
    return out;
}

Wide wide_mul(const Wide& a, const Wide& b) {
    Wide out{};
    kv::int128_mul(a, b, out);
    return out;
}

bool wide_div(const Wide& a, const Wide& b, Wide& q) {
    if (wide_is_zero(b)) return false;
    kv::int128_div(a, b, q);
    return true;
}

bool wide_mod(const Wide& a, const Wide& b, Wide& r) {
    if (wide_is_zero(b)) return false;
    kv::int128_mod(a, b, r);
    return true;
}

Wide wide_neg(const Wide& a) {
    Wide out{};
    kv::int128_neg(a, out);
    return out;
}

Wide wide_not(const Wide& a) {
    Wide out{};
    kv::int128_not(a, out);
    return out;
}

Wide wide_and(const Wide& a, const Wide& b) {
    Wide out{};
    kv::int128_and(a, b, out);
    return out;
}

Wide wide_or(const Wide& a, const Wide& b) {
    Wide out{};
    kv::int128_or(a, b, out);
    return out;
}

Wide wide_xor(const Wide& a, const Wide& b) {
    Wide out{};
    kv::int128_xor(a, b, out);
    return out;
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

int wide_cmp(const Wide& a, const Wide& b) { return kv::int128_cmp(a, b); }
bool wide_is_neg(const Wide& a) { return kv::int128_is_negative(a); }
bool wide_is_zero(const Wide& a) { return a == kv::kInt128Zero; }
bool wide_equals(const Wide& a, std::int64_t v) { return a == wide_from_i64(v); }
int wide_bit_count(const Wide& a) { return kv::int128_bit_count(a); }

std::uint32_t wide_low32(const Wide& a) {
    return static_cast<std::uint32_t>(a.bytes[12]) << 24 | static_cast<std::uint32_t>(a.bytes[13]) << 16 |
           static_cast<std::uint32_t>(a.bytes[14]) << 8 | a.bytes[15];
}

std::uint32_t wide_to_u32(const Wide& a) {
    std::uint32_t out = 0;
    kv::int128_to_u32(a, out);
    return out;
}

}  // namespace kvasm
