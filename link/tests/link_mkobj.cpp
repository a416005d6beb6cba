// Writes a small object file for the linker's tests.
//   link_mkobj OUT [-v0|-v1|-v2] [-be] [-flags HEX] [-relflg]
//              [-sec NAME:SIZE]... [-def NAME:SECNO:VALUE]... [-stat NAME:SECNO:VALUE]...
//              [-abs NAME:VALUE]... [-ref NAME]... [-fn NAME:SECNO:VALUE]
//              [-reloc SECNO:SYMINDEX] [-cut BYTES] [-poke OFFSET:BYTE]...
//              [-tag NAME:MEMBERS] [-svar NAME:TAGINDEX] [-tdef NAME]
//              [-secf NAME:SIZE:FLAGS] [-bss NAME:SIZE] [-addr SECNO:ADDR]
//              [-data SECNO:WORD:VALUE...] [-rel SECNO:VADDR:SYMINDEX:TYPE[:EXTRA]]
//              [-line SECNO:ADDR:LNNO] [-file NAME] [-utag NAME:MEMBERS]
// -secf gives the section flags (with data); -bss makes a section without
// raw data; -addr sets a section's old run and load address; -data sets
// words of a section (low byte first unless -be-data); -rel writes any
// relocation entry; -line a line-number entry; -file a .file entry.
// -tag writes a structure tag with MEMBERS int members m0, m1, ... and its
// end of structure; -svar a static variable of structure type.
//   link_mkobj --poke FILE OFFSET:BYTE...   changes bytes of an existing file
// Symbols are written in the order given; -fn writes a function symbol
// with one auxiliary entry.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "asm/coff/coff.hpp"

namespace {

using namespace kv::coff;

// There is always at least one field, so f[0] exists even for an empty argument. Empty fields are
// kept: "a::b" gives "a", "" and "b".
std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t c = s.find(':', start);
        out.push_back(s.substr(start, c == std::string::npos ? std::string::npos : c - start));
        if (c == std::string::npos) return out;
        start = c + 1;
    }
}

// Base 0 accepts 0x for hexadecimal and a leading 0 for octal, so "010" is 8. Text that is no
// number gives 0.
long num(const std::string& s) { return std::strtol(s.c_str(), nullptr, 0); }

}  // namespace

// Builds the object in memory while it walks the options, then lays it out, turns it into bytes,
// and applies -cut and -poke to those. Options act in the order given, so sections and symbols get
// their numbers from their place on the command line.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: link_mkobj OUT options...\n", stderr);
        return 2;
    }
    if (std::string(argv[1]) == "--poke" && argc >= 3) {
        // Opened for reading and writing without truncation, so the bytes that are not named keep
        // their values.
        std::fstream f(argv[2], std::ios::in | std::ios::out | std::ios::binary);
        for (int i = 3; i < argc; ++i) {
            auto v = split(argv[i]);
            f.seekp(num(v[0]));
            f.put(static_cast<char>(num(v[1])));
        }
        return f ? 0 : 1;
    }
    CoffObject obj;
    obj.version = CoffVersion::COFF2;
    // -flags replaces this whole value while -relflg adds one bit to it, so -relflg has to come
    // after -flags to have an effect.
    obj.header.f_flags = F_PROC_Q4XX | F_BYTES_LE;
    long cut = -1;
    std::vector<std::pair<long, int>> pokes;
    // A -reloc request waits until all options are read, so it may name a section that comes
    // later. -rel, -addr, -data and -line look their section up at once and need it to exist
    // already.
    struct Reloc {
        long sec, index;
    };
    std::vector<Reloc> relocs;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // The next argument is split whether or not the option takes a value. An option that uses
        // it steps `i` once more; the others leave it to be read as an option.
        std::string v = i + 1 < argc ? argv[i + 1] : "";
        auto f = split(v);
        auto symbol = [&](const std::string& name, long sec, long value, std::uint8_t sclass, std::uint16_t type) {
            CoffSymbolEntry e;
            e.sym.n_scnum = static_cast<std::int16_t>(sec);
            e.sym.n_value = static_cast<std::uint32_t>(value);
            e.sym.n_sclass = sclass;
            e.sym.n_type = type;
            set_symbol_name(obj, e, name);
            obj.symbols.push_back(e);
        };
        // Symbol indexes count auxiliary entries as well, so this is not the number of symbols:
        // after a single -fn the next index is 2.
        auto next_index = [&] {
            std::uint32_t i = 0;
            for (const auto& e : obj.symbols) i += 1 + static_cast<std::uint32_t>(e.aux.size());
            return i;
        };
        if (a == "-tag") {
            // The index is taken before the tag is added, because both the tag's end index and the
            // end-of-structure entry are based on it.
            std::uint32_t start = next_index();
            long members = num(f[1]);
            symbol(f[0], -2, 0, C_STRTAG, 8);
            CoffAuxEntry tag;
            tag.set_u32(4, static_cast<std::uint32_t>(members));
            // The end index counts the tag and its auxiliary entry, one entry for each member, and
            // the end of structure with its own: from 0 with 3 members it is 0 + 2 + 3 + 2 = 7.
            tag.set_u32(12, start + 2 + static_cast<std::uint32_t>(members) + 2);
            obj.symbols.back().aux.push_back(tag);
            for (long m = 0; m < members; ++m) symbol("m" + std::to_string(m), -1, m, C_MOS, 4);
            symbol(".eos", -1, members, C_EOS, 0);
            CoffAuxEntry eos;
            eos.set_u32(0, start);
            eos.set_u32(4, static_cast<std::uint32_t>(members));
            obj.symbols.back().aux.push_back(eos);
            ++i;
            continue;
        }
        // The variable is always at address 0 of section 1. TAGINDEX is the tag's symbol index,
        // counted with auxiliary entries.
        if (a == "-svar") {
            symbol(f[0], 1, 0, C_STAT, 8);
            CoffAuxEntry aux;
            aux.set_u32(0, static_cast<std::uint32_t>(num(f[1])));
            obj.symbols.back().aux.push_back(aux);
            ++i;
            continue;
        }
        if (a == "-tdef") {
            symbol(f[0], -1, 0, C_TPDEF, 4);
            ++i;
            continue;
        }
        if (a == "-utag") {
            // A union tag whose members are all of the same structure type
            // (the tag written just before it).
            std::uint32_t start = next_index();
            // Besides the name and the member count a third field is read, the symbol index of the
            // structure tag, as in "u:2:0".
            long members = num(f[1]);
            symbol(f[0], -2, 0, C_UNTAG, 9);
            CoffAuxEntry tag;
            tag.set_u32(4, 1);
            // Members take two entries here, as each has an auxiliary entry that names its tag. A
            // union at index 7 with 2 members ends at 7 + 2 + 4 + 2 = 15.
            tag.set_u32(12, start + 2 + 2 * static_cast<std::uint32_t>(members) + 2);
            obj.symbols.back().aux.push_back(tag);
            for (long m = 0; m < members; ++m) {
                symbol("u" + std::to_string(m), -1, 0, C_MOU, 8);
                CoffAuxEntry ma;
                ma.set_u32(0, static_cast<std::uint32_t>(num(f[2])));
                ma.set_u32(4, 1);
                obj.symbols.back().aux.push_back(ma);
            }
            symbol(".eos", -1, 1, C_EOS, 0);
            CoffAuxEntry eos;
            eos.set_u32(0, start);
            eos.set_u32(4, 1);
            obj.symbols.back().aux.push_back(eos);
            ++i;
            continue;
        }
        if (a == "-secf" || a == "-bss") {
            CoffSection s;
            set_section_name(obj, s, f[0]);
            s.header.s_size = static_cast<std::uint32_t>(num(f[1]));
            if (a == "-secf") {
                s.header.s_flags = static_cast<std::uint32_t>(num(f[2]));
                // Sizes count 16-bit words, so the zeroed contents take twice as many bytes.
                s.data.assign(2 * s.header.s_size, 0);
            } else {
                s.header.s_flags = STYP_BSS;
            }
            obj.sections.push_back(s);
            ++i;
            continue;
        }
        if (a == "-addr") {
            // Section numbers start at 1, and at() throws for a number that has no section.
            auto& h = obj.sections.at(static_cast<std::size_t>(num(f[0]) - 1)).header;
            h.paddr = h.vaddr = static_cast<std::uint32_t>(num(f[1]));
            ++i;
            continue;
        }
        if (a == "-data") {
            auto& s = obj.sections.at(static_cast<std::size_t>(num(f[0]) - 1));
            for (std::size_t k = 2; k < f.size(); ++k) {
                // Fields from the third on are consecutive words, starting at the word in the
                // second: in "1:3:0x1234" the value goes to byte offset 2 * (3 + 2 - 2) = 6.
                std::size_t at = 2 * static_cast<std::size_t>(num(f[1]) + static_cast<long>(k) - 2);
                auto w = static_cast<std::uint32_t>(num(f[k]));
                // Values beyond the section's contents are dropped. A -bss section has no
                // contents, so it takes none.
                if (at + 1 >= s.data.size()) break;
                // The byte order comes from the header flags as they stand now, so a -flags that
                // changes it must come before -data. -be sets only obj.order and has no effect
                // here. Low byte first, 0x1234 is stored as 0x34, 0x12.
                bool be = obj.header.f_flags & F_BYTES_BE;
                s.data[at] = static_cast<std::uint8_t>(be ? w >> 8 : w);
                s.data[at + 1] = static_cast<std::uint8_t>(be ? w : w >> 8);
            }
            ++i;
            continue;
        }
        if (a == "-rel") {
            CoffRelocation rel;
            rel.r_vaddr = static_cast<std::uint32_t>(num(f[1]));
            // Read as unsigned so that an index such as 0xffffffff survives where long has 32
            // bits; num would stop at 0x7fffffff there.
            rel.r_symndx = static_cast<std::uint32_t>(std::strtoul(f[2].c_str(), nullptr, 0));
            rel.r_type = static_cast<std::uint16_t>(num(f[3]));
            if (f.size() > 4) rel.r_extra = static_cast<std::uint16_t>(num(f[4]));
            obj.sections.at(static_cast<std::size_t>(num(f[0]) - 1)).relocs.push_back(rel);
            ++i;
            continue;
        }
        if (a == "-line") {
            CoffLineno l;
            l.l_addr = static_cast<std::uint32_t>(num(f[1]));
            l.l_lnno = static_cast<std::uint16_t>(num(f[2]));
            obj.sections.at(static_cast<std::size_t>(num(f[0]) - 1)).lines.push_back(l);
            ++i;
            continue;
        }
        // The name goes into the auxiliary entry, so a .file symbol takes two indexes.
        if (a == "-file") {
            symbol(".file", -2, 0, C_FILE, 0);
            CoffAuxEntry aux;
            aux.set_file_name(f[0]);
            obj.symbols.back().aux.push_back(aux);
            ++i;
            continue;
        }
        if (a == "-v0") obj.version = CoffVersion::COFF0;
        else if (a == "-v1") obj.version = CoffVersion::COFF1;
        else if (a == "-v2") obj.version = CoffVersion::COFF2;
        else if (a == "-be") obj.order = ByteOrder::Big;
        else if (a == "-relflg") obj.header.f_flags |= F_RELFLG;
        else if (a == "-flags") { obj.header.f_flags = static_cast<std::uint16_t>(num(v)); ++i; }
        else if (a == "-sec") {
            // Like -secf, but the flags are always those of a text section.
            CoffSection s;
            set_section_name(obj, s, f[0]);
            s.header.s_size = static_cast<std::uint32_t>(num(f[1]));
            s.header.s_flags = STYP_TEXT;
            s.data.assign(2 * s.header.s_size, 0);
            obj.sections.push_back(s);
            ++i;
        } else if (a == "-def") { symbol(f[0], num(f[1]), num(f[2]), C_EXT, 4); ++i; }
        else if (a == "-stat") { symbol(f[0], num(f[1]), num(f[2]), C_STAT, 4); ++i; }
        else if (a == "-abs") { symbol(f[0], -1, num(f[1]), C_EXT, 4); ++i; }
        else if (a == "-ref") { symbol(f[0], 0, 0, C_EXT, 4); ++i; }
        else if (a == "-fn") {
            symbol(f[0], num(f[1]), num(f[2]), C_EXT, 0x24);
            // The auxiliary entry has no contents of its own set, but it still moves the indexes
            // of later symbols up by one.
            obj.symbols.back().aux.push_back(CoffAuxEntry{});
            ++i;
        } else if (a == "-reloc") { relocs.push_back({num(f[0]), num(f[1])}); ++i; }
        else if (a == "-cut") { cut = num(v); ++i; }
        else if (a == "-poke") { pokes.emplace_back(num(f[0]), static_cast<int>(num(f[1]))); ++i; }
        else {
            std::fprintf(stderr, "link_mkobj: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    // Entries from -reloc follow those that -rel gave the same section, because they are added
    // only now. Their type is always R_WORD16.
    for (const Reloc& r : relocs) {
        CoffRelocation rel;
        rel.r_symndx = static_cast<std::uint32_t>(r.index);
        rel.r_type = R_WORD16;
        obj.sections.at(static_cast<std::size_t>(r.sec - 1)).relocs.push_back(rel);
    }
    // Comes after the last section, symbol and relocation has been added, since the layout depends
    // on all of them.
    layout_object(obj);
    std::vector<std::uint8_t> out;
    std::string error;
    if (!write_object(obj, out, error)) {
        std::fprintf(stderr, "link_mkobj: %s\n", error.c_str());
        return 1;
    }
    // Cutting only shortens: without -cut, or with a length at or beyond the end, the file stays
    // whole, and 0 leaves it empty.
    if (cut >= 0 && static_cast<std::size_t>(cut) < out.size()) out.resize(static_cast<std::size_t>(cut));
    // Offsets count from the start of the finished file. Changes come after the cut, so one that
    // falls in the removed part is ignored, and of two at the same offset the later wins.
    for (auto [off, byte] : pokes)
        if (off >= 0 && static_cast<std::size_t>(off) < out.size()) out[off] = static_cast<std::uint8_t>(byte);
    std::ofstream(argv[1], std::ios::binary).write(reinterpret_cast<const char*>(out.data()),
                                                    static_cast<std::streamsize>(out.size()));
    return 0;
}
