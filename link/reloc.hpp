// Relocation of section data: plain entries and relocation-expression
// programs over Int128.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "asm/int128/int128.hpp"

namespace kv::link {

// A bit field inside a container that starts at the entry's word address.
struct FieldSpec {
    unsigned width = 0;      // bits; 0: illegal type
    unsigned offset = 0;     // bit offset in the container
    unsigned container = 0;  // bits
};

// The field of a plain relocation type; width 0 for a type not accepted.
FieldSpec plain_field(std::uint16_t type);

// Bit i of a low-byte-first container lies in byte i / 8; a high-byte-first
// container takes its bytes in the reverse order. `c` holds container / 8
// bytes; widths up to 64 bits.
std::uint64_t read_field(std::span<const std::uint8_t> c, const FieldSpec& f, bool high_first);
void write_field(std::span<std::uint8_t> c, const FieldSpec& f, bool high_first, std::uint64_t value);

// Applies a plain entry: adds `amount` to the field (types 40 and 41 through
// `extra`, which is updated). False when the value is out of range (the
// field is written all the same).
bool apply_plain(std::uint16_t type, std::span<std::uint8_t> c, bool high_first, std::int32_t amount,
                 std::uint16_t& extra);

// The stack machine of relocation programs.
class RelocStack {
public:
    enum class Status { Ok, NoValue, LackValues, BadOperator, NotEmpty };

    void push(const Int128& v) { stack_.push_back(v); }
    bool empty() const { return stack_.empty(); }
    // Operators 0x4000-0x400C.
    Status apply(std::uint16_t op);
    // Pops the value to store; NotEmpty when values are left behind
    // (the stack is then cleared).
    Status pop_for_store(Int128& out);
    void clear() { stack_.clear(); }

private:
    std::vector<Int128> stack_;
};

// Whether a value with this many significant bits fits a field.
bool store_fits(const Int128& v, unsigned width);

}  // namespace kv::link
