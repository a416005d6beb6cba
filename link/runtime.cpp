// Conditional linking, the linker's own symbols and the entry point.
#include "asm/coff/coff.hpp"
#include "link/context.hpp"
#include "link/input.hpp"
#include "link/report.hpp"
#include "link/sections.hpp"

namespace kv::link {

namespace coff = kv::coff;

// Decides which conditional sections stay. Symbol references become section references, the entry
// point's section is marked as kept, and the mark spreads along the references; a section still
// carrying STYP_COND at the end was not reached.
void conditional_link(LinkContext& ctx) {
    // Outside an absolute link, or with the option off, clearing the flag everywhere keeps all
    // sections.
    if (!ctx.opt.absolute || ctx.opt.no_conditional) {
        for (InputSection& s : ctx.input_sections) s.header.s_flags &= ~coff::STYP_COND;
        return;
    }
    // Each section that refers to a symbol gets a reference to the section defining it. Symbols
    // without an input section add nothing.
    for (GlobalSymbol& g : ctx.symbols.all())
        if (g.section)
            for (InputSection* from : g.refs) add_section_reference(*from, *g.section);
    auto dump_flagged = [&] {
        std::fputs("\ndumping clinked sections\n", stderr);
        for (InputFile& f : ctx.inputs) {
            std::fprintf(stderr, "INFILE = %s\n", f.name.c_str());
            for (InputSection* s : f.sections)
                if (s->dropped()) std::fprintf(stderr, " SECTION = %.8s\n", s->name.c_str());
        }
    };
    if (ctx.opt.trace_level > 0) {
        std::fputs("\ndmp_sectrefs \nSection References\n", stderr);
        for (InputFile& f : ctx.inputs) {
            std::fprintf(stderr, "INFILE = %s\n", f.name.c_str());
            for (InputSection* s : f.sections) {
                std::fprintf(stderr, " SECTION = %.8s\n", s->name.c_str());
                for (InputSection* r : s->section_refs) std::fprintf(stderr, "  --> %s\n", r->name.c_str());
            }
        }
        dump_flagged();
    }
    // The first defined name is the only root taken, even when it has no section. If no entry name
    // was given and _c_int0 is defined, a conditional section holding _main stays only if
    // references lead to it.
    for (const std::string& name : {ctx.opt.entry_name, std::string("_c_int0"), std::string("_main")}) {
        if (name.empty()) continue;
        GlobalSymbol* g = ctx.symbols.lookup(name);
        if (g && g->sym.scnum != 0) {
            if (g->section) g->section->header.s_flags &= ~coff::STYP_COND;
            break;
        }
    }
    // Every section that a kept section refers to is kept, to the end of
    // the chains of references: a work list, each section taken once.
    std::vector<InputSection*> kept;
    for (InputFile& f : ctx.inputs)
        for (InputSection* s : f.sections)
            if (!s->dropped()) kept.push_back(s);
    while (!kept.empty()) {
        InputSection* s = kept.back();
        kept.pop_back();
        for (InputSection* r : s->section_refs)
            if (r->dropped()) {
                // The flag must be cleared before the section is queued; otherwise sections that
                // refer to each other would be queued again and again.
                r->header.s_flags &= ~coff::STYP_COND;
                kept.push_back(r);
            }
    }
    if (ctx.opt.trace_level > 0) dump_flagged();
}

// Creates the symbol or overwrites the one already there, including a definition from an input.
// The value is a final address, so it goes into both value fields and the link to an input section
// is cut.
void define_symbol(LinkContext& ctx, const std::string& name, std::int32_t value, int scnum,
                   OutputSection* section) {
    GlobalSymbol* g = ctx.symbols.lookup(name);
    if (!g) {
        SymbolImage s;
        s.name = name;
        g = &makesym(ctx, s, nullptr);
    }
    g->sym.value = value;
    g->final_value = value;
    g->sym.scnum = static_cast<std::int16_t>(scnum);
    g->sym.sclass = coff::C_EXT;
    g->sym.type = 0;
    g->section = nullptr;
    g->out = section;
}

void define_linker_symbols(LinkContext& ctx) {
    if (!ctx.opt.absolute && !ctx.opt.task) return;
    // Reads paddr and size, so output addresses must be settled first. A .text at 0x1000 with size
    // 0x200 gives ".text" = 0x1000 and "etext" = 0x1200, the first address after the section.
    auto pair = [&](const OutputSection& o, const char* start, const char* end) {
        define_symbol(ctx, start, static_cast<std::int32_t>(o.paddr), o.number, const_cast<OutputSection*>(&o));
        define_symbol(ctx, end, static_cast<std::int32_t>(o.paddr + o.size), o.number,
                      const_cast<OutputSection*>(&o));
    };
    bool cinit = false, pinit = false;
    for (OutputSection* o : ctx.outputs) {
        if (o->name == ".text") pair(*o, ".text", "etext");
        else if (o->name == ".data") pair(*o, ".data", "edata");
        else if (o->name == ".bss") pair(*o, ".bss", "end");
        if (ctx.opt.init_model == 1 && o->name == ".cinit" && o->size > 0) {
            define_symbol(ctx, "cinit", static_cast<std::int32_t>(o->paddr), o->number, o);
            cinit = true;
        }
        if (ctx.opt.init_model != 0 && o->name == ".pinit" && o->size > 0) {
            define_symbol(ctx, "pinit", static_cast<std::int32_t>(o->paddr), o->number, o);
            pinit = true;
        }
    }
    // With an initialization model chosen, both names end up defined. -1 marks a table that is
    // absent or empty, and section number -1 is COFF's absolute section; "cinit" also gets it
    // under model 2.
    if (ctx.opt.init_model != 0) {
        if (!cinit) define_symbol(ctx, "cinit", -1, -1);
        if (!pinit) define_symbol(ctx, "pinit", -1, -1);
    }
}

// Tries the requested name, then _c_int0, then _main, which is considered only without an
// initialization model. Undefined symbols are passed over, and ctx.entry stays null when none
// fits. Final symbol values must be known before the task part runs, since it copies them.
void set_entry_point(LinkContext& ctx) {
    ctx.entry = nullptr;
    const bool c = ctx.opt.init_model != 0;
    if (!ctx.opt.entry_name.empty()) {
        GlobalSymbol* g = ctx.symbols.lookup(ctx.opt.entry_name);
        if (g && g->sym.scnum != 0) {
            ctx.entry = g;
            if (c) report_plain(ctx, kWarning, "entry point other than %s specified", "_c_int0");
        }
    }
    if (!ctx.entry) {
        GlobalSymbol* g = ctx.symbols.lookup("_c_int0");
        if (g && g->sym.scnum != 0) ctx.entry = g;
    }
    if (!ctx.entry) {
        if (c) {
            report_plain(ctx, kWarning, "entry point symbol %s undefined", "_c_int0");
        } else {
            GlobalSymbol* g = ctx.symbols.lookup("_main");
            if (g && g->sym.scnum != 0) ctx.entry = g;
        }
    }
    if (!ctx.opt.task || !ctx.entry) return;
    for (const char* form : {"_ep_%s", "$ep_%s"}) {
        char name[64];
        // The text must equal the name entered by parse_command_line. The prefix takes 4
        // characters and snprintf keeps at most 63, so a task name may have up to 59 before the
        // lookup would use a cut name.
        std::snprintf(name, sizeof name, form, ctx.opt.task_name.c_str());
        GlobalSymbol* g = ctx.symbols.lookup(name);
        if (!g) continue;
        // A symbol that is already defined is accepted if it is the entry itself or has the same
        // value and section number. Otherwise the warning ends the function, and the remaining
        // form is not handled.
        if (g->sym.scnum != 0 && g != ctx.entry &&
            (g->final_value != ctx.entry->final_value || g->sym.scnum != ctx.entry->sym.scnum)) {
            report_plain(ctx, kWarning, "task entry point sym %s cannot be redefined", name);
            return;
        }
        g->sym.sclass = coff::C_TASKENTRY;
        g->final_value = ctx.entry->final_value;
        // The entry's final value is used here, not its sym.value, so both value fields of the
        // alias hold the final address.
        g->sym.value = ctx.entry->final_value;
        g->sym.scnum = ctx.entry->sym.scnum;
        g->section = ctx.entry->section;
        g->out = ctx.entry->out;
    }
}

}  // namespace kv::link
