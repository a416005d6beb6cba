// The linked output file.
#include "link/writer.hpp"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <unordered_map>

#include "asm/coff/coff.hpp"
#include "link/context.hpp"
#include "link/reloc.hpp"
#include "link/report.hpp"
#include "link/sections.hpp"
#include "link/tags.hpp"

namespace kv::link {

namespace coff = kv::coff;

namespace {

// The COPY test comes first because it overrides DSECT and NOLOAD. The size check, the allocation
// of section data and the copying of input sections all ask here, so they cannot disagree on which
// sections have bytes.
bool has_raw_data(const OutputSection& o) {
    if (!o.initialized()) return false;
    if (o.flags & coff::STYP_COPY) return true;
    return (o.flags & (coff::STYP_DSECT | coff::STYP_NOLOAD)) == 0;
}

// Symbols of these classes are resolved through the global table; any other class is handled from
// the input entry alone.
bool is_global_class(std::uint8_t c) {
    return c == coff::C_EXT || c == coff::C_EXTLOADLABEL || c == coff::C_TASKENTRY || c == coff::C_EXTREGSYM;
}

// The low four bits of a COFF type are its basic type; 8, 9 and 10 are structure, union and
// enumeration. Derivations sit above them, so 0x18 & 0xF = 8 also counts. Callers use this to
// decide whether an aux entry holds a tag index.
bool structured(std::uint16_t type) {
    unsigned b = type & 0xF;
    return b == 8 || b == 9 || b == 10;
}

// Such symbols get neither an index nor an output entry, so assign_indexes and write_globals must
// both skip them. A name shorter than four characters simply compares unequal.
bool is_dot_name(const std::string& n) { return n.compare(0, 4, ".dot") == 0; }

// The input section decides first, then a direct link to an output section, then the symbol's own
// number. A section that was dropped or has no output gives -1, the COFF number for absolute
// symbols.
int out_number(const GlobalSymbol& g) {
    if (g.section) return g.section->dropped() || !g.section->out ? -1 : g.section->out->number;
    if (g.out) return g.out->number;
    return g.sym.scnum;
}

// What relocate() needs to know about one input symbol. Plain relocations use the difference of
// the two values, expressions use the new value, and a relocatable output also takes the new
// index. A slot that stays invalid makes a relocation against it an error.
struct Slot {
    bool valid = false;
    std::int32_t old_value = 0, new_value = 0;
    long new_index = -1;
};

// Does not return, so the switch in relocate() can call it from a case without a break.
[[noreturn]] void internal_error(LinkContext& ctx, const char* text) {
    std::fputs(text, stdout);
    fatal_exit(ctx);
}

// State for writing one output. newidx_ and slots_ describe only the file being copied and are
// rebuilt for the next; the other members build up over the whole link. Symbol indexes count aux
// entries while positions in out_.symbols do not, so the two must not be mixed.
class Writer {
public:
    explicit Writer(LinkContext& ctx) : ctx_(ctx) {}
    void run();

private:
    void assign_indexes();
    void copy_file(InputFile& f);
    void copy_symbols(InputFile& f, const coff::CoffObject& in);
    void copy_section(InputFile& f, const coff::CoffObject& in, InputSection& s);
    void relocate(InputFile& f, InputSection& s, const coff::CoffSection& is, std::vector<std::uint8_t>& data,
                  bool high_first);
    // Globals not written as local entries; with -t either the task
    // group (non-task globals) or the task entries.
    void write_globals(bool task_group = false);
    void write_task_group();
    static bool task_entry(const GlobalSymbol& g);
    void report_undefined(const GlobalSymbol& g, const InputFile& f);
    void fill_words(std::vector<std::uint8_t>& data, std::size_t from, std::size_t words, std::uint32_t fill);
    // Output index for an input index of the current file, or -1 if it is out of range or its
    // entry is not written.
    long renumber(std::uint32_t old) const {
        return old < newidx_.size() && newidx_[old] >= 0 ? newidx_[old] : -1;
    }
    coff::CoffSymbolEntry entry_from(const coff::CoffSymbolEntry& e);
    void add_symbol(coff::CoffSymbolEntry e, const std::string& name);

    LinkContext& ctx_;
    coff::CoffObject out_;
    // The number of entries planned by assign_indexes, aux entries included; run() compares it
    // with what was really written.
    long total_ = 0;
    long task_file_index_ = -1;
    long last_file_ = -1;  // position in out_.symbols of the last .file entry
    std::vector<long> newidx_;
    std::vector<Slot> slots_;
    // Kept until the file layout is known, since the aux entry needs a file offset and only the
    // line's place within its section is known while copying.
    std::vector<std::pair<std::size_t, std::pair<int, std::uint32_t>>> lnno_patches_;  // aux owner, (section, line)
    std::set<const GlobalSymbol*> undefined_reported_;
    std::unordered_map<long, std::size_t> pos_of_index_;  // output index -> position in out_.symbols
    bool undefined_header_ = false;
};

// The aux count is derived here from the list itself, so callers may add or clear aux entries
// freely before the call.
void Writer::add_symbol(coff::CoffSymbolEntry e, const std::string& name) {
    coff::set_symbol_name(out_, e, name);
    e.sym.n_numaux = static_cast<std::uint8_t>(e.aux.size());
    out_.symbols.push_back(std::move(e));
}

bool Writer::task_entry(const GlobalSymbol& g) {
    return g.sym.sclass == coff::C_TASKENTRY || (g.flags & kSymKeepGlobal);
}

// Fixes all output indexes before anything is written, because relocations and aux entries may
// refer forward. The order is file locals, task group, merged entries, globals, and run() must
// write in that same order. Two files with 10 and 4 local entries start at 0 and 10, and the next
// group at 14.
void Writer::assign_indexes() {
    long idx = 0;
    for (InputFile& f : ctx_.inputs) {
        f.first_index = idx;
        idx += f.local_count;
    }
    auto globals = [&](bool task_group) {
        for (GlobalSymbol& g : ctx_.symbols.all()) {
            if (is_dot_name(g.sym.name)) continue;
            // This symbol is written among its file's own entries, whose room is already in
            // local_count, so it takes an index there and does not advance idx.
            if (g.local_index >= 0 && g.file) {
                g.out_index = g.file->first_index + g.local_index;
                continue;
            }
            // With -t the globals are split over two calls. The equality skips task entries when
            // the task group is numbered and everything but task entries in the final call.
            if (ctx_.opt.task && task_entry(g) == task_group) continue;
            g.out_index = idx;
            // An aux entry occupies an index of its own, so a symbol with one aux entry advances
            // the count by 2.
            idx += 1 + static_cast<long>(g.aux.size());
        }
    };
    if (ctx_.opt.task) {
        task_file_index_ = idx;
        // Version 2 keeps the file name in the symbol itself; earlier versions need one aux entry
        // for it. write_task_group has to produce the same number.
        idx += ctx_.opt.version == coff::CoffVersion::COFF2 ? 1 : 2;
        globals(true);
    }
    idx = assign_merged_indexes(ctx_, idx);
    globals(false);
    total_ = idx;
}

void Writer::write_task_group() {
    coff::CoffSymbolEntry e;
    e.sym.n_scnum = coff::N_DEBUG;
    e.sym.n_sclass = coff::C_FILE;
    std::string name = ctx_.opt.task_name;
    if (ctx_.opt.version != coff::CoffVersion::COFF2) {
        char text[32];
        // At most 12 characters of the name plus ".c" and the terminator, 15 bytes in all, so the
        // buffer cannot overflow.
        std::snprintf(text, sizeof text, "%.12s.c", ctx_.opt.task_name.c_str());
        if (std::string(text).size() > coff::kAuxFileNameSize)
            report_plain(ctx_, kError, "Output filename, %s, truncated for output COFF format", text);
        coff::CoffAuxEntry a;
        a.set_file_name(text);
        e.aux.push_back(a);
        name = ".file";
    }
    // .file entries form a chain through their values: the last one copied from an input now
    // points at the task's own entry.
    if (last_file_ >= 0) out_.symbols[last_file_].sym.n_value = static_cast<std::uint32_t>(task_file_index_);
    e.index = static_cast<std::uint32_t>(task_file_index_);
    add_symbol(std::move(e), name);
    // The position belonged to an entry whose link is now final; resetting it ends the chain here.
    last_file_ = -1;
    write_globals(true);
}

// Takes a byte offset but a count of 16-bit words. A fill of 0x1234 is stored as 34 12 when the
// low byte comes first and as 12 34 otherwise; higher bits of the fill are cut off.
void Writer::fill_words(std::vector<std::uint8_t>& data, std::size_t from, std::size_t words, std::uint32_t fill) {
    const bool low_first = ctx_.byte_order_flags & coff::F_BYTES_LE;
    for (std::size_t w = 0; w < words; ++w) {
        std::size_t p = from + 2 * w;
        // Equivalent to p >= data.size(). Callers pass even offsets and buffers of two bytes per
        // word, so the second byte of the pair is inside whenever the first is.
        if (p + 1 >= data.size() + 1) break;
        data[p] = static_cast<std::uint8_t>(low_first ? fill : fill >> 8);
        data[p + 1] = static_cast<std::uint8_t>(low_first ? fill >> 8 : fill);
    }
}

void Writer::report_undefined(const GlobalSymbol& g, const InputFile& f) {
    // One line per symbol, however many files refer to it; the file named is the first one copied
    // that does.
    if (!undefined_reported_.insert(&g).second) return;
    if (!undefined_header_) {
        undefined_header_ = true;
        std::fputs("\nundefined                        first referenced\n"
                   " symbol                              in file\n"
                   "---------                        ----------------\n",
                   stdout);
        // The table is printed directly, so the severity has to be raised by hand. run() looks at
        // it only after all files are copied, which lets the table list every undefined symbol
        // found.
        int sev = ctx_.opt.relocatable ? kError : kFatal;
        if (sev > ctx_.messages.highest) ctx_.messages.highest = sev;
    }
    std::printf("%-32.32s %s\n", g.sym.name.c_str(), file_label(f).c_str());
}

// Works in two passes: the first decides which entries are written and numbers them, the second
// converts them using the finished map. It also runs when symbols are stripped, because relocate()
// depends on the slots even if no entry is added.
void Writer::copy_symbols(InputFile& f, const coff::CoffObject& in) {
    const bool merging = !ctx_.opt.no_tag_merge && !ctx_.opt.strip;
    const bool out2 = ctx_.opt.version == coff::CoffVersion::COFF2;
    const bool in2 = f.version == coff::CoffVersion::COFF2;
    const std::uint32_t n = f.header.f_nsyms;
    // Discards the previous file's maps; indexes of different input files overlap.
    newidx_.assign(n, -1);
    slots_.assign(n, Slot{});
    // First the new index of every entry that is written (the global
    // records found on the way are kept for the copy below).
    std::vector<int> written(in.symbols.size(), 0);
    std::vector<GlobalSymbol*> global_of(in.symbols.size(), nullptr);
    std::vector<bool> looked_up(in.symbols.size(), false);
    // The record of a global entry: the one it was entered as when that has
    // its name (the table holds one record per name), else the name's.
    const auto recorded = ctx_.global_records.find(&f);
    auto global_record = [&](const coff::CoffSymbolEntry& e) -> GlobalSymbol* {
        if (recorded != ctx_.global_records.end() && e.index < recorded->second.size())
            if (GlobalSymbol* g = recorded->second[e.index]; g && g->sym.name == e.name) return g;
        return ctx_.symbols.lookup(e.name);
    };
    {
        long next = f.first_index;
        bool in_fn = false;
        std::uint32_t skip_to = 0;
        for (std::size_t k = 0; k < in.symbols.size(); ++k) {
            const coff::CoffSymbolEntry& e = in.symbols[k];
            // Members of a skipped tag keep a count of 0 and an index of -1.
            if (e.index < skip_to) continue;
            const std::uint8_t c = e.sym.n_sclass;
            int count = 1 + static_cast<int>(e.aux.size());
            if (is_global_class(c)) {
                GlobalSymbol* g = global_record(e);
                global_of[k] = g;
                looked_up[k] = true;
                // Only a function defined in this very file is written in place; derivation 2
                // marks a function. Other globals, and plain references, are left for
                // write_globals.
                bool local = g && g->file == &f && g->local_index >= 0 && e.sym.n_scnum != 0 &&
                             coff::type_derivation(e.sym.n_type) == 2;
                if (!local) count = 0;
            } else if (c == coff::C_STAT || c == coff::C_LOADLABEL) {
                // Absolute statics outside functions go to the merged entries when merging is on.
                // Inside a function they stay local, like the tags and type definitions below.
                if (!in_fn && merging && e.sym.n_scnum == -1) count = 0;
            } else if (c == coff::C_STRTAG || c == coff::C_UNTAG || c == coff::C_ENTAG) {
                if (!in_fn && merging) {
                    count = 0;
                    // The end index names the entry after the definition's last one: a tag whose
                    // end is 31 causes entries up to 30 to be skipped. Without an aux entry only
                    // the tag itself is skipped.
                    skip_to = e.aux.empty() ? e.index + 1 : e.aux[0].x_endndx();
                }
            } else if (c == coff::C_TPDEF) {
                if (!in_fn && merging) count = 0;
            } else if (c == coff::C_FCN) {
                // Function entries come in begin and end pairs, so each one flips the state.
                in_fn = !in_fn;
            } else if (c == coff::C_FILE) {
                // The count after conversion, not the count read. Going to version 2 the aux entry
                // disappears, going to an earlier one it is added; the C_FILE case of the second
                // pass must make the same change.
                if (out2 && !in2) count = 1;
                else if (!out2 && e.aux.empty()) count = 2;
            }
            written[k] = count;
            if (count > 0) {
                // Aux indexes are mapped as well as the symbol's own. If the output has fewer, the
                // surplus maps to the last one kept: with next at 40 and a count of 1, both input
                // indexes of a .file entry become 40.
                for (std::size_t a = 0; a <= e.aux.size() && e.index + a < n; ++a)
                    newidx_[e.index + a] = next + static_cast<long>(std::min<std::size_t>(a, count - 1));
                next += count;
            }
        }
    }
    // Prefers the merged copy of a tag and falls back to this file's own numbering. Zero means no
    // tag, and an index found in neither place is left as it was.
    auto retag = [&](coff::CoffAuxEntry& a) {
        std::uint32_t t = a.x_tagndx();
        if (t == 0) return;
        long m = merging ? merged_tag_index(ctx_, f, t) : -1;
        if (m < 0) m = renumber(t);
        if (m >= 0) a.set_u32(0, static_cast<std::uint32_t>(m));
    };
    // The end index may lie one past the file's last symbol or name an entry that is not written.
    // In both cases it becomes the first index after this file's entries.
    auto re_end = [&](coff::CoffAuxEntry& a) {
        std::uint32_t t = a.x_endndx();
        if (t == 0) return;
        long m = t < n ? renumber(t) : -1;
        if (m < 0) m = f.first_index + f.local_count;  // past the file's last entry
        a.set_u32(12, static_cast<std::uint32_t>(m));
    };
    // Section numbers count from 1. Undefined, absolute and debug symbols, with numbers of zero or
    // below, give null, as does a number beyond the file's sections.
    auto section_of = [&](std::int16_t scnum) -> InputSection* {
        if (scnum <= 0 || static_cast<std::size_t>(scnum) > f.sections.size()) return nullptr;
        return f.sections[scnum - 1];
    };
    // paddr is the address the code runs at, vaddr the one it is loaded at. The unsigned
    // difference turns negative on conversion when a section moves down: from 0x100 to 0x80 gives
    // -0x80.
    auto run_delta = [&](InputSection* s) -> std::int32_t {
        return s ? static_cast<std::int32_t>(s->new_paddr - s->header.paddr) : 0;
    };
    auto load_delta = [&](InputSection* s) -> std::int32_t {
        return s ? static_cast<std::int32_t>(s->new_vaddr - s->header.vaddr) : 0;
    };
    bool in_fn = false;
    for (std::size_t k = 0; k < in.symbols.size(); ++k) {
        const coff::CoffSymbolEntry& src = in.symbols[k];
        const std::uint8_t c = src.sym.n_sclass;
        InputSection* sec = section_of(src.sym.n_scnum);
        if (is_global_class(c)) {
            GlobalSymbol* g = looked_up[k] ? global_of[k] : global_record(src);
            if (!g) continue;
            Slot& slot = slots_[src.index];
            slot.valid = true;
            bool undefined_ref = src.sym.n_scnum == 0;
            // A field that refers to an undefined symbol contains no address for it, so the old
            // value counts as 0 and the whole new value is added. For a symbol defined here at
            // 0x40 and ending at 0x300, only 0x2C0 is added.
            slot.old_value = undefined_ref && (c == coff::C_EXT || c == coff::C_TASKENTRY)
                                 ? 0
                                 : static_cast<std::int32_t>(src.sym.n_value);
            bool still_undefined = g->sym.scnum == 0;
            // In a link that may be continued, an unresolved symbol gets 0, so the field stays
            // unchanged for the next link to complete.
            slot.new_value = still_undefined && !ctx_.opt.absolute ? 0 : g->final_value;
            slot.new_index = g->out_index;
            // A symbol that lost its definition with a dropped section is not listed as undefined.
            if (still_undefined && (!g->section || !g->section->dropped())) {
                bool keep = g->sym.sclass == coff::C_TASKENTRY || (g->flags & kSymKeepGlobal);
                if (ctx_.opt.absolute || (ctx_.opt.task && ctx_.opt.warn && !keep)) report_undefined(*g, f);
            }
            // The slot above had to be filled even when the entry itself is written elsewhere or
            // not at all.
            if (written[k] == 0 || ctx_.opt.strip) continue;
            coff::CoffSymbolEntry e;
            e.sym = src.sym;
            e.sym.n_value = static_cast<std::uint32_t>(g->final_value);
            e.sym.n_scnum = static_cast<std::int16_t>(out_number(*g));
            bool keep = g->sym.sclass == coff::C_TASKENTRY || (g->flags & kSymKeepGlobal);
            // Globals turn static unless they are undefined, task entries or marked to be kept; an
            // undefined one must stay visible to be resolved later.
            if (ctx_.opt.make_static && g->sym.scnum != 0 && !keep) e.sym.n_sclass = coff::C_STAT;
            if (g->section && g->section->dropped()) {
                e.sym.n_sclass = 0;
                e.sym.n_type = 0;
            }
            e.aux = src.aux;
            if (!e.aux.empty()) {
                re_end(e.aux[0]);
                if (structured(src.sym.n_type)) retag(e.aux[0]);
            }
            add_symbol(std::move(e), src.name);
            continue;
        }
        if (written[k] == 0) {
            // The entry lives on among the merged ones. Its slot points there, and since an
            // absolute value does not move, old and new are equal and a plain relocation adds 0.
            if ((c == coff::C_STAT || c == coff::C_LOADLABEL) && src.sym.n_scnum == -1) {
                SymbolImage img;
                img.name = src.name;
                img.value = static_cast<std::int32_t>(src.sym.n_value);
                Slot& slot = slots_[src.index];
                slot.valid = true;
                slot.old_value = slot.new_value = img.value;
                slot.new_index = absolute_static_index(ctx_, img);
            }
            continue;
        }
        coff::CoffSymbolEntry e;
        e.sym = src.sym;
        e.aux = src.aux;
        std::string name = src.name;
        // A symbol whose section has no place in the output becomes absolute.
        if (src.sym.n_scnum > 0)
            e.sym.n_scnum = static_cast<std::int16_t>(sec && sec->out && !sec->dropped() ? sec->out->number : -1);
        auto add_value = [&](std::int32_t d) {
            e.sym.n_value = static_cast<std::uint32_t>(static_cast<std::int32_t>(src.sym.n_value) + d);
        };
        switch (c) {
        // Values of these classes are offsets or positions, not addresses, so only the tag
        // reference changes.
        case coff::C_AUTO: case coff::C_MOS: case coff::C_ARG: case coff::C_MOU: case coff::C_FIELD:
            if (!e.aux.empty() && structured(src.sym.n_type)) retag(e.aux[0]);
            break;
        case coff::C_REG: case coff::C_REGPARM: case coff::C_VREG: case 24: case 29:
            if (src.sym.n_scnum > 0) add_value(run_delta(sec));
            if (!e.aux.empty() && structured(src.sym.n_type)) retag(e.aux[0]);
            break;
        case coff::C_STAT:
        case coff::C_LOADLABEL:
            // Load labels follow the load address, ordinary statics the run address; the two
            // differ when a section is loaded in one place and run in another.
            if (src.sym.n_scnum > 0) add_value(c == coff::C_LOADLABEL ? load_delta(sec) : run_delta(sec));
            if (!e.aux.empty()) {
                if (coff::type_derivation(src.sym.n_type) == 2) re_end(e.aux[0]);
                if (structured(src.sym.n_type)) retag(e.aux[0]);
            }
            {
                // Taken after the value was moved, so new minus old is exactly the distance the
                // section moved.
                Slot& slot = slots_[src.index];
                slot.valid = true;
                slot.old_value = static_cast<std::int32_t>(src.sym.n_value);
                slot.new_value = static_cast<std::int32_t>(e.sym.n_value);
                slot.new_index = newidx_[src.index];
            }
            break;
        case coff::C_LABEL:
        case coff::C_BLOCK:
            add_value(run_delta(sec));
            // The entry that opens a block has the end index in its aux entry. The closing one has
            // a different name and is left alone.
            if (src.name == ".bb" && !e.aux.empty()) re_end(e.aux[0]);
            break;
        case coff::C_FCN:
            in_fn = !in_fn;
            add_value(run_delta(sec));
            if (src.name == ".bf" && !e.aux.empty()) re_end(e.aux[0]);
            break;
        case coff::C_EOS:
            if (!e.aux.empty()) {
                // Uses the file's own numbering only: an end-of-structure entry still written here
                // belongs to a tag that was not merged away.
                std::uint32_t t = e.aux[0].x_tagndx();
                long m = renumber(t);
                if (m >= 0) e.aux[0].set_u32(0, static_cast<std::uint32_t>(m));
            }
            break;
        case coff::C_STRTAG: case coff::C_UNTAG: case coff::C_ENTAG:
            if (!e.aux.empty()) {
                if (e.aux[0].x_tagndx() > 0) retag(e.aux[0]);
                re_end(e.aux[0]);
            }
            break;
        case coff::C_TPDEF:
            if (!e.aux.empty()) retag(e.aux[0]);
            break;
        case coff::C_FILE: {
            const long my_index = newidx_[src.index];
            // Links the previous .file entry to this one. The value set below is provisional and
            // is replaced in turn by the next .file entry, the task group or the first global.
            if (last_file_ >= 0 && out_.symbols[last_file_].sym.n_value != static_cast<std::uint32_t>(my_index))
                out_.symbols[last_file_].sym.n_value = static_cast<std::uint32_t>(my_index);
            e.sym.n_value = static_cast<std::uint32_t>(f.first_index + f.local_count);
            const bool out2 = ctx_.opt.version == coff::CoffVersion::COFF2;
            if (out2 && f.version != coff::CoffVersion::COFF2) {
                // Version 2 has the name in the symbol, so it is taken out of the aux entry before
                // that is cleared.
                if (!e.aux.empty()) name = e.aux[0].file_name();
                e.aux.clear();
            } else if (!out2 && e.aux.empty()) {
                coff::CoffAuxEntry a;
                if (src.name.size() > coff::kAuxFileNameSize)
                    report_plain(ctx_, kWarning, "Output filename, %s, truncated for desired COFF format",
                                 src.name.c_str());
                a.set_file_name(src.name);
                e.aux.push_back(a);
                name = ".file";
            }
            // Recorded before add_symbol appends the entry, when the list's size is the position
            // it will get.
            if (!ctx_.opt.strip) last_file_ = static_cast<long>(out_.symbols.size());
            break;
        }
        default:
            break;
        }
        (void)in_fn;
        if (!ctx_.opt.strip) add_symbol(std::move(e), name);
    }
}

// Applies a section's relocations in order to a private copy of its bytes. Types below 0x4000
// patch a field directly. The others form postfix programs on a stack: push a symbol, constant or
// field, apply operators, store the result. The stack is shared by all entries of the section, so
// their order matters.
void Writer::relocate(InputFile& f, InputSection& s, const coff::CoffSection& is, std::vector<std::uint8_t>& data,
                      bool high_first) {
    const std::int32_t run_delta = static_cast<std::int32_t>(s.new_paddr - is.header.paddr);
    const std::int32_t load_delta = static_cast<std::int32_t>(s.new_vaddr - is.header.vaddr);
    const std::string file = file_label(f);
    RelocStack stack;
    // Set only for a relocatable link, which keeps the relocations. The loop takes each one by
    // value because it is adjusted before being stored.
    coff::CoffSection* outsec = ctx_.opt.relocatable ? &out_.sections[s.out->number - 1] : nullptr;
    for (coff::CoffRelocation r : is.relocs) {
        const std::uint16_t type = r.r_type;
        // The top bit is masked off only for the expression codes; the test for plain types uses
        // the full type.
        const std::uint16_t code = type & 0x7FFF;
        // Addresses count 16-bit words and the buffer counts bytes: address 0x105 in a section at
        // 0x100 is byte 10. An address below the section start is rejected in container() before
        // this value is used.
        const std::uint64_t pos = 2 * (std::uint64_t{r.r_vaddr} - is.header.vaddr);
        // Reports a bad position and returns an empty span; each caller tests for that before
        // touching the data.
        auto container = [&](unsigned bits) -> std::span<std::uint8_t> {
            std::size_t bytes = bits / 8;
            if (r.r_vaddr < is.header.vaddr || bits % 8 != 0 || bytes == 0 || bytes > 8 || pos + bytes > data.size()) {
                report_plain(ctx_, kError, "relocation at %04lx outside section %s, file %s",
                             static_cast<unsigned long>(r.r_vaddr), s.name.c_str(), file.c_str());
                return {};
            }
            return std::span<std::uint8_t>(data.data() + pos, bytes);
        };
        auto slot_of = [&](std::uint32_t index) -> const Slot* {
            if (index < slots_.size() && slots_[index].valid) return &slots_[index];
            return nullptr;
        };
        if (type < 0x4000) {
            const FieldSpec fs = plain_field(type);
            if (fs.width == 0)
                report_plain(ctx_, kFatal, "illegal relocation type 0%o found in section %s, file %s", type,
                             s.name.c_str(), file.c_str());
            // A relocation without a symbol refers to its own section and moves as far as that
            // does.
            std::int32_t amount = run_delta;
            if (r.r_symndx != coff::RELOC_HOLDING_SECTION) {
                const Slot* slot = slot_of(r.r_symndx);
                if (!slot) {
                    report_plain(ctx_, kError, "relocation symbol not found: index %ld, section %s, file %s",
                                 static_cast<long>(r.r_symndx), s.name.c_str(), file.c_str());
                    // The entry falls back to a section relocation, so a relocatable output is not
                    // given an index that means nothing.
                    r.r_symndx = coff::RELOC_HOLDING_SECTION;
                } else {
                    amount = static_cast<std::int32_t>(static_cast<std::uint32_t>(slot->new_value) -
                                                       static_cast<std::uint32_t>(slot->old_value));
                    r.r_symndx = static_cast<std::uint32_t>(slot->new_index);
                }
            }
            std::span<std::uint8_t> c = container(fs.container);
            if (!c.empty()) {
                // The extra word can carry address bits that do not fit the field. It is stored
                // back so that a later link starts from the updated address.
                std::uint16_t extra = r.r_extra;
                if (!apply_plain(type, c, high_first, amount, extra))
                    report_plain(ctx_, kError, "8-bit relocation out of range at %04lx in section %s, file %s",
                                 static_cast<unsigned long>(r.r_vaddr), s.name.c_str(), file.c_str());
                r.r_extra = extra;
            }
        } else if (code <= 0x400C) {
            switch (stack.apply(code)) {
            case RelocStack::Status::Ok: break;
            case RelocStack::Status::NoValue: internal_error(ctx_, ">>> Internal error: No value on relocation stack!\n");
            case RelocStack::Status::LackValues:
                internal_error(ctx_, ">>> Internal error: Lack values on relocation stack!\n");
            default: internal_error(ctx_, ">>> Internal error: unrecognized reloc expr operator!\n");
            }
        } else if (code >= 0x4011 && code <= 0x4014) {
            Int128 v;
            const std::uint32_t run_addr = s.new_paddr;
            // The four pushes are a symbol's value or the section's run address, a signed
            // constant, an unsigned constant, and an offset from the run address. The constants
            // travel in the symbol index field.
            if (code == 0x4011) {
                if (r.r_symndx == coff::RELOC_HOLDING_SECTION) {
                    int128_from_u32(run_addr, v);
                } else if (const Slot* slot = slot_of(r.r_symndx)) {
                    int128_from_i32(slot->new_value, v);
                    r.r_symndx = static_cast<std::uint32_t>(slot->new_index);
                } else {
                    report_plain(ctx_, kError, "relocation symbol not found: index %ld, section %s",
                                 static_cast<long>(r.r_symndx), s.name.c_str());
                    // The run address is still pushed after the error, so the operators that
                    // follow find the operands they expect.
                    r.r_symndx = coff::RELOC_HOLDING_SECTION;
                    int128_from_u32(run_addr, v);
                }
            } else if (code == 0x4012) {
                int128_from_i32(static_cast<std::int32_t>(r.r_symndx), v);
            } else if (code == 0x4013) {
                int128_from_u32(r.r_symndx, v);
            } else {
                int128_from_u32(r.r_symndx + run_addr, v);
            }
            stack.push(v);
        } else if (code >= 0x400D && code <= 0x4010) {
            FieldSpec fs{coff::field_width(r), coff::field_bit_offset(r), coff::field_container(r)};
            // A field that its container cannot hold is reported like one outside the section.
            const bool bad_field = fs.width == 0 || fs.width > 64 || fs.offset + fs.width > fs.container;
            // Zero bits makes container() report the error and return nothing, so a malformed
            // field shares that path.
            std::span<std::uint8_t> c = container(bad_field ? 0 : fs.container);
            if (code <= 0x400E) {
                // An unreadable field is pushed as 0 to keep the rest of the expression balanced.
                std::uint64_t raw = c.empty() ? 0 : read_field(c, fs, high_first);
                Int128 v;
                // Sign extension: an 8-bit 0x80 has bit 7 set and becomes 0xFFFFFFFFFFFFFF80.
                // Width 64 is left out because there is nothing to extend and a shift by 64 is
                // undefined.
                if (code == 0x400E && fs.width > 0 && fs.width < 64 && (raw >> (fs.width - 1) & 1))
                    raw |= ~std::uint64_t{0} << fs.width;
                // 64 bits through two 32-bit halves.
                Int128 hi, lo;
                // The upper half carries the sign. For -128 it is -1, shifted up by 32 and joined
                // with the low half 0xFFFFFF80; an unsigned read widens with zeros instead.
                if (code == 0x400E) int128_from_i32(static_cast<std::int32_t>(raw >> 32), hi);
                else int128_from_u32(static_cast<std::uint32_t>(raw >> 32), hi);
                int128_from_u32(static_cast<std::uint32_t>(raw), lo);
                int128_shl_linker(hi, 32, hi);
                int128_or(hi, lo, v);
                stack.push(v);
            } else {
                Int128 v;
                // The value is popped even if the target field is bad, so the next expression
                // starts with an empty stack.
                auto st = stack.pop_for_store(v);
                if (st == RelocStack::Status::NoValue)
                    internal_error(ctx_, ">>> Internal error: No value on relocation stack!\n");
                if (st == RelocStack::Status::NotEmpty)
                    internal_error(ctx_, ">>>Internal error: reloc expression stack is not empty!\n");
                if (!c.empty()) {
                    if (!store_fits(v, fs.width))
                        report_plain(ctx_, kError, "relocation value truncated at %lx",
                                     static_cast<unsigned long>(r.r_vaddr));
                    std::uint32_t u = 0;
                    int128_to_u32(v, u);
                    write_field(c, fs, high_first, u);
                }
            }
        } else {
            internal_error(ctx_, ">>> Internal error: illegal reloc expr push instruction\n");
        }
        if (outsec) {
            // Relocation addresses are load addresses, unlike symbol values, so they move by the
            // load distance.
            r.r_vaddr += static_cast<std::uint32_t>(load_delta);
            // Version 0 cannot express a symbol index of 0xFFFF or more. The check follows the
            // renumbering above, as it is the output index that must fit.
            if (ctx_.opt.version == coff::CoffVersion::COFF0 && coff::names_symbol(type) &&
                r.r_symndx != coff::RELOC_HOLDING_SECTION && r.r_symndx >= 0xFFFF)
                report_plain(ctx_, kFatal, "symbol table index error - don't use -v0");
            outsec->relocs.push_back(r);
        }
    }
}

void Writer::copy_section(InputFile& f, const coff::CoffObject& in, InputSection& s) {
    OutputSection& o = *s.out;
    if (static_cast<std::size_t>(s.number) > in.sections.size()) return;
    const coff::CoffSection& is = in.sections[s.number - 1];
    coff::CoffSection& os = out_.sections[o.number - 1];
    if (has_raw_data(o) && s.header.s_size > 0) {
        // Offsets and sizes are in words, the buffers in bytes.
        const std::size_t at = 2 * std::size_t{s.offset};
        if (is.header.s_scnptr == 0 || is.data.size() < 2 * std::size_t{s.header.s_size}) {
            // The most specific fill wins: the input section's, then the output section's, then
            // the option's. With no bytes read, there is nothing to relocate.
            std::uint32_t fill = s.fill_given ? s.fill : o.fill_given() ? o.fill : ctx_.opt.fill;
            fill_words(os.data, at, s.header.s_size, fill);
        } else {
            // Relocated as a separate copy because positions in relocate() count from the start of
            // the input section, not of the output section.
            std::vector<std::uint8_t> data(is.data.begin(), is.data.begin() + 2 * static_cast<long>(s.header.s_size));
            relocate(f, s, is, data, f.header.f_flags & coff::F_BYTES_BE);
            for (std::size_t i = 0; i < data.size() && at + i < os.data.size(); ++i) os.data[at + i] = data[i];
        }
    }
    // Line entries are left out when stripping and for sections that are not loaded, with the same
    // exception for COPY as in has_raw_data.
    if (ctx_.opt.strip ||
        ((o.flags & (coff::STYP_DSECT | coff::STYP_NOLOAD)) && !(o.flags & coff::STYP_COPY)))
        return;
    const std::int32_t delta = static_cast<std::int32_t>(s.new_paddr - is.header.paddr);
    for (coff::CoffLineno l : is.lines) {
        // Line number 0 opens a function, and the address field then holds a symbol index instead
        // of an address.
        if (l.l_lnno == 0) {
            long idx = renumber(l.l_addr);
            if (idx < 0) {
                report_plain(ctx_, kError, "line number (%ld %d) found for abs symbol: section %s, file %s",
                             static_cast<long>(l.l_addr), l.l_lnno, s.name.c_str(), file_label(f).c_str());
                continue;
            }
            // The function's aux entry learns where its line entries start.
            auto it = pos_of_index_.find(idx);
            // Must come before the push below: the current size is the place this entry is about
            // to take in the output section.
            if (it != pos_of_index_.end() && !out_.symbols[it->second].aux.empty())
                lnno_patches_.push_back({it->second, {o.number, static_cast<std::uint32_t>(os.lines.size())}});
            l.l_addr = static_cast<std::uint32_t>(idx);
        } else {
            l.l_addr = static_cast<std::uint32_t>(static_cast<std::int32_t>(l.l_addr) + delta);
        }
        os.lines.push_back(l);
    }
}

void Writer::copy_file(InputFile& f) {
    coff::CoffObject in;
    std::string error;
    coff::ReadOptions ro;
    ro.check_symbol_indexes = false;
    if (!coff::read_object(f.bytes, in, error, ro))
        report_plain(ctx_, kFatal, "can't open %s", file_label(f).c_str());
    // Entries get their output positions as they are added.
    const std::size_t before = out_.symbols.size();
    // Symbols go first, since relocation and line numbers need the slots, the index map and the
    // positions built from them.
    copy_symbols(f, in);
    {
        // Repeats the numbering of the first pass by walking the entries really added, so both
        // have to count the same aux entries. Nothing is added when stripping, and the loop then
        // does nothing.
        long idx = f.first_index;
        for (std::size_t p = before; p < out_.symbols.size(); ++p) {
            out_.symbols[p].index = static_cast<std::uint32_t>(idx);
            pos_of_index_[idx] = p;
            idx += 1 + static_cast<long>(out_.symbols[p].aux.size());
        }
    }
    for (InputSection* s : f.sections)
        if (s->out && !s->dropped() && s->header.s_size > 0) copy_section(f, in, *s);
}

// Skips exactly the symbols that assign_indexes skipped and walks the table in the same order;
// otherwise out_index would not match the place an entry gets.
void Writer::write_globals(bool task_group) {
    bool first = true;
    for (GlobalSymbol& g : ctx_.symbols.all()) {
        if (is_dot_name(g.sym.name) || (g.local_index >= 0 && g.file)) continue;
        if (ctx_.opt.task && task_entry(g) == task_group) continue;
        // Ends the .file chain at the first global. With -t the task group has already done this.
        if (first && last_file_ >= 0 && !ctx_.opt.task)
            out_.symbols[last_file_].sym.n_value = static_cast<std::uint32_t>(g.out_index);
        first = false;
        coff::CoffSymbolEntry e;
        e.sym.n_value = static_cast<std::uint32_t>(g.final_value);
        e.sym.n_scnum = static_cast<std::int16_t>(out_number(g));
        e.sym.n_type = g.sym.type;
        e.sym.n_sclass = g.sym.sclass;
        if (g.section && g.section->dropped()) {
            e.sym.n_scnum = -1;
            e.sym.n_sclass = 0;
            e.sym.n_type = 0;
        }
        bool keep = g.sym.sclass == coff::C_TASKENTRY || (g.flags & kSymKeepGlobal);
        if (ctx_.opt.make_static && g.sym.scnum != 0 && !keep) {
            // A load label keeps its link to the load address by turning into the static class
            // made for that, not into an ordinary static.
            if (e.sym.n_sclass == coff::C_EXTLOADLABEL) e.sym.n_sclass = coff::C_LOADLABEL;
            else if (e.sym.n_sclass != 0) e.sym.n_sclass = coff::C_STAT;
        }
        for (coff::CoffAuxEntry x : g.aux) {
            if (!ctx_.opt.no_tag_merge && g.file && x.x_tagndx() > 0) {
                // Only the merged tags are consulted; newidx_ by now describes the last file
                // copied, which need not be the one that defined this symbol.
                long m = merged_tag_index(ctx_, *g.file, x.x_tagndx());
                if (m >= 0) x.set_u32(0, static_cast<std::uint32_t>(m));
            }
            e.aux.push_back(x);
        }
        e.index = static_cast<std::uint32_t>(g.out_index);
        add_symbol(std::move(e), g.sym.name);
    }
}

// The steps depend on each other: indexes come before any copying, section buffers before their
// contents, all symbols before the count check, and the layout before line offsets are patched.
void Writer::run() {
    LinkOptions& opt = ctx_.opt;
    // 1. Refuse a link with errors.
    if (ctx_.messages.highest >= kFatal || (ctx_.messages.highest >= kError && !(opt.relocatable && opt.absolute)))
        report_plain(ctx_, kFatal, "errors in input - %s not built", opt.output_name.c_str());
    out_.version = opt.version;
    // Concerns the file's own structures; the byte order of section contents follows
    // byte_order_flags.
    out_.order = coff::ByteOrder::Little;
    // The raw data of all sections (two bytes a word) must fit the format's
    // 32-bit file offsets; it is checked before any of it is made.
    std::uint64_t raw_bytes = 0;
    for (const OutputSection* o : ctx_.outputs)
        if (has_raw_data(*o)) raw_bytes += 2 * std::uint64_t{o->size};
    if (raw_bytes > 0xFFFFFFFFu)
        report_plain(ctx_, kFatal, "output file %s would be larger than the object format allows",
                     opt.output_name.c_str());
    assign_indexes();
    // 3. Section headers.
    for (OutputSection* o : ctx_.outputs) {
        coff::CoffSection s;
        if (coff::set_section_name(out_, s, o->name)) {
            std::string cut = o->name.substr(0, 8);
            report_plain(ctx_, kWarning, "section name \"%s\" is too long for desired COFF format, truncating to \"%s\"",
                         o->name.c_str(), cut.c_str());
        }
        s.name = o->name;
        s.header.paddr = o->paddr;
        s.header.vaddr = o->vaddr;
        s.header.s_size = o->size;
        s.header.s_flags = o->flags;
        if (s.header.s_flags & coff::STYP_COPY) s.header.s_flags ^= coff::STYP_DSECT;
        s.header.s_page = static_cast<std::uint16_t>(o->page);
        if (opt.version != coff::CoffVersion::COFF2) {
            // Earlier versions have 16-bit counts, so 65535 is the most they can state. Line
            // entries are exempt when stripping because none are written.
            if (o->nreloc > 65535) report_plain(ctx_, kFatal, "too many reloc entries for desired COFF format");
            if (o->nlnno > 65535 && !opt.strip)
                report_plain(ctx_, kFatal, "too many line number entries for desired COFF format");
            if (s.header.s_flags > 65535) report_plain(ctx_, kFatal, "too many section flags for desired COFF format");
        }
        // The page field is 16 bits wide in version 2, 8 bits before it.
        const int max_page = opt.version == coff::CoffVersion::COFF2 ? 0xFFFF : 0xFF;
        if (o->page < 0 || o->page > max_page)
            report_plain(ctx_, kFatal, "invalid page number for desired COFF format");
        // Filled in full first, so that gaps between input sections keep the fill value after the
        // copies are laid over it.
        if (has_raw_data(*o)) {
            s.data.assign(2 * std::size_t{o->size}, 0);
            fill_words(s.data, 0, o->size, o->fill_given() ? o->fill : opt.fill);
        }
        // One entry per output section in the order of ctx_.outputs, the order layout_output
        // numbers them in; code elsewhere reaches a section as number - 1.
        out_.sections.push_back(std::move(s));
    }
    // 4. Section data and local symbols, file by file.
    for (InputFile& f : ctx_.inputs) copy_file(f);
    // 5.
    if (ctx_.messages.highest >= kFatal)
        report_plain(ctx_, kFatal, "symbol referencing errors - %s not built", opt.output_name.c_str());
    if (opt.absolute && ctx_.messages.highest >= kError)
        report_plain(ctx_, kWarning, "output file %s not executable", opt.output_name.c_str());
    // 8. Merged entries and globals.
    if (!opt.strip) {
        // Same order as in assign_indexes, since the indexes already used in relocations rest on
        // it.
        if (opt.task) write_task_group();
        write_merged(ctx_, out_);
        write_globals();
    }
    long written = 0;
    // Counts a symbol as one plus its aux entries, as the numbering did. A difference from total_
    // means references inside the output point at wrong entries.
    for (const auto& e : out_.symbols) written += 1 + static_cast<long>(e.aux.size());
    if (opt.strip) {
        out_.symbols.clear();
        written = total_ = 0;
    } else if (written != total_) {
        report_plain(ctx_, kError, "internal error: noutsyms = %ld, tnumsyms = %ld\n", written, total_);
    }
    if (ctx_.messages.highest >= kError && !(opt.relocatable && opt.absolute))
        report_plain(ctx_, kFatal, "errors in input - %s not built", opt.output_name.c_str());
    // 9. Headers.
    coff::CoffOptionalHeader oh;
    oh.o_vstamp = static_cast<std::uint16_t>(opt.version_stamp);
    // Each flag lets only the first section of that name supply the header values, and also feeds
    // the warnings below.
    bool text = false, data = false, bss = false;
    for (const OutputSection* o : ctx_.outputs) {
        if (o->name == ".text" && !text) {
            text = true;
            oh.o_tsize = o->size;
            oh.o_text_start = o->paddr;
        } else if (o->name == ".data" && !data) {
            data = true;
            oh.o_dsize = o->size;
            oh.o_data_start = o->paddr;
        } else if (o->name == ".bss" && !bss) {
            bss = true;
            oh.o_bsize = o->size;
        }
    }
    if (opt.warn) {
        if (!text) report_plain(ctx_, kWarning, "output file has no .text section");
        if (!data) report_plain(ctx_, kWarning, "output file has no .data section");
        if (!bss) report_plain(ctx_, kWarning, "output file has no .bss section");
    }
    if (ctx_.entry) oh.o_entry = static_cast<std::uint32_t>(ctx_.entry->final_value);
    out_.optional = oh;
    std::uint16_t flags = static_cast<std::uint16_t>(ctx_.proc_flags.value_or(0) | ctx_.byte_order_flags);
    if (!opt.no_tag_merge) flags |= coff::F_TAGSMERGED;
    // F_RELFLG states that relocations have been removed, so it is set for anything but a
    // relocatable link.
    if (!opt.relocatable) flags |= coff::F_RELFLG;
    // Marked executable only if the highest severity is still 0.
    if (opt.absolute && ctx_.messages.highest == 0) flags |= coff::F_EXEC;
    if (opt.strip) flags |= coff::F_LNNO | coff::F_LSYMS;
    out_.header.f_flags = flags;
    out_.header.f_timdat = static_cast<std::uint32_t>(ctx_.stamp.seconds);
    // Has to run before the patches, which need each section's file offset for its line entries.
    coff::layout_object(out_);
    for (auto& [pos, where] : lnno_patches_) {
        const coff::CoffSection& s = out_.sections[where.first - 1];
        // Offset 8 of a function's aux entry is the file position of its first line entry: the
        // section's table start plus one entry size for each line before it.
        out_.symbols[pos].aux[0].set_u32(8, s.header.s_lnnoptr + coff::kLinenoSize * where.second);
    }
    std::vector<std::uint8_t> bytes;
    std::string error;
    // The image is built in memory before the file is opened, so a failure here does not truncate
    // an existing output.
    if (!coff::write_object(out_, bytes, error))
        report_plain(ctx_, kFatal, "I/O error on output file %s", opt.output_name.c_str());
    std::ofstream file(opt.output_name, std::ios::binary | std::ios::trunc);
    if (!file) report_plain(ctx_, kFatal, "can't create output file %s", opt.output_name.c_str());
    ctx_.output_opened = true;
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so testing the stream afterwards also catches errors that the
    // write itself did not show.
    file.close();
    if (!file) report_plain(ctx_, kFatal, "I/O error on output file %s", opt.output_name.c_str());
}

}  // namespace

// Must run before relocate_symbols and write_output, which read the numbers and addresses set
// here. Numbers start at 1 as COFF requires. An input section at offset 0x20 of an output section
// loaded at 0x100 gets load address 0x120, and its run address likewise.
void layout_output(LinkContext& ctx) {
    int n = 0;
    for (OutputSection* o : ctx.outputs) {
        o->number = ++n;
        for (InputSection* s : o->members) {
            s->new_vaddr = o->vaddr + s->offset;
            s->new_paddr = o->paddr + s->offset;
        }
    }
}

// Turns input values into output addresses by the distance each section moved: 0x90 in a section
// that went from 0x80 to 0x200 becomes 0x210. Dot symbols are instead relative to the run address
// of their output section. Symbols without a section keep their value.
void relocate_symbols(LinkContext& ctx) {
    for (auto& [d, o] : ctx.dot_symbols) d->final_value = static_cast<std::int32_t>(o->paddr) + d->sym.value;
    for (GlobalSymbol& g : ctx.symbols.all()) {
        if (is_dot_name(g.sym.name)) continue;
        std::int32_t delta = 0;
        if (g.section && g.section->dropped()) {
            // Its definition is left out with its section.
            g.sym.sclass = 0;
            g.sym.type = 0;
        }
        if (g.section && !g.section->dropped()) {
            const InputSection& s = *g.section;
            delta = g.sym.sclass == coff::C_EXTLOADLABEL ? static_cast<std::int32_t>(s.new_vaddr - s.header.vaddr)
                                                         : static_cast<std::int32_t>(s.new_paddr - s.header.paddr);
        }
        // Added as unsigned numbers, so a sum past the signed range wraps instead of being
        // undefined.
        g.final_value = static_cast<std::int32_t>(static_cast<std::uint32_t>(g.sym.value) +
                                                  static_cast<std::uint32_t>(delta));
    }
}

// Expects layout_output and relocate_symbols to have run on the same context.
void write_output(LinkContext& ctx) { Writer(ctx).run(); }

}  // namespace kv::link
