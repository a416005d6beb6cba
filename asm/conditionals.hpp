// Conditional blocks (.if/.elseif/.else/.endif) and repeat blocks
// (.loop/.break/.endloop), with the line skipper that macros share.
#pragma once

namespace kvasm {

struct AsmContext;

// What ends a skip.
inline constexpr unsigned kStopElse = 1;
inline constexpr unsigned kStopElseif = 2;
inline constexpr unsigned kStopEndif = 4;
inline constexpr unsigned kStopEndloop = 8;
inline constexpr unsigned kStopEndm = 16;
inline constexpr unsigned kKeepLoop = 32;  // the .endloop leaves its block open

// Passes lines over (looking only at their operation) until an operation of
// `stop` at this level; returns its directive code, or 0 when the source
// ended first (a missing closing directive of a nested block is reported).
// `listed` tells the listing whether the passed-over lines may be shown.
int skip_lines(AsmContext& ctx, unsigned stop, bool listed);

// Start of a pass: no blocks open.
void reset_blocks(AsmContext& ctx);

void h_if(AsmContext& ctx, int code);
void h_else(AsmContext& ctx, int code);
void h_endif(AsmContext& ctx, int code);
void h_loop(AsmContext& ctx, int code);
void h_endloop(AsmContext& ctx, int code);
void h_break(AsmContext& ctx, int code);

}  // namespace kvasm
