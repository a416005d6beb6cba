// Writes a hand-made linked file for the listers' cases from a description:
//   listing-mkcoff DESCRIPTION OUTPUT
// Each line of the description is one of (numbers in C notation):
//   version 0|1|2            order little|big            opthdr
//   section NAME WORDS       a section of WORDS zero words (no data when 0)
//   xref                     starts the ".xref" section's records
//   xfile TEXT               a file record
//   xsym NAME SYK SCK VALUE [rfs=N] [LETTER:LINE:FLAGS]...
//                            a symbol record; VALUE is a number or =TEXT,
//                            rfs= writes another count than the references
//   xraw HEX...              bytes as they are
//   file NAME                a file symbol in the version's form
//   sym NAME CLASS SCNUM VALUE [TYPE [NUMAUX]]
//   scnptr SECTION OFFSET    the section's data offset, after the layout
//   cut LENGTH               the file cut to LENGTH bytes
//   cutstrings               the file cut where the string table begins
//   poke OFFSET BYTE...      bytes written over the file
// The ".xref" section, when records were given, is the last section; its
// symbol records are padded to multiples of 4 bytes.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asm/coff/coff.hpp"

namespace {

using namespace kv::coff;

[[noreturn]] void die(const std::string& text) {
    std::fprintf(stderr, "listing-mkcoff: %s\n", text.c_str());
    std::exit(2);
}

std::uint32_t number(const std::string& s) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(s.c_str(), &end, 0);
    if (s.empty() || *end != '\0') die("not a number: " + s);
    return static_cast<std::uint32_t>(v);
}

void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}

void put_text(std::vector<std::uint8_t>& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) die("usage: listing-mkcoff DESCRIPTION OUTPUT");
    std::ifstream in(argv[1]);
    if (!in) die(std::string("cannot read ") + argv[1]);

    CoffObject obj;
    bool has_xref = false;
    std::vector<std::uint8_t> xref;
    std::vector<std::pair<std::string, std::uint32_t>> scnptrs;
    long cut = -1;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> pokes;

    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string t; words >> t;) w.push_back(t);
        if (w.empty() || w[0][0] == '#') continue;
        const std::string& k = w[0];
        auto need = [&](std::size_t n) {
            if (w.size() < n) die("too few words: " + line);
        };
        if (k == "version") {
            need(2);
            obj.version = static_cast<CoffVersion>(number(w[1]));
        } else if (k == "order") {
            need(2);
            obj.order = w[1] == "big" ? ByteOrder::Big : ByteOrder::Little;
        } else if (k == "opthdr") {
            obj.optional = CoffOptionalHeader{};
        } else if (k == "section") {
            need(3);
            CoffSection s;
            set_section_name(obj, s, w[1]);
            s.header.s_size = number(w[2]);
            s.header.s_flags = 0x20;
            s.data.assign(2 * std::size_t{s.header.s_size}, 0);
            obj.sections.push_back(std::move(s));
        } else if (k == "xref") {
            has_xref = true;
        } else if (k == "xfile") {
            need(2);
            put16(xref, 0xFFFF);
            put_text(xref, w[1]);
        } else if (k == "xsym") {
            need(5);
            std::size_t i = 5;
            long rfs = -1;
            if (i < w.size() && w[i].rfind("rfs=", 0) == 0) rfs = number(w[i++].substr(4));
            std::vector<std::string> refs(w.begin() + static_cast<long>(i), w.end());
            put16(xref, rfs >= 0 ? static_cast<std::uint32_t>(rfs) : static_cast<std::uint32_t>(refs.size()));
            xref.push_back(static_cast<std::uint8_t>(number(w[2])));
            xref.push_back(static_cast<std::uint8_t>(number(w[3])));
            if (w[4][0] == '=') {
                xref.push_back(1);
                put_text(xref, w[4].substr(1));
            } else {
                xref.push_back(0);
                put32(xref, number(w[4]));
            }
            put_text(xref, w[1]);
            for (const std::string& r : refs) {
                const std::size_t c1 = r.find(':'), c2 = r.rfind(':');
                if (c1 != 1 || c2 == c1) die("bad reference: " + r);
                xref.push_back(static_cast<std::uint8_t>(r[0]));
                put32(xref, number(r.substr(2, c2 - 2)));
                xref.push_back(static_cast<std::uint8_t>(number(r.substr(c2 + 1))));
            }
            while (xref.size() % 4 != 0) xref.push_back(0);
        } else if (k == "xraw") {
            for (std::size_t i = 1; i < w.size(); ++i) xref.push_back(static_cast<std::uint8_t>(std::strtoul(w[i].c_str(), nullptr, 16)));
        } else if (k == "file") {
            need(2);
            CoffSymbolEntry e;
            e.sym.n_scnum = N_DEBUG;
            e.sym.n_sclass = C_FILE;
            if (obj.version == CoffVersion::COFF2) {
                set_symbol_name(obj, e, w[1]);
            } else {
                set_symbol_name(obj, e, ".file");
                CoffAuxEntry a;
                a.set_file_name(w[1]);
                e.aux.push_back(a);
            }
            obj.symbols.push_back(std::move(e));
        } else if (k == "sym") {
            need(5);
            CoffSymbolEntry e;
            set_symbol_name(obj, e, w[1]);
            e.sym.n_sclass = static_cast<std::uint8_t>(number(w[2]));
            e.sym.n_scnum = static_cast<std::int16_t>(std::strtol(w[3].c_str(), nullptr, 0));
            e.sym.n_value = number(w[4]);
            if (w.size() > 5) e.sym.n_type = static_cast<std::uint16_t>(number(w[5]));
            if (w.size() > 6) e.aux.resize(number(w[6]));
            obj.symbols.push_back(std::move(e));
        } else if (k == "scnptr") {
            need(3);
            scnptrs.emplace_back(w[1], number(w[2]));
        } else if (k == "cut") {
            need(2);
            cut = number(w[1]);
        } else if (k == "cutstrings") {
            cut = -2;
        } else if (k == "poke") {
            need(3);
            for (std::size_t i = 2; i < w.size(); ++i) {
                pokes.emplace_back(number(w[1]) + static_cast<std::uint32_t>(i - 2),
                                   static_cast<std::uint8_t>(std::strtoul(w[i].c_str(), nullptr, 16)));
            }
        } else {
            die("unknown line: " + line);
        }
    }
    if (has_xref) {
        if (xref.size() % 2 != 0) xref.push_back(0);
        CoffSection s;
        set_section_name(obj, s, ".xref");
        s.header.s_flags = 0x10;
        s.header.s_size = static_cast<std::uint32_t>(xref.size() / 2);
        s.data = xref;
        obj.sections.push_back(std::move(s));
    }
    layout_object(obj);
    std::vector<std::uint8_t> out;
    std::string error;
    if (!write_object(obj, out, error)) die(error);
    const int shsize = section_header_size(obj.version);
    for (const auto& [name, offset] : scnptrs) {
        for (std::size_t i = 0; i < obj.sections.size(); ++i) {
            if (obj.sections[i].name != name) continue;
            CoffSectionHeader h = obj.sections[i].header;
            h.s_scnptr = offset;
            const std::size_t at = file_header_size(obj.version) + obj.header.f_opthdr + i * shsize;
            encode_section_header(h, obj.version, obj.order, std::span(out).subspan(at, shsize));
        }
    }
    if (cut == -2) cut = static_cast<long>(obj.header.f_symptr) + 18L * obj.header.f_nsyms;
    if (cut >= 0 && static_cast<std::size_t>(cut) < out.size()) out.resize(static_cast<std::size_t>(cut));
    for (const auto& [offset, byte] : pokes) {
        if (offset >= out.size()) die("poke past the end");
        out[offset] = byte;
    }
    std::ofstream f(argv[2], std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    f.close();
    if (!f) die(std::string("cannot write ") + argv[2]);
    return 0;
}
