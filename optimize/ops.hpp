// Operator and type classes that many passes ask about.
#pragma once

#include <cstdint>

#include "parse/icode/icode.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::refine {

// A pointer type (the first derivation is a pointer).
inline bool is_pointer(std::uint32_t type) { return (type >> 4 & 3) == icode::D_PTR; }

// x op= y.
inline bool is_opassign(std::uint8_t op) {
    using namespace icode;
    switch (op) {
        case PLUSASG: case MINUSASG: case MULTASG: case ANDBASG: case ORBASG: case XORBASG:
        case DIVASG: case MODASG: case SLLASG: case SRLASG:
            return true;
        default:
            return false;
    }
}

// The operator of x op= y without its store; NOP for any other operator.
inline std::uint8_t plain_of(std::uint8_t op) {
    using namespace icode;
    switch (op) {
        case PLUSASG: return PLUS;
        case MINUSASG: return MINUS;
        case MULTASG: return MULT;
        case ANDBASG: return ANDB;
        case ORBASG: return ORB;
        case XORBASG: return XORB;
        case DIVASG: return DIV;
        case MODASG: return MOD;
        case SLLASG: return SLL;
        case SRLASG: return SRL;
        default: return NOP;
    }
}

// Every store: plain, compound, step, structure and array copies.
inline bool is_assignment(std::uint8_t op) {
    using namespace icode;
    return is_opassign(op) || op == ASG || op == PLUSPLUS || op == MINMIN || op == STASG ||
           op == ARASG;
}

// Every kind of call, direct, indirect and of the run-time library.
inline bool is_call_op(std::uint8_t op) {
    using namespace icode;
    return op == CALL || op == UCALL || op == STCALL || op == USTCALL || op == XCALL ||
           op == UXCALL || op == ICALL;
}

}  // namespace kv::refine
