// The linkage table of redeclarations: row the earlier declaration's
// linkage index, column the new one's; the resulting class, negative with a
// warning, 0 for a redefinition.
#pragma once

#include <array>

namespace kv::parse {

// Index order: none, C_EXT, C_EXTREF, C_UEXT, C_EXTDEF, C_STAT, C_USTATIC.
inline constexpr std::array<std::array<int, 7>, 7> kLinkageTable = {{
    {0, 0, 0, 0, 0, 0, 0},
    {0, 0, 2, 2, 0, 0, -2},
    {0, 2, 5, 19, 0, -3, -14},
    {0, 2, 19, 19, 0, -3, -14},
    {0, 0, 28, 0, 0, 0, -28},
    {0, 0, 3, -3, 0, 0, 3},
    {0, 3, 14, -14, 0, 3, 14},
}};

// Grammar values of the specifiers.
inline constexpr unsigned kSpecShort = 3, kSpecLong = 5, kSpecSigned = 16, kSpecUnsigned = 17;

// Attribute (scqual) bits.
enum Attribute : unsigned {
    SCQ_NEAR = 0x1, SCQ_FAR = 0x2, SCQ_INLINE = 0x4, SCQ_STATIC_INLINE = 0x8, SCQ_CREGISTER = 0x10,
    SCQ_INTERRUPT = 0x20, SCQ_TRAP = 0x40, SCQ_REGISTER = 0x80, SCQ_PORT = 0x100, SCQ_SYSTEM = 0x200,
    SCQ_SYSTEMPP = 0x400, SCQ_REENTRANT = 0x800,
};

}  // namespace kv::parse
