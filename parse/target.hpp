// What depends on the target processor: port and register names, and the
// types that fit them.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::parse {

struct ParserContext;

// "port" and hexadecimal digits whose value is below 0x10000 (below 16 for
// version 45), without the leading '_'. Digits that overflow are refused.
bool is_port_name(const ParserContext& ctx, std::string_view name);
// Basic types 1 to 4 and 12 to 14 without derivation.
bool is_port_type(std::uint32_t type_word);
// "AR6" or "AR7".
bool is_register_name(std::string_view name);
// A pointer, or an integral type or enumeration of at most 16 bits.
bool is_register_type(std::uint32_t type_word, std::uint32_t size_bits);

}  // namespace kv::parse
