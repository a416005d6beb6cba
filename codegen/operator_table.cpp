/*
 * Gives each operator number a row with its name, class, operand count and handler, for use when
 * nodes are dispatched, change state or appear in messages. A sparse list of named rows is laid
 * over a table of defaults at compile time, with operand counts drawn from the icode arity table
 * where a row leaves them open. Lookups index the finished table, so they cost no search and
 * change no state. Numbers outside the table get a shared empty row, so callers need no range
 * check.
 */
#include "codegen/operator_table.hpp"

#include "parse/icode/opcode_table.hpp"
#include "parse/icode/records.hpp"

namespace kv::codegen {

namespace {

using H = Handler;

// One entry of the sparse list. Entries can stand in any order because number is the index into
// the final table, but it must be below kOperatorCount and occur once: a repeated number would
// silently replace the earlier row.
struct NamedRow {
    int number;
    std::string_view name;
    // Copied into a node's op_class whenever its op changes, so the two must be updated together.
    int op_class;
    int operands;  // -1: from the icode arity table
    Handler handler;
};

// Every named row; numbers below 130 take their operand count from the
// shared icode arity table.
constexpr NamedRow kNamedRows[] = {
    // assignments
    {7, "PLUSASG", -1, -1, H::Assign}, {9, "MINUSASG", -1, -1, H::Assign},
    {12, "MULTASG", -1, -1, H::Assign}, {15, "ANDBASG", -1, -1, H::Assign},
    {18, "ORBASG", -1, -1, H::Assign}, {20, "XORBASG", -1, -1, H::Assign},
    {58, "ASG", -1, -1, H::Assign}, {61, "DIVASG", -1, -1, H::Assign},
    {63, "MODASG", -1, -1, H::Assign}, {65, "SLLASG", -1, -1, H::Assign},
    {67, "SRLASG", -1, -1, H::Assign}, {78, "PLUSPLUS", -1, -1, H::Arith},
    {79, "MINMIN", -1, -1, H::Arith}, {98, "STASG", -1, -1, H::Struct},
    {103, "ARASG", -1, -1, H::Struct}, {op::UMULTINC, "UMULTINC", -1, 1, H::Indirect},
    // arithmetic and bitwise
    {6, "PLUS", -2, -1, H::Arith}, {8, "MINUS", -2, -1, H::Arith},
    {10, "UMINUS", -2, -1, H::Arith}, {11, "MULT", -2, -1, H::Arith},
    {13, "UMULT", -2, -1, H::Indirect}, {14, "ANDB", -2, -1, H::Arith},
    {17, "ORB", -2, -1, H::Arith}, {19, "XORB", -2, -1, H::Arith},
    {27, "ABS", -2, -1, H::Arith}, {60, "DIV", -2, -1, H::Arith},
    {62, "MOD", -2, -1, H::Arith}, {64, "SLL", -2, -1, H::Arith},
    {66, "SRL", -2, -1, H::Arith}, {77, "NOTB", -2, -1, H::Arith},
    {106, "PMCONV", -2, -1, H::Error}, {107, "PVCONV", -2, -1, H::Error},
    {121, "SQRT", -2, -1, H::Error}, {122, "SQR", -2, -1, H::Error},
    {op::AND3, "AND3", -2, 2, H::Long32}, {op::OR3, "OR3", -2, 2, H::Long32},
    {op::XOR3, "XOR3", -2, 2, H::Long32},
    // tests
    {76, "EXCLAIM", -3, -1, H::Test}, {80, "EQ", -3, -1, H::Test},
    {81, "NEQ", -3, -1, H::Test}, {82, "LE", -3, -1, H::Test},
    {83, "LT", -3, -1, H::Test}, {84, "GE", -3, -1, H::Test},
    {85, "GT", -3, -1, H::Test}, {86, "ULE", -3, -1, H::Test},
    {87, "ULT", -3, -1, H::Test}, {88, "UGE", -3, -1, H::Test},
    {89, "UGT", -3, -1, H::Test},
    {op::BANZNORM, "BANZNORM", -3, 0, H::Error}, {op::BANZDEC, "BANZDEC", -3, 0, H::Error},
    {op::BANZINC, "BANZINC", -3, 0, H::Error}, {op::BAZNORM, "BAZNORM", -3, 0, H::Error},
    {op::BAZDEC, "BAZDEC", -3, 0, H::Error}, {op::BAZINC, "BAZINC", -3, 0, H::Error},
    {op::BBZ, "BBZ", -3, 0, H::Error}, {op::BBNZ, "BBNZ", -3, 0, H::Error},
    {op::LLE, "LLE", -3, 0, H::Error}, {op::LLT, "LLT", -3, 0, H::Error},
    {op::LGE, "LGE", -3, 0, H::Error}, {op::LGT, "LGT", -3, 0, H::Error},
    {op::LULE, "LULE", -3, 0, H::Error}, {op::LULT, "LULT", -3, 0, H::Error},
    {op::LUGE, "LUGE", -3, 0, H::Error}, {op::LUGT, "LUGT", -3, 0, H::Error},
    // leaves
    {1, "LABEL", -4, -1, H::Error}, {2, "NAME", -4, -1, H::Leaf},
    {3, "SCON", -4, -1, H::Leaf}, {4, "ICON", -4, -1, H::Leaf}, {5, "FCON", -4, -1, H::Leaf},
    // conversions
    {104, "SCONV", -5, -1, H::Test}, {105, "PCONV", -5, -1, H::Test},
    {108, "ACONV", -5, -1, H::Error},
    // calls and lists
    {56, "COMMA", -6, -1, H::Call}, {70, "CALL", -6, -1, H::Call},
    {72, "UCALL", -6, -1, H::Call}, {100, "STCALL", -6, -1, H::Call},
    {102, "USTCALL", -6, -1, H::Call}, {116, "XCALL", -6, -1, H::Call},
    {117, "UXCALL", -6, -1, H::Call},
    // conditionals
    {21, "QUEST", -7, -1, H::Test}, {109, "CBRANCH", -7, -1, H::Test},
    // logical
    {23, "ANDAND", -8, -1, H::Test}, {24, "OROR", -8, -1, H::Test},
    // structure operands
    {68, "STDOT", -9, -1, H::Struct}, {69, "STREF", -9, -1, H::Struct},
    {99, "STARG", -9, -1, H::Struct},
    // other
    {0, "NOP", 0, -1, H::Error}, {16, "UAND", 0, -1, H::Arith},
    {22, "COLON", 0, -1, H::Test}, {36, "RETURN", 0, -1, H::Call},
    {40, "SWITCH", 0, -1, H::Switch}, {46, "DEFAULT", 0, -1, H::Error},
    {47, "CASE", 0, -1, H::Error}, {57, "PCOMMA", 0, -1, H::Struct},
    {59, "COMMAOP", 0, -1, H::Struct}, {74, "LOOP", 0, -1, H::Loop},
    {75, "ENDLOOP", 0, -1, H::Loop}, {110, "INIT", 0, -1, H::Error},
    {111, "ZINIT", 0, -1, H::Error}, {112, "ENDINIT", 0, -1, H::Error},
    {114, "BRANCH", 0, -1, H::Call}, {115, "SKIP", 0, -1, H::Error},
    {118, "URETURN", 0, -1, H::Call}, {123, "NASSERT", 0, -1, H::Error},
    {124, "ASSERT", 0, -1, H::Error}, {125, "MEMCPY", 0, -1, H::Error},
    {127, "TOIEEE", 0, -1, H::Error}, {128, "FRIEEE", 0, -1, H::Error},
    {op::ACC, "ACC", 0, 0, H::Error}, {op::ACCL, "ACCL", 0, 0, H::Error},
    {op::ACCH, "ACCH", 0, 0, H::Error}, {op::ARX, "ARX", 0, 0, H::Leaf},
    {op::PREG, "PREG", 0, 0, H::Error}, {op::TREG, "TREG", 0, 0, H::Error},
    {op::TMP, "TMP", 0, 0, H::Error}, {op::TOP, "TOP", 0, 0, H::Error},
    {op::VARDATA, "VARDATA", 0, 0, H::Error}, {op::ICONST, "ICONST", 0, 0, H::Error},
    {op::ARIND, "ARIND", 0, 0, H::Error}, {op::VARADDR, "VARADDR", 0, 0, H::Error},
    {op::STKVAL, "STKVAL", 0, 0, H::Error}, {op::BRCRNODE, "BRCRNODE", 0, 0, H::Error},
    {op::ARINC, "ARINC", 0, 0, H::Error}, {op::ACCB, "ACCB", 0, 0, H::Error},
    {op::PORT, "PORT", 0, 0, H::Error},
};

// Fills every slot with a default first, then overwrites the slots that have names. The order
// matters, since the first loop would wipe out named rows.
constexpr std::array<OperatorRow, kOperatorCount> build_table() {
    std::array<OperatorRow, kOperatorCount> t{};
    for (int i = 0; i < kOperatorCount; ++i) {
        int arity = i < icode::kOpcodeCount ? icode::kOpcodeTable[static_cast<std::size_t>(i)].arity : 0;
        // A number without a name still keeps its icode arity, but dispatches to the error
        // handler.
        t[static_cast<std::size_t>(i)] = {"", 0, arity, H::Error};
    }
    for (const auto& r : kNamedRows) {
        // A count in the list wins over the icode table: UMULTINC gives 1 and keeps it, while PLUS
        // gives -1 and takes the arity of opcode 6. An operator numbered beyond the icode table
        // must therefore state its own count.
        int arity = r.operands >= 0 ? r.operands
                                    : icode::kOpcodeTable[static_cast<std::size_t>(r.number)].arity;
        t[static_cast<std::size_t>(r.number)] = {r.name, r.op_class, arity, r.handler};
    }
    return t;
}

// Evaluated by the compiler, so a row number outside the table stops the build, and no start-up
// order affects other static data that uses it.
constexpr std::array<OperatorRow, kOperatorCount> kTable = build_table();

}  // namespace

const OperatorRow& operator_row(int number) {
    // Static, so the returned reference stays valid after the call.
    static const OperatorRow none{"", 0, 0, H::Error};
    // Spilled operand states can land on either side of this limit: ARX 164 raised by 30 is 194,
    // an unnamed row, while ARIND 171 becomes 201 and gets the empty row.
    if (number < 0 || number >= kOperatorCount) return none;
    return kTable[static_cast<std::size_t>(number)];
}

// The view refers to string literals, so it may be kept for the whole run.
std::string_view operator_name(int number) {
    std::string_view n = operator_row(number).name;
    return n.empty() ? std::string_view("BADNODE") : n;
}

}  // namespace kv::codegen
