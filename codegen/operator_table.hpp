// The operator table: 200 rows indexed by operator number. Numbers 0-129
// are the icode opcodes; 150-159 and 161-187 are operators and operand
// states of the code generator's own.
#pragma once

#include <array>
#include <string_view>

namespace kv::codegen {

inline constexpr int kOperatorCount = 200;

// Private operator numbers.
namespace op {
inline constexpr int BANZNORM = 150, BANZDEC = 151, BANZINC = 152;
inline constexpr int BAZNORM = 153, BAZDEC = 154, BAZINC = 155;
inline constexpr int AND3 = 156, OR3 = 157, XOR3 = 158;
inline constexpr int UMULTINC = 159;
inline constexpr int ACC = 161, ACCL = 162, ACCH = 163, ARX = 164, PREG = 165, TREG = 166,
                     TMP = 167, TOP = 168, VARDATA = 169, ICONST = 170, ARIND = 171,
                     VARADDR = 172, STKVAL = 173, BRCRNODE = 174, ARINC = 175, ACCB = 176,
                     BBZ = 177, BBNZ = 178, PORT = 179;
inline constexpr int LLE = 180, LLT = 181, LGE = 182, LGT = 183;
inline constexpr int LULE = 184, LULT = 185, LUGE = 186, LUGT = 187;
inline constexpr int kSpillStep = 30;  // a spilled ARX or ARIND is raised by this
}  // namespace op

// Which code-generation routine a row dispatches to.
enum class Handler {
    Error,       // the default handler: "error traversing tree"
    Leaf,        // NAME, SCON, ICON, FCON, ARX
    Arith,       // arithmetic and bitwise operators, increments
    Assign,      // assignments
    Indirect,    // UMULT, UMULTINC
    Test,        // tests, logical operators, conversions
    Call,        // calls, returns, BRANCH
    Struct,      // sequencing and structures
    Long32,      // AND3, OR3, XOR3
    Switch,
    Loop,        // LOOP, ENDLOOP
};

struct OperatorRow {
    std::string_view name;  // empty for an unused number
    int op_class;
    int operands;
    Handler handler;
};

const OperatorRow& operator_row(int number);

// The row's name, or "BADNODE" for an unused or out-of-range number.
std::string_view operator_name(int number);

}  // namespace kv::codegen
