/*
 * Collects symbol references during assembly, then prints them as a sorted listing table and
 * encodes them as a binary section of the object. note_reference appends to each symbol's own
 * list, so references stand in the order they were met. make_cross_reference later gathers and
 * sorts the symbols, and hands the same list first to print_table, then to write_xref_section. The
 * table takes every gathered symbol, the section a filtered subset. Both read the reference lists
 * without changing them.
 */
#include "asm/xref.hpp"

#include <algorithm>
#include <cstdio>

#include "asm/context.hpp"

namespace kvasm {

namespace {

constexpr std::size_t kMaxShownRefs = 127;
// The section's reference count is 16 bits: the most recent ones are kept.
constexpr std::size_t kMaxXrefRefs = 65535;

void heading(Listing& l) { l.line("LABEL                            VALUE       DEFN    REF\n\n"); }

void print_table(AsmContext& ctx, const std::vector<SymbolEntry*>& list) {
    Listing& l = ctx.listing;
    l.new_page();
    heading(l);
    char buf[64];
    for (SymbolEntry* s : list) {
        std::vector<const XrefRef*> uses;
        const XrefRef* def = nullptr;
        for (const XrefRef& r : s->refs) {
            // A definition gets its own column and is left out of the uses; with several, the last
            // one recorded is shown.
            if (r.definition) def = &r;
            else uses.push_back(&r);
        }
        int n = static_cast<int>(uses.size());
        if (l.line_count() >= l.page_length() - 1 - (n - 1) / 9) {
            l.new_page();
            heading(l);
        }
        std::string text = s->name;
        // Short names are padded to 32 columns; longer ones are kept whole and push the rest of
        // the row right.
        if (text.size() < 32) text.resize(32, ' ');
        text += ' ';
        if (!s->defined()) {
            text += s->global() ? "REF      " : "UNDF     ";
        } else if (s->flags & kFlFloat) {
            std::string v = real_text(s->fvalue);
            // A blank takes the place of the minus sign, so positive and negative values line up.
            if (!real_is_neg(s->fvalue)) text += ' ';
            text += v;
        } else {
            std::snprintf(buf, sizeof buf, "%04lx    %c", static_cast<unsigned long>(s->value),
                          (s->flags & kFlAbsolute) ? ' ' : section_mark(s->section));
            text += buf;
        }
        if (def) {
            std::snprintf(buf, sizeof buf, "  %c%4d ", def->letter, def->line);
            text += buf;
        } else {
            text += "        ";
        }
        // The oldest uses are dropped: with 130 uses, first is 3 and the last 127 are printed.
        std::size_t first = uses.size() > kMaxShownRefs ? uses.size() - kMaxShownRefs : 0;
        int on_line = 0;
        for (std::size_t i = first; i < uses.size(); ++i) {
            if (on_line == 4) {
                // Continuation rows start under the first use: 33 columns of name, 9 of value and
                // 8 of definition make 50.
                text += "\n" + std::string(50, ' ');
                on_line = 0;
            }
            std::snprintf(buf, sizeof buf, " %c%4d%c", uses[i]->letter, uses[i]->line, ' ');
            text += buf;
            ++on_line;
        }
        text += '\n';
        l.line(text);
    }
}

// High byte first, whatever the host's byte order; bits above the low 16 are dropped, so 0x12345
// gives 23 45.
void put_u16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

void put_u32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put_u16(b, v >> 16);
    put_u16(b, v & 0xFFFF);
}

void put_text(std::vector<std::uint8_t>& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}

void write_xref_section(AsmContext& ctx, const std::vector<SymbolEntry*>& list) {
    std::vector<SymbolEntry*> chosen;
    for (SymbolEntry* s : list) {
        bool q = (s->defined() && s->global()) || (!s->defined() && (s->flags & kFlUsed)) ||
                 (ctx.opt.keep_labels && (s->flags & kFlDebug));
        if (q) chosen.push_back(s);
    }
    // Leaving before select_section means no section is selected when nothing qualifies.
    if (chosen.empty()) return;
    SectionRecord* keep = ctx.sections.current;
    select_section(ctx, kKindXref, ".xref");
    SectionRecord& x = ctx.cur();
    std::vector<std::uint8_t>& b = x.data;
    put_u16(b, 0xFFFF);
    put_text(b, ctx.source_name);
    for (SymbolEntry* s : chosen) {
        // Unlike the table's uses, this count includes definitions.
        std::size_t count = std::min<std::size_t>(s->refs.size(), kMaxXrefRefs);
        put_u16(b, static_cast<std::uint32_t>(count));
        b.push_back(static_cast<std::uint8_t>(s->state & (kStUndefined | kStDefined | kStGlobal)));
        b.push_back(s->section ? static_cast<std::uint8_t>(s->section->kind) : 0xFF);
        bool fl = s->flags & kFlFloat;
        // Tells a reader which form the value takes: 1 for zero-terminated text, 0 for four bytes.
        b.push_back(fl ? 1 : 0);
        if (fl) put_text(b, real_text(s->fvalue));
        else put_u32(b, s->value);
        put_text(b, s->name);
        // Walking backwards from the newest reference makes the cap discard the oldest; each
        // reference takes six bytes.
        auto end = s->refs.rbegin() + static_cast<std::ptrdiff_t>(count);
        for (auto it = s->refs.rbegin(); it != end; ++it) {
            b.push_back(static_cast<std::uint8_t>(it->letter));
            put_u32(b, static_cast<std::uint32_t>(it->line));
            b.push_back(it->definition ? 2 : 0);
        }
        while (b.size() % 4) b.push_back(0);
    }
    // The location counter is in 16-bit words; padding each entry to four bytes keeps the division
    // exact.
    x.lc = static_cast<std::uint32_t>(b.size() / 2);
    ctx.sections.current = keep;
    // The section current on entry stays selected only when there is no .text.
    if (SectionRecord* t = ctx.sections.find(".text")) ctx.sections.current = t;
}

}  // namespace

void note_reference(AsmContext& ctx, SymbolEntry& s, bool definition) {
    // Recording in one pass keeps a source line from being entered once per pass.
    if (ctx.pass != 2 || !ctx.opt.xref || s.predefined()) return;
    s.refs.push_back({ctx.file_letter, ctx.line_number, definition});
}

void make_cross_reference(AsmContext& ctx) {
    if (!ctx.opt.xref || !ctx.listing.is_open()) return;
    std::vector<SymbolEntry*> list;
    ctx.syms.walk([&](SymbolEntry& s) {
        if (!s.predefined()) list.push_back(&s);
    });
    // Symbols with equal names stay in the order the walk met them.
    std::stable_sort(list.begin(), list.end(),
                     [](const SymbolEntry* a, const SymbolEntry* b) { return a->name < b->name; });
    // Runs after the walk has finished; the pointers in the list are still used below, so the move
    // must leave the entries at their addresses.
    ctx.syms.move_to_extra_chain(list);
    if (list.empty()) return;
    print_table(ctx, list);
    write_xref_section(ctx, list);
}

}  // namespace kvasm
