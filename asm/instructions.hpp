// Instruction statements: mnemonics of the current processor version.
#pragma once

#include "asm/context.hpp"

namespace kvasm {

// Assembles the instruction statement whose mnemonic is `mnemonic` (the
// current token). Returns false when the statement is not handled here.
bool assemble_instruction(AsmContext& ctx, const ReservedEntry& mnemonic);

}  // namespace kvasm
