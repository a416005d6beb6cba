/*
 * Checks which symbol names scan_member_symbols takes from an object held in memory, and how it
 * answers bytes that are no usable object. ObjectBuilder writes small images byte by byte; the
 * first test does so for eight pairs of magic and byte order, and the others patch, cut or replace
 * such an image. Input that is not an object for this scanner is expected to give Ok and no names,
 * while a malformed object gives an error status and the names found before the fault.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/kvpack/member_symbols.hpp"

namespace {

using kv::ar::Bytes;
using kv::pack::MemberSymbols;
using Status = MemberSymbols::Status;
using Names = std::vector<std::string>;

// One symbol to write. numaux says how many 18-byte auxiliary entries follow it in the image.
struct Sym {
    std::string name;
    std::int16_t scnum;
    std::uint8_t sclass;
    std::uint8_t numaux = 0;
};

// A small object: file header, no sections, the symbols, then the string
// table when a name is longer than 8 characters.
struct ObjectBuilder {
    std::uint16_t magic = 0x00C2;
    std::uint16_t target_id = 0x0092;
    bool big_endian = false;

    Bytes out;
    // The header's and symbols' numbers go through u16 and u32, so big_endian turns the whole
    // image. u32 is made of two u16 calls and must choose the order of the halves itself.
    void u16(std::uint16_t v) {
        if (big_endian) {
            out.push_back(static_cast<std::uint8_t>(v >> 8));
            out.push_back(static_cast<std::uint8_t>(v));
        } else {
            out.push_back(static_cast<std::uint8_t>(v));
            out.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    }
    void u32(std::uint32_t v) {
        if (big_endian) {
            u16(static_cast<std::uint16_t>(v >> 16));
            u16(static_cast<std::uint16_t>(v));
        } else {
            u16(static_cast<std::uint16_t>(v));
            u16(static_cast<std::uint16_t>(v >> 16));
        }
    }

    // Clears out first, so one builder can be used again. The string table is gathered while the
    // symbols are written, because it has to follow the last of them.
    Bytes build(const std::vector<Sym>& syms) {
        out.clear();
        // Two of the magics go with a 20-byte header, which has no target id; the others take 22
        // bytes.
        std::uint32_t header = magic == 0x0092 || magic == 0x00C0 ? 20 : 22;
        std::uint32_t count = 0;
        // The header's count covers auxiliary entries too, so a symbol with numaux 1 adds 2.
        for (const auto& s : syms) count += 1 + s.numaux;
        u16(magic);
        u16(0);
        u32(0x12345678);
        // With no sections and no optional header, the symbols start right behind the file header.
        u32(header);
        u32(count);
        u16(0);
        u16(0x0100);
        if (header == 22) u16(target_id);
        std::string strings;
        for (const auto& s : syms) {
            // A name of exactly 8 characters still fits in place, without a NUL. A longer one is
            // written as a zero word and an offset counted from the table's length word, so the
            // first string is at 4.
            if (s.name.size() > 8) {
                u32(0);
                u32(static_cast<std::uint32_t>(4 + strings.size()));
                strings += s.name;
                strings += '\0';
            } else {
                std::string n = s.name;
                n.resize(8, '\0');
                out.insert(out.end(), n.begin(), n.end());
            }
            u32(0);
            u16(static_cast<std::uint16_t>(s.scnum));
            u16(4);
            out.push_back(s.sclass);
            out.push_back(s.numaux);
            for (int a = 0; a < s.numaux; ++a) {
                // An aux entry that would read as an indexed symbol.
                Bytes aux = {'_', 'a', 'u', 'x', 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0};
                // Its bytes spell the name "_aux" with a non-zero section and class 2. A scanner
                // that failed to step over numaux entries would list "_aux" and fail the
                // comparison.
                out.insert(out.end(), aux.begin(), aux.end());
            }
        }
        if (!strings.empty()) {
            // The length counts its own four bytes as well.
            u32(static_cast<std::uint32_t>(4 + strings.size()));
            out.insert(out.end(), strings.begin(), strings.end());
        }
        return out;
    }
};

// Left out of kIndexed are section 0, section -2, and the classes 3, 21 and 5. Class 2 is kept in
// sections 1, 2, 3 and -1, as are classes 23 and 25.
const std::vector<Sym> kSymbols = {
    {"_main", 1, 2},
    {"_static", 1, 3},
    {"_undef", 0, 2},
    {"_abs", -1, 2},
    {"_debug", -2, 2},
    {"a_long_global_name", 2, 2},
    {"_func", 1, 2, 1},
    {"_task", 1, 23},
    {"_regsym", 1, 25},
    {"_ldlabel", 1, 21},
    {"_ext_ref", 1, 5},
    {"eight_ch", 3, 2},
};
const Names kIndexed = {"_main", "_abs", "a_long_global_name", "_func",
                        "_task", "_regsym", "eight_ch"};

TEST(MemberSymbols, EveryVersionAndByteOrder) {
    struct Case {
        std::uint16_t magic;
        bool big_endian;
    } cases[] = {
        {0x00C2, false}, {0x00C2, true}, {0x00C1, false}, {0x00C1, true},
        {0x0092, false}, {0x0092, true}, {0x00C0, false}, {0x00C0, true},
    };
    for (const auto& c : cases) {
        ObjectBuilder b;
        b.magic = c.magic;
        b.big_endian = c.big_endian;
        Bytes obj = b.build(kSymbols);
        // The same names must come out in the same order for every pair, so neither the header
        // size nor the byte order may affect the result.
        MemberSymbols r = kv::pack::scan_member_symbols(obj);
        EXPECT_EQ(r.status, Status::Ok) << c.magic << " " << c.big_endian;
        EXPECT_EQ(r.names, kIndexed) << c.magic << " " << c.big_endian;
    }
}

// Patches a little-endian u32 of a COFF2 object.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(MemberSymbols, MembersThatAreNoObjects) {
    ObjectBuilder b;
    b.target_id = 0x0093;  // another family's object
    Bytes foreign = b.build(kSymbols);
    std::string text = "int main(void) { return 0; }\n";
    Bytes source(text.begin(), text.end());
    Bytes tiny = ObjectBuilder().build({});
    tiny.resize(22);  // a header alone has no symbols
    ObjectBuilder none;
    Bytes no_symbols = none.build({});
    // Growing the image from 22 to 40 bytes leaves the header intact, so it is the zero f_symptr
    // that says there are no symbols.
    no_symbols.resize(40);  // section data, say, but no symbol table: f_symptr 0
    put32(no_symbols, 8, 0);
    for (const Bytes* m : {&foreign, &source, &tiny, &no_symbols}) {
        MemberSymbols r = kv::pack::scan_member_symbols(*m);
        EXPECT_EQ(r.status, Status::Ok);
        EXPECT_TRUE(r.names.empty());
    }
}

TEST(MemberSymbols, MalformedObjects) {
    const std::vector<Sym> syms = {{"_first", 1, 2}, {"a_long_global_name", 1, 2}};
    // 22 header + 2 x 18 symbols = 58; string table length 4 + 19 = 23 at 58.
    const Bytes good = ObjectBuilder().build(syms);
    // The patches below write at fixed offsets, so the layout has to be exact before any of them
    // runs.
    ASSERT_EQ(good.size(), 81u);
    // Offset 8 is f_symptr, 12 the symbol count, 58 the string table's length, and 22 + 18 + 4 =
    // 44 the second symbol's name offset. The values sit just past a limit: 58 + 24 = 82 is one
    // more than the 81 bytes there are, and name offset 23 equals the table length.
    struct Case {
        const char* what;
        void (*patch)(Bytes&);
        Status status;
        Names names;
    } cases[] = {
        {"good", [](Bytes&) {}, Status::Ok, {"_first", "a_long_global_name"}},
        {"negative f_symptr", [](Bytes& b) { put32(b, 8, 0x80000000u); }, Status::Bogus, {}},
        {"f_symptr past the end", [](Bytes& b) { put32(b, 8, 82); }, Status::Bogus, {}},
        {"symbols past the end", [](Bytes& b) { put32(b, 12, 5); }, Status::BadStringTable, {}},
        {"huge symbol count", [](Bytes& b) { put32(b, 12, 0xFFFFFFFFu); },
         Status::BadStringTable, {}},
        {"string table under 4 bytes", [](Bytes& b) { b.resize(60); },
         Status::BadStringTable, {}},
        {"length below 4", [](Bytes& b) { put32(b, 58, 3); }, Status::BadStringTable, {}},
        {"length past the end", [](Bytes& b) { put32(b, 58, 24); }, Status::BadStringTable, {}},
        {"last byte not NUL", [](Bytes& b) { b[80] = 'x'; }, Status::BadStringTable, {}},
        {"name offset below 4", [](Bytes& b) { put32(b, 22 + 18 + 4, 3); },
         Status::BadStringTable, {"_first"}},
        {"name offset at the length", [](Bytes& b) { put32(b, 22 + 18 + 4, 23); },
         Status::BadStringTable, {"_first"}},
        {"long name without a table", [](Bytes& b) { b.resize(58); },
         Status::BadStringTable, {"_first"}},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, since the patch changes or shortens it.
        Bytes b = good;
        c.patch(b);
        MemberSymbols r = kv::pack::scan_member_symbols(b);
        EXPECT_EQ(r.status, c.status) << c.what;
        // A fault in the table itself shows up before any symbol is listed, so no names are
        // expected. A bad name offset is met only at the second symbol, after "_first" has been
        // kept.
        EXPECT_EQ(r.names, c.names) << c.what;
    }
}

}  // namespace
