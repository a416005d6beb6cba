// The map file: memory configuration, section allocation map and the
// global symbols by name and by address.
#include "link/mapfile.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "asm/coff/coff.hpp"
#include "common/banner.hpp"
#include "link/context.hpp"
#include "link/files.hpp"
#include "link/messages.hpp"
#include "link/report.hpp"
#include "link/sections.hpp"

namespace kv::link {

namespace coff = kv::coff;

namespace {

// Writes the finished link as text, taking its figures from the LinkContext, so addresses, sizes
// and symbol values must be final before write_map is called. write_map goes straight down the
// report: heading, memory table, output sections, then symbols. For each output section it calls
// write_member and write_hole for the rows beneath it. The symbols are gathered once and put in
// two orders by the two sorts, which are then printed side by side. sort_address gives undefined
// symbols the highest 32-bit value, which puts them after lower addresses in the right-hand list.
std::uint32_t sort_address(const GlobalSymbol* g) {
    return g->sym.scnum == 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(g->final_value);
}

// The symbols in the order of their names compared over the shorter length,
// equal ones as they were. That comparison is no strict order (a name ties
// with each longer name it begins), so the result is what this very stable
// sort makes of it: the sort runs on keys that carry the first bytes of
// each name, and each comparison gives what comparing the names' bytes over
// the shorter length gives, reading a record only for names that agree
// beyond those bytes.
void sort_by_name(std::vector<const GlobalSymbol*>& list) {
    static constexpr std::size_t kHead = 16;
    struct Key {
        char head[kHead];
        std::size_t size;
        const GlobalSymbol* g;
    };
    std::vector<Key> keys(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string& n = list[i]->sym.name;
        Key& k = keys[i];
        // Short names leave zeros at the end of head, but the comparison stops at the shorter
        // size, so those zeros never decide the order.
        std::memset(k.head, 0, kHead);
        std::memcpy(k.head, n.data(), std::min(n.size(), kHead));
        k.size = n.size();
        k.g = list[i];
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        const std::size_t n = std::min(a.size, b.size);
        if (int r = std::memcmp(a.head, b.head, std::min(n, kHead))) return r < 0;
        // The shorter name lies wholly within head and agreed there, so the two tie: "print" and
        // "printf" compare 5 bytes and keep their order.
        if (n <= kHead) return false;
        // Sizes 20 and 25 give n = 20: the first 16 bytes were equal, so only the 4 bytes from
        // position 16 are read from the records.
        return a.g->sym.name.compare(kHead, n - kHead, b.g->sym.name, kHead, n - kHead) < 0;
    });
    for (std::size_t i = 0; i < list.size(); ++i) list[i] = keys[i].g;
}

// The symbols by sort address, equal ones as they were: sorted as numbers
// that put the address above the place in the list.
void sort_by_address(std::vector<const GlobalSymbol*>& list) {
    // Places in a list this long may not fit the low 32 bits of a key, so the pointers are sorted
    // directly, with a stable sort to keep equal addresses in order.
    if (list.size() > 0xFFFFFFFFu) {
        std::stable_sort(list.begin(), list.end(), [](const GlobalSymbol* a, const GlobalSymbol* b) {
            return sort_address(a) < sort_address(b);
        });
        return;
    }
    // Address 0x8000 at place 3 becomes 0x0000800000000003. Places are unique, so no two keys are
    // equal and the plain std::sort still keeps equal addresses in list order.
    std::vector<std::uint64_t> keys(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        keys[i] = static_cast<std::uint64_t>(sort_address(list[i])) << 32 | i;
    std::sort(keys.begin(), keys.end());
    std::vector<const GlobalSymbol*> sorted(list.size());
    // The low half of each key is the old place, which leads back to the symbol.
    for (std::size_t i = 0; i < keys.size(); ++i) sorted[i] = list[keys[i] & 0xFFFFFFFFu];
    list.swap(sorted);
}

// Prints one input section. previous carries the archive name from row to row, so the caller must
// keep one string for a whole output section and start it empty.
void write_member(std::FILE* m, const OutputSection& o, const InputSection& s, std::string& previous,
                  std::uint32_t default_fill) {
    // The offset is relative to the output section: vaddr 0x8000 and offset 0x20 print as
    // 00008020.
    std::fprintf(m, "                  %08lx    %08lx     ", static_cast<unsigned long>(o.vaddr + s.offset),
                 static_cast<unsigned long>(s.header.s_size));
    const InputFile& f = *s.file;
    std::string name = file_display_name(f.name);
    if (f.is_member()) {
        // Only the first 50 characters decide whether the archive is the same as in the row above.
        // If it is, blanks of the same width replace the name, so the member names stay aligned.
        if (name.compare(0, 50, previous, 0, 50) != 0 || previous.empty())
            std::fputs(name.c_str(), m);
        else
            std::fprintf(m, "%*s", static_cast<int>(name.size()), "");
        std::fprintf(m, " : %s ", f.member.c_str());
        previous = name;
    } else {
        std::fprintf(m, "%s ", name.c_str());
        // After a plain file, the next archive member must show its archive name again.
        previous.clear();
    }
    std::fprintf(m, "(%s)", s.name.c_str());
    const bool raw = o.initialized();
    // A section with a size but no data in its file, inside an initialized output section, shows
    // its fill value. Its own fill wins, then the output section's, then the default. At least
    // four hex digits are printed, so 0 appears as 0000.
    if (raw && s.header.s_scnptr == 0 && s.header.s_size > 0)
        std::fprintf(m, " [fill = %0*lx]", 4,
                     static_cast<unsigned long>(s.fill_given ? s.fill : o.fill_given() ? o.fill : default_fill));
    std::fputc('\n', m);
}

// Here at is a full address with vaddr already added, unlike the offsets that write_map counts in.
void write_hole(std::FILE* m, const OutputSection& o, std::uint32_t at, std::uint32_t size, std::uint32_t default_fill) {
    std::fprintf(m, "                  %08lx    %08lx     --HOLE-- [fill = %0*lx]\n", static_cast<unsigned long>(at),
                 static_cast<unsigned long>(size), 4,
                 static_cast<unsigned long>(o.fill_given() ? o.fill : default_fill));
}

}  // namespace

// Does nothing without a map name. A file that cannot be created gives only a warning and a
// return, while an I/O error found on closing is reported as fatal.
void write_map(LinkContext& ctx) {
    if (ctx.opt.map_name.empty()) return;
    std::FILE* m = std::fopen(ctx.opt.map_name.c_str(), "w");
    if (!m) {
        report_plain(ctx, kWarning, "can't create map file %s", ctx.opt.map_name.c_str());
        return;
    }
    const std::string stars(39, '*');
    std::fprintf(m, "%s%s\n", stars.c_str(), stars.c_str());
    const std::string version = "          " + std::string(kv::kVersionText);
    std::fprintf(m, "%31s %-31s\n", msg::kTitle, version.c_str());
    std::fprintf(m, "%s%s\n", stars.c_str(), stars.c_str());
    std::fprintf(m, ">> Linked %s\n", ctx.stamp.text.c_str());
    std::fprintf(m, "OUTPUT FILE NAME:   <%s>\n", ctx.opt.output_name.c_str());
    std::fputs("ENTRY POINT SYMBOL: ", m);
    // entry may be null, in which case a bare 0 is printed in place of the name and address.
    if (ctx.entry)
        std::fprintf(m, "\"%s\"  address: %08lx\n\n\n", ctx.entry->sym.name.c_str(),
                     static_cast<unsigned long>(static_cast<std::uint32_t>(ctx.entry->final_value)));
    else
        std::fputs("0\n\n\n", m);

    if (ctx.memory.size() > 1) {
        std::fputs("MEMORY CONFIGURATION\n\n", m);
        std::fputs("           name     origin    length      used    attributes    fill\n", m);
        // The heading is left without a newline because the first row of each page begins with
        // one.
        std::fputs("         --------  --------  ---------  --------  ----------  --------", m);
        // Page labels are printed only if some area lies on a page other than 0; otherwise blanks
        // of similar width take their place.
        bool all_zero = true;
        for (const MemoryArea& a : ctx.memory)
            if (a.page != 0) all_zero = false;
        for (int page : memory_pages(ctx)) {
            bool first = true;
            for (std::size_t i = 0; i < ctx.memory.size(); ++i) {
                const MemoryArea& a = ctx.memory[i];
                if (a.page != page) continue;
                if (first) {
                    if (all_zero) std::fputs("\n         ", m);
                    else std::fprintf(m, "\nPAGE %d: ", page);
                } else {
                    std::fputs("         ", m);
                }
                first = false;
                // Adds up the used nodes that name this area by its index in ctx.memory: nodes of
                // 0x100 and 0x40 show as 00000140.
                std::uint64_t used = 0;
                for (const AvailNode& n : ctx.avail)
                    if (n.area == i && n.used) used += n.size;
                // The length has nine digits so that a whole area can be shown: it prints
                // 100000000, while a length of 0x8000 prints 000008000. Names are cut to 8
                // characters.
                std::fprintf(m, "%-8.8s  %08lx  %d%08lx  %08lx     ", a.name.c_str(),
                             static_cast<unsigned long>(a.origin), a.whole ? 1 : 0,
                             static_cast<unsigned long>(a.whole ? 0 : a.length), static_cast<unsigned long>(used));
                std::fputc(a.attr & kAttrR ? 'R' : ' ', m);
                std::fputc(a.attr & kAttrW ? 'W' : ' ', m);
                std::fputc(a.attr & kAttrI ? 'I' : ' ', m);
                std::fputc(a.attr & kAttrX ? 'X' : ' ', m);
                std::fputs("      ", m);
                if (a.fill_given) std::fprintf(m, "%0*lx", 4, static_cast<unsigned long>(a.fill));
                std::fputc('\n', m);
            }
        }
        std::fputs("\n\n", m);
    }

    std::fputs("SECTION ALLOCATION MAP\n\n", m);
    std::fputs(" output                                  attributes/\n", m);
    std::fputs("section   page    origin      length       input sections\n", m);
    std::fputs("--------  ----  ----------  ----------   ----------------", m);
    for (const OutputSection* o : ctx.outputs) {
        std::fprintf(m, "\n%-8s   %-2d   %08lx    %08lx     ", o->name.c_str(), o->page,
                     static_cast<unsigned long>(o->vaddr), static_cast<unsigned long>(o->size));
        const bool raw = o->initialized();
        // The first match wins, so the order of these tests matters. COPY needs all the bits of
        // its mask set, while the tests after it accept any bit of theirs.
        if ((o->flags & coff::STYP_COPY) == coff::STYP_COPY) std::fputs("COPY SECTION", m);
        else if (o->flags & coff::STYP_DSECT) std::fputs("DSECT", m);
        else if (o->flags & coff::STYP_NOLOAD) std::fputs("NOLOAD SECTION", m);
        else if (o->flags & coff::STYP_PASS) std::fputs("PASS SECTION", m);
        else if (raw && o->paddr != o->vaddr) std::fprintf(m, "RUN ADDR = %08lx", static_cast<unsigned long>(o->paddr));
        else if (!raw) std::fputs("UNINITIALIZED", m);
        std::fputc('\n', m);
        // An uninitialized section without members gets no rows, not even a hole for its size.
        if (!raw && o->members.empty()) continue;
        std::string previous;
        // Offset within the section just past what has been listed so far, not an address.
        std::uint32_t at = 0;
        for (const InputSection* s : o->members) {
            // With at = 0x10 and a next offset of 0x18, a hole of 8 bytes is listed at vaddr +
            // 0x10. Gaps are shown only if the output section has its own fill.
            if (o->fill_given() && s->offset > at) write_hole(m, *o, o->vaddr + at, s->offset - at, ctx.opt.fill);
            write_member(m, *o, *s, previous, ctx.opt.fill);
            // The maximum keeps at from moving back when a member ends before an earlier one does,
            // which would otherwise report a hole over listed bytes.
            at = std::max(at, s->offset + s->header.s_size);
        }
        // Space between the last member and the section's end; with no members this is the whole
        // section.
        if (o->fill_given() && o->size > at) write_hole(m, *o, o->vaddr + at, o->size - at, ctx.opt.fill);
    }

    std::fputs("\n\nGLOBAL SYMBOLS\n\n", m);
    std::fputs("address  name                             address  name\n", m);
    std::fputs("-------- ----                             -------- ----\n", m);
    std::vector<const GlobalSymbol*> by_name;
    for (const GlobalSymbol& g : ctx.symbols.all())
        if (g.sym.sclass != 0 && g.sym.name.compare(0, 4, ".dot") != 0) by_name.push_back(&g);
    if (by_name.empty()) {
        std::fputs("\n[0 symbols]\n", m);
    } else {
        // Copied before the name sort, so symbols with equal addresses keep the symbol table's
        // order rather than name order.
        std::vector<const GlobalSymbol*> by_address = by_name;
        sort_by_name(by_name);
        sort_by_address(by_address);
        // The lines are put together by hand (this list is most of a large
        // map): "%08lx" or "UNDEFED ", " %-32s ", "%08lx" or "UNDEFED ",
        // " %s\n".
        std::string line;
        auto address = [&](const GlobalSymbol* g) {
            if (g->sym.scnum == 0) {
                line += "UNDEFED ";
                return;
            }
            static constexpr char kHex[] = "0123456789abcdef";
            const auto v = static_cast<std::uint32_t>(g->final_value);
            char digits[8];
            // Takes four bits at a time from the top, shifting by 28 down to 0: 0x1A2B gives
            // 00001a2b. This fills the same 8 columns as "UNDEFED ".
            for (int i = 0; i < 8; ++i) digits[i] = kHex[(v >> (28 - 4 * i)) & 0xF];
            line.append(digits, 8);
        };
        auto name = [&](const GlobalSymbol* g) {
            // As "%s" prints it: up to the first NUL.
            const std::string& n = g->sym.name;
            // The view points into the symbol's own name, so nothing is copied.
            return std::string_view(n.c_str(), std::char_traits<char>::length(n.c_str()));
        };
        // Both lists hold the same symbols, so one index serves both, but the two halves of a line
        // are usually unrelated.
        for (std::size_t i = 0; i < by_name.size(); ++i) {
            line.clear();
            address(by_name[i]);
            line += ' ';
            std::string_view left = name(by_name[i]);
            line += left;
            // A name of 32 characters or more gets no padding and is not cut, so a longer one
            // pushes the right-hand column over.
            if (left.size() < 32) line.append(32 - left.size(), ' ');
            line += ' ';
            address(by_address[i]);
            line += ' ';
            line += name(by_address[i]);
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), m);
        }
        std::fprintf(m, "\n[%d symbols]\n", static_cast<int>(by_name.size()));
    }
    // The results of the writes above are not tested one by one; this is where an error is acted
    // on. The file is closed before it is removed, and the error number supplies the text of the
    // message.
    if (int error = close_output(m)) {
        remove_output_file(ctx, ctx.opt.map_name);
        report_plain(ctx, kFatal, "I/O error on map file %s: %s", ctx.opt.map_name.c_str(), std::strerror(error));
    }
}

}  // namespace kv::link
