// One statement of the source in either pass, and the set-up of a pass.
#pragma once

namespace kvasm {

struct AsmContext;

// Resets the run state for pass 1 or 2 (counters, sections, predefined
// symbols; in pass 2 the file symbol).
void begin_pass(AsmContext& ctx, int pass);
// Label, operation and operands of ctx.line.
void process_statement(AsmContext& ctx);
// Pass 2 end of a line: trailing operands, the listing, the line's message.
void end_statement(AsmContext& ctx);

}  // namespace kvasm
