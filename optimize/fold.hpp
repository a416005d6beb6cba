// Type facts of the target and the tree simplifier: constant folding in the
// target's two's complement arithmetic, a few identities, test inversion.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "parse/icode/records.hpp"

namespace kv::refine {

// Width in bits of a node type's value (pointers 16); 0 for void and aggregates.
int type_bits(std::uint16_t type);
bool is_unsigned_type(std::uint16_t type);
bool is_integral_type(std::uint16_t type);
bool is_float_type(std::uint16_t type);
// The value of an ICON read in its type: sign-extended for signed types.
std::int64_t icon_value(const icode::Node& n);
// `v` cut to the width of `type`, as an ICON's u32 field holds it.
std::uint32_t wrap_to_type(std::int64_t v, std::uint16_t type);

// Simplifies a tree bottom-up without recursion; returns the new root.
std::unique_ptr<icode::Tree> simplify(std::unique_ptr<icode::Tree> t);

// The output form the code generator prefers, bottom-up: x * 2^n (2^n >= 8)
// as a shift, x + (-c) as x - c, x += -c as x -= c, x ^ all-ones as ~x, and
// conversions to the type the operand already has dropped.
std::unique_ptr<icode::Tree> unsimplify(std::unique_ptr<icode::Tree> t);

// True when evaluating the tree only computes a value: no assignment, call,
// jump or volatile access, nothing but operators of the pure kinds.
bool is_pure_value(const icode::Tree& t);

// The test that is nonzero exactly when `t` is zero, simplified: relations
// are inverted, a logical not is dropped, a constant is folded.
std::unique_ptr<icode::Tree> negate_test(std::unique_ptr<icode::Tree> t);

// A node with the given opcode, type and children.
std::unique_ptr<icode::Tree> make_node(std::uint8_t op, std::uint16_t type,
                                       std::unique_ptr<icode::Tree> left = nullptr,
                                       std::unique_ptr<icode::Tree> right = nullptr);
std::unique_ptr<icode::Tree> make_icon(std::uint16_t type, std::int64_t value);

// The canonical text of a floating constant: sign, one leading digit, the
// other digits, an exponent only outside 1e-3 .. 1e4 ("+1.0e6", "-2.5").
std::string normalize_float_text(std::string_view text);

// Frees a tree without recursion.
void free_tree(std::unique_ptr<icode::Tree> t);

}  // namespace kv::refine
