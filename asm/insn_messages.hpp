// Codes of the messages the instruction assembler reports.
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

}  // namespace kvasm::insn_msg
