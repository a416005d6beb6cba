// Processor versions: the -v / .version mapping, the symbols predefined for
// a version, and the object's processor flags.
#pragma once

#include <cstdint>

namespace kvasm {

struct AsmContext;

// Maps a version value and applies it (register symbols included) when it
// differs from the last one selected.
void select_version(AsmContext& ctx, int value);
// .VRX30 ... .VRXXX in upper and lower case.
void define_version_symbols(AsmContext& ctx);
// The register and port symbols entered once at start-up.
void predefine_registers(AsmContext& ctx);
// f_flags of the object for the current version.
std::uint16_t version_file_flags(const AsmContext& ctx);
// The no-operation word used to fill .align gaps.
std::uint16_t nop_word(const AsmContext& ctx);

}  // namespace kvasm
