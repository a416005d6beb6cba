// Functions the parser turns into operators of their own.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "parse/icode/opcode_table.hpp"
#include "parse/type_tables.hpp"

namespace kv::parse {

// An argument or result type: a basic type, or pointer to char.
enum class BuiltinType : std::uint8_t { Int, Long, Double, Void, CharPointer };

struct BuiltinRow {
    std::string_view name;  // without the leading '_'
    std::uint8_t op;
    BuiltinType result;
    std::uint8_t arg_count;
    std::array<BuiltinType, 2> args;
};

inline constexpr std::array<BuiltinRow, 5> kBuiltins = {{
    {"abs", icode::ABS, BuiltinType::Int, 1, {BuiltinType::Int, BuiltinType::Void}},
    {"labs", icode::ABS, BuiltinType::Long, 1, {BuiltinType::Long, BuiltinType::Void}},
    {"fabs", icode::ABS, BuiltinType::Double, 1, {BuiltinType::Double, BuiltinType::Void}},
    {"_assert", icode::ASSERT, BuiltinType::Void, 2, {BuiltinType::Int, BuiltinType::CharPointer}},
    {"_nassert", icode::NASSERT, BuiltinType::Void, 1, {BuiltinType::Int, BuiltinType::Void}},
}};

}  // namespace kv::parse
