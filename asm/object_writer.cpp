#include "asm/object_writer.hpp"

#include <cstdio>
#include <filesystem>

#include "asm/context.hpp"
#include "asm/expr.hpp"
#include "asm/versions.hpp"
#include "common/alloc.hpp"
#include "common/paths.hpp"

namespace kvasm {

namespace coff = kv::coff;

std::uint32_t ObjectTable::append(ObjEntry e) {
    if (e.sclass == kClassFile || e.sclass == 13) e.scnum = -2;
    if (e.name.size() > 8) e.name_offset = strings.add(e.name);
    std::uint32_t index = main_count;
    main_count += 1u + e.numaux;
    main.push_back(std::move(e));
    return index;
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

void add_file_symbol(AsmContext& ctx, const std::string& source) {
    kv::PathParts parts = kv::split_path(source);
    ObjEntry e;
    e.name = parts.base;
    if (!parts.ext.empty()) e.name += "." + parts.ext;
    e.sclass = kClassFile;
    e.type = 0;
    ctx.obj.append(std::move(e));
}

namespace {

// Reports a failed write and removes the partial object (only a plain file:
// a device named as the object stays).
[[noreturn]] void object_failure(const std::string& name, const char* text) {
    std::printf(text, name.c_str());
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
        s.symbol_index = static_cast<std::int32_t>(t.append(std::move(e)));
    }
    // Defined globals, then external references, in chain-walk order.
    ctx.syms.walk([&](SymbolEntry& s) {
        if (!s.defined() || !s.global() || (s.flags & kFlEntered) || s.predefined()) return;
        std::int16_t scnum = (s.flags & kFlAbsolute) || !s.section
                                 ? std::int16_t{-1}
                                 : static_cast<std::int16_t>(s.section->number);
        std::uint8_t sclass = (s.flags & kFlLoadLabel) ? kClassExtLoadLabel
                              : (s.flags & kFlRegister) ? kClassExtRegSym
                                                        : kClassExt;
        t.append_symbol(s, s.value, scnum, sclass);
    });
    ctx.syms.walk([&](SymbolEntry& s) {
        if (s.defined() || !(s.flags & kFlUsed) || (s.flags & kFlEntered)) return;
        t.append_symbol(s, 0, 0, (s.flags & kFlRegister) ? kClassExtRegSym : kClassExt);
    });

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
        for (const RelocEntry& r : s.relocs) {
            coff::CoffRelocation cr;
            cr.r_vaddr = r.vaddr;
            cr.r_extra = r.extra;
            cr.r_type = static_cast<std::uint16_t>(r.type & ~kRelocSectionRef);
            cr.r_symndx = r.symndx;
            if (r.type & kRelocSectionRef) {
                cr.r_symndx = r.section == &s ? 0xFFFFFFFFu
                                              : static_cast<std::uint32_t>(r.section->symbol_index);
            } else if (r.type < 0x4000 || r.type == kRelopPushSym) {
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
        if (s.name.size() <= 8) continue;
        for (const ObjEntry& e : t.main)
            if (e.sclass == kClassStat && e.scnum == s.number && e.name == s.name && e.numaux == 1)
                obj.sections[i].header.s_name = coff::CoffName::make_offset(e.name_offset);
    }
    for (const ObjEntry& e : t.main) {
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

    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!coff::write_object(obj, bytes, error)) {
        std::fclose(f);
        object_failure(ctx.object_name, "\n>> Cannot write object file : %s\n");
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) object_failure(ctx.object_name, "\n>> Cannot write object file : %s\n");
}

}  // namespace kvasm
