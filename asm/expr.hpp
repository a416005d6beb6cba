// The expression evaluator: parses an operand from the scanner's tokens,
// folds constants on 128 bits and floating values in soft float, brings
// relocatable values to symbol plus constant, and otherwise records a
// relocation-expression program.
#pragma once

#include <cstdint>
#include <vector>

#include "asm/real.hpp"
#include "asm/sections.hpp"
#include "asm/wide.hpp"

namespace kvasm {

struct AsmContext;
struct SymbolEntry;

// Kind bits of a value.
inline constexpr unsigned kValAbsolute = 0x01;
inline constexpr unsigned kValFloat = 0x02;
inline constexpr unsigned kValExternal = 0x04;
inline constexpr unsigned kValRelocatable = 0x08;
inline constexpr unsigned kValLoadLabel = 0x10;

// RelocOp operator codes.
inline constexpr std::uint16_t kRelopAdd = 0x4000;
inline constexpr std::uint16_t kRelopSub = 0x4001;
inline constexpr std::uint16_t kRelopNeg = 0x4002;
inline constexpr std::uint16_t kRelopMul = 0x4003;
inline constexpr std::uint16_t kRelopDiv = 0x4004;
inline constexpr std::uint16_t kRelopMod = 0x4005;
inline constexpr std::uint16_t kRelopShr = 0x4006;
inline constexpr std::uint16_t kRelopShl = 0x4008;
inline constexpr std::uint16_t kRelopAnd = 0x4009;
inline constexpr std::uint16_t kRelopOr = 0x400A;
inline constexpr std::uint16_t kRelopXor = 0x400B;
inline constexpr std::uint16_t kRelopNot = 0x400C;
inline constexpr std::uint16_t kRelopStoreU = 0x400F;
inline constexpr std::uint16_t kRelopStoreS = 0x4010;
inline constexpr std::uint16_t kRelopPushSym = 0x4011;
inline constexpr std::uint16_t kRelopPushS = 0x4012;
inline constexpr std::uint16_t kRelopPushU = 0x4013;
inline constexpr std::uint16_t kRelopPushPc = 0x4014;

inline constexpr std::size_t kMaxRelocRecords = 246;

struct ExprValue {
    bool sign = false;
    Wide value{};
    Real fvalue{};
    std::uint32_t v32 = 0;  // after the 32-bit conversion
    int width = 16;
    unsigned kind = kValAbsolute;
    bool is_register = false;
    int reg_class = -1;
    bool known = true;
    std::uint32_t symbol_extra = 0;
    std::vector<RelocEntry> relocs;  // relocation-expression program
    SymbolEntry* symbol = nullptr;
    SectionRecord* section = nullptr;
    bool empty = false;  // no expression at all

    bool absolute() const { return kind == kValAbsolute; }
    bool floating() const { return kind & kValFloat; }
};

// A node of an expression tree while it is evaluated: a leaf's value, or an
// operator and its operands (indices of other nodes).
struct ExprNode {
    int kind = 0;
    ExprValue leaf;  // leaves
    int left = -1;
    int right = -1;  // -1 for unary operators
};

// Node arrays of finished evaluations, kept for the next ones (evaluations
// nest through built-in functions, so there may be several in use).
struct ExprScratch {
    std::vector<std::vector<ExprNode>> free;
};

enum EvalMode : int { kModeInt = 0, kModeIntNoFloatCheck = 1, kModeFloat = 2, kModeAny = 8 };

// Evaluates the expression that starts at the current token. Returns false
// when there was no valid expression (a message has then been reported).
bool evaluate_expression(AsmContext& ctx, ExprValue& out, bool allow_difference, int mode);

// The width class of a value in 32-bit form (5, 8, 16, 24 or 32).
int width_class(bool sign, std::uint32_t v, bool signed_field);

// A value recorded in pass 1 and replayed in pass 2 (sizes and counts):
// absolute and fully known, else reported; returns the value to use.
std::int64_t checked_value(AsmContext& ctx, const ExprValue& v);
// Records a value in pass 1; in pass 2 returns the recorded one (reporting
// a difference).
std::int64_t replay_value(AsmContext& ctx, std::int64_t value);

}  // namespace kvasm
