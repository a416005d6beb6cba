// Instruction statements: mnemonics of the current processor version.
#pragma once

#include "asm/context.hpp"

namespace kvasm {

struct MnemonicRow;

// Enters the mnemonics as reserved words of kind 1, in table order.
void build_opcode_table(AsmContext& ctx);
// True when the current version has the mnemonic.
bool version_allows(const AsmContext& ctx, const MnemonicRow& row);
// Pass 1: the words the instruction takes (its operands are read from the
// current token on; sizes that depend on a value are recorded).
int size_instruction(AsmContext& ctx, const MnemonicRow& row);
// Assembles the instruction statement whose mnemonic is `mnemonic` (the
// current token). Returns false when the statement is not handled here.
bool assemble_instruction(AsmContext& ctx, const ReservedEntry& mnemonic);

}  // namespace kvasm
