// Decimal text read as the target's floating value, an IEEE single without
// denormals, rounded once from the exact value of the text: to nearest at
// 24 bits at the value's own exponent, a tie to the even neighbour. A value
// that rounds below the smallest normal single is a zero of its sign, one
// that rounds beyond the largest an infinity of its sign.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kv {

inline constexpr unsigned kSingleOverflow = 1;   // the text's value rounds beyond the largest single
inline constexpr unsigned kSingleUnderflow = 2;  // a value other than zero rounds below the smallest normal

// Reads [+-]digits[.digits][(e|E)[+-]digits] (digits on at least one side
// of the point) at the start of `text`; `bits` receives the single and
// `flags` the problems met. Gives the number of characters read, 0 (bits and
// flags left alone) when the text does not start with a number.
std::size_t decimal_to_single(std::string_view text, std::uint32_t& bits, unsigned& flags);

// The value of a single's bits as a host double (exact).
double single_bits_value(std::uint32_t bits);

}  // namespace kv
