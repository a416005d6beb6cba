// Codes of the messages of conditional blocks, loops, copy files, macros,
// substitution symbols, debug directives and built-in functions.
#pragma once

#include <cstdint>

namespace kvasm::msg {

// The values are written out one by one, so adding a constant does not shift the others. The
// numbering has gaps, such as 0x0301, so a code does not work as an index into a dense table.
inline constexpr std::uint16_t UnexpectedEndif = 0x0300;
inline constexpr std::uint16_t MissingEndif = 0x0302;
inline constexpr std::uint16_t MissingEndloop = 0x0303;
// From here to 0x0415 the codes run without a gap, in hexadecimal: 0x0409 is followed by 0x040a,
// and 0x0410 comes only after 0x040f.
inline constexpr std::uint16_t NoCopyInBlock = 0x0400;
inline constexpr std::uint16_t BadParameter = 0x0401;
inline constexpr std::uint16_t BadLibraryFormat = 0x0402;
inline constexpr std::uint16_t UnexpectedEndm = 0x0403;
inline constexpr std::uint16_t MacroNesting = 0x0404;
inline constexpr std::uint16_t NoParameters = 0x0405;
inline constexpr std::uint16_t BadLocalVariable = 0x0406;
inline constexpr std::uint16_t MissingEndm = 0x0407;
inline constexpr std::uint16_t TooManyLocals = 0x0408;
inline constexpr std::uint16_t MissingMacroName = 0x0409;
inline constexpr std::uint16_t BreakOutsideLoop = 0x040a;
inline constexpr std::uint16_t BlockNesting = 0x040b;
inline constexpr std::uint16_t SubstTooLong = 0x040c;
inline constexpr std::uint16_t VarOutsideMacro = 0x040d;
inline constexpr std::uint16_t ElseWithoutIf = 0x040e;
inline constexpr std::uint16_t SubstStackOverflow = 0x040f;
// MissingEndloop is 0x0303 while this one is 0x0410, so the high byte does not tell which language
// feature a message belongs to.
inline constexpr std::uint16_t UnexpectedEndloop = 0x0410;
inline constexpr std::uint16_t UndefinedSubst = 0x0411;
inline constexpr std::uint16_t MexitOutsideMacro = 0x0412;
inline constexpr std::uint16_t BadQualifier = 0x0413;
inline constexpr std::uint16_t LocalRedefined = 0x0414;
inline constexpr std::uint16_t NotCharacter = 0x0415;
inline constexpr std::uint16_t LibraryNotArchive = 0x0600;
inline constexpr std::uint16_t CannotOpenLibrary = 0x0601;
inline constexpr std::uint16_t IllegalStructDef = 0x0701;
inline constexpr std::uint16_t IllegalTag = 0x0702;
inline constexpr std::uint16_t CopyOpenError = 0x0a00;
inline constexpr std::uint16_t TooManyCopyFiles = 0x0a01;

}  // namespace kvasm::msg
