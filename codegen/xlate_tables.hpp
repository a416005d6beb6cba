// The translation engine's data: operand states, the nine decision tables,
// the eight one-operand vectors, the move actions and the final emitters
// with their groups. Written once here and read by codegen/xlate.cpp.
//
// A table entry: 0 = the combination cannot occur (translation error);
// 1-20 = a move action, after which the states are read again; -k = the k-th
// final emitter of the group handed to the translation (the translation
// ends). A vector entry: positive = a move action, 0 = action 0 (error),
// negative = the operand is where it should be.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kv::codegen::xlate {

enum State : int {
    S_ACC = 0,   // 16-bit value in ACC's low half, high half not its extension
    S_ACCL = 1,  // 16-bit value in ACC with the correct extension above it
    S_ACCH = 2,  // value in ACC bits 15-30 (what SACH ,1 stores)
    S_AR = 3,    // an auxiliary register plus the node's pending offset
    S_PREG = 4,  // the product register
    S_TREG = 5,  // the T register
    S_TMP = 6,   // the scratch frame word ("*" with ARP = AR0)
    S_TOP = 7,   // the first free software-stack word ("*" with ARP = AR1)
    S_MEM = 8,   // a memory operand the operand-text routine can name
    S_CON = 9,   // an integer constant
};
inline constexpr int kStateCount = 10;

using Table = std::array<std::array<std::int8_t, kStateCount>, kStateCount>;
using Vector = std::array<std::int8_t, kStateCount>;

//                          ACC ACCL ACCH  AR PREG TREG TMP TOP MEM CON
inline constexpr Table xlate_add = {{
    /* ACC  */ {{0, 0, 0, 4, -10, 0, -8, -6, -4, -1}},
    /* ACCL */ {{0, 0, 0, 4, -10, 0, -8, -6, -4, -1}},
    /* ACCH */ {{0, 0, 0, 4, 2, 0, -9, -7, -5, -2}},
    /* AR   */ {{19, 19, 4, 4, 4, 0, 5, 4, 4, -3}},
    /* PREG */ {{19, 19, 2, 1, 0, 0, 1, 1, 1, 1}},
    /* TREG */ {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    /* TMP  */ {{19, 19, 19, 13, 13, 0, 0, 13, 13, 13}},
    /* TOP  */ {{19, 19, 19, 16, 16, 0, 16, 0, 16, 16}},
    /* MEM  */ {{19, 19, 19, 9, 9, 0, 9, 9, 9, 9}},
    /* CON  */ {{19, 19, 19, 19, 12, 0, 12, 12, 12, 20}},
}};

// `xlate_sub` is `xlate_add` except that an accumulator value in ACCH on the
// right is stored (rather than the operands exchanged), and a constant minus
// an AR stores the AR first.
inline constexpr Table make_xlate_sub() {
    Table t = xlate_add;
    for (int row : {S_AR, S_PREG, S_TOP, S_MEM, S_CON}) t[row][S_ACCH] = 7;
    t[S_TMP][S_ACCH] = 8;
    t[S_CON][S_AR] = 4;
    return t;
}
inline constexpr Table xlate_sub = make_xlate_sub();

// `xlate_cmp` is `xlate_add` except that an AR compared with a constant is
// stored first.
inline constexpr Table make_xlate_cmp() {
    Table t = xlate_add;
    t[S_AR][S_CON] = 4;
    return t;
}
inline constexpr Table xlate_cmp = make_xlate_cmp();

//                          ACC ACCL ACCH  AR PREG TREG TMP TOP MEM CON
inline constexpr Table xlate_cmpx = {{
    /* ACC  */ {{0, 0, 0, 4, 6, 0, 6, 6, 6, 6}},
    /* ACCL */ {{0, 0, 0, 4, -10, 0, -8, -6, -4, -1}},
    /* ACCH */ {{0, 0, 0, 4, 2, 0, 8, 7, 7, 7}},
    /* AR   */ {{7, 7, 7, 4, 4, 0, 5, 4, 4, 4}},
    /* PREG */ {{7, 7, 7, 2, 0, 0, 3, 2, 2, 2}},
    /* TREG */ {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    /* TMP  */ {{8, 8, 8, 13, 13, 0, 0, 13, 13, 13}},
    /* TOP  */ {{7, 7, 7, 16, 16, 0, 16, 0, 16, 16}},
    /* MEM  */ {{7, 7, 7, 9, 9, 0, 9, 9, 9, 9}},
    /* CON  */ {{7, 7, 7, 4, 12, 0, 12, 12, 12, 20}},
}};

//                            ACC ACCL ACCH  AR PREG TREG TMP TOP MEM CON
inline constexpr Table xlate_logic = {{
    /* ACC  */ {{0, 0, 0, 4, 2, 0, -1, -2, -3, -4}},
    /* ACCL */ {{0, 0, 0, 4, 2, 0, -1, -2, -3, -4}},
    /* ACCH */ {{0, 0, 0, 6, 6, 0, 6, 6, 6, -5}},
    /* AR   */ {{4, 4, 6, 4, 1, 0, 13, 16, 4, 4}},
    /* PREG */ {{2, 2, 6, 1, 0, 0, 1, 1, 1, 1}},
    /* TREG */ {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    /* TMP  */ {{19, 19, 6, 13, 1, 0, 0, 16, 13, 12}},
    /* TOP  */ {{19, 19, 6, 16, 1, 0, 16, 0, 16, 12}},
    /* MEM  */ {{19, 19, 6, 9, 1, 0, 13, 16, 9, 12}},
    /* CON  */ {{19, 19, 6, 4, 1, 0, 13, 16, 9, 20}},
}};

//                          ACC ACCL ACCH  AR PREG TREG TMP TOP MEM CON
inline constexpr Table xlate_mpy = {{
    /* ACC  */ {{0, 0, 0, 7, 7, 7, 15, 7, 7, 7}},
    /* ACCL */ {{0, 0, 0, 7, 7, 7, 15, 7, 7, 7}},
    /* ACCH */ {{0, 0, 0, 7, 7, 7, 15, 7, 7, 7}},
    /* AR   */ {{7, 7, 7, 4, 4, 4, 5, 4, 4, 4}},
    /* PREG */ {{7, 7, 7, 2, 0, 2, 15, 2, 2, 2}},
    /* TREG */ {{7, 7, 7, 4, 2, 0, -1, -2, -3, -4}},
    /* TMP  */ {{15, 15, 15, 15, 15, 19, 0, 15, 15, 15}},
    /* TOP  */ {{7, 7, 7, 18, 18, 19, 18, 0, 18, 18}},
    /* MEM  */ {{7, 7, 7, 11, 11, 19, 11, 11, 11, 11}},
    /* CON  */ {{7, 7, 7, 4, 2, 19, 15, 18, 11, 20}},
}};

//                           ACC ACCL ACCH  AR PREG TREG TMP TOP MEM CON
inline constexpr Table xlate_lact = {{
    /* ACC  */ {{0, 0, 0, 4, 2, 7, 15, 18, 11, 7}},
    /* ACCL */ {{0, 0, 0, 4, 2, 7, 15, 18, 11, 7}},
    /* ACCH */ {{0, 0, 0, 4, 2, 7, 15, 18, 11, 7}},
    /* AR   */ {{7, 7, 7, 4, 2, 4, 15, 18, 11, 4}},
    /* PREG */ {{7, 7, 7, 2, 0, 2, 15, 2, 2, 2}},
    /* TREG */ {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    /* TMP  */ {{8, 8, 8, 5, 3, -1, 0, 18, 11, -4}},
    /* TOP  */ {{7, 7, 7, 4, 2, -2, 15, 0, 11, -5}},
    /* MEM  */ {{7, 7, 7, 4, 2, -3, 15, 18, 11, -6}},
    /* CON  */ {{7, 7, 7, 4, 2, 12, 15, 18, 11, 20}},
}};

//                           ACC ACCL ACCH  AR PREG TREG TMP TOP MEM CON
inline constexpr Table xlate_satl = {{
    /* ACC  */ {{0, 0, 0, 4, 2, 6, 15, 18, 11, 0}},
    /* ACCL */ {{0, 0, 0, 4, 2, -1, 15, 18, 11, 0}},
    /* ACCH */ {{0, 0, 0, 4, 2, 6, 15, 18, 11, 0}},
    /* AR   */ {{7, 7, 7, 4, 2, 4, 15, 18, 11, 0}},
    /* PREG */ {{7, 7, 7, 4, 0, 2, 15, 18, 11, 0}},
    /* TREG */ {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    /* TMP  */ {{8, 8, 8, 5, 3, 13, 0, 18, 11, 0}},
    /* TOP  */ {{7, 7, 7, 4, 2, 16, 15, 0, 11, 0}},
    /* MEM  */ {{7, 7, 7, 4, 2, 9, 15, 18, 11, 0}},
    /* CON  */ {{7, 7, 7, 4, 2, 12, 15, 18, 11, 0}},
}};

// Row = the destination (left of ASG), column = the source.
//                            ACC ACCL ACCH  AR PREG TREG TMP TOP MEM CON
inline constexpr Table xlate_store = {{
    /* ACC  */ {{0, 0, 0, 7, 7, 0, 8, 7, 7, 7}},
    /* ACCL */ {{0, 0, 0, 7, 7, 0, 8, 7, 7, 7}},
    /* ACCH */ {{0, 0, 0, 7, 7, 0, 8, 7, 7, 7}},
    /* AR   */ {{7, 7, 7, 4, 2, 0, -1, -1, -1, -1}},
    /* PREG */ {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    /* TREG */ {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    /* TMP  */ {{14, 14, 14, 14, 14, 0, 0, 14, 14, 14}},
    /* TOP  */ {{17, 17, 17, 17, 17, 0, 17, 0, 17, 17}},
    /* MEM  */ {{-2, -2, -2, -3, -4, 0, 13, 16, 9, 12}},
    /* CON  */ {{0, 0, 0, 0, 0, 0, 0, 0, 0, 20}},
}};

// One-operand vectors.        ACC ACCL ACCH AR PREG TREG TMP TOP MEM CON
inline constexpr Vector to_accl = {{6, -1, 6, 4, 2, 0, 13, 16, 9, 12}};
inline constexpr Vector to_acc_lh = {{6, -1, -1, 4, 2, 0, 13, 16, 9, 12}};
inline constexpr Vector to_ar = {{7, 7, 7, -1, 2, 0, 14, 17, 10, 0}};
inline constexpr Vector to_acc = {{-1, -1, 6, 4, 1, 0, 13, 16, 9, 12}};
inline constexpr Vector to_acc_any = {{-1, -1, -1, 4, 1, 0, 13, 16, 9, 12}};
inline constexpr Vector to_treg = {{7, 7, 7, 4, 2, -1, 15, 18, 11, 0}};
inline constexpr Vector to_addressable = {{7, 7, 7, 4, 2, 0, -1, -1, -1, 12}};
inline constexpr Vector to_accl_top = {{6, -1, 6, 5, 3, 0, 13, 16, 9, 12}};

// Move actions.
enum Action : int {
    tr_error = 0,
    tr_p_acc = 1,
    tr_p_tmp = 2,
    tr_p_top = 3,
    tr_ar_tmp = 4,
    tr_ar_top = 5,
    tr_acc_accl = 6,
    tr_acc_tmp = 7,
    tr_acc_top = 8,
    tr_var_acc = 9,
    tr_var_ar = 10,
    tr_var_t = 11,
    tr_con_acc = 12,
    tr_tmp_acc = 13,
    tr_tmp_ar = 14,
    tr_tmp_t = 15,
    tr_top_acc = 16,
    tr_top_ar = 17,
    tr_top_t = 18,
    tr_swap = 19,
    tr_fold = 20,
};
inline constexpr int kActionCount = 21;

// A state set as bits (1 << State).
inline constexpr unsigned bit(State s) { return 1u << s; }
inline constexpr unsigned kAccStates = bit(S_ACC) | bit(S_ACCL) | bit(S_ACCH);
inline constexpr unsigned kAnyState = (1u << kStateCount) - 1;

struct ActionRow {
    std::string_view name;
    unsigned from;  // the states the moved operand may be in
    unsigned to;    // the states it may end in
};

inline constexpr std::array<ActionRow, kActionCount> kActions = {{
    {"tr_error", kAnyState, 0},
    {"tr_p_acc", bit(S_PREG), bit(S_ACCL)},
    {"tr_p_tmp", bit(S_PREG), bit(S_TMP)},
    {"tr_p_top", bit(S_PREG), bit(S_TOP)},
    {"tr_ar_tmp", bit(S_AR), bit(S_TMP)},
    {"tr_ar_top", bit(S_AR), bit(S_TOP)},
    {"tr_acc_accl", bit(S_ACC) | bit(S_ACCH), bit(S_ACCL)},
    {"tr_acc_tmp", kAccStates, bit(S_TMP)},
    {"tr_acc_top", kAccStates, bit(S_TOP)},
    {"tr_var_acc", bit(S_MEM), bit(S_ACC) | bit(S_ACCL)},
    {"tr_var_ar", bit(S_MEM), bit(S_AR)},
    {"tr_var_t", bit(S_MEM), bit(S_TREG)},
    {"tr_con_acc", bit(S_CON), bit(S_ACCL)},
    {"tr_tmp_acc", bit(S_TMP), bit(S_ACCL)},
    {"tr_tmp_ar", bit(S_TMP), bit(S_AR)},
    {"tr_tmp_t", bit(S_TMP), bit(S_TREG)},
    {"tr_top_acc", bit(S_TOP), bit(S_ACCL)},
    {"tr_top_ar", bit(S_TOP), bit(S_AR)},
    {"tr_top_t", bit(S_TOP), bit(S_TREG)},
    {"tr_swap", kAnyState, kAnyState},
    {"tr_fold", bit(S_CON), 0},
}};

// Final emitters: the states of the left and right operands each accepts.
struct EmitterRow {
    std::string_view group;
    unsigned left;
    unsigned right;
};
inline constexpr int kEmitterCount = 30;

enum Group : int { G_ADD = 0, G_MPY = 10, G_LACT = 14, G_SATL = 20, G_LOGIC = 21, G_STORE = 26 };

inline constexpr unsigned kAccLow = bit(S_ACC) | bit(S_ACCL);

inline constexpr std::array<EmitterRow, kEmitterCount> kEmitters = {{
    {"ADD", kAccLow, bit(S_CON)},            // E0
    {"ADD", bit(S_ACCH), bit(S_CON)},        // E1
    {"ADD", bit(S_AR), bit(S_CON)},          // E2
    {"ADD", kAccLow, bit(S_MEM)},            // E3
    {"ADD", bit(S_ACCH), bit(S_MEM)},        // E4
    {"ADD", kAccLow, bit(S_TOP)},            // E5
    {"ADD", bit(S_ACCH), bit(S_TOP)},        // E6
    {"ADD", kAccLow, bit(S_TMP)},            // E7
    {"ADD", bit(S_ACCH), bit(S_TMP)},        // E8
    {"ADD", kAccLow, bit(S_PREG)},           // E9
    {"MPY", bit(S_TREG), bit(S_TMP)},        // E10
    {"MPY", bit(S_TREG), bit(S_TOP)},        // E11
    {"MPY", bit(S_TREG), bit(S_MEM)},        // E12
    {"MPY", bit(S_TREG), bit(S_CON)},        // E13
    {"LACT", bit(S_TMP), bit(S_TREG)},       // E14
    {"LACT", bit(S_TOP), bit(S_TREG)},       // E15
    {"LACT", bit(S_MEM), bit(S_TREG)},       // E16
    {"LACT", bit(S_TMP), bit(S_CON)},        // E17
    {"LACT", bit(S_TOP), bit(S_CON)},        // E18
    {"LACT", bit(S_MEM), bit(S_CON)},        // E19
    {"SATL", bit(S_ACCL), bit(S_TREG)},      // E20
    {"LOGIC", kAccLow, bit(S_TMP)},          // E21
    {"LOGIC", kAccLow, bit(S_TOP)},          // E22
    {"LOGIC", kAccLow, bit(S_MEM)},          // E23
    {"LOGIC", kAccLow, bit(S_CON)},          // E24
    {"LOGIC", bit(S_ACCH), bit(S_CON)},      // E25
    {"STORE", bit(S_AR), bit(S_TMP) | bit(S_TOP) | bit(S_MEM) | bit(S_CON)},  // E26
    {"STORE", bit(S_MEM), kAccStates},       // E27
    {"STORE", bit(S_MEM), bit(S_AR)},        // E28
    {"STORE", bit(S_MEM), bit(S_PREG)},      // E29
}};

// The group sizes, in list order.
inline constexpr int group_size(Group g) {
    switch (g) {
        case G_ADD: return 10;
        case G_MPY: return 4;
        case G_LACT: return 6;
        case G_SATL: return 1;
        case G_LOGIC: return 5;
        case G_STORE: return 4;
    }
    return 0;
}

// The tables with their names and the emitter group their users hand in.
struct TableRow {
    std::string_view name;
    const Table* table;
    Group group;
};
inline constexpr std::array<TableRow, 9> kTables = {{
    {"xlate_add", &xlate_add, G_ADD},
    {"xlate_sub", &xlate_sub, G_ADD},
    {"xlate_cmpx", &xlate_cmpx, G_ADD},
    {"xlate_cmp", &xlate_cmp, G_ADD},
    {"xlate_mpy", &xlate_mpy, G_MPY},
    {"xlate_lact", &xlate_lact, G_LACT},
    {"xlate_satl", &xlate_satl, G_SATL},
    {"xlate_logic", &xlate_logic, G_LOGIC},
    {"xlate_store", &xlate_store, G_STORE},
}};

struct VectorRow {
    std::string_view name;
    const Vector* vector;
    unsigned stops;
};
inline constexpr std::array<VectorRow, 8> kVectors = {{
    {"to_accl", &to_accl, bit(S_ACCL)},
    {"to_acc_lh", &to_acc_lh, bit(S_ACCL) | bit(S_ACCH)},
    {"to_ar", &to_ar, bit(S_AR)},
    {"to_acc", &to_acc, bit(S_ACC) | bit(S_ACCL)},
    {"to_acc_any", &to_acc_any, kAccStates},
    {"to_treg", &to_treg, bit(S_TREG)},
    {"to_addressable", &to_addressable, bit(S_TMP) | bit(S_TOP) | bit(S_MEM)},
    {"to_accl_top", &to_accl_top, bit(S_ACCL)},
}};

}  // namespace kv::codegen::xlate
