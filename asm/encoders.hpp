// Operand parsers and the encoders of the operand classes: they read the
// operands of one instruction, or their fields into the opcode word and
// collect the words that follow it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "asm/expr.hpp"
#include "asm/mnemonic_table.hpp"

namespace kvasm {

struct AsmContext;

// Addressing modes of the last memory operand.
enum AddrMode : int { kDirect = 0, kPostInc = 1, kPostDec = 2, kPlain = 3, kIndex = 4, kBitRev = 5 };

// Listing notes of expanded sequences.
enum Annotation : int { kNoNote = 0, kNormNote = 1, kDelayedNote = 2, kMarNote = 3 };

inline constexpr int kPresetMarker = 0x1000;
inline constexpr std::size_t kMaxExtraWords = 3;

// One instruction of pass 2.
struct InsnState {
    const MnemonicRow* row = nullptr;  // the mnemonic assembled (after hand-over)
    std::uint16_t word = 0;
    ExprValue operand;                 // first operand (listing mark)
    bool have_operand = false;
    std::vector<ExprValue> extra;
    int mode = kDirect;
    int note = kNoNote;
    int preset = 0;                    // register | kPresetMarker
    bool register_as_address = false;
};

// Row of a mnemonic by name (upper case), or nullptr.
const MnemonicRow* find_mnemonic(std::string_view name);
// The mnemonic's word of the current column.
std::uint16_t column_word(const AsmContext& ctx, const MnemonicRow& row);

// Runs the encoder of the row's class for the current generation.
void encode_operands(AsmContext& ctx, InsnState& st);

// Indirect bits (0 for a direct address, whose value lands in st.operand).
int parse_memory_address(AsmContext& ctx, InsnState& st, ExprValue& out);
// kind 1: auxiliary register, 0: port or other register.
int parse_register(AsmContext& ctx, int kind);

}  // namespace kvasm
