// Macros: definitions spooled into the macro library, calls replayed from
// it with their parameters bound, and macro libraries read from archives.
#pragma once

#include "asm/context.hpp"

namespace kvasm {

// Expands the call of `macro` (the current token). Returns false when the
// statement is not handled here.
bool call_macro(AsmContext& ctx, const ReservedEntry& macro);
// Ends the innermost expansion: its locals go, the input it interrupted
// comes back.
void end_expansion(AsmContext& ctx);
// Start of a pass: no macros, no libraries; words that macros replaced get
// their own meaning back.
void reset_macros(AsmContext& ctx);

void h_macro(AsmContext& ctx, int code);
void h_endm(AsmContext& ctx, int code);
void h_mexit(AsmContext& ctx, int code);
void h_var(AsmContext& ctx, int code);
void h_mlib(AsmContext& ctx, int code);

}  // namespace kvasm
