// Sizes and alignments of the basic types, in bits.
#pragma once

#include <array>
#include <cstdint>

namespace kv::parse {

enum BasicType : std::uint32_t {
    T_VOID = 0, T_SCHAR = 1, T_CHAR = 2, T_SHORT = 3, T_INT = 4, T_LONG = 5, T_FLOAT = 6,
    T_DOUBLE = 7, T_STRUCT = 8, T_UNION = 9, T_ENUM = 10, T_LDOUBLE = 11, T_UCHAR = 12,
    T_USHORT = 13, T_UNSIGNED = 14, T_ULONG = 15,
};

enum Derivation : std::uint32_t { D_NO_LEVEL = 0, D_POINTER = 1, D_FUNCTION = 2, D_ARRAY = 3 };

inline constexpr std::uint32_t kErrorType = 128;

struct BasicTypeRow {
    std::uint32_t size;
    std::uint32_t align;
};

// Struct, union and enum take theirs from the tag.
inline constexpr std::array<BasicTypeRow, 16> kBasicTypes = {{
    {0, 0}, {16, 16}, {16, 16}, {16, 16}, {16, 16}, {32, 16}, {32, 16}, {32, 16},
    {0, 0}, {0, 0}, {16, 16}, {32, 16}, {16, 16}, {16, 16}, {16, 16}, {32, 16},
}};

// Type class bits.
enum TypeClassBit : unsigned {
    TC_INTEGRAL = 0x1, TC_ARITH = 0x2, TC_SCALAR = 0x4, TC_VOID = 0x8, TC_STRUCT = 0x10,
    TC_POINTER = 0x80, TC_PTR_VOID = 0x100, TC_PTR_OBJECT = 0x200, TC_PTR_INCOMPLETE = 0x400,
};

}  // namespace kv::parse
