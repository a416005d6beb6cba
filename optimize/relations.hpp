// Relations between tests: the opposite and the mirrored relation of an
// operator, and whether one test's outcome decides another's.
#pragma once

#include <cstdint>

#include "parse/icode/records.hpp"

namespace kv::refine {

// The relation that tests the opposite (ILLOP, 150, for an operator that is
// no relation).
std::uint8_t negate_rel(std::uint8_t op);
// The relation with its operands exchanged (ILLOP for none).
std::uint8_t swap_rel(std::uint8_t op);

// True when test `a` being nonzero (sense 1) or zero (sense 0) implies the
// same of test `b` with its sense. A test that is no relation stands for
// "test != 0"; operands are compared as values (equal trees without side
// effects); constants of one type are compared with the rules of the
// relations (signed or unsigned).
// x op1 y implies x op2 y (same operands on both sides).
bool operator_implies(std::uint8_t op1, std::uint8_t op2);
bool test_implies(const icode::Tree& a, bool sense_a, const icode::Tree& b, bool sense_b);

}  // namespace kv::refine
