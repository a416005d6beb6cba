// The parser's in-memory type: type word, qualifier word, size in bits,
// derivation and dimension counts, dimensions, tag, prototypes, typedef.
#pragma once

#include <array>
#include <cstdint>

namespace kv::parse {

struct ParserSymbol;

inline constexpr int kMaxDerivations = 12;

struct TypeDesc {
    std::uint32_t type_word = 0;  // basic type and derivations
    std::uint32_t qual_word = 0;  // const/volatile per level
    std::uint32_t size_bits = 0;
    std::uint8_t levels = 0;  // derivation levels
    std::uint8_t ndims = 0;   // array dimensions still to come
    std::array<std::uint32_t, kMaxDerivations> dims{};  // from the outside in; 0 = []
    ParserSymbol* tag = nullptr;          // struct, union or enum tag
    ParserSymbol* protos = nullptr;       // one record per function level, outside in
    ParserSymbol* typedef_sym = nullptr;  // the typedef the basic type was spelled with
};

}  // namespace kv::parse
