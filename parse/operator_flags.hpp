// Operand-class flags of the expression operators: which operand classes an
// operator accepts and how its operands are converted.
#pragma once

#include <array>
#include <cstdint>

#include "parse/icode/opcode_table.hpp"

namespace kv::parse {

enum OperandFlag : unsigned {
    OF_INTEGRAL = 0x1,
    OF_ARITH = 0x2,
    OF_SCALAR = 0x4,
    OF_VOID = 0x8,
    OF_STRUCT = 0x10,
    OF_PTR_INT = 0x20,         // pointer left, integer right
    OF_INT_PTR = 0x40,         // integer left, pointer right
    OF_POINTERS = 0x80,        // same pointers, void pointer or null pointer constant
    OF_PTR_OBJECTS = 0x200,    // two pointers to complete objects
    OF_PTR_INCOMPLETE = 0x400, // two pointers to incomplete or void objects
    OF_USUAL = 0x800,          // integral operands take the usual conversions
    OF_INT_RESULT = 0x1000,
    OF_ASSIGN = 0x2000,        // the left operand is not converted
    OF_UNSIGNED_TWIN = 0x4000, // the unsigned form is at opcode + 4
};

struct OperatorFlagsRow {
    std::uint8_t op;
    unsigned flags;
};

inline constexpr std::array<OperatorFlagsRow, 47> kOperatorFlags = {{
    {icode::PLUS, 0x62},     {icode::PLUSASG, 0x2022}, {icode::MINUS, 0x222},   {icode::MINUSASG, 0x2022},
    {icode::UMINUS, 0x2},    {icode::MULT, 0x2},       {icode::MULTASG, 0x2002}, {icode::UMULT, 0x80},
    {icode::ANDB, 0x801},    {icode::ORB, 0x801},      {icode::XORB, 0x801},    {icode::ANDBASG, 0x2801},
    {icode::ORBASG, 0x2801}, {icode::XORBASG, 0x2801}, {icode::QUEST, 0x4},     {icode::COLON, 0x9A},
    {icode::ANDAND, 0x1004}, {icode::OROR, 0x1004},    {icode::ABS, 0x2},       {icode::UPLUS, 0x2},
    {icode::INDEX, 0x60},    {icode::SWITCH, 0x1},     {icode::ASG, 0x2092},    {icode::DIV, 0x2},
    {icode::DIVASG, 0x2002}, {icode::MOD, 0x801},      {icode::MODASG, 0x2801}, {icode::SLL, 0x1},
    {icode::SRL, 0x1},       {icode::SLLASG, 0x2001},  {icode::SRLASG, 0x2001}, {icode::EXCLAIM, 0x1004},
    {icode::NOTB, 0x1},      {icode::PLUSPLUS, 0x2022}, {icode::MINMIN, 0x2022}, {icode::EQ, 0x1082},
    {icode::NEQ, 0x1082},    {icode::LE, 0x5602},      {icode::LT, 0x5602},     {icode::GE, 0x5602},
    {icode::GT, 0x5602},     {icode::ULE, 0x1602},     {icode::ULT, 0x1602},    {icode::UGE, 0x1602},
    {icode::UGT, 0x1602},    {icode::SCONV, 0x4},      {icode::PCONV, 0x4},
}};

// ACONV and CBRANCH share SCONV's flags; every other opcode has none.
constexpr unsigned operator_flags(int op) {
    if (op == icode::ACONV || op == icode::CBRANCH) return 0x4;
    for (const auto& r : kOperatorFlags)
        if (r.op == op) return r.flags;
    return 0;
}

}  // namespace kv::parse
