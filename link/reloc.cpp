/*
 * Patches relocated values into section bytes and evaluates relocation expressions. Plain entries
 * go through apply_plain, which reads a bit field, adds the amount and writes the field back;
 * read_field and write_field hide the byte order from it. RelocStack serves expressions: values
 * are pushed, operators replace their operands by the result, and pop_for_store takes the one
 * value that should remain.
 */
#include "link/reloc.hpp"

#include "link/reloc_types.hpp"

namespace kv::link {

// Row ranges include both ends and the first matching row wins. With width 0, read_field gives 0
// and write_field changes nothing, so callers must check the width to notice a type that is not
// accepted.
FieldSpec plain_field(std::uint16_t type) {
    for (const RelocFieldRow& row : kRelocFields)
        if (type >= row.first && type <= row.last) return {row.width, row.offset, row.container};
    return {};
}

namespace {

// `n` is the size of the span, so the span must be exactly the container: with two bytes, high
// byte first, index 0 maps to c[1].
std::size_t byte_at(std::size_t i, std::size_t n, bool high_first) { return high_first ? n - 1 - i : i; }

// Width 64 is split off because shifting a 64-bit value by 64 is undefined. Width 13 gives 0x1FFF.
std::uint64_t mask_of(unsigned width) { return width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1; }

}  // namespace

// With width 8 and offset 4, the bytes 0x34, 0x12 low byte first hold 0x1234 and give 0x23.
std::uint64_t read_field(std::span<const std::uint8_t> c, const FieldSpec& f, bool high_first) {
    std::uint64_t v = 0;
    for (unsigned b = 0; b < f.width; ++b) {
        unsigned bit = f.offset + b;
        std::uint8_t byte = c[byte_at(bit / 8, c.size(), high_first)];
        if (byte >> (bit % 8) & 1) v |= std::uint64_t{1} << b;
    }
    return v;
}

void write_field(std::span<std::uint8_t> c, const FieldSpec& f, bool high_first, std::uint64_t value) {
    for (unsigned b = 0; b < f.width; ++b) {
        unsigned bit = f.offset + b;
        std::uint8_t& byte = c[byte_at(bit / 8, c.size(), high_first)];
        auto m = static_cast<std::uint8_t>(1u << (bit % 8));
        // Bits are set or cleared one by one, so neighbours of the field keep their values and
        // bits of `value` above the width are ignored.
        if (value >> b & 1) byte |= m;
        else byte &= static_cast<std::uint8_t>(~m);
    }
}

bool apply_plain(std::uint16_t type, std::span<std::uint8_t> c, bool high_first, std::int32_t amount,
                 std::uint16_t& extra) {
    const FieldSpec f = plain_field(type);
    const auto uamount = static_cast<std::uint32_t>(amount);
    switch (type) {
    case 15: {
        std::uint64_t raw = read_field(c, f, high_first);
        std::int32_t v = static_cast<std::int8_t>(raw) + amount;
        write_field(c, f, high_first, static_cast<std::uint32_t>(v) & 0xFF);
        // The sum passes when it lies in -256..255: 255 gives top 0 and -256 gives -1, while 256
        // gives 1 and returns false with 0x00 already written.
        std::int32_t top = v >> 8;
        return top == 0 || top == -1;
    }
    case 40:
        extra = static_cast<std::uint16_t>(extra + uamount);
        // The 16-bit sum is split over two types: 40 stores its low 7 bits, 41 the 9 bits above
        // them. A sum of 0x1234 gives 0x34 and 0x24.
        write_field(c, {7, 0, 16}, high_first, extra & 0x7F);
        return true;
    case 41:
        extra = static_cast<std::uint16_t>(extra + uamount);
        write_field(c, {9, 0, 16}, high_first, extra >> 7);
        return true;
    case 42: {
        FieldSpec f13{13, 0, 16};
        write_field(c, f13, high_first, (read_field(c, f13, high_first) + uamount) & 0x1FFF);
        return true;
    }
    default: {
        // The amount is sign-extended to 64 bits so that a negative one subtracts: 0x0010 plus
        // -0x20 in a 16-bit field gives 0xFFF0. The result wraps without a range check.
        std::uint64_t v = read_field(c, f, high_first) + static_cast<std::uint64_t>(static_cast<std::int64_t>(amount));
        write_field(c, f, high_first, v & mask_of(f.width));
        return true;
    }
    }
}

RelocStack::Status RelocStack::apply(std::uint16_t op) {
    if (op > 0x400C) return Status::BadOperator;
    const bool unary = op == 0x4002 || op == 0x400C;
    if (unary) {
        if (stack_.empty()) return Status::NoValue;
        Int128& a = stack_.back();
        if (op == 0x4002) int128_neg(a, a);
        else int128_not(a, a);
        return Status::Ok;
    }
    if (stack_.size() < 2) return Status::LackValues;
    // The value pushed last is the second operand. It is copied because pop_back destroys the
    // element; the result then overwrites the first operand in place.
    Int128 b = stack_.back();
    stack_.pop_back();
    Int128& a = stack_.back();
    std::int32_t count = 0;
    switch (op) {
    case 0x4000: int128_add(a, b, a); break;
    case 0x4001: int128_sub(a, b, a); break;
    case 0x4003: int128_mul(a, b, a); break;
    case 0x4004: int128_div(a, b, a); break;
    case 0x4005: int128_mod(a, b, a); break;
    case 0x4006:
    case 0x4007:
        int128_to_i32(b, count);
        int128_shr_linker(a, count, a);
        break;
    case 0x4008:
        int128_to_i32(b, count);
        int128_shl_linker(a, count, a);
        break;
    case 0x4009: int128_and(a, b, a); break;
    case 0x400A: int128_or(a, b, a); break;
    case 0x400B: int128_xor(a, b, a); break;
    default: return Status::BadOperator;
    }
    return Status::Ok;
}

RelocStack::Status RelocStack::pop_for_store(Int128& out) {
    if (stack_.empty()) return Status::NoValue;
    out = stack_.back();
    stack_.pop_back();
    // `out` is set even when NotEmpty is returned: after pushing 5 and 9 it receives 9. Clearing
    // keeps the leftover 5 out of the next expression.
    if (!stack_.empty()) {
        stack_.clear();
        return Status::NotEmpty;
    }
    return Status::Ok;
}

bool store_fits(const Int128& v, unsigned width) { return int128_bit_count(v) <= static_cast<int>(width); }

}  // namespace kv::link
