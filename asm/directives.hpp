// Directive dispatch: the reserved names, the per-pass handler table and the
// handlers of the symbol, section, listing and control directives.
#pragma once

namespace kvasm {

struct AsmContext;

using DirectiveHandler = void (*)(AsmContext& ctx, int code);

struct HandlerRow {
    DirectiveHandler pass1;  // nullptr: no handler (INVALID OPCODE)
    DirectiveHandler pass2;
};

void enter_directives(AsmContext& ctx);
void enter_builtins(AsmContext& ctx);
// Runs the handler of `code` for the current pass; false for an empty slot.
bool run_directive(AsmContext& ctx, int code);

// Operand helpers shared by the handlers.
void next_token(AsmContext& ctx);
// The current token must be ',' with an operand after it.
bool expect_comma_operand(AsmContext& ctx);

// Handlers.
void h_nothing(AsmContext& ctx, int code);
void h_note_names(AsmContext& ctx, int code);
void h_version(AsmContext& ctx, int code);
void h_align(AsmContext& ctx, int code);
void h_even(AsmContext& ctx, int code);
void h_space(AsmContext& ctx, int code);
void h_byte(AsmContext& ctx, int code);
void h_word(AsmContext& ctx, int code);
void h_field(AsmContext& ctx, int code);
void h_float(AsmContext& ctx, int code);
void h_mmregs(AsmContext& ctx, int code);
void h_section(AsmContext& ctx, int code);
void h_bss(AsmContext& ctx, int code);
void h_usect(AsmContext& ctx, int code);
void h_asect(AsmContext& ctx, int code);
void h_label(AsmContext& ctx, int code);
void h_sblock(AsmContext& ctx, int code);
void h_setsym(AsmContext& ctx, int code);
void h_setsect(AsmContext& ctx, int code);
void h_struct(AsmContext& ctx, int code);
void h_endstruct(AsmContext& ctx, int code);
void h_tag(AsmContext& ctx, int code);
void h_set(AsmContext& ctx, int code);
void h_global(AsmContext& ctx, int code);
void h_option(AsmContext& ctx, int code);
void h_listing_switch(AsmContext& ctx, int code);
void h_list(AsmContext& ctx, int code);
void h_title(AsmContext& ctx, int code);
void h_page_value(AsmContext& ctx, int code);
void h_end(AsmContext& ctx, int code);
void h_user_message(AsmContext& ctx, int code);
void h_newblock(AsmContext& ctx, int code);
void h_port(AsmContext& ctx, int code);

}  // namespace kvasm
