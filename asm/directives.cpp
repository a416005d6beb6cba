/*
 * Runs the assembler's directives for sections, symbols, listing and control, choosing for each
 * code the handler of the current pass. A handler starts on the directive's own token, steps over
 * it, reads its operands through the shared scanner and changes the context, reporting errors
 * there. Symbol handlers split their work: pass 1 records states and values, and pass 2 checks
 * them against what it computes again and adds local symbols to the object. Directives that
 * reserve uninitialized space switch the current section for a moment and must put it back on
 * every way out. A label used up by its directive is marked through label_consumed.
 */
#include "asm/directives.hpp"

#include <cctype>

#include "asm/context.hpp"
#include "asm/directive_table.hpp"
#include "asm/expr.hpp"
#include "asm/handler_table.hpp"
#include "asm/symbol_ops.hpp"
#include "asm/versions.hpp"
#include "asm/xref.hpp"

namespace kvasm {

// Each name is entered with its directive code, the number by which run_directive indexes the
// handler table.
void enter_directives(AsmContext& ctx) {
    for (const DirectiveName& d : kDirectiveNames) ctx.reserved.enter(d.name, kRwDirective, d.code);
}

void enter_builtins(AsmContext& ctx) {
    for (const BuiltinName& b : kBuiltinNames)
        ctx.reserved.enter(b.name, kRwBuiltin, b.operand_class);
}

bool run_directive(AsmContext& ctx, int code) {
    // Code 0 and negative codes are refused along with those past the table, so the index below
    // stays in range.
    if (code <= 0 || code >= kDirectiveCodeCount) return false;
    const HandlerRow& row = kHandlerTable[code];
    // Any pass other than 1 takes the pass 2 column. An empty column gives false, so a directive
    // can have a handler in one pass and none in the other.
    DirectiveHandler h = ctx.pass == 1 ? row.pass1 : row.pass2;
    if (!h) return false;
    h(ctx, code);
    return true;
}

void next_token(AsmContext& ctx) { ctx.scan.next(ctx); }

// On success the scanner stands on the first token of the operand, ready for evaluate_expression.
// A comma with nothing behind it is a different message from no comma at all.
bool expect_comma_operand(AsmContext& ctx) {
    if (ctx.scan.tok.kind != Tok::Comma) {
        ctx.report(msg::CommaMissing);
        return false;
    }
    next_token(ctx);
    if (ctx.scan.tok.kind == Tok::End) {
        ctx.report(msg::OperandMissing);
        return false;
    }
    return true;
}

namespace {

// A quoted string or a name as a section name.
bool section_name(AsmContext& ctx, std::string& name, bool allow_name) {
    Token& t = ctx.scan.tok;
    if (t.kind == Tok::String) {
        name = t.str;
    } else if (allow_name && t.kind == Tok::Name) {
        name = t.text;
    } else {
        // The message follows what the caller accepts: a symbol is asked for where a bare name
        // would do, otherwise a string. The token is left in place on failure.
        ctx.report(allow_name ? msg::SymbolRequired : msg::StringRequired);
        return false;
    }
    // The text is copied out before this step, because the scanner holds one current token and
    // replaces it.
    next_token(ctx);
    return true;
}

// Defines `name` as a label at `offset` of the current section.
void define_at(AsmContext& ctx, const std::string& name, std::uint32_t offset) {
    SectionRecord& s = ctx.cur();
    // define_label takes its name and place from the context, so the counter, the label and its
    // consumed mark are lent to it and put back afterwards. Without the restoring, a statement's
    // own label would be lost when a second name is defined on the same line.
    std::uint32_t keep_lc = s.lc;
    std::string keep_label = ctx.label;
    bool keep_consumed = ctx.label_consumed;
    s.lc = offset;
    ctx.label = name;
    ctx.label_consumed = false;
    define_label(ctx);
    s.lc = keep_lc;
    ctx.label = keep_label;
    ctx.label_consumed = keep_consumed;
}

std::int64_t signed_value(const ExprValue& v) {
    // The 32 bits are read as signed only when the expression is marked negative: 0xFFFFFFFF gives
    // -1 with the sign set and 4294967295 without it. The wider result holds both.
    return v.sign ? static_cast<std::int32_t>(v.v32) : static_cast<std::int64_t>(v.v32);
}

// Adds a symbol to the object's table in pass 2 when labels are kept. Globals, debug symbols and
// those already entered are passed by, so that one symbol does not appear twice.
void enter_local(AsmContext& ctx, SymbolEntry& s, std::uint8_t sclass) {
    if (ctx.pass != 2 || !ctx.opt.keep_labels || s.global() || (s.flags & (kFlDebug | kFlEntered)))
        return;
    // COFF gives absolute symbols section number -1; a symbol without a section is treated the
    // same way.
    std::int16_t scnum = (s.flags & kFlAbsolute) || !s.section
                             ? std::int16_t{-1}
                             : static_cast<std::int16_t>(s.section->number);
    ctx.obj.append_symbol(s, s.value, scnum, sclass);
}

}  // namespace

// Nothing to do in this pass: the operands are passed over.
void h_nothing(AsmContext& ctx, int) {
    // The step comes before the test because the scanner still stands on the directive's name. A
    // directive without operands therefore takes one step and ends.
    do {
        next_token(ctx);
    } while (ctx.scan.tok.kind != Tok::End);
}

// Pass 1 of a directive whose expression only pass 2 evaluates: the names in
// it are references all the same.
void h_note_names(AsmContext& ctx, int) {
    do {
        next_token(ctx);
        note_name(ctx);
    } while (ctx.scan.tok.kind != Tok::End);
}

void h_version(AsmContext& ctx, int) {
    next_token(ctx);
    ExprValue v;
    if (!evaluate_expression(ctx, v, false, kModeInt)) return;
    if (!v.absolute()) {
        ctx.report(msg::AbsoluteRequired);
        return;
    }
    int n = static_cast<int>(signed_value(v));
    // Once an instruction has been assembled the version is fixed. Naming the selected version
    // again is still accepted; only a different number is refused.
    if (ctx.instruction_assembled && n != ctx.ver.selected) {
        ctx.report(msg::VersionChanged);
        return;
    }
    select_version(ctx, n);
    define_version_symbols(ctx);
}

void h_section(AsmContext& ctx, int code) {
    next_token(ctx);
    // The block is closed before the operand is looked at, so a section directive with a bad name
    // still starts a new block while the section stays as it was.
    new_block(ctx);
    if (code == D_TEXT) {
        select_section(ctx, kKindText, ".text");
        return;
    }
    if (code == D_DATA) {
        select_section(ctx, kKindData, ".data");
        return;
    }
    if (ctx.scan.tok.kind != Tok::String) {
        ctx.report(msg::StringRequired);
        return;
    }
    std::string name = ctx.scan.tok.str;
    next_token(ctx);
    // A name such as "1abc" is refused, while an empty string skips the digit test and goes on to
    // select_section. The cast keeps characters above 127 from reaching isdigit as negative
    // values, which it does not allow.
    if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0]))) {
        ctx.report(msg::InvalidSymbol);
        return;
    }
    select_section(ctx, kKindNamed, name);
}

void h_asect(AsmContext& ctx, int) {
    next_token(ctx);
    new_block(ctx);
    if (ctx.scan.tok.kind != Tok::String) {
        ctx.report(msg::StringRequired);
        return;
    }
    std::string name = ctx.scan.tok.str;
    next_token(ctx);
    // The section is selected before the address is read, so after an error in the address the
    // following code still goes to this section.
    if (!select_section(ctx, kKindAbsolute, name)) return;
    if (!expect_comma_operand(ctx)) return;
    ExprValue v;
    if (!evaluate_expression(ctx, v, false, kModeInt)) return;
    if (!v.absolute()) {
        ctx.report(msg::AbsoluteRequired);
        return;
    }
    // With the absolute option the address written in the source is not used; the section keeps
    // its start and counter, and a message says so.
    if (ctx.opt.absolute) {
        ctx.report(msg::AddressIgnored);
        return;
    }
    SectionRecord& s = ctx.cur();
    s.start = v.v32;
    // The counter is set to the address itself, not to an offset from the start: an address of
    // 4096 makes the next word lie at 4096.
    s.lc = v.v32;
}

// Reserves words in .bss under a name, first in a hole left by an earlier blocked reservation,
// else at the end of the section. A label on the line is defined at the same place as the name.
// The section that was current before stays current for the next statement.
void h_bss(AsmContext& ctx, int) {
    next_token(ctx);
    if (ctx.scan.tok.kind != Tok::Name) {
        ctx.report(msg::SymbolRequired);
        return;
    }
    std::string name = ctx.scan.tok.text;
    next_token(ctx);
    // This pointer is used again after select_section, so section records must keep their
    // addresses when a section is added.
    SectionRecord* keep = ctx.sections.current;
    select_section(ctx, kKindUninit, ".bss");
    SectionRecord& bss = ctx.cur();
    auto restore = [&] { ctx.sections.current = keep; };
    if (ctx.scan.tok.kind != Tok::Comma) {
        ctx.report(msg::OperandMissing);
        restore();
        return;
    }
    next_token(ctx);
    ExprValue v;
    evaluate_expression(ctx, v, false, kModeInt);
    std::int64_t size = checked_value(ctx, v);
    bool blocked = false;
    if (ctx.scan.tok.kind == Tok::Comma) {
        next_token(ctx);
        ExprValue f;
        // The third operand asks for blocking unless it is an absolute zero; a relocatable value
        // counts as a request too.
        if (evaluate_expression(ctx, f, false, kModeInt)) blocked = !(f.absolute() && f.v32 == 0);
    }
    // This test has to stand before the cast below, which would turn -1 into 4294967295 words.
    if (size < 0) {
        ctx.report(msg::PositiveRequired);
        restore();
        return;
    }
    std::uint32_t words = static_cast<std::uint32_t>(size);
    // A size that no hole takes and that would carry the location counter
    // past the end of the address space reserves nothing; the name is still
    // defined (at the counter), so that the size is the one message.
    std::uint64_t left = 128 - bss.lc % 128;
    // Blocking moves a reservation to the next multiple of 128 only if it would cross that
    // boundary. With the counter at 100 there are 28 words left: 20 words stay at 100 with no
    // padding, while 40 words need 28 of padding and begin at 128. The limit check must count that
    // padding.
    std::uint64_t padding = blocked && bss.lc % 128 != 0 && words > left ? left : 0;
    bool fits_hole = false;
    // A reservation that goes into a hole does not move the counter, so the limit check is skipped
    // for it.
    for (const Hole& h : ctx.sections.holes) fits_hole = fits_hole || h.length >= words;
    if (!fits_hole && !location_fits(bss, padding + words)) {
        ctx.report(msg::SectionTooLarge);
        if (!ctx.label.empty() && !ctx.label_consumed) {
            define_at(ctx, ctx.label, bss.lc);
            ctx.label_consumed = true;
        }
        define_at(ctx, name, bss.lc);
        restore();
        return;
    }
    // The first hole long enough is taken and shrinks from its front. From a hole of 28 words at
    // 100, a request for 10 gets address 100 and leaves 18 words at 110; a request for those 18
    // then removes the hole. Holes made below end at a multiple of 128 and are shorter than 128,
    // so a blocked request placed in one crosses no boundary.
    for (std::size_t i = 0; i < ctx.sections.holes.size(); ++i) {
        Hole& h = ctx.sections.holes[i];
        if (h.length < words) continue;
        std::uint32_t at = h.start;
        h.start += words;
        h.length -= words;
        // The place was copied to `at` beforehand, because erasing makes the reference to the hole
        // invalid.
        if (h.length == 0) ctx.sections.holes.erase(ctx.sections.holes.begin() + static_cast<long>(i));
        if (!ctx.label.empty() && !ctx.label_consumed) {
            define_at(ctx, ctx.label, at);
            ctx.label_consumed = true;
        }
        define_at(ctx, name, at);
        if (blocked && ctx.pass == 2) bss.flags |= kStypBlock;
        restore();
        return;
    }
    if (blocked) {
        if (ctx.pass == 2) bss.flags |= kStypBlock;
        std::uint32_t left = 128 - bss.lc % 128;
        if (bss.lc % 128 != 0 && words > left) {
            // The words skipped to reach the boundary are kept as a hole for later, smaller
            // requests. A request longer than 128 words is moved as well, though it then runs over
            // the following boundary all the same.
            ctx.sections.holes.push_back({bss.lc, left});
            bss.lc += left;
        }
    }
    if (!ctx.label.empty() && !ctx.label_consumed) {
        define_at(ctx, ctx.label, bss.lc);
        ctx.label_consumed = true;
    }
    define_at(ctx, name, bss.lc);
    // The counter moves only after both names are defined, since they stand for the first reserved
    // word.
    bss.lc += words;
    restore();
}

// Reserves space at the end of a named uninitialized section, for which the line's label is the
// name. Unlike h_bss it fills no holes and adds no padding: the blocking operand only sets a flag
// on the section.
void h_usect(AsmContext& ctx, int) {
    next_token(ctx);
    std::string name;
    if (!section_name(ctx, name, true)) return;
    SectionRecord* keep = ctx.sections.current;
    select_section(ctx, kKindUninit, name);
    SectionRecord& sec = ctx.cur();
    auto restore = [&] { ctx.sections.current = keep; };
    if (!expect_comma_operand(ctx)) {
        restore();
        return;
    }
    ExprValue v;
    evaluate_expression(ctx, v, false, kModeInt);
    std::int64_t size = checked_value(ctx, v);
    if (ctx.scan.tok.kind == Tok::Comma) {
        next_token(ctx);
        ExprValue f;
        if (evaluate_expression(ctx, f, false, kModeInt)) {
            if (!f.absolute()) ctx.report(msg::AbsoluteRequired);
            else if (f.v32 != 0) sec.flags |= kStypBlock;
        }
    }
    if (ctx.label.empty()) {
        ctx.report(msg::LabelRequired);
        restore();
        return;
    }
    if (size < 0) {
        ctx.report(msg::PositiveRequired);
        // The label is marked as used although nothing was defined, because this directive has
        // claimed it.
        ctx.label_consumed = true;
        restore();
        return;
    }
    if (!location_fits(sec, static_cast<std::uint64_t>(size))) {
        // Past the end of the address space: nothing is reserved; the
        // label is still defined, so that the size is the one message.
        ctx.report(msg::SectionTooLarge);
        define_label(ctx);
        restore();
        return;
    }
    // Called while the uninitialized section is current and before its counter moves, so the label
    // gets the first reserved word. Restoring the section earlier would put the label in the wrong
    // one.
    define_label(ctx);
    sec.lc += static_cast<std::uint32_t>(size);
    restore();
}

// Sets the blocking flag on each section in the list. The sections must already exist; an unknown
// one is reported and the list goes on.
void h_sblock(AsmContext& ctx, int) {
    next_token(ctx);
    while (ctx.scan.tok.kind != Tok::End) {
        std::string name;
        if (!section_name(ctx, name, true)) return;
        if (SectionRecord* s = ctx.sections.find(name)) s->flags |= kStypBlock;
        else ctx.report(msg::SectionNotFound);
        if (ctx.scan.tok.kind != Tok::Comma) return;
        next_token(ctx);
    }
}

// Defines a load label at the current counter. Pass 1 stores section and value, and pass 2 reports
// duplicates, missing definitions and a place that differs between the passes.
void h_label(AsmContext& ctx, int) {
    next_token(ctx);
    if (ctx.scan.tok.kind != Tok::Name) {
        if (ctx.pass == 2) ctx.report(msg::SymbolRequired);
        return;
    }
    std::string name = ctx.scan.tok.text;
    next_token(ctx);
    SectionRecord& sec = ctx.cur();
    SymbolEntry* s = ctx.syms.find(name);
    if (ctx.pass == 1) {
        bool made = !s;
        if (!s) s = ctx.syms.make(name);
        // A second definition in pass 1 leaves the first untouched and says nothing; pass 2 finds
        // kFlThisPass set when it meets the second one and reports it there.
        if (s->defined() && (s->flags & kFlThisPass)) return;
        s->state = (s->state & kStGlobal) | kStDefined;
        s->value = sec.lc;
        if (s->flags & kFlSetValue) s->flags &= ~(kFlSetValue | kFlAbsolute);
        // In absolute mode a value recorded by h_setsym replaces the counter, but only for a
        // symbol first made here. If a name was recorded more than once, the last value wins.
        if (made && ctx.opt.absolute)
            for (const NamedValue& nv : ctx.setsyms)
                if (nv.name == s->name) s->value = nv.value;
        s->section = &sec;
        s->flags |= kFlLoadLabel | kFlThisPass;
        return;
    }
    if (!s) s = find_symbol(ctx, name, false);
    note_reference(ctx, *s, true);
    if (s->flags & kFlBitDef) {
        ctx.report(msg::BitDefs);
        return;
    }
    if (!s->defined()) {
        ctx.report(msg::RefAndDef);
        return;
    }
    if ((s->flags & kFlThisPass) || (s->flags & kFlStructTag)) {
        ctx.report(msg::Duplicate);
        return;
    }
    s->flags |= kFlThisPass;
    if (!s->global() && !(s->flags & (kFlDebug | kFlEntered))) {
        std::int16_t scnum = s->section ? static_cast<std::int16_t>(s->section->number) : std::int16_t{-1};
        ctx.obj.append_symbol(*s, s->value, scnum, kClassLoadLabel);
    }
    // Values are not compared in absolute mode, where pass 1 may have stored a recorded value
    // instead of the counter. The section has to match in either mode.
    if ((!ctx.opt.absolute && s->value != sec.lc) || s->section != &sec)
        ctx.report(msg::PassConflict);
}

// Evaluates an operand that must be absolute and not negative.
static bool absolute_unsigned_operand(AsmContext& ctx, ExprValue& v) {
    if (!evaluate_expression(ctx, v, false, kModeInt)) return false;
    if (!v.absolute()) {
        ctx.report(msg::AbsoluteRequired);
        return false;
    }
    if (v.sign) {
        ctx.report(msg::PositiveRequired);
        return false;
    }
    return true;
}

void h_setsym(AsmContext& ctx, int) {
    next_token(ctx);
    if (!ctx.opt.absolute) {
        ctx.report(msg::OnlyWithA);
        // The label belongs to this directive even when the directive is refused.
        ctx.label_consumed = true;
        return;
    }
    if (ctx.label.empty()) {
        ctx.report(msg::LabelRequired);
        return;
    }
    ctx.label_consumed = true;
    ExprValue v;
    if (!absolute_unsigned_operand(ctx, v)) return;
    // Recorded in pass 1 only, so that pass 2 does not add each pair again. h_global and h_label
    // look at the list when they make a symbol, so the value has to be recorded before the name
    // first appears there.
    if (ctx.pass == 1) ctx.setsyms.push_back({ctx.label, v.v32});
}

void h_setsect(AsmContext& ctx, int) {
    next_token(ctx);
    if (!ctx.opt.absolute) {
        ctx.report(msg::OnlyWithA);
        return;
    }
    std::string name;
    if (!section_name(ctx, name, true)) return;
    if (!expect_comma_operand(ctx)) return;
    ExprValue v;
    if (!absolute_unsigned_operand(ctx, v)) return;
    if (ctx.pass != 1) return;
    ctx.setsects.push_back({name, v.v32});
    if (SectionRecord* s = ctx.sections.find(name)) {
        s->start = v.v32;
        // Words already counted keep their distance from the new start: a counter of 16 and an
        // address of 4096 give 4112.
        s->lc += v.v32;
    }
}

// Gives the label the value of an expression. Pass 1 stores value, section, register class and
// alias; pass 2 evaluates again and compares. Setting a name twice to 5 is therefore accepted,
// while 5 and then 6 is reported as a duplicate.
void h_set(AsmContext& ctx, int) {
    next_token(ctx);
    if (ctx.label.empty()) {
        if (ctx.pass == 2) ctx.report(msg::LabelRequired);
        return;
    }
    ctx.label_consumed = true;
    if (ctx.pass == 2 && ctx.scan.tok.kind == Tok::End) {
        ctx.report(msg::OperandMissing);
        return;
    }
    ExprValue v;
    bool ok = evaluate_expression(ctx, v, false, kModeAny);
    SymbolEntry* operand = v.symbol;
    // True for an operand that is just an external symbol or load label, with no relocations
    // attached. The new name then becomes an alias of that symbol, not merely a copy of its value.
    bool alias_kind = operand && (v.kind & (kValExternal | kValLoadLabel)) && v.relocs.empty();
    if (ctx.pass == 1) {
        if (!ok) return;
        SymbolEntry* s = ctx.syms.find(ctx.label);
        if (!s) s = ctx.syms.make(ctx.label);
        if (s->defined() && (s->flags & kFlThisPass)) return;
        // Only the global bit survives, so a name declared global before its definition stays
        // global and loses its undefined state.
        s->state = (s->state & kStGlobal) | kStDefined;
        s->flags |= kFlThisPass;
        // Floating values live in fvalue and have no section, so the integer fields below are left
        // alone.
        if (v.floating()) {
            s->flags |= kFlFloat | kFlAbsolute;
            s->fvalue = v.fvalue;
            s->section = nullptr;
            return;
        }
        s->value = v.v32;
        s->negative = v.sign;
        s->width = v.width;
        if (v.kind & kValRelocatable) {
            s->section = v.section;
            s->flags &= ~kFlAbsolute;
        } else {
            s->section = nullptr;
            s->flags |= kFlAbsolute;
        }
        if (v.is_register) {
            s->flags |= kFlRegister;
            s->reg_class = v.reg_class;
        }
        if (v.kind & kValLoadLabel) s->flags |= kFlLoadLabel;
        if (alias_kind) {
            // A symbol set to itself must not become its own alias, so it is made absolute
            // instead.
            if (operand == s) {
                s->alias = nullptr;
                s->flags |= kFlAbsolute;
            } else {
                s->alias = operand;
            }
        }
        return;
    }
    SymbolEntry* s = find_symbol(ctx, ctx.label, false);
    note_reference(ctx, *s, true);
    // Tells whether pass 1 managed to define the symbol. If the expression could be evaluated only
    // in pass 2, the symbol is still undefined here and InvalidExpression is reported.
    bool defined_before = s->defined();
    s->flags |= kFlThisPass;
    if (!ok) return;
    bool ext = v.kind & kValExternal;
    // At most one message comes from this chain, so its order decides which. Alias conflicts are
    // tested before any value, and floating values before the integer comparison, which does not
    // apply to them.
    if ((v.kind & (kValRelocatable | kValAbsolute)) && !v.known) {
        ctx.report(msg::InvalidIdentifier);
    } else if ((ext && v.relocs.empty() && operand != s->alias && operand != s) ||
               (s->alias && s->alias != operand)) {
        ctx.report(msg::InvalidIdentifier);
    } else if (s->flags & kFlBitDef) {
        ctx.report(msg::BitDefs);
    } else if (s->global() && s->alias) {
        ctx.report(msg::ExternalToExternal);
    } else if (s->alias == s) {
        ctx.report(msg::InvalidIdentifier);
    } else if (!defined_before) {
        ctx.report(msg::InvalidExpression);
    } else if (v.floating()) {
        if (!(s->flags & kFlFloat) || !real_equal(s->fvalue, v.fvalue))
            ctx.report(msg::Duplicate);
    } else if (s->value != v.v32 || s->negative != v.sign ||
               ((v.kind & kValRelocatable) && s->section != v.section)) {
        ctx.report(msg::Duplicate);
    }
    enter_local(ctx, *s, (s->flags & kFlLoadLabel) ? kClassLoadLabel : kClassStat);
}

// Handles a list of names for the three linkage directives. Pass 1 marks the names global, and
// pass 2 checks that each one is defined or undefined as its directive demands.
void h_global(AsmContext& ctx, int code) {
    next_token(ctx);
    while (true) {
        if (ctx.scan.tok.kind != Tok::Name) {
            ctx.report(msg::SymbolRequired);
            return;
        }
        std::string name = ctx.scan.tok.text;
        next_token(ctx);
        SymbolEntry* s = ctx.syms.find(name);
        if (ctx.pass == 1) {
            if (!s) {
                s = ctx.syms.make(name);
                // A new name begins as undefined, unless absolute mode has a recorded value for
                // it. The loop does not stop at a match, so the last recorded value counts.
                s->state = kStUndefined;
                if (ctx.opt.absolute)
                    for (const NamedValue& nv : ctx.setsyms)
                        if (nv.name == s->name) {
                            s->value = nv.value;
                            s->state = kStDefined;
                            s->flags |= kFlAbsolute | kFlSetValue;
                        }
            }
            if (!s->predefined()) s->state |= kStGlobal;
            if (code == D_REF) s->flags |= kFlUsed;
        } else {
            if (!s) s = find_symbol(ctx, name, false);
            note_reference(ctx, *s, false);
            if (s->flags & kFlBitDef) {
                ctx.report(msg::BitDefs);
            } else if (s->flags & kFlStructTag) {
                // A D_GLOBAL name may remain undefined if something uses it, as it is then an
                // external reference. D_DEF requires a definition in this source, and D_REF
                // forbids one.
                ctx.report(msg::Duplicate);
            } else if (code == D_GLOBAL && !s->defined() && !(s->flags & kFlUsed)) {
                ctx.report(msg::UndefinedSymbol);
            } else if (code == D_DEF && !s->defined()) {
                ctx.report(msg::UndefinedSymbol);
            } else if (code == D_REF && s->defined()) {
                ctx.report(msg::RefAndDef);
            }
            if (code == D_REF) s->flags |= kFlExtRef;
        }
        if (ctx.scan.tok.kind == Tok::End) return;
        if (ctx.scan.tok.kind != Tok::Comma) {
            ctx.report(msg::CommaMissing);
            return;
        }
        next_token(ctx);
    }
}

// Reads one-letter options in either case, with or without commas between them. A bad letter ends
// the reading, but the options before it stay in force.
void h_option(AsmContext& ctx, int) {
    next_token(ctx);
    ListOptions& o = ctx.list_options;
    while (ctx.scan.tok.kind != Tok::End) {
        const Token& t = ctx.scan.tok;
        if (t.kind != Tok::Name || t.text.size() != 1) {
            ctx.report(msg::InvalidOption);
            return;
        }
        switch (std::toupper(static_cast<unsigned char>(t.text[0]))) {
        // 'A' first clears the other choices, including an earlier 'N'. 'F' further down clears
        // only the four data kinds and leaves `all` and `none` as they are.
        case 'A': o = ListOptions{}; o.all = true; break;
        case 'B': o.bytes = true; break;
        case 'D': case 'H': case 'W': o.words = true; break;
        case 'L': o.longs = true; break;
        case 'T': o.strings = true; break;
        case 'M': break;
        case 'F': o.bytes = o.words = o.longs = o.strings = false; break;
        case 'N': o.none = true; break;
        // The cross reference is a setting of the whole run, so it is stored in the options and
        // not with the listing choices.
        case 'X': ctx.opt.xref = true; break;
        default:
            ctx.report(msg::InvalidOption);
            return;
        }
        next_token(ctx);
        if (ctx.scan.tok.kind == Tok::Comma) next_token(ctx);
    }
}

void h_listing_switch(AsmContext& ctx, int code) {
    next_token(ctx);
    ctx.listing.set_switch(code);
}

void h_list(AsmContext& ctx, int code) {
    next_token(ctx);
    // The depth counts only while a listing is open. It has no limits in either direction, so two
    // D_NOLIST need two D_LIST to return to the same level.
    if (!ctx.listing.is_open()) return;
    if (code == D_LIST) ++ctx.list_depth;
    else if (code == D_NOLIST) --ctx.list_depth;
    else ctx.listing.page_break();
}

void h_title(AsmContext& ctx, int) {
    next_token(ctx);
    if (ctx.scan.tok.kind != Tok::String) {
        ctx.report(msg::StringRequired);
        return;
    }
    std::string text = ctx.scan.tok.str;
    next_token(ctx);
    // A title of exactly 64 characters is accepted; a longer one is reported and its first 64
    // characters are still used.
    if (text.size() > 64) {
        ctx.report(msg::StringTooLong);
        text.resize(64);
    }
    ctx.title = text;
    ctx.listing.set_page_title(text);
}

void h_page_value(AsmContext& ctx, int code) {
    next_token(ctx);
    ExprValue v;
    // Zero means the default, so a missing, faulty or out-of-range operand also resets the
    // setting. A width of 79 is reported and becomes 132; a bad length becomes 60 and a bad tab
    // size 0.
    std::int64_t n = 0;
    if (evaluate_expression(ctx, v, false, kModeInt)) {
        if (!v.absolute()) {
            ctx.report(msg::InvalidExpression);
        } else {
            n = signed_value(v);
            bool ok = code == D_LENGTH ? (n == 0 || (n >= 1 && n <= 32767))
                    : code == D_WIDTH  ? (n == 0 || (n >= 80 && n <= 200))
                                       : (n >= 0 && n <= 40);
            if (!ok) {
                ctx.report(msg::OutOfRange);
                n = 0;
            }
        }
    }
    if (code == D_LENGTH) {
        ctx.page_length = n ? static_cast<int>(n) : 60;
        ctx.listing.set_page_length(ctx.page_length);
    } else if (code == D_WIDTH) {
        ctx.page_width = n ? static_cast<int>(n) : 132;
    } else {
        ctx.tab_size = static_cast<int>(n);
    }
}

void h_end(AsmContext& ctx, int) {
    next_token(ctx);
    complete_partial(ctx);
    // read_line in the driver gives no further line once this is set, so the pass ends here even
    // if source text follows.
    ctx.source_ended = true;
}

void h_user_message(AsmContext& ctx, int code) {
    next_token(ctx);
    // Without a string the missing operand is reported, and the user message still goes out with a
    // single space as its text.
    std::string text = " ";
    if (ctx.scan.tok.kind == Tok::String) {
        text = ctx.scan.tok.str;
        next_token(ctx);
    } else {
        ctx.report(msg::StringRequired);
    }
    // The message kind is the distance from D_EMSG, so the codes sharing this handler have to stay
    // in the order that user_message expects.
    ctx.messages.user_message(ctx, code - D_EMSG, text);
}

void h_newblock(AsmContext& ctx, int) {
    next_token(ctx);
    new_block(ctx);
}

void h_port(AsmContext& ctx, int) {
    next_token(ctx);
    // Only zero is raised to 1, so a higher level chosen earlier is kept.
    if (ctx.opt.porting == 0) ctx.opt.porting = 1;
}

}  // namespace kvasm
