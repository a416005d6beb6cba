// The parser's in-memory type as the driver's pieces see it; the type-word
// module extends it with levels, dimensions, tag and prototype chain.
#pragma once

#include <cstdint>

namespace kv::parse {

struct TypeDesc {
    std::uint32_t type_word = 0;  // basic type and derivations
    std::uint32_t qual_word = 0;  // const/volatile per level
    std::uint32_t size_bits = 0;
};

}  // namespace kv::parse
