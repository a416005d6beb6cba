// The shared opcode table of icode trees: name, operator text, subtree count.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kv::icode {

// Numbers the node opcodes of icode trees and gives each number a row that names it, prints it and
// tells how many subtrees follow it. An enumerator's value is both the opcode byte in the file and
// the index of its row in kOpcodeTable, so the values cannot be renumbered freely, and unused
// numbers between them hold BADNODE rows. The arity column shapes tree reading: read_tree_from
// reads a left subtree when it is at least 1 and goes on to a right one when it is 2. The fixed
// 8-bit type lets enumerators be compared directly with raw bytes.
enum Opcode : std::uint8_t {
    NOP = 0,
    LABELREF = 1,
    NAME = 2,
    SCON = 3,
    ICON = 4,
    FCON = 5,
    PLUS = 6,
    PLUSASG = 7,
    MINUS = 8,
    MINUSASG = 9,
    UMINUS = 10,
    MULT = 11,
    MULTASG = 12,
    UMULT = 13,
    ANDB = 14,
    ANDBASG = 15,
    UAND = 16,
    ORB = 17,
    ORBASG = 18,
    XORB = 19,
    XORBASG = 20,
    QUEST = 21,
    COLON = 22,
    ANDAND = 23,
    OROR = 24,
    ABS = 27,
    UPLUS = 33,
    INDEX = 34,
    RETURN = 36,
    SWITCH = 40,
    DEFAULT = 46,
    CASE = 47,
    // Heads the case list of a SWITCH: when the right subtree of a SWITCH starts with this opcode,
    // read_case_list takes over. COMMAOP prints the same "," but is read there as an ordinary node
    // with two subtrees.
    COMMA = 56,
    PCOMMA = 57,
    ASG = 58,
    COMMAOP = 59,
    DIV = 60,
    DIVASG = 61,
    MOD = 62,
    MODASG = 63,
    SLL = 64,
    SLLASG = 65,
    SRL = 66,
    SRLASG = 67,
    STDOT = 68,
    STREF = 69,
    // Six opcodes print as "call" and differ in what follows them: CALL and STCALL have two
    // subtrees, UCALL, USTCALL and XCALL one, UXCALL none.
    CALL = 70,
    UCALL = 72,
    LOOP = 74,
    ENDLOOP = 75,
    EXCLAIM = 76,
    NOTB = 77,
    PLUSPLUS = 78,
    MINMIN = 79,
    EQ = 80,
    NEQ = 81,
    LE = 82,
    LT = 83,
    GE = 84,
    GT = 85,
    ULE = 86,
    ULT = 87,
    UGE = 88,
    UGT = 89,
    ARGREF = 97,
    STASG = 98,
    STARG = 99,
    STCALL = 100,
    USTCALL = 102,
    ARASG = 103,
    SCONV = 104,
    PCONV = 105,
    PMCONV = 106,
    PVCONV = 107,
    ACONV = 108,
    CBRANCH = 109,
    INIT = 110,
    ZINIT = 111,
    // Unlike the other nodes it is stored without a type: encode_node and decode_node go straight
    // from the opcode to the value and the dimensions.
    ENDINIT = 112,
    BRANCH = 114,
    SKIP = 115,
    XCALL = 116,
    UXCALL = 117,
    URETURN = 118,
    SQRT = 121,
    SQR = 122,
    NASSERT = 123,
    ASSERT = 124,
    MEMCPY = 125,
    TOIEEE = 127,
    FRIEEE = 128,
    ICALL = 129,
};

// One more than the highest opcode (ICALL, 129), and the bound that lookups test before indexing:
// 129 finds a row, 130 does not. Raise it together with the table. If only the count grows, the
// array still compiles, and its last rows have empty names and arity 0.
inline constexpr int kOpcodeCount = 130;

// The views point at string literals, so a copied row stays valid for the whole run.
struct OpcodeRow {
    // Differs for every defined opcode; only the gap rows share theirs, BADNODE.
    std::string_view name;
    // Not a key: MULT and UMULT both give "*", LE and ULE both give "<=".
    std::string_view text;  // as the parser's messages print the operator
    // 0, 1 or 2. A lone subtree is kept as the left one.
    int arity;              // subtrees that follow the node
};

// Rows are matched to opcodes by position alone; the trailing numbers are only comments. Dropping
// rows 25 and 26, for example, would make opcode 27 (ABS) find the BADNODE row written for 29, and
// its subtree would then be left unread.
inline constexpr std::array<OpcodeRow, kOpcodeCount> kOpcodeTable = {{
    {"NOP", "NOP", 0},  // 0
    {"LABELREF", "LABEL", 0},  // 1
    {"NAME", "NAME", 0},  // 2
    {"SCON", "SCON", 0},  // 3
    {"ICON", "ICON", 0},  // 4
    {"FCON", "FCON", 0},  // 5
    {"PLUS", "+", 2},  // 6
    {"PLUSASG", "+=", 2},  // 7
    {"MINUS", "-", 2},  // 8
    {"MINUSASG", "-=", 2},  // 9
    {"UMINUS", "-", 1},  // 10
    {"MULT", "*", 2},  // 11
    {"MULTASG", "*=", 2},  // 12
    {"UMULT", "*", 1},  // 13
    {"ANDB", "&", 2},  // 14
    {"ANDBASG", "&=", 2},  // 15
    {"UAND", "&", 1},  // 16
    {"ORB", "|", 2},  // 17
    {"ORBASG", "|=", 2},  // 18
    {"XORB", "^", 2},  // 19
    {"XORBASG", "^=", 2},  // 20
    {"QUEST", "?", 2},  // 21
    {"COLON", ":", 2},  // 22
    {"ANDAND", "&&", 2},  // 23
    {"OROR", "||", 2},  // 24
    {"BADNODE", "BADNODE", 0},  // 25
    {"BADNODE", "BADNODE", 0},  // 26
    {"ABS", "ABS", 1},  // 27
    {"BADNODE", "BADNODE", 0},  // 28
    {"BADNODE", "BADNODE", 0},  // 29
    {"BADNODE", "BADNODE", 0},  // 30
    {"BADNODE", "BADNODE", 0},  // 31
    {"BADNODE", "BADNODE", 0},  // 32
    {"UPLUS", "+", 0},  // 33
    {"INDEX", "[]", 0},  // 34
    {"BADNODE", "BADNODE", 0},  // 35
    {"RETURN", "return", 2},  // 36
    {"BADNODE", "BADNODE", 0},  // 37
    {"BADNODE", "BADNODE", 0},  // 38
    {"BADNODE", "BADNODE", 0},  // 39
    {"SWITCH", "switch", 2},  // 40
    {"BADNODE", "BADNODE", 0},  // 41
    {"BADNODE", "BADNODE", 0},  // 42
    {"BADNODE", "BADNODE", 0},  // 43
    {"BADNODE", "BADNODE", 0},  // 44
    {"BADNODE", "BADNODE", 0},  // 45
    {"DEFAULT", "DEFAULT", 1},  // 46
    {"CASE", "CASE", 2},  // 47
    {"BADNODE", "BADNODE", 0},  // 48
    {"BADNODE", "BADNODE", 0},  // 49
    {"BADNODE", "BADNODE", 0},  // 50
    {"BADNODE", "BADNODE", 0},  // 51
    {"BADNODE", "BADNODE", 0},  // 52
    {"BADNODE", "BADNODE", 0},  // 53
    {"BADNODE", "BADNODE", 0},  // 54
    {"BADNODE", "BADNODE", 0},  // 55
    {"COMMA", ",", 2},  // 56
    {"PCOMMA", "PCOMMA", 2},  // 57
    {"ASG", "=", 2},  // 58
    {"COMMAOP", ",", 2},  // 59
    {"DIV", "/", 2},  // 60
    {"DIVASG", "/=", 2},  // 61
    {"MOD", "%", 2},  // 62
    {"MODASG", "%=", 2},  // 63
    {"SLL", "<<", 2},  // 64
    {"SLLASG", "<<=", 2},  // 65
    {"SRL", ">>", 2},  // 66
    {"SRLASG", ">>=", 2},  // 67
    {"STDOT", ".", 2},  // 68
    {"STREF", "->", 2},  // 69
    {"CALL", "call", 2},  // 70
    {"BADNODE", "BADNODE", 0},  // 71
    {"UCALL", "call", 1},  // 72
    {"BADNODE", "BADNODE", 0},  // 73
    {"LOOP", "LOOP", 2},  // 74
    {"ENDLOOP", "ENDLOOP", 2},  // 75
    {"EXCLAIM", "!", 1},  // 76
    {"NOTB", "~", 1},  // 77
    {"PLUSPLUS", "++", 2},  // 78
    {"MINMIN", "--", 2},  // 79
    {"EQ", "==", 2},  // 80
    {"NEQ", "!=", 2},  // 81
    {"LE", "<=", 2},  // 82
    {"LT", "<", 2},  // 83
    {"GE", ">=", 2},  // 84
    {"GT", ">", 2},  // 85
    {"ULE", "<=", 2},  // 86
    {"ULT", "<", 2},  // 87
    {"UGE", ">=", 2},  // 88
    {"UGT", ">", 2},  // 89
    {"BADNODE", "BADNODE", 0},  // 90
    {"BADNODE", "BADNODE", 0},  // 91
    {"BADNODE", "BADNODE", 0},  // 92
    {"BADNODE", "BADNODE", 0},  // 93
    {"BADNODE", "BADNODE", 0},  // 94
    {"BADNODE", "BADNODE", 0},  // 95
    {"BADNODE", "BADNODE", 0},  // 96
    {"ARGREF", "ARGREF", 1},  // 97
    {"STASG", "=", 2},  // 98
    {"STARG", "STARG", 1},  // 99
    {"STCALL", "call", 2},  // 100
    {"BADNODE", "BADNODE", 0},  // 101
    {"USTCALL", "call", 1},  // 102
    {"ARASG", "=", 2},  // 103
    {"SCONV", "cast", 1},  // 104
    {"PCONV", "cast", 1},  // 105
    {"PMCONV", "PMCONV", 2},  // 106
    {"PVCONV", "PVCONV", 2},  // 107
    {"ACONV", "cast", 1},  // 108
    {"CBRANCH", "CBRANCH", 2},  // 109
    {"INIT", "INIT", 0},  // 110
    {"ZINIT", "ZINIT", 0},  // 111
    {"ENDINIT", "ENDINIT", 0},  // 112
    {"BADNODE", "BADNODE", 0},  // 113
    {"BRANCH", "BRANCH", 1},  // 114
    {"SKIP", "SKIP", 0},  // 115
    {"XCALL", "call", 1},  // 116
    {"UXCALL", "call", 0},  // 117
    {"URETURN", "return", 1},  // 118
    {"BADNODE", "BADNODE", 0},  // 119
    {"BADNODE", "BADNODE", 0},  // 120
    {"SQRT", "SQRT", 1},  // 121
    {"SQR", "SQR", 1},  // 122
    {"NASSERT", "NASSERT", 1},  // 123
    {"ASSERT", "ASSERT", 1},  // 124
    {"MEMCPY", "MEMCPY", 1},  // 125
    {"BADNODE", "BADNODE", 0},  // 126
    {"TOIEEE", "TOIEEE", 1},  // 127
    {"FRIEEE", "FRIEEE", 1},  // 128
    {"ICALL", "ICALL", 1},  // 129
}};

}  // namespace kv::icode
