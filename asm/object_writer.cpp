/*
 * Collects the symbol entries, line numbers and fix-ups of an assembly and writes them as a
 * little-endian COFF2 object file. Entries go into a main and a second array; an index counts
 * table slots, auxiliary records included, not array positions. append_entry links functions and
 * blocks through a stack of open ones, and tags through the last tag seen. write_object_file comes
 * last: it adds section and global symbols, completes the second array's indexes, converts
 * relocations, lays the file out and patches what depends on the layout.
 */
#include "asm/object_writer.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "asm/context.hpp"
#include "asm/expr.hpp"
#include "asm/versions.hpp"
#include "common/alloc.hpp"
#include "common/paths.hpp"

namespace kvasm {

namespace coff = kv::coff;

std::uint32_t aux_u32(const std::array<std::uint8_t, 18>& aux, int offset) {
    // Bytes are stored low first; each is widened before the shift so that a top byte of 0x80 or
    // more does not reach a sign bit.
    return static_cast<std::uint32_t>(aux[offset]) | static_cast<std::uint32_t>(aux[offset + 1]) << 8 |
           static_cast<std::uint32_t>(aux[offset + 2]) << 16 |
           static_cast<std::uint32_t>(aux[offset + 3]) << 24;
}

void set_aux_u32(std::array<std::uint8_t, 18>& aux, int offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) aux[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void set_aux_u16(std::array<std::uint8_t, 18>& aux, int offset, std::uint16_t v) {
    aux[offset] = static_cast<std::uint8_t>(v);
    aux[offset + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Returns the entry's slot index, the number COFF references use. An entry with one auxiliary
// record takes two slots: after a first such entry main_count is 2 and main_pos is {0, 0}, and the
// next entry gets index 2 at array position 1.
std::uint32_t ObjectTable::append(ObjEntry e) {
    // COFF has eight bytes for an inline name; a longer one goes to the string table, and its
    // offset is kept for name_field and the section headers.
    if (e.name.size() > 8) e.name_offset = strings.add(e.name);
    std::uint32_t index = main_count;
    main_count += 1u + e.numaux;
    for (int i = 0; i <= e.numaux; ++i) main_pos.push_back(main.size());
    main.push_back(std::move(e));
    return index;
}

void ObjectTable::append_second(ObjEntry e, SymbolEntry* s) {
    if (e.name.size() > 8) e.name_offset = strings.add(e.name);
    if (s) {
        // Only the place within the second array is known yet; the final index waits until the
        // main array stops growing.
        second_symbols.push_back({s, second_count});
        // Keeps write_object_file from adding the symbol again as a global or external.
        s->flags |= kFlEntered;
    }
    second_count += 1u + e.numaux;
    for (int i = 0; i <= e.numaux; ++i) second_pos.push_back(second.size());
    second.push_back(std::move(e));
}

std::array<std::uint8_t, 18>& ObjectTable::aux_at(std::uint32_t aux_index) {
    return main[main_pos[aux_index]].aux;
}

void ObjectTable::append_symbol(SymbolEntry& s, std::uint32_t value, std::int16_t scnum,
                                std::uint8_t sclass) {
    ObjEntry e;
    e.name = s.name;
    e.value = value;
    e.scnum = scnum;
    e.sclass = sclass;
    e.type = 4;
    s.coff_index = static_cast<std::int32_t>(append(std::move(e)));
    s.flags |= kFlEntered;
}

// Fills in the fields that depend on the current section and the open blocks, then appends. A
// mismatched end is reported, but its entry is still appended. Stack kind 1 is a function symbol,
// kind 3 an opened block or function body.
std::uint32_t append_entry(AsmContext& ctx, ObjEntry e) {
    ObjectTable& t = ctx.obj;
    // The index this entry will get; its auxiliary record, if any, is at count + 1.
    const std::uint32_t count = t.main_count;
    SectionRecord& sec = ctx.cur();
    auto top_is = [&](int kind) { return !t.blocks.empty() && t.blocks.back().kind == kind; };
    switch (e.sclass) {
    case kClassStrTag:
    case kClassUnTag:
    case kClassEnTag:
        e.scnum = -2;
        e.numaux = 1;
        t.tag_aux = count + 1;
        break;
    case kClassTypedef:
    case kClassFile:
        e.scnum = -2;
        break;
    case kClassBlock:
    case kClassFcn: {
        e.value = sec.lc;
        e.scnum = static_cast<std::int16_t>(sec.number);
        e.numaux = 1;
        bool begins = e.name.size() > 1 && e.name[1] == 'b';
        if (e.sclass == kClassBlock) {
            if (begins) {
                t.blocks.push_back({3, count + 1});
            } else if (top_is(3)) {
                std::uint32_t at = t.blocks.back().aux_index;
                t.blocks.pop_back();
                // The opening entry learns the index just past its end: an end entry at 10 takes
                // slots 10 and 11, so 12 is stored.
                set_aux_u32(t.aux_at(at), 12, count + 2);
            } else {
                ctx.report(0x0801);
            }
            break;
        }
        if (begins) {
            if (!top_is(1)) ctx.report(0x000d);
            t.blocks.push_back({3, count + 1});
            break;
        }
        if (!top_is(3)) {
            ctx.report(0x0801);
            break;
        }
        // The .bf record is completed only now, so endfunc_mask and endfunc_frame must be set
        // before the .ef entry is passed in.
        std::uint32_t bf = t.blocks.back().aux_index;
        t.blocks.pop_back();
        auto& bf_aux = t.aux_at(bf);
        set_aux_u32(bf_aux, 12, count + 2);
        set_aux_u32(bf_aux, 0, t.endfunc_mask);
        set_aux_u16(bf_aux, 6, static_cast<std::uint16_t>(t.function_lines));
        set_aux_u32(bf_aux, 8, t.endfunc_frame);
        if (top_is(1)) {
            std::uint32_t fn = t.blocks.back().aux_index;
            t.blocks.pop_back();
            auto& fn_aux = t.aux_at(fn);
            set_aux_u32(fn_aux, 12, count + 2);
            // Offset 4 held the start address until now and becomes the size: opened at 0x100 and
            // closed at 0x140 gives 0x40.
            set_aux_u32(fn_aux, 4, sec.lc - aux_u32(fn_aux, 4));
        }
        break;
    }
    case kClassEos:
        e.scnum = -2;
        e.numaux = 1;
        // With a negative tag_aux there is no tag to link to, and the entry is appended unlinked.
        if (t.tag_aux >= 0) {
            auto tag_aux = static_cast<std::uint32_t>(t.tag_aux);
            set_aux_u32(t.aux_at(tag_aux), 12, count + 2);
            set_aux_u32(e.aux, 0, tag_aux - 1);
            set_aux_u32(e.aux, 4, aux_u32(t.aux_at(tag_aux), 4));
            e.type = t.entry_at(tag_aux - 1).type;
        }
        break;
    default:
        // Bits 4 and 5 of a COFF type hold the first derivation, where 2 means function: for 0x24,
        // (0x24 >> 4) & 3 is 2.
        if (((e.type >> 4) & 3) == 2) {
            t.blocks.push_back({1, count + 1});
            e.numaux = 1;
            set_aux_u32(e.aux, 4, sec.lc);
            // For now this is an index into the section's line entries, taken before the opening
            // entry is added; write_object_file turns it into a file offset.
            set_aux_u32(e.aux, 8, static_cast<std::uint32_t>(sec.lines.size()));
            // Has to precede the append below, since the fix-up records main_count + 1 as this
            // function's auxiliary slot.
            add_line_entry(ctx, count, 0, true);
        }
        break;
    }
    return t.append(std::move(e));
}

void add_line_entry(AsmContext& ctx, std::uint32_t addr, std::uint16_t line, bool opens_function) {
    ObjectTable& t = ctx.obj;
    SectionRecord& sec = ctx.cur();
    sec.lines.push_back({addr, line});
    if (opens_function) {
        t.function_lines = 0;
        t.function_fixups.push_back({&sec, t.main_count + 1});
    } else {
        ++t.function_lines;
    }
}

// To be called just before the entry concerned is appended, as the current count is taken for its
// index. The pointer is read only in write_object_file, so the tag may get its index later, but
// the pointed-to value must live until then.
void add_tag_fixup(AsmContext& ctx, const std::int32_t* tag_index, bool second) {
    ObjectTable& t = ctx.obj;
    t.tag_fixups.push_back({tag_index, second ? t.second_count : t.main_count, second});
}

// Wraps the line entries of each initialised section in a function named $ASM$. The section's
// first line entry must be a function opener, because its addr is overwritten with the symbol
// index.
void add_assembly_function_entries(AsmContext& ctx) {
    ObjectTable& t = ctx.obj;
    for (SectionRecord& s : ctx.sections.all()) {
        if (s.kind == kKindUninit || s.lines.empty()) continue;
        std::uint32_t count = t.main_count;
        // These fix-ups were recorded before the function's index was known; they now point at the
        // $ASM$ auxiliary record.
        for (ObjectTable::FunctionFixup& f : t.function_fixups)
            if (f.section == &s) f.aux_index = count + 1;
        std::uint16_t nlines = static_cast<std::uint16_t>(s.lines.size() - 1);
        ObjEntry fn;
        fn.name = "$ASM$";
        fn.sclass = kClassStat;
        fn.type = 0x20;
        fn.value = s.first_line_addr;
        fn.scnum = static_cast<std::int16_t>(s.number);
        fn.numaux = 1;
        set_aux_u32(fn.aux, 4, s.lc);
        // Three entries with one auxiliary record each take six slots, so count + 6 is the first
        // slot after .ef.
        set_aux_u32(fn.aux, 12, count + 6);
        s.lines.front().addr = count;
        t.append(std::move(fn));
        ObjEntry bf;
        bf.name = ".bf";
        bf.sclass = kClassFcn;
        bf.value = s.first_line_addr;
        bf.scnum = static_cast<std::int16_t>(s.number);
        bf.numaux = 1;
        set_aux_u16(bf.aux, 4, 1);
        set_aux_u16(bf.aux, 6, nlines);
        set_aux_u32(bf.aux, 12, count + 6);
        t.append(std::move(bf));
        ObjEntry ef;
        ef.name = ".ef";
        ef.sclass = kClassFcn;
        ef.value = s.first_line_addr + s.lc;
        ef.scnum = static_cast<std::int16_t>(s.number);
        ef.numaux = 1;
        set_aux_u16(ef.aux, 4, s.lines.back().line);
        set_aux_u16(ef.aux, 6, nlines);
        set_aux_u32(ef.aux, 12, count + 6);
        t.append(std::move(ef));
    }
}

void add_file_symbol(AsmContext& ctx, const std::string& source) {
    kv::PathParts parts = kv::split_path(source);
    ObjEntry e;
    e.name = parts.base;
    if (!parts.ext.empty()) e.name += "." + parts.ext;
    e.sclass = kClassFile;
    e.type = 0;
    append_entry(ctx, std::move(e));
}

namespace {

// Reports a failed write and removes the partial object (only a plain file:
// a device named as the object stays).
[[noreturn]] void object_failure(const std::string& name, const char* text, int error = 0) {
    std::printf(text, name.c_str());
    if (error) std::printf(" (%s)", std::strerror(error));
    std::fputs("\n", stdout);
    std::error_code ec;
    if (std::filesystem::is_regular_file(name, ec)) std::remove(name.c_str());
    throw kv::ProgramExit{1};
}

coff::CoffName name_field(const ObjEntry& e) {
    if (e.name.size() > 8) return coff::CoffName::make_offset(e.name_offset);
    return coff::CoffName::make_inline(e.name);
}

}  // namespace

void write_object_file(AsmContext& ctx) {
    std::FILE* f = std::fopen(ctx.object_name.c_str(), "wb");
    if (!f) {
        std::printf("\n>> Cannot open object file : %s\n", ctx.object_name.c_str());
        throw kv::ProgramExit{1};
    }
    ObjectTable& t = ctx.obj;

    // Section symbols.
    for (SectionRecord& s : ctx.sections.all()) {
        ObjEntry e;
        e.name = s.name;
        e.sclass = kClassStat;
        e.scnum = static_cast<std::int16_t>(s.number);
        e.type = 0;
        e.value = s.start;
        e.numaux = 1;
        std::uint32_t size = s.lc - s.start;
        coff::CoffAuxEntry aux;
        aux.set_u32(0, size);
        aux.set_u16(4, static_cast<std::uint16_t>(s.relocs.size()));
        aux.set_u16(6, static_cast<std::uint16_t>(s.lines.size()));
        e.aux = aux.bytes;
        // Relocations against another section use this index, so it must be set before they are
        // converted below.
        s.symbol_index = static_cast<std::int32_t>(t.append(std::move(e)));
    }
    // Defined globals, then external references, in chain-walk order.
    for (SymbolEntry* sp : ctx.syms.select([](const SymbolEntry& s) {
             return s.defined() && s.global() && !(s.flags & kFlEntered) && !s.predefined();
         })) {
        SymbolEntry& s = *sp;
        // Section number -1 is COFF's mark for an absolute value; the 0 given to external
        // references below means undefined.
        std::int16_t scnum = (s.flags & kFlAbsolute) || !s.section
                                 ? std::int16_t{-1}
                                 : static_cast<std::int16_t>(s.section->number);
        std::uint8_t sclass = (s.flags & kFlLoadLabel) ? kClassExtLoadLabel
                              : (s.flags & kFlRegister) ? kClassExtRegSym
                                                        : kClassExt;
        t.append_symbol(s, s.value, scnum, sclass);
    }
    for (SymbolEntry* sp : ctx.syms.select([](const SymbolEntry& s) {
             return !s.defined() && (s.flags & kFlUsed) && !(s.flags & kFlEntered);
         }))
        t.append_symbol(*sp, 0, 0, (sp->flags & kFlRegister) ? kClassExtRegSym : kClassExt);
    // The main array is complete: the second array's symbols get their indexes.
    for (auto& [sym, pos] : t.second_symbols)
        sym->coff_index = static_cast<std::int32_t>(t.main_count + pos);

    coff::CoffObject obj;
    obj.version = coff::CoffVersion::COFF2;
    obj.order = coff::ByteOrder::Little;
    obj.header.f_timdat = static_cast<std::uint32_t>(ctx.stamp.seconds);
    obj.header.f_flags = version_file_flags(ctx);
    for (SectionRecord& s : ctx.sections.all()) {
        coff::CoffSection cs;
        cs.name = s.name;
        if (s.name.size() <= 8) cs.header.s_name = coff::CoffName::make_inline(s.name);
        cs.header.paddr = s.start;
        cs.header.vaddr = s.start;
        cs.header.s_size = s.lc - s.start;
        cs.header.s_flags = s.flags;
        if (s.kind != kKindUninit) cs.data = s.data;
        cs.relocs.reserve(s.relocs.size());
        cs.lines.reserve(s.lines.size());
        for (const RelocEntry& r : s.relocs) {
            coff::CoffRelocation cr;
            cr.r_vaddr = r.vaddr;
            cr.r_extra = r.extra;
            cr.r_type = static_cast<std::uint16_t>(r.type & ~kRelocSectionRef);
            cr.r_symndx = r.symndx;
            if (r.type & kRelocSectionRef) {
                // 0xFFFFFFFF stands for the section that holds the relocation; another section is
                // named by its symbol's index.
                cr.r_symndx = r.section == &s ? 0xFFFFFFFFu
                                              : static_cast<std::uint32_t>(r.section->symbol_index);
            } else if (r.type < 0x4000 || r.type == kRelopPushSym) {
                // A symbol without an index falls back to 0; types that match neither branch keep
                // the symndx already stored in the relocation.
                cr.r_symndx = r.symbol && r.symbol->coff_index >= 0
                                  ? static_cast<std::uint32_t>(r.symbol->coff_index)
                                  : 0;
            }
            cs.relocs.push_back(cr);
        }
        for (const LineEntry& l : s.lines) cs.lines.push_back({l.addr, l.line});
        obj.sections.push_back(std::move(cs));
    }
    // Long section names share the string-table entry of their section symbol.
    for (std::size_t i = 0; i < obj.sections.size(); ++i) {
        const SectionRecord& s = ctx.sections.all()[i];
        if (s.name.size() > 8)
            obj.sections[i].header.s_name = coff::CoffName::make_offset(
                t.entry_at(static_cast<std::uint32_t>(s.symbol_index)).name_offset);
    }
    // Main must come before second, because the second array's indexes were computed as main_count
    // plus position.
    std::vector<const ObjEntry*> entries;
    for (const ObjEntry& e : t.main) entries.push_back(&e);
    for (const ObjEntry& e : t.second) entries.push_back(&e);
    obj.symbols.reserve(entries.size());
    for (const ObjEntry* ep : entries) {
        const ObjEntry& e = *ep;
        coff::CoffSymbolEntry se;
        se.name = e.name;
        se.sym.n_name = name_field(e);
        se.sym.n_value = e.value;
        se.sym.n_scnum = e.scnum;
        se.sym.n_type = e.type;
        se.sym.n_sclass = e.sclass;
        se.sym.n_numaux = e.numaux;
        if (e.numaux) {
            coff::CoffAuxEntry aux;
            aux.bytes = e.aux;
            se.aux.push_back(aux);
        }
        obj.symbols.push_back(std::move(se));
    }
    obj.strings = t.strings;
    obj.strings.present = !t.strings.bytes.empty();
    coff::layout_object(obj);
    for (std::size_t i = 0; i < obj.sections.size(); ++i) {
        if (ctx.sections.all()[i].kind != kKindUninit) continue;
        obj.sections[i].header.s_scnptr = 0;
        obj.sections[i].header.s_relptr = 0;
        obj.sections[i].header.s_lnnoptr = 0;
    }
    // Fix-ups now that the layout is known: functions' line-entry pointers,
    // then tag indexes.
    auto aux_of = [&](std::uint32_t aux_index, bool second) -> coff::CoffAuxEntry* {
        const auto& positions = second ? t.second_pos : t.main_pos;
        if (aux_index >= positions.size()) return nullptr;
        // Second-array entries follow the main ones in obj.symbols, so they shift by main.size(),
        // which counts entries and not slots.
        std::size_t pos = (second ? t.main.size() : 0) + positions[aux_index];
        auto& aux = obj.symbols[pos].aux;
        return aux.empty() ? nullptr : &aux.front();
    };
    for (const ObjectTable::FunctionFixup& fx : t.function_fixups) {
        std::size_t sec = static_cast<std::size_t>(fx.section->number - 1);
        // A COFF line entry takes 6 bytes: with the section's entries at 0x200, index 3 becomes
        // 0x212.
        if (coff::CoffAuxEntry* a = aux_of(fx.aux_index, false))
            a->set_u32(8, obj.sections[sec].header.s_lnnoptr + 6 * a->u32_at(8));
    }
    for (const ObjectTable::TagFixup& tx : t.tag_fixups) {
        coff::CoffAuxEntry* a = aux_of(tx.at + 1, tx.second);
        if (a && tx.tag_index) a->set_u32(0, static_cast<std::uint32_t>(*tx.tag_index));
    }

    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!coff::write_object(obj, bytes, error)) {
        // Closed before object_failure removes the file, since some platforms refuse to delete an
        // open one.
        std::fclose(f);
        object_failure(ctx.object_name, "\n>> Cannot write object file : %s");
    }
    errno = 0;
    int write_error = 0;
    // errno was cleared beforehand, so zero here means the library gave no reason, and EIO stands
    // in.
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) write_error = errno ? errno : EIO;
    errno = 0;
    // Buffered bytes may be written only at close, so its result counts too; an earlier write
    // error is kept.
    if (std::fclose(f) != 0 && !write_error) write_error = errno ? errno : EIO;
    if (write_error) object_failure(ctx.object_name, "\n>> Cannot write object file : %s", write_error);
}

}  // namespace kvasm
