// Test helpers: trees written as text, and an evaluator of integer trees
// in the target's arithmetic (16-bit int, 32-bit long).
//
// Text form: (OP TYPE operand...) for an operator node; a leaf is
// LETTER:TYPE (a variable, the letter names it), NUMBER:TYPE (an integer
// constant) or DIGITS.DIGITS:TYPE (a floating constant). TYPE is one of
// c, i, u, l, ul, f, p (pointer to int), v (void).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "parse/icode/records.hpp"

namespace kv::refine::testing {

std::unique_ptr<icode::Tree> parse_tree(const std::string& text);
std::string tree_text(const icode::Tree* t);
std::unique_ptr<icode::Tree> copy_tree(const icode::Tree* t);

// Values of the variables by letter, read in each variable's type.
using Inputs = std::map<char, std::int64_t>;

struct Value {
    std::int64_t v = 0;    // read in the node's type
    bool undefined = false;  // C leaves the result undefined
};

// `strict`: signed overflow, negative left shifts and shift counts out of
// range are undefined (C's rules for the source); otherwise they wrap (the
// machine's rules, for rewritten trees). Division by zero is always undefined.
Value evaluate(const icode::Tree* t, const Inputs& in, bool strict);

// The same, where x++, x--, x += c and x -= c of a variable also store
// into `in` (signed overflow of the new value undefined when strict).
Value evaluate_with_stores(const icode::Tree* t, Inputs& in, bool strict);

}  // namespace kv::refine::testing
