/*
 * Runs one source line through label, operation and operands, and prepares the state each pass
 * starts from. begin_pass comes first; then process_statement handles ctx.line, and end_statement
 * lists it and flushes its message in pass 2. The scanner's current token is what links the two:
 * whatever process_statement leaves unread, end_statement reports as trailing operands.
 */
#include "asm/statement.hpp"

#include "asm/conditionals.hpp"
#include "asm/context.hpp"
#include "asm/debug_directives.hpp"
#include "asm/substitution.hpp"
#include "asm/directives.hpp"
#include "asm/instructions.hpp"
#include "asm/macros.hpp"
#include "asm/symbol_ops.hpp"
#include "asm/versions.hpp"

namespace kvasm {

void begin_pass(AsmContext& ctx, int pass) {
    ctx.pass = pass;
    ctx.source_ended = false;
    ctx.line_number = 0;
    ctx.block_number = 0;
    ctx.macro_invocation = 0;
    ctx.in_macro = false;
    ctx.replay_pos = 0;
    reset_blocks(ctx);
    reset_substs(ctx);
    reset_macros(ctx);
    reset_debug(ctx);
    ctx.sections.holes.clear();
    ctx.listing.reset_pages();
    if (pass == 1) {
        select_version(ctx, ctx.opt.version);
    } else {
        // Symbols and sections survive from pass 1. Only the per-pass mark is cleared, and each
        // section counter goes back to its start so that pass 2 walks the same addresses.
        ctx.syms.for_each([](SymbolEntry& s) { s.flags &= ~kFlThisPass; });
        for (SectionRecord& s : ctx.sections.all()) {
            s.lc = s.start;
            s.partial = 0;
            s.partial_bits = 0;
            s.used = false;
        }
    }
    define_version_symbols(ctx);
    enter_define_options(ctx);
    if (pass == 1) {
        select_section(ctx, kKindText, ".text");
        select_section(ctx, kKindData, ".data");
        select_section(ctx, kKindUninit, ".bss");
        // Selecting the three sections was only meant to create them, so the marks are cleared
        // until the source really uses one.
        for (SectionRecord& s : ctx.sections.all()) s.used = false;
    } else if (!ctx.file_symbol_seen) {
        add_file_symbol(ctx, ctx.source_name);
    }
    ctx.sections.current = ctx.sections.find(".text");
}

void process_statement(AsmContext& ctx) {
    ctx.label.clear();
    ctx.label_consumed = false;
    ctx.uses_location = false;
    // Lines listed while the statement runs (instructions) carry its mark.
    ctx.listing.nesting = ctx.lang.expansions + ctx.lang.repeat_depth;
    ctx.scan.start_line(ctx.line);
    if (!ctx.line.empty() && ctx.line[0] == '*') return;
    next_token(ctx);
    // A reference, so t shows the new token after every next_token call below.
    Token& t = ctx.scan.tok;
    if (t.kind == Tok::End) return;
    if (t.column1) {
        if (t.kind == Tok::Name) {
            ctx.label = t.text;
            if (ctx.scan.peek_char() == ':') ctx.scan.skip_char();
        } else {
            ctx.report(msg::IllegalLabel);
        }
        next_token(ctx);
    }
    if (t.kind == Tok::Parallel) next_token(ctx);
    if (t.kind == Tok::End) {
        define_label(ctx);
        return;
    }
    const ReservedEntry* r = t.kind == Tok::Name ? ctx.reserved.find(t.text) : nullptr;
    if (r && r->kind == kRwDirective) {
        // The handler runs before define_label, which lets a directive such as .struct claim the
        // label through label_consumed.
        if (!run_directive(ctx, r->code)) {
            ctx.report(msg::InvalidOpcode);
            next_token(ctx);
        }
        define_label(ctx);
        return;
    }
    // A false result falls through to the invalid opcode report below.
    if (r && r->kind == kRwInstruction && assemble_instruction(ctx, *r)) return;
    if (r && (r->kind == kRwMacro || r->kind == kRwLibraryMacro) && call_macro(ctx, *r)) return;
    ctx.report(msg::InvalidOpcode);
    // The label still counts on a line with a bad operation. The rest of the line is then skipped,
    // so end_statement does not report trailing operands as well.
    define_label(ctx);
    while (ctx.scan.tok.kind != Tok::End) next_token(ctx);
}

void end_statement(AsmContext& ctx) {
    if (ctx.pass != 2) return;
    if (ctx.scan.tok.kind != Tok::End) ctx.report(msg::TrailingOperands);
    const LangState& L = ctx.lang;
    ctx.listing.nesting = L.expansions + L.repeat_depth;
    ctx.listing.in_false_block = L.skipping && L.skip_conditional;
    bool all = ctx.list_options.all;
    // The list option "all" overrides the listing switch and hidden definitions, but not skipped
    // lines, which depend on skip_listed alone.
    if ((!L.listing_on && !all) || (L.skipping && !L.skip_listed) ||
        (L.in_definition && !ctx.listing.show_directives && !all))
        ctx.listing.skip_line();
    ctx.listing.write_source_line(ctx.line);
    ctx.messages.flush(ctx, ctx.line);
}

}  // namespace kvasm
