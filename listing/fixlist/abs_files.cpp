/*
 * Turns the symbols of a linked file into assembly text that fixes the linked addresses and then
 * copies the source in. collect walks the symbol table once; classify, abs_name and abs_text then
 * work on the records it built. The order of the table matters, because a section or local symbol
 * belongs to the file symbol most recently met.
 */
#include "listing/fixlist/abs_files.hpp"

#include <cstdio>

#include "archive/arpath.hpp"
#include "listing/coff_input.hpp"

namespace kv::fixlist {
namespace {

constexpr std::size_t kGlobalNameCapacity = 129;
// A global stays out of a file's ".setsym" lines when a local of that file
// has the same first 14 characters.
constexpr std::size_t kLocalCompare = 14;

bool is_file_symbol(const coff::CoffObject& obj, const coff::CoffSymbolEntry& e) {
    if (obj.version == coff::CoffVersion::COFF2) return e.sym.n_sclass == coff::C_FILE;
    // Older versions keep the source name in the auxiliary entry.
    return e.name == ".file" && !e.aux.empty();
}

std::string hex4(std::uint32_t value) {
    char buf[16];
    // Keeps the low 16 bits, padded to four lower-case digits: 0x12345 gives "2345".
    std::snprintf(buf, sizeof buf, "%.4hx", static_cast<unsigned short>(value & 0xFFFF));
    return buf;
}

std::string without_dot(const std::string& ext) { return !ext.empty() && ext[0] == '.' ? ext.substr(1) : ext; }

}  // namespace

LinkedProgram collect(const coff::CoffObject& obj) {
    LinkedProgram p;
    // Points into p.sources, whose push_back may move the records, so it is set anew after each
    // one. While it is null, before the first file symbol, sections and locals are dropped but
    // globals are kept.
    SourceRecord* current = nullptr;
    for (const coff::CoffSymbolEntry& e : obj.symbols) {
        if (is_file_symbol(obj, e)) {
            const std::string name = listing::file_symbol_name(obj, e);
            current = nullptr;
            for (SourceRecord& r : p.sources) {
                // A repeated source name goes on filling its first record, so each name has one
                // record.
                if (r.name == name) current = &r;
            }
            if (current == nullptr) {
                p.sources.push_back(SourceRecord{name, {}, {}});
                current = &p.sources.back();
            }
            continue;
        }
        const std::uint8_t sclass = e.sym.n_sclass;
        // Must follow the file test, or a file symbol carrying this section number would be lost.
        if (e.sym.n_scnum == coff::N_DEBUG) continue;
        // A static symbol of type 0 is taken as a section; one with another type falls through to
        // the locals.
        if (sclass == coff::C_STAT && e.sym.n_type == 0) {
            if (current) current->sections.push_back(SectionEntry{e.name, e.sym.n_value});
        } else if (sclass == 2 || sclass == 20 || sclass == 21) {
            p.globals.push_back(GlobalEntry{e.name.substr(0, kGlobalNameCapacity), e.sym.n_value});
        } else if (current) {
            current->locals.push_back(e.name);
        }
    }
    return p;
}

SourceKind classify(const std::string& name, const Extensions& ext) {
    const std::string e = ar::path_split(name).ext;
    // Tested first, so header wins when both extensions are set to the same text.
    if (e == without_dot(ext.header)) return SourceKind::Header;
    if (e == without_dot(ext.c)) return SourceKind::C;
    return SourceKind::Assembly;
}

std::string abs_name(const std::string& source) {
    // Only the last path component: the file symbols of a linked file may
    // point anywhere ("../../z.c", absolute paths), the .abs files go into
    // the current folder.
    const std::size_t sep = source.find_last_of("\\/:");
    std::string name = sep == std::string::npos ? source : source.substr(sep + 1);
    ar::path_set_extension(name, "abs", true);
    return name;
}

std::string abs_text(const LinkedProgram& program, const SourceRecord& source, SourceKind kind,
                     const Extensions& ext) {
    std::string out = "          .nolist\n";
    for (const GlobalEntry& g : program.globals) {
        bool shadowed = false;
        for (const std::string& l : source.locals) {
            // Names shorter than 14 characters are compared whole: "foo" does not shadow "foobar".
            if (g.name.compare(0, kLocalCompare, l, 0, kLocalCompare) == 0) {
                shadowed = true;
                break;
            }
        }
        if (shadowed) continue;
        std::string name = g.name;
        if (name.size() < 8) name.resize(8, ' ');
        // The 0 in front makes the number start with a digit: 0xff00 is written as 0ff00h.
        out += name + "  .setsym     0" + hex4(g.value) + "h\n";
    }
    for (const SectionEntry& s : source.sections) {
        out += "          .setsect    \"" + s.name + "\",0" + hex4(s.value) + "h\n";
    }
    out += "          .list\n";
    out += "          .text\n";
    std::string copy = source.name;
    // For a C source its assembly file is copied instead: with the default extension "src/z.c"
    // becomes "src/z.asm". The folder stays, unlike in abs_name.
    if (kind == SourceKind::C) ar::path_set_extension(copy, ext.assembly, true);
    out += "          .copy       \"" + copy + "\"\n";
    return out;
}

}  // namespace kv::fixlist
