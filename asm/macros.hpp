// Macro calls.
#pragma once

#include "asm/context.hpp"

namespace kvasm {

// Expands the call of `macro` (the current token). Returns false when the
// statement is not handled here.
bool call_macro(AsmContext& ctx, const ReservedEntry& macro);

}  // namespace kvasm
