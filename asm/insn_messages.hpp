// Codes of the messages the instruction assembler reports, and the listing
// notes of the words an expanded sequence inserts.
#pragma once

#include <cstdint>

namespace kvasm::insn_msg {

inline constexpr std::uint16_t kRegisterToImmediate = 0x000b;
inline constexpr std::uint16_t kPipeHitAtBranch = 0x0015;
inline constexpr std::uint16_t kContextSwitch = 0x0016;
inline constexpr std::uint16_t kMissesSecondWord = 0x0017;
inline constexpr std::uint16_t kNormConflict = 0x0018;
inline constexpr std::uint16_t kArAccess = 0x0019;
inline constexpr std::uint16_t kZapConflict = 0x0021;
inline constexpr std::uint16_t kRepeatNotVisible = 0x0022;
inline constexpr std::uint16_t kNotVisible = 0x0023;
inline constexpr std::uint16_t kInvalidForVersion = 0x0906;
inline constexpr std::uint16_t kIllegalShift = 0x0908;
inline constexpr std::uint16_t kBadIndirect = 0x0913;
inline constexpr std::uint16_t kInvalidOperandValue = 0x0914;
inline constexpr std::uint16_t kBadCombination = 0x091a;
inline constexpr std::uint16_t kInvalidRegister = 0x0b04;
inline constexpr std::uint16_t kInvalidCondition = 0x0b05;
inline constexpr std::uint16_t kInvalidControlBit = 0x0b06;
inline constexpr std::uint16_t kOpcodeForVersion = 0x0b0b;
inline constexpr std::uint16_t kSerialPort = 0x0d08;

// By note kind (NORM protection, delayed branch on 70, MAR before a branch
// on 49) and extra-word number.
inline constexpr const char* kExpansionNotes[4][3] = {
    {"", "", ""},
    {"     NOP      ; *** INSERTED FOR PIPELINE PROTECTION ***",
     "     NOP      ; *** INSERTED FOR PIPELINE PROTECTION ***", ""},
    {"; *** DELAYED BRANCH REPLACES PREVIOUS INSTRUCTION   ***",
     "     MAR      ; *** UPDATE ARx AS IN PREVIOUS BRANCH ***",
     "     NOP      ; *** INSERTED FOR PIPELINE ALIGNMENT  ***"},
    {"; *** MAR-ARX UPDATE INSERTED BEFORE PREVIOUS INSTR  ***",
     "; *** THE BRANCH INSTRUCTION FOLLOWS                 ***", ""},
};

}  // namespace kvasm::insn_msg
