// Tables of basic type names and storage-class names.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kv::parse {

// The position is the basic type code, the low four bits of a type word, so the order must follow
// BasicType: entry 11 is "long double", T_LDOUBLE.
inline constexpr std::array<std::string_view, 16> kBasicTypeNames = {
    "void", "signed char", "char", "short", "int", "long", "float", "double",
    "struct", "union", "enum", "long double", "unsigned char", "unsigned short", "unsigned", "unsigned long"};

inline constexpr std::uint32_t kErrorTypeWord = 128;

struct ClassNameRow {
    int storage_class;
    std::string_view name;
};

// The numbers jump from 19 to 22 and from 22 to 27, so a row has to be found by storage_class, not
// by its position.
inline constexpr std::array<ClassNameRow, 23> kClassNames = {{
    {0, "C_NULL"},   {1, "C_AUTO"},   {2, "C_EXT"},     {3, "C_STAT"},    {4, "C_REG"},
    {5, "C_EXTREF"}, {6, "C_LABEL"},  {7, "C_ULABEL"},  {8, "C_MOS"},     {9, "C_ARG"},
    {10, "C_STRTAG"}, {11, "C_MOU"},  {12, "C_UNTAG"},  {13, "C_TPDEF"},  {14, "C_USTATIC"},
    {15, "C_ENTAG"}, {16, "C_MOE"},   {17, "C_REGPARM"}, {18, "C_FIELD"}, {19, "C_UEXT"},
    {22, "C_VREG"},  {27, "C_VARARG"}, {28, "C_EXTDEF"},
}};

struct ClassWordRow {
    int storage_class;
    std::string_view word;
};

// Words repeat, for instance "register" for 4 and 22, so a word alone does not settle the class.
inline constexpr std::array<ClassWordRow, 8> kClassWords = {{
    {1, "auto"}, {3, "static"}, {4, "register"}, {22, "register"},
    {5, "extern"}, {19, "extern"}, {28, "extern"}, {13, "typedef"},
}};

}  // namespace kv::parse
