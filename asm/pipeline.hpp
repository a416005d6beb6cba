// Warnings about instruction sequences the pipelined generations (49, 70)
// execute unexpectedly: delayed sequences, NORM, ZAP/ZPR, repeats.
#pragma once

namespace kvasm {

struct AsmContext;
struct InsnState;

// After an instruction's words are emitted (pass 2, option -w).
void check_pipeline(AsmContext& ctx, const InsnState& st, int original_class);

}  // namespace kvasm
