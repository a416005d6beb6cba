// Configured memory and the allocation of output sections (pass 2 steps
// 3, 6, 8 and 9).
#include <algorithm>
#include <cstdio>
#include <optional>

#include "asm/coff/coff.hpp"
#include "link/context.hpp"
#include "link/report.hpp"
#include "link/sections.hpp"

namespace kv::link {

namespace coff = kv::coff;

namespace {

// Places output sections in memory. default_memory_map and check_memory_config settle the areas in
// ctx.memory; allocate_sections then turns them into ctx.avail, an address-ordered list of free
// and used nodes, and serves the requests in ctx.alloc_list from it, the least flexible kinds
// first. Each node holds the index of its area, so ctx.memory must not change once the nodes
// exist. At the end GROUP and UNION members replace their groups in ctx.outputs, and
// add_fill_sections turns the nodes still free into sections where their area has a fill value.
struct DefaultMemory {
    std::uint16_t proc;  // processor bit; 0: none of them
    std::uint32_t prog_origin, prog_length, data_origin, data_length;
};

// Tried in this order; the first that holds decides.
constexpr DefaultMemory kDefaultMemory[] = {
    {0x0000, 0x0600, 0x0A00, 0x0000, 0x0080},
    {0x0010, 0x0020, 0xFEE0, 0x0300, 0xFD00},
    {0x0020, 0x1000, 0xEF00, 0x0300, 0xFD00},
    {0x0040, 0x0800, 0xF800, 0x0800, 0xF800},
    {0x0080, 0x1000, 0xF000, 0x0300, 0xFD00},
};

// Keeps ctx.memory sorted by origin, which check_memory_config relies on. An area with an equal
// origin goes behind those already there: with PROG and DATA both at 0x0800, PROG stays first.
void make_memory_area(LinkContext& ctx, const char* name, std::uint32_t origin, std::uint32_t length,
                      std::uint16_t attr, int page) {
    MemoryArea a;
    a.name = name;
    a.has_origin = true;
    a.origin = origin;
    a.length = length;
    a.length_given = true;
    a.attr = attr;
    a.attr_given = true;
    a.page = page;
    // Origin 0 with length 0 stands for the full 32-bit address space, since its length of 2^32
    // does not fit in the 32-bit field.
    a.whole = origin == 0 && length == 0;
    auto it = ctx.memory.begin();
    while (it != ctx.memory.end() && it->origin <= origin) ++it;
    ctx.memory.insert(it, a);
}

// Gives the size in 64 bits, so that a whole area counts as 2^32 and not as its stored length 0.
std::uint64_t area_size(const MemoryArea& a) { return a.whole ? (std::uint64_t{1} << 32) : a.length; }

const char* req_name(const AllocReq& r) { return r.owner->name.c_str(); }

// r.asked.page may be used when this holds, whether the page was written in the request or filled
// in as a default.
bool gives_page(const AllocReq& r) { return (r.asked.given & kAllocPage) || r.page_defaulted; }

// Such sections use up no memory: they get an address, but no node is marked for them.
bool empty_or_dsect(const AllocReq& r) { return r.owner->size == 0 || is_dsect(*r.owner); }

// Stores the address where the kind of request wants it: Run sets paddr, Load sets vaddr, Both
// sets the two. The page follows the load side, and a page passed in from an area wins over the
// one asked for. Ending as Done keeps later passes from placing the request again.
void set_address(LinkContext& ctx, AllocReq& r, std::uint32_t addr, int area_page = -1) {
    OutputSection& o = *r.owner;
    if (r.kind == AllocReq::Run || r.kind == AllocReq::Both) o.paddr = addr;
    if (r.kind == AllocReq::Load || r.kind == AllocReq::Both) {
        o.vaddr = addr;
        if (area_page >= 0) o.page = area_page;
        else if (gives_page(r)) o.page = r.asked.page;
    }
    r.kind = AllocReq::Done;
    (void)ctx;
}

// Splits the node at `addr` (inside it); returns the index of the part from addr on.
std::size_t split_node(LinkContext& ctx, std::size_t i, std::uint64_t addr) {
    // This reference is dead after the insert below, which may move the nodes; the code after it
    // works with indexes.
    AvailNode& n = ctx.avail[i];
    if (addr <= n.start) return i;
    AvailNode tail = n;
    tail.start = addr;
    // Must come before the node is shortened, because n.end() depends on its size. Splitting
    // 0x100..0x200 at 0x140 leaves 0x40 in the first node and puts 0xC0 in the tail.
    tail.size = n.end() - addr;
    ctx.avail[i].size = addr - ctx.avail[i].start;
    ctx.avail.insert(ctx.avail.begin() + static_cast<long>(i) + 1, tail);
    return i + 1;
}

// Marks [x, x + size) used, from node i on, splitting at both ends.
void take(LinkContext& ctx, std::size_t i, std::uint64_t x, std::uint64_t size, OutputSection* owner) {
    while (ctx.avail[i].end() <= x) ++i;
    // The part below x stays a free node, so a gap left by alignment can still serve a smaller
    // section.
    i = split_node(ctx, i, x);
    std::uint64_t end = x + size;
    while (i < ctx.avail.size() && ctx.avail[i].start < end) {
        // The tail from end on becomes the next node and stays free. Its start equals end, so the
        // loop stops there.
        if (ctx.avail[i].end() > end) split_node(ctx, i, end);
        ctx.avail[i].used = true;
        ctx.avail[i].owner = owner;
        ++i;
    }
}

// Whether [x, x + size) lies in free nodes from i on that `pick` accepts and
// that continue without a gap.
template <typename Pick>
bool fits(const LinkContext& ctx, std::size_t i, std::uint64_t x, std::uint64_t size, Pick pick) {
    // Computed in 64 bits, so a section reaching the top of the 32-bit space does not wrap to a
    // low end address.
    std::uint64_t end = x + size;
    if (x < ctx.avail[i].start) return false;
    std::uint64_t reach = ctx.avail[i].end();
    // The caller has checked node i itself; this loop checks the ones after it. With nodes
    // 0x100..0x180 and 0x180..0x200 both free and accepted, 0x100 bytes at 0x100 fit, although
    // neither node is large enough alone.
    while (reach < end) {
        ++i;
        if (i >= ctx.avail.size() || ctx.avail[i].used || ctx.avail[i].start != reach || !pick(ctx.avail[i]))
            return false;
        reach = ctx.avail[i].end();
    }
    return true;
}

// First place in the free nodes that `pick` accepts, in address order.
template <typename Pick>
std::optional<std::uint64_t> first_fit(LinkContext& ctx, AllocReq& r, Pick pick) {
    const std::uint32_t size = r.owner->size;
    // Alignment and blocking count only if the request gave them; otherwise 0 is passed on as no
    // demand.
    const std::uint32_t align = (r.asked.given & kAllocAlign) ? r.asked.align : 0;
    const std::uint32_t block = (r.asked.given & kAllocBlock) ? r.asked.block : 0;
    for (std::size_t i = 0; i < ctx.avail.size(); ++i) {
        const AvailNode& n = ctx.avail[i];
        if (n.used || !pick(n)) continue;
        std::uint64_t x = n.start + pad_to_align(align, static_cast<std::uint32_t>(n.start));
        // The blocking pad is worked out from the address already aligned, so the two steps cannot
        // change places.
        x += block_pad(block, size, static_cast<std::uint32_t>(x));
        if (!fits(ctx, i, x, size, pick)) continue;
        // Splitting may move the nodes, so n must not be used after this call.
        take(ctx, i, x, size, r.owner);
        return x;
    }
    // On failure ctx.avail is unchanged, and the caller reports the error.
    return std::nullopt;
}

// Places a section at the address its request fixes. Errors are reported, but the address is set
// all the same, so the request is Done and no later pass moves the section elsewhere.
void allocate_bound(LinkContext& ctx, AllocReq& r) {
    OutputSection& o = *r.owner;
    const std::uint32_t addr = r.asked.bind;
    const char* name = req_name(r);
    if (!ctx.opt.ignore_alignment) {
        // The test for align > 1 also keeps a zero alignment out of the remainder. Address 0x105
        // with alignment 0x10 leaves 5 and gives the warning; the binding stands.
        if ((r.asked.given & kAllocAlign) && r.asked.align > 1 && addr % r.asked.align != 0)
            report_plain(ctx, kWarning, "binding address %02lx incompatible with alignment for %s",
                         static_cast<unsigned long>(addr), name);
        // A pad other than 0 means the section would have to move to meet its blocking.
        if ((r.asked.given & kAllocBlock) && block_pad(r.asked.block, o.size, addr) != 0)
            report_plain(ctx, kWarning, "binding address %02lx incompatible with blocking for %s",
                         static_cast<unsigned long>(addr), name);
    }
    // Comes before the search, so an empty or dummy section may be bound outside configured memory
    // without an error.
    if (empty_or_dsect(r)) {
        set_address(ctx, r, addr);
        return;
    }
    const int page = gives_page(r) ? r.asked.page : -1;
    // Page -1 accepts nodes of any page.
    auto on_page = [&](const AvailNode& n) { return page < 0 || ctx.memory[n.area].page == page; };
    std::size_t i = 0;
    while (i < ctx.avail.size() && !(on_page(ctx.avail[i]) && ctx.avail[i].end() > addr)) ++i;
    const int shown_page = page < 0 ? 0 : page;
    // The search stopped at the first node on the page that ends above addr. If that node starts
    // above addr too, the address lies in a hole.
    if (i == ctx.avail.size() || ctx.avail[i].start > addr) {
        report_plain(ctx, kError, "binding address %02lx for %s is outside all memory on page %d",
                     static_cast<unsigned long>(addr), name, shown_page);
    } else if (ctx.avail[i].used) {
        report_plain(ctx, kError, "binding address %02lx for %s overlays %s at %02lx",
                     static_cast<unsigned long>(addr), name, ctx.avail[i].owner->name.c_str(),
                     static_cast<unsigned long>(ctx.avail[i].start));
    } else {
        // In 64 bits 0xFFFFFF00 + 0x200 is 0x100000100; in 32 bits it would wrap to 0x100 and the
        // walk below would end at once.
        const std::uint64_t end = std::uint64_t{addr} + o.size;
        std::size_t j = i;
        std::uint64_t reach = ctx.avail[i].end();
        bool ok = true;
        // Follows the nodes of the page until they cover the section. Bound at 0x0F00 with size
        // 0x200, a section needs 0x1100: a node ending at 0x1000 is not enough, so the next must
        // start at exactly 0x1000 and be free.
        while (reach < end) {
            std::size_t k = j + 1;
            while (k < ctx.avail.size() && !on_page(ctx.avail[k])) ++k;
            if (k == ctx.avail.size()) {
                report_plain(ctx, kError, "%s won't fit into configured memory at %02lx (page %d)", name,
                             static_cast<unsigned long>(addr), shown_page);
                ok = false;
                break;
            }
            if (ctx.avail[k].start != reach) {
                report_plain(ctx, kError, "%s enters unconfigured memory at %02lx", name,
                             static_cast<unsigned long>(reach));
                ok = false;
                break;
            }
            if (ctx.avail[k].used) {
                report_plain(ctx, kError, "%s at %02lx overlays %s at %02lx", name, static_cast<unsigned long>(addr),
                             ctx.avail[k].owner->name.c_str(), static_cast<unsigned long>(ctx.avail[k].start));
                ok = false;
                break;
            }
            j = k;
            reach = ctx.avail[k].end();
        }
        // Nodes are marked only after the whole range passed the checks; after an error they stay
        // as they were.
        if (ok) take(ctx, i, addr, o.size, &o);
    }
    set_address(ctx, r, addr);
}

// Tries one area and returns false if the section finds no room there, so the caller can go on to
// the next one.
bool allocate_in_area(LinkContext& ctx, AllocReq& r, std::size_t area) {
    const MemoryArea& m = ctx.memory[area];
    if (empty_or_dsect(r)) {
        // An empty section gets the padded origin of the area even if that place is in use, since
        // it takes no space.
        std::uint32_t x = m.origin + pad_to_align(r.asked.align, m.origin);
        x += block_pad(r.asked.block, r.owner->size, x);
        set_address(ctx, r, x, m.page);
        return true;
    }
    // Accepting just this area's nodes keeps the section from running on into a neighbour that
    // touches it.
    auto x = first_fit(ctx, r, [&](const AvailNode& n) { return n.area == area; });
    if (!x) return false;
    // Passing the area's page gives the section a page even where the request named none.
    set_address(ctx, r, static_cast<std::uint32_t>(*x), m.page);
    return true;
}

// Reads the present kinds of both requests. set_address turns them into Done, which counts as not
// Null here, so the text depends on when the dump is made.
const char* altype(const OutputSection& o) {
    auto k = [](const AllocReq& r) { return r.kind; };
    if (k(o.run) == AllocReq::Both || k(o.load) == AllocReq::Both) return "BOTH";
    bool run = k(o.run) != AllocReq::Null, load = k(o.load) != AllocReq::Null;
    if (run && load) return "LOAD+RUN";
    if (load) return "LOAD ONLY";
    if (run) return "RUN ONLY";
    return "NONE";
}

}  // namespace

// Record identities in the dumps are positions, so that runs compare.
void dump_sections(LinkContext& ctx) {
    std::fputs("\n\nOUTPUT SECTION LIST **********************\n", stderr);
    auto flags = [&](const OutputSection& o, const char* indent) {
        std::fprintf(stderr, "%s          hdr flags %lx  osflags %x", indent, static_cast<unsigned long>(o.flags),
                     o.kind);
        std::fprintf(stderr, "  altype %s\n", altype(o));
    };
    for (const OutputSection* o : ctx.outputs) {
        if (o->is_group()) {
            std::fprintf(stderr, "%-8.8s: size %08lx, paddr %08lx, vaddr %08lx\n",
                         (o->kind & kOutGroup) ? "GROUP" : "UNION", static_cast<unsigned long>(o->size),
                         static_cast<unsigned long>(o->paddr), static_cast<unsigned long>(o->vaddr));
            flags(*o, "");
            // Until allocate_sections flattens ctx.outputs, members are reached through their
            // group; afterwards they stand in the list themselves.
            for (const OutputSection* m : o->group) {
                std::fprintf(stderr, "  %-8s: size %08lx, paddr %08lx, vaddr %08lx\n", m->name.c_str(),
                             static_cast<unsigned long>(m->size), static_cast<unsigned long>(m->paddr),
                             static_cast<unsigned long>(m->vaddr));
                flags(*m, "  ");
            }
            continue;
        }
        std::fprintf(stderr, "%-8s: size %lx, paddr %lx, vaddr %lx\n", o->name.c_str(),
                     static_cast<unsigned long>(o->size), static_cast<unsigned long>(o->paddr),
                     static_cast<unsigned long>(o->vaddr));
        flags(*o, "");
    }
}

void dump_alloc_records(LinkContext& ctx) {
    // Indexed by the request kind, so the texts must stay in the numeric order of the kinds.
    static constexpr const char* kKinds[] = {"NULL", "RUN ", "LOAD", "BOTH", "DONE"};
    std::fputs("\n\nALLOCATION RECORDS\n", stderr);
    for (const AllocReq* r : ctx.alloc_list) {
        const AllocRecord& a = r->asked;
        std::fprintf(stderr, "%-8s (%-5s):", r->owner->name.c_str(), kKinds[r->kind]);
        std::fprintf(stderr, "   spec=%04x", a.given);
        if (a.given & kAllocBind) std::fprintf(stderr, "  bind=%08lx", static_cast<unsigned long>(a.bind));
        if (a.given & kAllocArea) std::fprintf(stderr, "  own=%.8s", a.area.c_str());
        if (a.given & kAllocAttr) std::fprintf(stderr, "  attr=%04x", a.attr);
        if (a.given & kAllocAlign) std::fprintf(stderr, "  align=%d", static_cast<int>(a.align));
        if (a.given & kAllocBlock) std::fprintf(stderr, "  block=%d", static_cast<int>(a.block));
        std::fputc('\n', stderr);
    }
}

namespace {

void dump_memory(LinkContext& ctx) {
    std::fputs("\n\nCONFIGURED MEMORY ************************\n", stderr);
    std::fputs(" addr   page   origin    length  head     tail      attr    name\n", stderr);
    for (std::size_t i = 0; i < ctx.memory.size(); ++i) {
        const MemoryArea& a = ctx.memory[i];
        // A whole area prints as 1 followed by eight zeros, which reads as the hex length
        // 100000000.
        std::fprintf(stderr, "%-8lx %-4d %08lx %d%08lx %-8lx %-8lx  %04x  %.8s\n", static_cast<unsigned long>(i),
                     a.page, static_cast<unsigned long>(a.origin), a.whole ? 1 : 0,
                     static_cast<unsigned long>(a.whole ? 0 : a.length), 0ul, 0ul, a.attr, a.name.c_str());
    }
}

void dump_avail(LinkContext& ctx) {
    std::fputs("\n\nAVLIST ***********************************\n", stderr);
    std::fputs(" addr     prev     next      paddr    size", stderr);
    std::fputs("    type  memp     regp    outsect\n", stderr);
    for (std::size_t i = 0; i < ctx.avail.size(); ++i) {
        const AvailNode& n = ctx.avail[i];
        // The first node shows itself as prev, and the last shows the position past the end as
        // next. Type is 1 for free and 2 for used.
        std::fprintf(stderr, "%-8lx %-8lx %-8lx %08lx %d%08lx   %d  %-8lx ", static_cast<unsigned long>(i),
                     static_cast<unsigned long>(i == 0 ? 0 : i - 1), static_cast<unsigned long>(i + 1),
                     static_cast<unsigned long>(n.start), n.size >> 32 ? 1 : 0,
                     static_cast<unsigned long>(n.size & 0xFFFFFFFFu), n.used ? 2 : 1,
                     static_cast<unsigned long>(n.area));
        if (n.used && n.owner) std::fputs(n.owner->name.c_str(), stderr);
        std::fputc('\n', stderr);
    }
}

}  // namespace

void default_memory_map(LinkContext& ctx) {
    if (!ctx.memory.empty()) return;
    // Without processor flags this is 0, which selects the first row.
    const std::uint16_t proc = ctx.proc_flags.value_or(0) & coff::F_PROC_MASK;
    for (const DefaultMemory& d : kDefaultMemory) {
        // The row with bit 0 holds only if no processor bit is set; another row holds if its bit
        // is. For 0x0040 the first three rows are passed over and PROG and DATA both get origin
        // 0x0800. If no row holds, ctx.memory stays empty.
        if (d.proc == 0 ? proc != 0 : (proc & d.proc) == 0) continue;
        // PROG has all four attributes and DATA lacks X and I, so a request for X can be met only
        // by PROG.
        make_memory_area(ctx, "PROG", d.prog_origin, d.prog_length, kAttrR | kAttrW | kAttrX | kAttrI, 0);
        make_memory_area(ctx, "DATA", d.data_origin, d.data_length, kAttrR | kAttrW, 1);
        return;
    }
}

std::vector<int> memory_pages(const LinkContext& ctx) {
    std::vector<int> pages;
    for (const MemoryArea& a : ctx.memory)
        if (a.page >= 0) pages.push_back(a.page);
    // std::unique drops equal neighbours only, hence the sort first: pages 1, 0, 1 become 0, 1.
    // Areas with a negative page were left out above.
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

// Compares each area with the next one on its page, which is enough because ctx.memory is sorted
// by origin. An overlapping later area is reported and removed.
void check_memory_config(LinkContext& ctx) {
    for (int page : memory_pages(ctx)) {
        for (std::size_t i = 0; i < ctx.memory.size(); ++i) {
            if (ctx.memory[i].page != page) continue;
            // Repeats for the same area, since it may cover several: 0x0000..0x1000 removes areas
            // starting at 0x0800 and at 0x0C00.
            for (;;) {
                std::size_t j = i + 1;
                while (j < ctx.memory.size() && ctx.memory[j].page != page) ++j;
                if (j == ctx.memory.size()) break;
                const MemoryArea& a = ctx.memory[i];
                std::uint64_t end = std::uint64_t{a.origin} + area_size(a);
                // Areas that just touch, with one ending where the next begins, do not overlap.
                if (end > (std::uint64_t{1} << 32) || end <= ctx.memory[j].origin) break;
                report_plain(ctx, kError, "memory types %.8s and %.8s on page %d overlap", a.name.c_str(),
                             ctx.memory[j].name.c_str(), page);
                // j lies behind i, so i still names the same area after the removal.
                ctx.memory.erase(ctx.memory.begin() + static_cast<long>(j));
            }
        }
    }
    if (ctx.opt.trace_level >= 2) dump_memory(ctx);
}

void allocate_sections(LinkContext& ctx) {
    ctx.avail.clear();
    for (std::size_t i = 0; i < ctx.memory.size(); ++i) {
        AvailNode n;
        n.start = ctx.memory[i].origin;
        n.size = area_size(ctx.memory[i]);
        n.area = i;
        // For equal starts the node of the later area goes in front, so a request without a page
        // meets that one first.
        auto it = std::lower_bound(ctx.avail.begin(), ctx.avail.end(), n.start,
                                   [](const AvailNode& a, std::uint64_t s) { return a.start < s; });
        ctx.avail.insert(it, n);
    }
    if (ctx.opt.trace_level > 0) dump_avail(ctx);
    auto pending = [](const AllocReq* r) { return r->kind != AllocReq::Done && r->kind != AllocReq::Null; };
    // Bound addresses.
    for (AllocReq* r : ctx.alloc_list)
        if (pending(r) && (r->asked.given & kAllocBind)) allocate_bound(ctx, *r);
    // Named areas.
    for (AllocReq* r : ctx.alloc_list) {
        if (!pending(r) || !(r->asked.given & kAllocArea)) continue;
        bool done = false;
        for (std::size_t a = 0; a < ctx.memory.size() && !done; ++a) {
            const MemoryArea& m = ctx.memory[a];
            // Names count on their first eight characters, as the messages print them. Areas may
            // share such a name; they are tried in order until one has room.
            if (m.name.substr(0, 8) != r->asked.area.substr(0, 8)) continue;
            // Only a page written in the request narrows the choice here; a defaulted one does
            // not, and the section takes the page of the area found.
            if ((r->asked.given & kAllocPage) && m.page != r->asked.page) continue;
            done = allocate_in_area(ctx, *r, a);
        }
        if (!done) {
            report_plain(ctx, kError, "cannot allocate %s in %.8s (page %d)", req_name(*r), r->asked.area.c_str(),
                         gives_page(*r) ? r->asked.page : 0);
            // Address 0 closes the failed request, so the passes below do not place it somewhere
            // else.
            set_address(ctx, *r, 0);
        }
    }
    // Memory attributes.
    for (AllocReq* r : ctx.alloc_list) {
        if (!pending(r) || !(r->asked.given & kAllocAttr)) continue;
        bool done = false;
        for (std::size_t a = 0; a < ctx.memory.size() && !done; ++a) {
            const MemoryArea& m = ctx.memory[a];
            if ((m.attr & r->asked.attr) != r->asked.attr) continue;
            if (gives_page(*r) && m.page != r->asked.page) continue;
            done = allocate_in_area(ctx, *r, a);
        }
        if (!done) {
            report_plain(ctx, kError, "cannot allocate %s (page %d)", req_name(*r), gives_page(*r) ? r->asked.page : 0);
            set_address(ctx, *r, 0);
        }
    }
    // Everything else, first fit.
    for (AllocReq* r : ctx.alloc_list) {
        if (!pending(r)) continue;
        OutputSection& o = *r->owner;
        if (empty_or_dsect(*r)) {
            set_address(ctx, *r, 0);
            continue;
        }
        // A first member with this flag fixes both addresses and the page from its own header. No
        // node is marked used for it.
        if (!o.members.empty() && (o.members.front()->header.s_flags & coff::STYP_PASS)) {
            const InputSection& s = *o.members.front();
            o.paddr = s.header.paddr;
            o.vaddr = s.header.vaddr;
            o.page = s.header.s_page;
            r->kind = AllocReq::Done;
            continue;
        }
        const int page = gives_page(*r) ? r->asked.page : -1;
        // Chooses by page and not by area, so a section may extend over areas that touch.
        auto x = first_fit(ctx, *r, [&](const AvailNode& n) { return page < 0 || ctx.memory[n.area].page == page; });
        if (!x) {
            report_plain(ctx, kError, "can't allocate %s, size %08lx (page %d)", o.name.c_str(),
                         static_cast<unsigned long>(o.size), page < 0 ? 0 : page);
            set_address(ctx, *r, 0);
        } else {
            set_address(ctx, *r, static_cast<std::uint32_t>(*x));
        }
    }
    if (ctx.opt.trace_level > 1) {
        std::fputs("\n>>> DONE ALLOC", stderr);
        dump_sections(ctx);
    }
    // GROUP and UNION members take their places.
    std::vector<OutputSection*> flat;
    for (OutputSection* g : ctx.outputs) {
        if (!g->is_group()) {
            flat.push_back(g);
            continue;
        }
        const bool is_union = g->kind & kOutUnion;
        // r follows the run addresses and l the load addresses. In a UNION neither moves, so its
        // members share the same place.
        std::uint32_t r = g->paddr, l = g->vaddr;
        for (OutputSection* m : g->group) {
            const bool dsect = is_dsect(*m);
            if (!is_union && !dsect) {
                // The pad is worked out from the run address and added to both, so their distance
                // stays the same throughout the group: with r 0x203 and l 0x1003, a pad of 1 gives
                // 0x204 and 0x1004.
                std::uint32_t pad = pad_to_align(m->align, r);
                r += pad;
                l += pad;
                std::uint32_t bp = block_pad(m->block, m->size, r);
                r += bp;
                l += bp;
            }
            // A member with a load request of its own keeps the vaddr and page that request got.
            // For others without initialized data the load address is simply the run address.
            if (!m->load_alone) {
                m->vaddr = m->initialized() ? l : r;
                m->page = g->page;
            }
            m->paddr = r;
            // A dummy section gets the current address but does not push back the members after
            // it.
            if (!is_union && !dsect) {
                r += m->size;
                l += m->size;
            }
            flat.push_back(m);
        }
    }
    ctx.outputs = std::move(flat);
    if (ctx.opt.trace_level > 0) {
        std::fputs("\n>>> FLATTEN GROUPS/UNIONS", stderr);
        dump_sections(ctx);
    }
}

// Needs the nodes that allocate_sections leaves behind, and adds its sections at the end of
// ctx.outputs, not in address order.
void add_fill_sections(LinkContext& ctx) {
    int n = 0;
    for (AvailNode& node : ctx.avail) {
        const MemoryArea& a = ctx.memory[node.area];
        // A node of 2^32 bytes is passed over because its size does not fit in the section's
        // 32-bit size.
        if (node.used || node.size == 0 || !a.fill_given || node.size >= (std::uint64_t{1} << 32)) continue;
        char name[16];
        // Names run $fill000, $fill001 and so on. Sixteen bytes hold the prefix, ten digits and
        // the final zero.
        std::snprintf(name, sizeof name, "$fill%03d", n++);
        ctx.out_store.emplace_back();
        // Its address is kept in ctx.outputs, in the node and in both requests, so ctx.out_store
        // must not move its elements as it grows.
        OutputSection& o = ctx.out_store.back();
        o.name = name;
        o.kind = kOutInitialized | kOutFillGiven;
        o.fill = a.fill;
        o.paddr = o.vaddr = static_cast<std::uint32_t>(node.start);
        o.size = static_cast<std::uint32_t>(node.size);
        o.page = a.page;
        o.run.owner = o.load.owner = &o;
        // Marks the space as taken, so a second call would not fill it again.
        node.used = true;
        node.owner = &o;
        ctx.outputs.push_back(&o);
    }
    if (ctx.opt.trace_level > 1) {
        std::fputs("\n>>> ADD FILL SECTIONS", stderr);
        dump_sections(ctx);
    }
}

}  // namespace kv::link
