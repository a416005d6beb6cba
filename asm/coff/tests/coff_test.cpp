/*
 * Checks that COFF objects of versions 0, 1 and 2 are laid out, written and read correctly in both
 * byte orders, by comparing exact bytes, offsets and error texts. The builders sample_coff2 and
 * sample_coff0 fill an object and end with layout_object, which supplies the offsets and counts
 * that write_object then insists on. Round-trip tests write such an object, read it back and pass
 * both to expect_same. Damage tests patch kSampleLE at fixed offsets, so a change to sample_coff2
 * affects both hex strings and those offsets. The codec tests call the encoders and decoders of
 * single records directly.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "asm/coff/coff.hpp"

namespace {

using namespace kv::coff;

// Collects the hex digits and turns each pair into one byte, so spacing in the text does not
// matter: "c2 00" gives 0xC2 and 0x00. A digit left without a partner at the end is dropped.
std::vector<std::uint8_t> hex(const std::string& text) {
    std::vector<std::uint8_t> out;
    std::string digits;
    for (char c : text) {
        // The cast is needed because isxdigit is undefined for negative char values.
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    }
    // Written as i + 1 < size so that empty text gives no rounds; size() - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Puts a newline after each sixteenth byte and a space after the others, so a failed comparison
// shows rows that can be matched by offset. The separator also follows the last byte: two bytes
// give "c1 00 " with a space at the end.
std::string hexdump(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
        s += buf;
        s += (i % 16 == 15) ? '\n' : ' ';
    }
    return s;
}

// Fills the section form of an auxiliary entry: a 32-bit length at byte 0, then 16-bit relocation
// and line counts at bytes 4 and 6. The other bytes keep their defaults.
CoffAuxEntry aux_section(std::uint32_t len, std::uint16_t nreloc, std::uint16_t nlinno) {
    CoffAuxEntry a;
    a.set_u32(0, len);
    a.set_u16(4, nreloc);
    a.set_u16(6, nlinno);
    return a;
}

// Two sections (".text" with data and one relocation entry, a blocked
// uninitialized section with a 13-character name) and three symbols, one
// with a long name.
CoffObject sample_coff2(ByteOrder order) {
    CoffObject obj;
    obj.version = CoffVersion::COFF2;
    obj.order = order;
    obj.header.f_timdat = 0x12345678;
    obj.header.f_flags = F_BYTES_LE | F_PROC_Q4XX;
    // Both sections exist before references to them are taken; resizing the vector later could
    // move them and leave text and bss dangling.
    obj.sections.resize(2);
    CoffSection& text = obj.sections[0];
    set_section_name(obj, text, ".text");
    // s_size counts 16-bit words, so 2 goes with the 4 bytes of data below.
    text.header.s_size = 2;
    text.header.s_flags = STYP_TEXT;
    text.data = {0x34, 0x12, 0xCD, 0xAB};
    // Index 4 counts table entries, auxiliary ones included: .text is 0 with its auxiliary entry
    // at 1, the second symbol is 2 with its own at 3, so verylongsymbol is 4.
    text.relocs.push_back({1, 4, 0, R_WORD16});
    CoffSection& bss = obj.sections[1];
    // Thirteen characters do not fit the 8-byte name field, so the name goes to the string table.
    // It is the first one there and gets offset 4, just after the 32-bit length.
    set_section_name(obj, bss, "uninitialized");
    bss.header.paddr = bss.header.vaddr = 0x10;
    // A size without data: layout_object leaves s_scnptr at 0 for this section.
    bss.header.s_size = 5;
    bss.header.s_flags = STYP_BSS;
    bss.header.s_page = 1;

    CoffSymbolEntry s0;
    set_symbol_name(obj, s0, ".text");
    s0.sym.n_scnum = 1;
    s0.sym.n_sclass = C_STAT;
    s0.aux.push_back(aux_section(2, 1, 0));
    CoffSymbolEntry s1;
    s1.name = bss.name;
    s1.sym.n_name = bss.header.s_name;  // the section's own string-table entry
    s1.sym.n_value = 0x10;
    s1.sym.n_scnum = 2;
    s1.sym.n_sclass = C_STAT;
    s1.aux.push_back(aux_section(5, 0, 0));
    CoffSymbolEntry s2;
    // Goes after "uninitialized" and its NUL, at 4 + 14 = 18, the 0x12 in the last symbol of the
    // expected bytes. Its own 15 bytes bring the table to 33, or 0x21.
    set_symbol_name(obj, s2, "verylongsymbol");
    s2.sym.n_value = 1;
    s2.sym.n_scnum = 1;
    s2.sym.n_type = 4;
    s2.sym.n_sclass = C_EXT;
    obj.symbols = {s0, s1, s2};
    // Has to come last, because it derives the header counts, the file offsets, n_numaux and the
    // symbol indexes from the vectors filled above.
    layout_object(obj);
    return obj;
}

// Expected 257 bytes of sample_coff2 in little-endian order: file header at 0, two 48-byte section
// headers from 22, data at 118, five symbol-table entries from 134 and the string table at 224.
// Later tests change bytes at these offsets, so they must move along with any change here.
const char* kSampleLE =
    // file header
    "c2 00 02 00 78 56 34 12 86 00 00 00 05 00 00 00 00 00 80 01 92 00"
    // .text header: data at 118, relocation at 122
    "2e 74 65 78 74 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00 76 00 00 00"
    "7a 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 20 00 00 00 00 00 00 00"
    // uninitialized: name at string offset 4, no data, page 1
    "00 00 00 00 04 00 00 00 10 00 00 00 10 00 00 00 05 00 00 00 00 00 00 00"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 00 00 00 00 00 01 00"
    // raw data, relocation entry
    "34 12 cd ab"
    "01 00 00 00 04 00 00 00 00 00 10 00"
    // symbols at 134
    "2e 74 65 78 74 00 00 00 00 00 00 00 01 00 00 00 03 01"
    "02 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00"
    "00 00 00 00 04 00 00 00 10 00 00 00 02 00 00 00 03 01"
    "05 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    "00 00 00 00 12 00 00 00 01 00 00 00 01 00 04 00 02 00"
    // string table
    "21 00 00 00 75 6e 69 6e 69 74 69 61 6c 69 7a 65 64 00"
    "76 65 72 79 6c 6f 6e 67 73 79 6d 62 6f 6c 00";

// The same object with its multi-byte fields stored high byte first, so 0x12345678 becomes 12 34
// 56 78. Names and single-byte fields do not change, and the offsets are those of the
// little-endian file.
const char* kSampleBE =
    "00 c2 00 02 12 34 56 78 00 00 00 86 00 00 00 05 00 00 01 80 00 92"
    "2e 74 65 78 74 00 00 00 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00 76"
    "00 00 00 7a 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 20 00 00 00 00"
    "00 00 00 00 00 00 00 04 00 00 00 10 00 00 00 10 00 00 00 05 00 00 00 00"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 00 00 00 01"
    "34 12 cd ab"  // raw data keeps its own word order
    "00 00 00 01 00 00 00 04 00 00 00 10"
    "2e 74 65 78 74 00 00 00 00 00 00 00 00 01 00 00 03 01"
    "00 00 00 02 00 01 00 00 00 00 00 00 00 00 00 00 00 00"
    "00 00 00 00 00 00 00 04 00 00 00 10 00 02 00 00 03 01"
    "00 00 00 05 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    "00 00 00 00 00 00 00 12 00 00 00 01 00 01 00 04 02 00"
    "00 00 00 21 75 6e 69 6e 69 74 69 61 6c 69 7a 65 64 00"
    "76 65 72 79 6c 6f 6e 67 73 79 6d 62 6f 6c 00";

TEST(CoffWriter, Coff2BytesInBothOrders) {
    const struct {
        ByteOrder order;
        const char* expected;
    } cases[] = {{ByteOrder::Little, kSampleLE}, {ByteOrder::Big, kSampleBE}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(write_object(sample_coff2(c.order), bytes, error)) << error;
        // Sending the expected text through hex and hexdump gives both sides the same rows of
        // sixteen, whatever the spacing of the literal.
        EXPECT_EQ(hexdump(bytes), hexdump(hex(c.expected)));
    }
}

// Leaves out version and order, which a test has to check itself. The return type must be void for
// ASSERT_EQ; a size mismatch ends only this function, and the calling test goes on.
void expect_same(const CoffObject& a, const CoffObject& b) {
    EXPECT_EQ(a.header, b.header);
    EXPECT_EQ(a.optional, b.optional);
    // Asserted, not just expected, because the loop below would otherwise index past the shorter
    // vector.
    ASSERT_EQ(a.sections.size(), b.sections.size());
    for (std::size_t i = 0; i < a.sections.size(); ++i) {
        EXPECT_EQ(a.sections[i].header, b.sections[i].header) << i;
        EXPECT_EQ(a.sections[i].name, b.sections[i].name) << i;
        EXPECT_EQ(a.sections[i].data, b.sections[i].data) << i;
        EXPECT_EQ(a.sections[i].relocs, b.sections[i].relocs) << i;
        EXPECT_EQ(a.sections[i].lines, b.sections[i].lines) << i;
    }
    ASSERT_EQ(a.symbols.size(), b.symbols.size());
    for (std::size_t i = 0; i < a.symbols.size(); ++i) {
        EXPECT_EQ(a.symbols[i].sym, b.symbols[i].sym) << i;
        EXPECT_EQ(a.symbols[i].name, b.symbols[i].name) << i;
        EXPECT_EQ(a.symbols[i].aux, b.symbols[i].aux) << i;
        // This is the position in the symbol table and not in the vector: the three symbols of
        // sample_coff2 have 0, 2 and 4.
        EXPECT_EQ(a.symbols[i].index, b.symbols[i].index) << i;
    }
    EXPECT_EQ(a.strings.present, b.strings.present);
    EXPECT_EQ(a.strings.bytes, b.strings.bytes);
}

// Writes, reads and writes again. The second write must give the same bytes, which shows that the
// object read back holds enough to reproduce the file.
TEST(CoffReader, Coff2ReadsBackInBothOrders) {
    for (ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
        const CoffObject obj = sample_coff2(order);
        std::vector<std::uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(write_object(obj, bytes, error)) << error;
        CoffObject back;
        ASSERT_TRUE(read_object(bytes, back, error)) << error;
        EXPECT_EQ(back.version, CoffVersion::COFF2);
        EXPECT_EQ(back.order, order);
        expect_same(back, obj);
        EXPECT_EQ(back.sections[1].name, "uninitialized");
        EXPECT_EQ(back.symbols[2].name, "verylongsymbol");
        // A C_STAT symbol takes the section form when it bears a section's name, so this result
        // also depends on the long name having been resolved through the string table.
        EXPECT_EQ(back.aux_form(back.symbols[1]), AuxForm::AuxSection);
        EXPECT_EQ(back.symbols[1].aux[0].x_scnlen(), 5u);
        // Takes a table index and returns the position in symbols, so entry 4 is the third symbol,
        // at position 2.
        EXPECT_EQ(back.find_symbol(4), std::optional<std::size_t>(2));
        EXPECT_EQ(back.find_symbol(3), std::nullopt);  // an auxiliary entry
        std::vector<std::uint8_t> again;
        ASSERT_TRUE(write_object(back, again, error)) << error;
        EXPECT_EQ(again, bytes);
    }
}

// Fixes the limit for inline names: eight characters stay in the record and nine go to the string
// table, while version 1 cuts a long section name instead.
TEST(CoffNames, EightCharactersStayInPlace) {
    CoffObject obj;
    CoffSymbolEntry e8, e9;
    set_symbol_name(obj, e8, "exactly8");
    EXPECT_FALSE(e8.sym.n_name.in_string_table());
    EXPECT_FALSE(obj.strings.present);
    set_symbol_name(obj, e9, "exactly9_");
    EXPECT_EQ(e9.sym.n_name.offset, 4u);
    // 4 bytes of length, 9 characters and a NUL.
    EXPECT_EQ(obj.strings.length(), 14u);

    std::vector<std::uint8_t> bytes(kSymbolSize);
    encode_symbol(e8.sym, ByteOrder::Little, bytes);
    // The name fills the whole field, so a reader must stop after eight bytes and cannot rely on
    // finding a terminator.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "exactly8");  // no NUL
    EXPECT_EQ(decode_symbol(bytes, ByteOrder::Little).n_name.inline_text(), "exactly8");

    CoffObject v1;
    v1.version = CoffVersion::COFF1;
    CoffSection s;
    // The name is cut to its first eight characters, the call still returns true, and no string
    // table is started.
    EXPECT_TRUE(set_section_name(v1, s, ".longname_x"));
    EXPECT_EQ(s.name, ".longnam");
    EXPECT_FALSE(v1.strings.present);
}

// If no name is longer than eight characters there is no string table at all, not even its length
// word, so the last symbol ends the file.
TEST(CoffReader, ObjectWithoutLongNamesEndsWithItsSymbols) {
    CoffObject obj;
    obj.sections.resize(1);
    set_section_name(obj, obj.sections[0], ".data");
    CoffSymbolEntry e;
    set_symbol_name(obj, e, "x");
    obj.symbols.push_back(e);
    layout_object(obj);
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(write_object(obj, bytes, error)) << error;
    // File header, one section header and one symbol. The section has no data, so the symbols
    // start at 22 + 48 = 70.
    EXPECT_EQ(bytes.size(), 22u + 48u + 18u);
    EXPECT_EQ(obj.header.f_symptr, 70u);
    CoffObject back;
    ASSERT_TRUE(read_object(bytes, back, error)) << error;
    EXPECT_FALSE(back.strings.present);
    // An offset of 0 marks an absent part; it does not point to where that part would have been.
    EXPECT_EQ(back.sections[0].header.s_scnptr, 0u);
    EXPECT_EQ(back.sections[0].header.s_relptr, 0u);
}

// Places a section without data between two that have some, to show that an absent part takes no
// room and that the parts are grouped by kind, not by section.
TEST(CoffLayout, PartsFollowEachOtherWithoutGaps) {
    CoffObject obj;
    obj.sections.resize(3);
    set_section_name(obj, obj.sections[0], ".text");
    obj.sections[0].header.s_size = 2;
    obj.sections[0].data.assign(4, 0xAA);
    obj.sections[0].lines = {{0, 0}, {1, 3}};
    set_section_name(obj, obj.sections[1], ".bss");
    obj.sections[1].header.s_size = 100;  // no data: no offset
    set_section_name(obj, obj.sections[2], ".data");
    obj.sections[2].header.s_size = 1;
    obj.sections[2].data.assign(2, 0x55);
    obj.sections[2].lines = {{1, 9}};
    CoffSymbolEntry fn;
    set_symbol_name(obj, fn, "f");
    obj.symbols.push_back(fn);
    layout_object(obj);
    // 22 + 3 x 48 = 166: .text data, .data data, no relocation entries,
    // then the line entries of .text and .data, then the symbols.
    EXPECT_EQ(obj.sections[0].header.s_scnptr, 166u);
    EXPECT_EQ(obj.sections[1].header.s_scnptr, 0u);
    EXPECT_EQ(obj.sections[2].header.s_scnptr, 170u);
    for (const auto& s : obj.sections) EXPECT_EQ(s.header.s_relptr, 0u);
    // The data ends at 170 + 2 = 172. A line entry takes 6 bytes, so the two of .text reach 184
    // and the one of .data reaches 190, where the symbols begin.
    EXPECT_EQ(obj.sections[0].header.s_lnnoptr, 172u);
    EXPECT_EQ(obj.sections[0].header.s_nlnno, 2u);
    EXPECT_EQ(obj.sections[2].header.s_lnnoptr, 184u);
    EXPECT_EQ(obj.header.f_symptr, 190u);
    EXPECT_EQ(obj.header.f_nsyms, 1u);
    EXPECT_EQ(obj.header.f_nscns, 3u);
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(write_object(obj, bytes, error)) << error;
    EXPECT_EQ(bytes.size(), 190u + 18u);
    CoffObject back;
    ASSERT_TRUE(read_object(bytes, back, error)) << error;
    expect_same(back, obj);
}

// A linked version-0 file: optional header, one section with a relocation
// entry for the holding section and a function line entry.
CoffObject sample_coff0(ByteOrder order) {
    CoffObject obj;
    obj.version = CoffVersion::COFF0;
    obj.order = order;
    // F_BYTES_LE is set for either byte order, so the flags value is 0x0102 in both files and only
    // its two stored bytes change places.
    obj.header.f_flags = F_BYTES_LE | F_EXEC;
    CoffOptionalHeader opt;
    opt.o_vstamp = 704;
    opt.o_dsize = 1;
    opt.o_entry = 0x1234;
    obj.optional = opt;
    obj.sections.resize(1);
    CoffSection& s = obj.sections[0];
    set_section_name(obj, s, ".data");
    s.header.paddr = 0x80;
    s.header.vaddr = 0x80;
    s.header.s_size = 1;
    s.header.s_flags = STYP_DATA;
    s.header.s_page = 1;
    s.data = {0x01, 0x02};
    // RELOC_HOLDING_SECTION takes the place of a symbol index and is stored as all ones, ff ff in
    // this version. The reader accepts it although the table has no such entry.
    s.relocs.push_back({0x80, RELOC_HOLDING_SECTION, 0x1234, R_DPAGE9});
    s.lines.push_back({2, 0});
    s.lines.push_back({0x80, 7});
    CoffSymbolEntry file;
    set_symbol_name(obj, file, ".file");
    file.sym.n_scnum = N_DEBUG;
    file.sym.n_sclass = C_FILE;
    CoffAuxEntry fa;
    fa.set_file_name("program_name.c");
    file.aux.push_back(fa);
    CoffSymbolEntry fn;
    set_symbol_name(obj, fn, "_main");
    fn.sym.n_value = 0x80;
    fn.sym.n_scnum = 1;
    fn.sym.n_type = 0x24;  // function returning int
    fn.sym.n_sclass = C_EXT;
    CoffAuxEntry a;
    // These offsets must be those of the 32-bit fields in the function form, which n_type 0x24
    // selects; otherwise the big-endian swap would reverse the wrong bytes.
    a.set_u32(4, 3);
    a.set_u32(8, 100);
    a.set_u32(12, 4);
    fn.aux.push_back(a);
    obj.symbols = {file, fn};
    layout_object(obj);
    return obj;
}

// Covers what is narrower than in version 2: a 20-byte file header without a target id, a 40-byte
// section header and a 10-byte relocation entry.
TEST(CoffWriter, Coff0Layout) {
    struct Case {
        ByteOrder order;
        const char* header;
        const char* section_tail;  // counts, flags, reserved, page of the 40-byte header
        const char* reloc;
        const char* line;
    };
    const Case cases[] = {
        {ByteOrder::Little, "92 00 01 00 00 00 00 00 70 00 00 00 04 00 00 00 1c 00 02 01",
         "01 00 02 00 40 00 00 01", "80 00 00 00 ff ff 34 12 29 00", "02 00 00 00 00 00"},
        {ByteOrder::Big, "00 92 00 01 00 00 00 00 00 00 00 70 00 00 00 04 00 1c 01 02",
         "00 01 00 02 00 40 00 01", "00 00 00 80 ff ff 12 34 00 29", "00 00 00 02 00 00"},
    };
    for (const auto& c : cases) {
        const CoffObject obj = sample_coff0(c.order);
        std::vector<std::uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(write_object(obj, bytes, error)) << error;
        // 20 + 28 + 40 = 88: data, the 10-byte entry at 90, two line
        // entries at 100, symbols at 112 (0x70).
        ASSERT_EQ(bytes.size(), 112u + 4 * 18u);
        EXPECT_EQ(hexdump(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 20)), hexdump(hex(c.header)));
        // The section header starts at 20 + 28 = 48. Its last 8 bytes hold 16-bit counts and
        // flags, then one byte each for the reserved field and the page.
        EXPECT_EQ(hexdump(std::vector<std::uint8_t>(bytes.begin() + 48 + 32, bytes.begin() + 48 + 40)),
                  hexdump(hex(c.section_tail)));
        EXPECT_EQ(hexdump(std::vector<std::uint8_t>(bytes.begin() + 90, bytes.begin() + 100)), hexdump(hex(c.reloc)));
        EXPECT_EQ(hexdump(std::vector<std::uint8_t>(bytes.begin() + 100, bytes.begin() + 106)), hexdump(hex(c.line)));
        // The AuxFile name is never swapped.
        EXPECT_EQ(std::string(bytes.begin() + 112 + 18, bytes.begin() + 112 + 32), "program_name.c");
        CoffObject back;
        ASSERT_TRUE(read_object(bytes, back, error)) << error;
        EXPECT_EQ(back.version, CoffVersion::COFF0);
        expect_same(back, obj);
        EXPECT_EQ(back.symbols[0].aux[0].file_name(), "program_name.c");
        EXPECT_EQ(back.optional->o_entry, 0x1234u);
    }
}

// Version 1 has the 40-byte section header of version 0 but the target id and the 12-byte
// relocation entry of version 2, and the offsets checked here depend on all of these sizes.
TEST(CoffWriter, Coff1UsesNarrowHeadersAndWideRelocations) {
    struct Case {
        ByteOrder order;
        const char* magic_and_target;  // bytes 0-1 and 20-21
        const char* reloc;
    };
    const Case cases[] = {
        {ByteOrder::Little, "c1 00 92 00 ", "80 00 00 00 ff ff ff ff 34 12 29 00 "},
        {ByteOrder::Big, "00 c1 00 92 ", "00 00 00 80 ff ff ff ff 12 34 00 29 "},
    };
    for (const auto& c : cases) {
        CoffObject obj = sample_coff0(c.order);
        obj.version = CoffVersion::COFF1;
        // Record sizes depend on the version, so the offsets computed for version 0 no longer
        // hold: the file header grows from 20 to 22 bytes and a relocation entry from 10 to 12.
        layout_object(obj);
        std::vector<std::uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(write_object(obj, bytes, error)) << error;
        // The literal is compared as it stands, without hex, so it needs the space that hexdump
        // puts after the last byte.
        EXPECT_EQ(hexdump({bytes[0], bytes[1], bytes[20], bytes[21]}), c.magic_and_target);
        EXPECT_EQ(obj.sections[0].header.s_relptr, 22u + 28u + 40u + 2u);
        EXPECT_EQ(obj.sections[0].header.s_lnnoptr, 92u + 12u);
        EXPECT_EQ(hexdump(std::vector<std::uint8_t>(bytes.begin() + 92, bytes.begin() + 104)), c.reloc);
        CoffObject back;
        ASSERT_TRUE(read_object(bytes, back, error)) << error;
        EXPECT_EQ(back.version, CoffVersion::COFF1);
        expect_same(back, obj);
    }
}

// Each change gives one field a value that version 0 cannot hold, and the write must fail instead
// of storing a shortened value.
TEST(CoffWriter, NarrowVersionsRefuseWhatDoesNotFit) {
    struct Case {
        const char* what;
        void (*change)(CoffObject&);
        const char* error;
    };
    // A 16-bit count ends at 65535, the flags value 0x10040 needs 17 bits, and page 256 does not
    // fit one byte. Index 40000 fails although it is below 65536, because that 16-bit field is
    // signed and ends at 32767.
    const Case cases[] = {
        {"relocs", [](CoffObject& o) { o.sections[0].relocs.resize(65536, o.sections[0].relocs[0]); },
         "section .data: relocation count does not fit version 0"},
        {"flags", [](CoffObject& o) { o.sections[0].header.s_flags = 0x10040; },
         "section .data: flags does not fit version 0"},
        {"page", [](CoffObject& o) { o.sections[0].header.s_page = 256; },
         "section .data: page does not fit version 0"},
        {"index", [](CoffObject& o) { o.sections[0].relocs[0].r_symndx = 40000; },
         "section .data: relocation entry 0: symbol index 40000 does not fit version 0"},
    };
    for (const auto& c : cases) {
        CoffObject obj = sample_coff0(ByteOrder::Little);
        c.change(obj);
        // Brings counts and offsets into line with the changed vectors, so that the refusal comes
        // from the field width and not from a mismatch.
        layout_object(obj);
        std::vector<std::uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(write_object(obj, bytes, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    CoffSectionHeader h;
    // Tested on a bare header, which avoids building 70000 line entries.
    h.s_nlnno = 70000;
    EXPECT_EQ(check_narrow_section_header(h), SectionFit::TooManyLines);
}

// write_object compares the header fields with the vectors and refuses to write when they
// disagree; it does not correct them.
TEST(CoffWriter, InconsistentHeadersAreRefused) {
    struct Case {
        void (*change)(CoffObject&);
        const char* error;
    };
    // The first change adds a fifth byte where s_size 2 allows 4. The second claims 4 table
    // entries where three symbols and two auxiliary entries make 5.
    const Case cases[] = {
        {[](CoffObject& o) { o.sections[0].data.push_back(0); },
         "section .text: 5 bytes of data for s_size 2 and s_scnptr 118"},
        {[](CoffObject& o) { o.header.f_nsyms = 4; }, "f_nsyms is 4 but the symbol table has 5 entries"},
        {[](CoffObject& o) { o.symbols[0].sym.n_numaux = 0; },
         "symbol .text: n_numaux is 0 but it has 1 auxiliary entries"},
        {[](CoffObject& o) { o.sections[0].relocs.clear(); },
         "section .text: 0 relocation entries for s_nreloc 1 and s_relptr 122"},
        {[](CoffObject& o) { o.header.f_nscns = 3; }, "f_nscns is 3 but there are 2 sections"},
    };
    for (const auto& c : cases) {
        CoffObject obj = sample_coff2(ByteOrder::Little);
        // The sample is already laid out and layout_object is not run again, so the headers still
        // describe the object as it was before this change.
        c.change(obj);
        std::vector<std::uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(write_object(obj, bytes, error));
        EXPECT_EQ(error, c.error);
    }
}

// r_symndx holds either a symbol index or an operand, and the relocation type decides how its
// bytes are stored. The operand from field_operand(3, 8, 16) is 03 08 10 00 in both orders, while
// the constant 0x1FF is 00 00 01 ff in a big-endian file.
TEST(CoffCodec, RelocationOperandsKeepTheirBytes) {
    // A field store's operand bytes are bit offset, width, container, 0 in
    // file order, in either byte order; a constant push is swapped.
    struct Case {
        CoffRelocation r;
        ByteOrder order;
        const char* bytes;
    };
    // In the last row RELOC_SECTION_REF is part of the type value, stored as c0 11, and it must
    // come back from decoding as well.
    const Case cases[] = {
        {{0x10, field_operand(3, 8, 16), 0, RELOP_STORE_UFIELD}, ByteOrder::Big, "00 00 00 10 03 08 10 00 00 00 40 0f"},
        {{0x10, field_operand(3, 8, 16), 0, RELOP_STORE_UFIELD}, ByteOrder::Little,
         "10 00 00 00 03 08 10 00 00 00 0f 40"},
        {{0x10, 0x1FF, 0, RELOP_PUSH_UCONST}, ByteOrder::Big, "00 00 00 10 00 00 01 ff 00 00 40 13"},
        {{0x10, 7, 0x00AB, R_FIELD8}, ByteOrder::Big, "00 00 00 10 00 00 00 07 00 ab 00 0f"},
        {{0x10, 7, 0, RELOP_PUSH_SYM | RELOC_SECTION_REF}, ByteOrder::Big, "00 00 00 10 00 00 00 07 00 00 c0 11"},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out(kRelocSize);
        EXPECT_TRUE(encode_relocation(c.r, CoffVersion::COFF2, c.order, out));
        EXPECT_EQ(hexdump(out), hexdump(hex(c.bytes)));
        const CoffRelocation back = decode_relocation(out, CoffVersion::COFF2, c.order);
        EXPECT_EQ(back, c.r);
    }
    const CoffRelocation store{0, field_operand(3, 8, 16), 0, RELOP_STORE_SFIELD};
    EXPECT_EQ(field_bit_offset(store), 3u);
    EXPECT_EQ(field_width(store), 8u);
    EXPECT_EQ(field_container(store), 16u);
    // Version 0 widens the 16-bit index with its sign.
    const CoffRelocation v0 = decode_relocation(hex("00 00 00 00 fe ff 00 00 10 00"), CoffVersion::COFF0,
                                                ByteOrder::Little);
    // fe ff is -2 as a signed 16-bit number, hence 0xFFFFFFFE. The same widening turns ff ff into
    // RELOC_HOLDING_SECTION, where zero extension would give 65535.
    EXPECT_EQ(v0.r_symndx, 0xFFFFFFFEu);
}

// An auxiliary entry does not say what form it has: the class, type and name of its symbol decide
// that, and the form in turn decides which bytes are swapped.
TEST(CoffCodec, AuxFormsAndTheirSwaps) {
    struct Case {
        CoffSymbol sym;
        const char* name;
        bool section_name;
        AuxForm form;
        const char* le;  // the entry's 18 bytes as stored low byte first
        const char* be;  // and high byte first
    };
    auto sym = [](std::uint8_t sclass, std::uint16_t type) {
        CoffSymbol s;
        s.n_sclass = sclass;
        s.n_type = type;
        return s;
    };
    // Eighteen different values, so the expected rows show where each byte goes: 04 03 02 01 is a
    // 32-bit field, 06 05 a 16-bit one, and bytes still in their old place are not swapped.
    const char* le = "01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12";
    // The name settles what class and type leave open: C_FCN gives different forms for .bf and
    // .ef. In the type, the bits above the low four are 2 for a function (0x24) and 3 for an array
    // (0x34); 0x18 has 1 there and takes the plain symbol form.
    const Case cases[] = {
        {sym(C_STAT, 0), ".text", true, AuxForm::AuxSection, le, "04 03 02 01 06 05 08 07 09 0a 0b 0c 0d 0e 0f 10 11 12"},
        {sym(C_STAT, 0), "local", false, AuxForm::AuxSymbol, le, "04 03 02 01 08 07 06 05 09 0a 0b 0c 0d 0e 0f 10 11 12"},
        {sym(C_FILE, 0), ".file", false, AuxForm::AuxFile, le, le},
        {sym(C_STRTAG, 8), "tag", false, AuxForm::AuxTag, le, "01 02 03 04 08 07 06 05 09 0a 0b 0c 10 0f 0e 0d 11 12"},
        {sym(C_EOS, 8), ".eos", false, AuxForm::AuxEos, le, "04 03 02 01 08 07 06 05 09 0a 0b 0c 0d 0e 0f 10 11 12"},
        {sym(C_BLOCK, 0), ".bb", false, AuxForm::AuxBlock, le, "01 02 03 04 06 05 07 08 09 0a 0b 0c 10 0f 0e 0d 11 12"},
        {sym(C_FCN, 0), ".bf", false, AuxForm::AuxFcn, le, "04 03 02 01 06 05 08 07 0c 0b 0a 09 10 0f 0e 0d 11 12"},
        {sym(C_FCN, 0), ".ef", false, AuxForm::AuxBlock, le, "01 02 03 04 06 05 07 08 09 0a 0b 0c 10 0f 0e 0d 11 12"},
        {sym(C_EXT, 0x24), "_f", false, AuxForm::AuxFunction, le,
         "04 03 02 01 08 07 06 05 0c 0b 0a 09 10 0f 0e 0d 11 12"},
        {sym(C_EXT, 0x34), "_a", false, AuxForm::AuxArray, le, "04 03 02 01 08 07 06 05 0a 09 0c 0b 0e 0d 10 0f 11 12"},
        {sym(C_STAT, 0x18), "_s", false, AuxForm::AuxSymbol, le,
         "04 03 02 01 08 07 06 05 09 0a 0b 0c 0d 0e 0f 10 11 12"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(aux_form_for(c.sym, c.name, c.section_name), c.form) << c.name;
        const CoffAuxEntry a = decode_aux(hex(c.le), c.form, ByteOrder::Little);
        std::vector<std::uint8_t> out(kAuxSize);
        encode_aux(a, c.form, ByteOrder::Big, out);
        EXPECT_EQ(hexdump(out), hexdump(hex(c.be))) << c.name;
        // Decoding the big-endian bytes must give the entry that came from the little-endian ones,
        // so both stored forms stand for one value in memory.
        EXPECT_EQ(decode_aux(out, c.form, ByteOrder::Big), a) << c.name;
    }
}

// The magic number also tells the byte order: its value fits in one byte, so the order follows
// from which of the first two bytes is not zero.
TEST(CoffCodec, MagicDetectionAndSwaps) {
    struct Case {
        std::uint8_t b0, b1;
        bool known;
        CoffVersion version;
        ByteOrder order;
    };
    // 0x92 and 0xC0 both mean version 0. In the rows with an unknown magic, version and order
    // merely fill the columns and are not compared.
    const Case cases[] = {
        {0xC2, 0x00, true, CoffVersion::COFF2, ByteOrder::Little},
        {0x00, 0xC2, true, CoffVersion::COFF2, ByteOrder::Big},
        {0xC1, 0x00, true, CoffVersion::COFF1, ByteOrder::Little},
        {0x92, 0x00, true, CoffVersion::COFF0, ByteOrder::Little},
        {0x00, 0x92, true, CoffVersion::COFF0, ByteOrder::Big},
        {0xC0, 0x00, true, CoffVersion::COFF0, ByteOrder::Little},
        {0x00, 0xC0, true, CoffVersion::COFF0, ByteOrder::Big},
        {0x21, 0x3C, false, CoffVersion::COFF0, ByteOrder::Little},  // "!<arch>"
        {0xC3, 0x00, false, CoffVersion::COFF0, ByteOrder::Little},
    };
    for (const auto& c : cases) {
        CoffVersion v{};
        ByteOrder o{};
        EXPECT_EQ(detect_magic(c.b0, c.b1, v, o), c.known);
        if (c.known) {
            EXPECT_EQ(v, c.version);
            EXPECT_EQ(o, c.order);
        }
    }
    EXPECT_EQ(swap16(0x12AB), 0xAB12);
    EXPECT_EQ(swap32(0x12345678u), 0x78563412u);
}

TEST(CoffReader, Magic00C0IsVersion0) {
    CoffObject obj = sample_coff0(ByteOrder::Big);
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(write_object(obj, bytes, error)) << error;
    // In a big-endian file the low byte of the magic comes second, so this turns 0x0092 into
    // 0x00C0.
    bytes[1] = 0xC0;
    CoffObject back;
    ASSERT_TRUE(read_object(bytes, back, error)) << error;
    EXPECT_EQ(back.version, CoffVersion::COFF0);
    // The reader keeps the magic it found and does not replace it with 0x0092.
    EXPECT_EQ(back.header.f_magic, 0x00C0);
    EXPECT_EQ(back.sections[0].name, ".data");
}

// Malformed input: each case changes bytes of the little-endian sample and
// expects the reader's error.
TEST(CoffReader, MalformedInput) {
    struct Case {
        const char* what;
        std::size_t cut;  // keep this many bytes (0: all)
        std::vector<std::pair<std::size_t, std::uint8_t>> pokes;
        const char* error;
    };
    // Offsets are sums that follow the sample's layout: 22 + n is a field of the first section
    // header, 122 + n of the relocation entry, 134 + 4 * 18 + n of the last symbol. For example,
    // 0x80 at 22 + 19, the top byte of s_size, turns 2 into 0x80000002, the 2147483650 words of
    // the message.
    const Case cases[] = {
        {"one byte", 1, {}, "file too short for a file header"},
        {"short header", 21, {}, "truncated file header"},
        {"no magic", 0, {{0, 0x00}}, "unknown magic number 0x0000"},
        {"target id", 0, {{20, 0x93}}, "unknown target id 0x0093"},
        {"optional header", 0, {{16, 0xFF}, {17, 0xFF}}, "optional header of 65535 bytes runs past the end of the file"},
        {"section count", 0, {{2, 0xFF}}, "255 section headers run past the end of the file"},
        {"data offset", 0, {{22 + 20, 0xFF}, {22 + 21, 0x10}},
         "section .text: raw data of 2 words at offset 4351 runs past the end of the file"},
        {"data size", 0, {{22 + 19, 0x80}},
         "section .text: raw data of 2147483650 words at offset 118 runs past the end of the file"},
        {"relocation count", 0, {{22 + 34, 0x01}},
         "section .text: 65537 relocation entries at offset 122 run past the end of the file"},
        {"line count", 0, {{22 + 29, 0x01}, {22 + 36, 0x01}},
         "section .text: 1 line-number entries at offset 256 run past the end of the file"},
        {"symbol count", 0, {{12, 0x10}}, "symbol table of 16 entries at offset 134 runs past the end of the file"},
        {"no symbol offset", 0, {{8, 0}}, "5 symbols but no symbol-table offset"},
        {"aux past the table", 0, {{134 + 4 * 18 + 17, 1}},
         "symbol 4: 1 auxiliary entries run past the 5 entries of the symbol table"},
        {"string table length", 0, {{224, 0x00}, {225, 0x10}}, "bad string-table length 4096"},
        {"string table too short", 0, {{224, 0x02}}, "bad string-table length 2"},
        {"truncated length word", 227, {}, "truncated string-table length"},
        {"no final NUL", 0, {{256, 'x'}}, "string table does not end with a NUL"},
        {"symbol name offset", 0, {{134 + 4 * 18 + 4, 0x21}},
         "symbol 4: name offset 33 is outside the string table (length 33)"},
        {"name offset below 4", 0, {{134 + 4 * 18 + 4, 0x02}},
         "symbol 4: name offset 2 is outside the string table (length 33)"},
        {"section name offset", 0, {{22 + 48 + 4, 0x40}},
         "section 2: name offset 64 is outside the string table (length 33)"},
        {"no string table", 224, {}, "section 2 has a long name but the file has no string table"},
        {"relocation index", 0, {{122 + 4, 5}},
         "section .text: relocation entry 0 names symbol index 5, which is not a symbol"},
        {"relocation to aux", 0, {{122 + 4, 1}},
         "section .text: relocation entry 0 names symbol index 1, which is not a symbol"},
    };
    const std::vector<std::uint8_t> good = hex(kSampleLE);
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bytes = good;
        // The pokes are made while the buffer has its full length, so their offsets stay in range;
        // the cut comes after.
        for (const auto& [at, value] : c.pokes) bytes[at] = value;
        if (c.cut != 0) bytes.resize(c.cut);
        CoffObject obj;
        std::string error;
        EXPECT_FALSE(read_object(bytes, obj, error)) << c.what;
        // The whole text is compared, which also fixes the order of the checks: without a string
        // table, the long name of section 2 is reported and not that of the symbol.
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(CoffReader, IndexChecksCanBeLeftToTheCaller) {
    std::vector<std::uint8_t> bytes = hex(kSampleLE);
    // Index 9 is past the five entries and is refused by default. With the check off it is stored
    // as found, and the caller has to test it before use.
    bytes[122 + 4] = 9;
    CoffObject obj;
    std::string error;
    ReadOptions lenient;
    lenient.check_symbol_indexes = false;
    ASSERT_TRUE(read_object(bytes, obj, error, lenient)) << error;
    EXPECT_EQ(obj.sections[0].relocs[0].r_symndx, 9u);
}

TEST(CoffReader, SymbolsAloneIgnoreTheSections) {
    std::vector<std::uint8_t> bytes = hex(kSampleLE);
    // Changes s_scnptr from 0x76 to 0x1076, which is 4214 in a file of 257 bytes.
    bytes[22 + 21] = 0x10;  // .text data far past the end
    CoffObject obj;
    std::string error;
    EXPECT_FALSE(read_object(bytes, obj, error));
    ReadOptions symbols_only;
    symbols_only.read_sections = false;
    ASSERT_TRUE(read_object(bytes, obj, error, symbols_only)) << error;
    // The failed read used the same obj, so this also shows that no sections are left over from
    // it.
    EXPECT_TRUE(obj.sections.empty());
    ASSERT_EQ(obj.symbols.size(), 3u);
    EXPECT_EQ(obj.symbols[2].name, "verylongsymbol");
    EXPECT_EQ(obj.symbols[2].sym.n_sclass, C_EXT);
}

TEST(CoffReader, SectionWithoutDataOffsetHasNoData) {
    std::vector<std::uint8_t> bytes = hex(kSampleLE);
    CoffObject obj;
    std::string error;
    ASSERT_TRUE(read_object(bytes, obj, error)) << error;
    // The size of 5 words is kept, but with s_scnptr at 0 they have no bytes in the file.
    EXPECT_EQ(obj.sections[1].header.s_size, 5u);
    EXPECT_TRUE(obj.sections[1].data.empty());
}

// Every prefix and every single-byte change of valid files is read without
// a fault (the sanitizers watch).
TEST(CoffReader, SurvivesDamagedFiles) {
    std::vector<std::vector<std::uint8_t>> files = {hex(kSampleLE), hex(kSampleBE)};
    std::vector<std::uint8_t> v0;
    std::string error;
    // Adds a file with what the two samples lack: narrow records, an optional header, line entries
    // and other auxiliary forms.
    ASSERT_TRUE(write_object(sample_coff0(ByteOrder::Big), v0, error));
    files.push_back(v0);
    for (const auto& good : files) {
        for (std::size_t n = 0; n < good.size(); ++n) {
            CoffObject obj;
            std::vector<std::uint8_t> prefix(good.begin(), good.begin() + n);
            // The result does not matter here; the test is about faults, not about which prefixes
            // are refused.
            read_object(prefix, obj, error);
        }
        for (std::size_t i = 0; i < good.size(); ++i) {
            // Low and high extremes and both sides of the sign bit, so that counts and offsets
            // become zero, small or huge depending on the byte that is hit.
            for (std::uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
                std::vector<std::uint8_t> bytes = good;
                bytes[i] = value;
                CoffObject obj;
                // What the reader accepts is also passed to the writer, which may refuse it but
                // must not fault.
                if (read_object(bytes, obj, error)) {
                    std::vector<std::uint8_t> out;
                    write_object(obj, out, error);
                }
            }
        }
    }
}

}  // namespace
