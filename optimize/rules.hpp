// The operator rules of the simplifier: arithmetic and shifts, known bits
// and the bitwise operators, relations, tests and conditionals. Each rule
// takes a node whose operands are already simplified and returns the root
// of its replacement; a node it rebuilds goes through `simplify_node` again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "parse/icode/records.hpp"

namespace kv::refine {

// The bits that may be 1 in the tree's value, within its type's width
// (all bits of the width when nothing is known; 0 bits for no width).
std::uint32_t may_bits(const icode::Tree* t);
// The bits that are 1 in every value of the tree, within its type's width.
std::uint32_t must_bits(const icode::Tree* t);

// What the rules for calls of library functions need to know of the run:
// they apply at level 1 and above, with the library knowledge on (-h above
// 0), to functions that the file does not define itself.
struct CallRules {
    int level = 0;
    bool library = false;
    std::function<std::string(const icode::Node&)> name_of;  // a NAME's symbol name
    std::function<bool(const std::string&)> defined;         // by its name without '_'
    // A member NAME's symbol (its offset in bits and its class), or null;
    // the address rules of members apply at level 2 and above with it.
    std::function<const icode::SymbolRecord*(const icode::Node&)> member;
};
// Sets the run's call rules (the default applies none).
void set_call_rules(CallRules rules);

// One node whose operands are simplified: constant folding, then its
// operator's rules.
std::unique_ptr<icode::Tree> simplify_node(std::unique_ptr<icode::Tree> t);

// The operator rules alone (called by `simplify_node` after folding).
std::unique_ptr<icode::Tree> apply_rules(std::unique_ptr<icode::Tree> t);

// A tree only tested against zero: its truth value is kept, not its value.
std::unique_ptr<icode::Tree> simplify_test(std::unique_ptr<icode::Tree> t);

}  // namespace kv::refine
