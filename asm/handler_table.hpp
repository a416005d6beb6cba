// The handler of each directive code for pass 1 and pass 2. Rows left empty
// belong to codes that no name uses.
#pragma once

#include <array>

#include "asm/directive_table.hpp"
#include "asm/conditionals.hpp"
#include "asm/debug_directives.hpp"
#include "asm/directives.hpp"
#include "asm/macros.hpp"
#include "asm/source_stack.hpp"
#include "asm/substitution.hpp"

namespace kvasm {

// Builds at compile time the array that maps a directive code to its handlers, with the pass 1
// handler first in each row and the pass 2 handler second. Directives whose work is needed in both
// passes go through the lambda both, and the others pair their handler with h_nothing in the pass
// that skips them. Related codes often share one handler, as the data, section and debug groups
// do. The array starts value-initialized, so a code without an assignment keeps an empty row.
inline constexpr std::array<HandlerRow, kDirectiveCodeCount> kHandlerTable = [] {
    std::array<HandlerRow, kDirectiveCodeCount> t{};
    // The code is used directly as the index. Since the table is a constant expression, a code
    // outside kDirectiveCodeCount stops the build.
    auto both = [&](int code, DirectiveHandler h) { t[code] = {h, h}; };
    t[D_MMREGS] = {h_mmregs, h_nothing};
    both(D_VERSION, h_version);
    both(D_ALIGN, h_align);
    both(D_EVEN, h_even);
    both(D_SPACE, h_space);
    both(D_BES, h_space);
    both(D_BYTE, h_byte);
    both(D_STRING, h_byte);
    both(D_WORD, h_word);
    both(D_LONG, h_word);
    both(D_BLONG, h_word);
    both(D_FIELD, h_field);
    both(D_FLOAT, h_float);
    both(D_BFLOAT, h_float);
    both(D_DOUBLE, h_float);
    both(D_BDOUBLE, h_float);
    both(D_TEXT, h_section);
    both(D_DATA, h_section);
    both(D_SECT, h_section);
    both(D_BSS, h_bss);
    both(D_ASECT, h_asect);
    both(D_LABEL, h_label);
    both(D_STRUCT, h_struct);
    t[D_ENDSTRUCT] = {h_nothing, h_endstruct};
    both(D_TAG, h_tag);
    both(D_SET, h_set);
    both(D_GLOBAL, h_global);
    both(D_REF, h_global);
    both(D_DEF, h_global);
    both(D_OPTION, h_option);
    // Relies on the codes from D_MLIST through D_DRNOLIST being consecutive: a code inserted
    // between them gets the listing switch handler too, unless a later line overwrites its row.
    for (int c = D_MLIST; c <= D_DRNOLIST; ++c) t[c] = {h_nothing, h_listing_switch};
    t[D_LIST] = {h_nothing, h_list};
    t[D_NOLIST] = {h_nothing, h_list};
    t[D_PAGE] = {h_nothing, h_list};
    t[D_TITLE] = {h_nothing, h_title};
    t[D_LENGTH] = {h_note_names, h_page_value};
    t[D_WIDTH] = {h_note_names, h_page_value};
    t[D_TAB] = {h_note_names, h_page_value};
    both(D_END, h_end);
    t[D_EMSG] = {h_nothing, h_user_message};
    t[D_WMSG] = {h_nothing, h_user_message};
    t[D_MMSG] = {h_nothing, h_user_message};
    both(D_USECT, h_usect);
    both(D_NEWBLOCK, h_newblock);
    both(D_SETSYM, h_setsym);
    both(D_SETSECT, h_setsect);
    t[D_SBLOCK] = {h_nothing, h_sblock};
    // Acts in pass 1 only. Pass 2 gets the porting switch from the value that assemble_instruction
    // saved with each instruction.
    t[D_PORT] = {h_port, h_nothing};
    both(D_COPY, h_copy);
    both(D_INCLUDE, h_copy);
    both(D_ASG, h_asg);
    both(D_EVAL, h_eval);
    both(D_IF, h_if);
    both(D_ELSE, h_else);
    both(D_ELSEIF, h_else);
    both(D_ENDIF, h_endif);
    both(D_LOOP, h_loop);
    both(D_ENDLOOP, h_endloop);
    both(D_BREAK, h_break);
    both(D_MACRO, h_macro);
    both(D_ENDM, h_endm);
    both(D_MEXIT, h_mexit);
    both(D_VAR, h_var);
    both(D_MLIB, h_mlib);
    both(D_FILE, h_debug_file);
    both(D_FUNC, h_debug_function);
    both(D_ENDFUNC, h_debug_function);
    both(D_BLOCK, h_debug_function);
    both(D_ENDBLOCK, h_debug_function);
    both(D_LINE, h_debug_line);
    both(D_SYM, h_debug_sym);
    both(D_MEMBER, h_debug_sym);
    both(D_STAG, h_debug_tag);
    both(D_UTAG, h_debug_tag);
    both(D_ETAG, h_debug_tag);
    both(D_EOS, h_debug_eos);
    return t;
}();

}  // namespace kvasm
