// The symbolic-debug directives: functions, blocks, line numbers, typed
// symbols and structure, union and enumeration tags as COFF debug entries.
#pragma once

namespace kvasm {

struct AsmContext;

// Start of a pass: no function, block level 0, no tag open; pass 1 also
// forgets the tags.
void reset_debug(AsmContext& ctx);

void h_debug_file(AsmContext& ctx, int code);
void h_debug_function(AsmContext& ctx, int code);  // .func .endfunc .block .endblock
void h_debug_line(AsmContext& ctx, int code);
void h_debug_sym(AsmContext& ctx, int code);       // .sym .member
void h_debug_tag(AsmContext& ctx, int code);       // .stag .utag .etag
void h_debug_eos(AsmContext& ctx, int code);

}  // namespace kvasm
