/*
 * Looks up and defines user symbols in ctx.syms for both passes. Pass 1 gives each label its value
 * and section, and pass 2 only compares them with the location counter. The two are tied together
 * by kFlThisPass: a definition sets it, and a pass 2 label that finds it already set is reported
 * as a duplicate, so the flag has to be clear again when pass 2 begins. Entries marked kFlBitDef
 * are refused by both label and absolute definitions.
 */
#include "asm/symbol_ops.hpp"

#include <cstdio>

#include "asm/context.hpp"
#include "asm/xref.hpp"

namespace kvasm {

SymbolEntry* find_symbol(AsmContext& ctx, const std::string& name, bool reference) {
    SymbolEntry* s = ctx.syms.find(name);
    // In pass 1 a missing name yields null, which callers must expect. The entry made in pass 2
    // stays undefined, so a label of that name met later ends in RefAndDef.
    if (!s && ctx.pass == 2) {
        s = ctx.syms.make(name);
        s->state = kStUndefined;
    }
    if (s && reference) s->flags |= kFlUsed;
    return s;
}

void note_name(AsmContext& ctx) {
    if (ctx.scan.tok.kind != Tok::Name) return;
    if (SymbolEntry* s = ctx.syms.find(ctx.scan.tok.text)) s->flags |= kFlUsed;
}

SymbolEntry* define_absolute(AsmContext& ctx, const std::string& name, std::uint32_t value,
                             bool negative) {
    SymbolEntry* s = ctx.syms.find(name);
    // Only a made entry gets its state and kFlAbsolute here. An existing one keeps both, so a
    // caller that needs them sets them itself, as enter_define_options does.
    if (!s) {
        s = ctx.syms.make(name);
        s->state = kStDefined;
        s->flags |= kFlAbsolute;
    }
    if (s->flags & kFlBitDef) {
        ctx.report(msg::BitDefs);
        return s;
    }
    s->value = value;
    s->negative = negative;
    s->flags = (s->flags & ~kFlSetValue) | kFlThisPass;
    return s;
}

void enter_predefined(AsmContext& ctx, const std::string& name, std::uint32_t value,
                      int reg_class) {
    // When both spellings lead to one entry, the second round just writes the same values again.
    for (const std::string& n : {name, upper_copy(name)}) {
        SymbolEntry* s = ctx.syms.find(n);
        if (!s) s = ctx.syms.make(n);
        s->state = kStDefined | kStPredefined;
        s->flags |= kFlAbsolute | kFlThisPass;
        if (reg_class != 2) s->flags |= kFlRegister;
        s->reg_class = reg_class;
        s->value = value;
        s->negative = false;
        s->section = nullptr;
    }
}

void define_label(AsmContext& ctx) {
    if (ctx.label.empty() || ctx.label_consumed) return;
    // Set before any check, so a second call for the same line neither defines nor reports again.
    ctx.label_consumed = true;
    SectionRecord& sec = ctx.cur();
    SymbolEntry* s = ctx.syms.find(ctx.label);
    if (s && (s->flags & kFlBitDef)) {
        ctx.report(msg::BitDefs);
        return;
    }
    if (ctx.pass == 1) {
        if (!s) s = ctx.syms.make(ctx.label);
        // A symbol that so far has only its linked value from a .setsym
        // line is defined here: the label gives it its section.
        if (s->defined() && !(s->flags & kFlSetValue)) return;
        s->flags &= ~(kFlSetValue | kFlAbsolute);
        // Only the global bit survives: global and undefined (4 + 1) becomes global and defined (4
        // + 2).
        s->state = (s->state & kStGlobal) | kStDefined;
        s->value = sec.lc;
        s->negative = false;
        s->section = &sec;
        if (sec.kind == kKindAbsolute) s->flags |= kFlAbsolute;
        s->flags |= kFlThisPass;
        return;
    }
    if (!s) s = ctx.syms.make(ctx.label);
    note_reference(ctx, *s, true);
    if (!s->defined()) {
        ctx.report(msg::RefAndDef);
        return;
    }
    // Pass 1 silently keeps the first of two equal labels; the second is caught here, because the
    // first set the flag.
    if (s->flags & kFlThisPass) {
        ctx.report(msg::Duplicate);
        return;
    }
    if (ctx.opt.keep_labels && !s->global() && !(s->flags & kFlDebug) &&
        !(s->flags & kFlEntered)) {
        std::int16_t scnum = (s->flags & kFlAbsolute) || !s->section
                                 ? std::int16_t{-1}
                                 : static_cast<std::int16_t>(s->section->number);
        ctx.obj.append_symbol(*s, s->value, scnum, kClassLabel);
    }
    // The pass 1 value stays in force even on a conflict.
    if (s->value != sec.lc || s->section != &sec) {
        if (ctx.opt.debug_trace)
            std::printf("pass conflict, p1=%ld, p2=%ld\n", static_cast<long>(s->value),
                        static_cast<long>(sec.lc));
        ctx.report(msg::PassConflict);
    }
    s->flags |= kFlThisPass;
}

void new_block(AsmContext& ctx) { ++ctx.block_number; }

void enter_define_options(AsmContext& ctx) {
    for (const std::string& text : ctx.opt.defines) {
        std::size_t cut = text.find_first_of("=:");
        std::string name = text.substr(0, cut);
        std::int64_t value = 1;
        if (cut != std::string::npos) {
            std::string v = text.substr(cut + 1);
            char bad = 0;
            if (!command_line_constant(v, value, bad)) {
                // The options are entered in each pass, so only pass 1 warns, while both passes
                // use 0.
                if (ctx.pass == 1)
                    std::printf("warning: unexpected character \"%c\" in command line constant \"%s\"\n",
                                bad, v.c_str());
                value = 0;
            }
        }
        SymbolEntry* s = define_absolute(ctx, name, static_cast<std::uint32_t>(value), value < 0);
        s->state |= kStDefined;
        s->flags |= kFlAbsolute;
    }
}

}  // namespace kvasm
