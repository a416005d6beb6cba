/*
 * Checks the archive library from single header fields up to whole archives held in memory. Most
 * tests run a table of inputs against exact bytes, offsets or status values, so they pin the
 * on-disk layout as well as the results. The small archive built by two_members is shared by the
 * reading, fault and appending tests, whose expected offsets depend on its exact length. The
 * symbol directory is tested first as bare data and then inside an archive, where its offsets must
 * lead to real members.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive.hpp"

namespace {

using kv::ar::Bytes;
using kv::ar::MemberHeader;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Field widths are 16, 12, 6, 6, 8 and 10 characters plus a two-character end mark, 60 in all. The
// name is cut to 15 so that its '/' still fits, and the mode is written in octal. In the last row
// the date, uid and mode fill their fields completely, so they run into the next number with no
// blank between; a reader must split by position, not by blanks.
TEST(MemberHeaderFormat, Table) {
    struct Case {
        MemberHeader h;
        const char* text;  // 60 characters
    } cases[] = {
        {{"x.obj", 0, 0, 0, 0, 5},
         "x.obj/          0           0     0     0       5         `\n"},
        {{"", 0, 0, 0, 0, 22},
         "/               0           0     0     0       22        `\n"},
        {{"averylongfilename.obj", 1700000000, 12, 34, 0100644, 1234567890},
         "averylongfilena/1700000000  12    34    100644  1234567890`\n"},
        {{"exactly15chars.", 999999999999, 999999, 0, 077777777, 0},
         "exactly15chars./9999999999999999990     777777770         `\n"},
    };
    for (const auto& c : cases) {
        auto text = kv::ar::format_member_header(c.h);
        // ASSERT leaves the test here on failure, since the next lines dereference the result.
        ASSERT_TRUE(text) << c.h.name;
        EXPECT_EQ(*text, c.text);
        EXPECT_EQ(text->size(), 60u);
    }
}

// Each row breaks a single field. The uid 1000000 has seven digits for six places and the size
// 10000000000 has eleven for ten. Negative numbers are refused even though "-1" would fit the
// width.
TEST(MemberHeaderFormat, NumbersThatDoNotFitAreRefused) {
    MemberHeader cases[] = {
        {"a", 1000000000000, 0, 0, 0, 0},  // 13 digits in a 12-character field
        {"a", 0, 1000000, 0, 0, 0},
        {"a", 0, 0, 0, 0100000000, 0},  // 9 octal digits
        {"a", 0, 0, 0, -1, 0},
        {"a", 0, 0, 0, 0, 10000000000},
        {"a", 0, 0, 0, 0, -2},
    };
    for (const auto& h : cases) EXPECT_FALSE(kv::ar::format_member_header(h));
}

TEST(MemberHeaderParse, Fields) {
    Bytes b = bytes_of("averylongfilena/1700000000  12    34    100644  1234567890`\n");
    auto h = kv::ar::parse_member_header(b);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->name, "averylongfilena");
    EXPECT_EQ(h->date, 1700000000);
    EXPECT_EQ(h->uid, 12);
    EXPECT_EQ(h->gid, 34);
    // The text 100644 is read as octal, giving 33188 in decimal.
    EXPECT_EQ(h->mode, 0100644);
    EXPECT_EQ(h->size, 1234567890);
}

// Trailing blanks go first, then one '/' at the end; blanks inside the name stay. A field without
// '/' may use all 16 characters, one more than the formatter ever writes, so a parsed name can be
// longer than 15.
TEST(MemberHeaderParse, Names) {
    struct Case {
        const char* field;  // 16 characters
        const char* name;
    } cases[] = {
        {"/               ", ""},
        {"//              ", "/"},  // only one '/' is removed
        {"plain           ", "plain"},
        {"a b/            ", "a b"},
        {"sixteen_chars_xy", "sixteen_chars_xy"},
    };
    for (const auto& c : cases) {
        // The 16-character field plus these 44 characters make a complete header, so the name is
        // the only thing that varies.
        Bytes b = bytes_of(std::string(c.field) + "0           0     0     0       0         `\n");
        auto h = kv::ar::parse_member_header(b);
        ASSERT_TRUE(h) << c.field;
        EXPECT_EQ(h->name, c.name);
    }
}

// Every number must be digits from the start of its field, followed by nothing but blanks: an
// empty field, a sign, a stray letter or a second number as in "5 5" rejects the whole header.
TEST(MemberHeaderParse, MalformedHeadersAreRefused) {
    const char* cases[] = {
        "x.obj/          0           0     0     0       5         `\r",  // end mark
        "x.obj/          0           0     0     0       5         \n\n",
        "x.obj/          abc         0     0     0       5         `\n",  // date
        "x.obj/                      0     0     0       5         `\n",  // blank date
        "x.obj/          0           0x    0     0       5         `\n",  // uid
        "x.obj/          0           0     0     8       5         `\n",  // not octal
        "x.obj/          0           0     0     0       -5        `\n",  // negative size
        "x.obj/          0           0     0     0       5 5       `\n",
        "x.obj/          0           0     0     0       5        `\n",   // 59 bytes
    };
    for (const char* c : cases) EXPECT_FALSE(kv::ar::parse_member_header(bytes_of(c))) << c;
}

// '/', '\\' and ':' all end a directory part, whichever comes last. The cut ignores the extension,
// so averylongfilename.obj loses its ".obj", and a path ending in a separator gives an empty name.
TEST(MemberNames, LastComponentCutTo15) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"C:\\work\\averylongfilename.obj", "averylongfilena"},
        {"dir/sub\\x.obj", "x.obj"},
        {"A:x.obj", "x.obj"},
        {"x.obj", "x.obj"},
        {"dir/", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(kv::ar::member_name_of(c.path), c.name);
    // The long name matches because it is cut to 15 characters before comparing. A mere prefix
    // such as "a.ob" does not match.
    EXPECT_TRUE(kv::ar::member_names_match("averylongfilena", "averylongfilename.obj"));
    EXPECT_FALSE(kv::ar::member_names_match("a.obj", "a.ob"));
}

// "!<arch>\n", member "a" with "abc" and a pad, member "bb" with "xy".
std::string two_members() {
    // Offsets used by the tests below: the magic takes 0 to 7, the header of "a" starts at 8, its
    // data at 68 and its pad byte at 71. The header of "bb" starts at 72 and its data at 132, for
    // a total of 134 bytes. Changing any text here shifts those numbers.
    return std::string("!<arch>\n") +
           "a/              5           0     0     0       3         `\n" + "abc\n" +
           "bb/             6           0     0     0       2         `\n" + "xy";
}

TEST(ReadArchive, MembersAndOffsets) {
    Bytes b = bytes_of(two_members());
    auto view = kv::ar::read_archive(b);
    ASSERT_EQ(view.status, kv::ar::ReadStatus::Ok);
    ASSERT_EQ(view.members.size(), 2u);
    const auto& m0 = view.members[0];
    EXPECT_EQ(m0.header.name, "a");
    EXPECT_EQ(m0.header.date, 5);
    EXPECT_EQ(m0.header_offset, 8u);
    EXPECT_EQ(m0.data_offset, 68u);
    EXPECT_EQ(std::string(m0.data.begin(), m0.data.end()), "abc");
    // Three data bytes end at the odd offset 71, so one newline brings the next header to an even
    // offset.
    EXPECT_EQ(m0.pad, std::optional<std::uint8_t>('\n'));
    const auto& m1 = view.members[1];
    EXPECT_EQ(m1.header_offset, 72u);
    EXPECT_EQ(std::string(m1.data.begin(), m1.data.end()), "xy");
    EXPECT_FALSE(m1.pad);
    EXPECT_EQ(kv::ar::member_at(view, 72), &view.members[1]);
    // Offset 70 lies inside the data of "a"; a lookup succeeds only for the exact start of a
    // header.
    EXPECT_EQ(kv::ar::member_at(view, 70), nullptr);
    EXPECT_EQ(kv::ar::directory_member(view), nullptr);
}

TEST(ReadArchive, EmptyArchiveAndForeignFiles) {
    Bytes empty = bytes_of("!<arch>\n");
    auto view = kv::ar::read_archive(empty);
    EXPECT_EQ(view.status, kv::ar::ReadStatus::Ok);
    EXPECT_TRUE(view.members.empty());
    // The magic is eight bytes including its newline, so the seven-character "!<arch>" is refused,
    // while the magic alone is a valid archive with no members.
    for (const char* text : {"", "!<arch>", "!<arch>x", "<arch>\n!"}) {
        Bytes b = bytes_of(text);
        EXPECT_EQ(kv::ar::read_archive(b).status, kv::ar::ReadStatus::NotArchive) << text;
    }
}

// The fault offset is where the faulty member's header starts, even when its data is at fault: 72
// for the cut data, not 132. The size 9999999999 fits its field but not 32 bits, so the bounds
// check has to hold for wider numbers.
TEST(ReadArchive, FaultsKeepTheMembersBefore) {
    std::string good = two_members();
    struct Case {
        std::string text;
        kv::ar::ReadStatus status;
        std::size_t members;
        std::size_t offset;
    } cases[] = {
        // The second header cut short.
        {good.substr(0, 72 + 30), kv::ar::ReadStatus::BadHeader, 1, 72},
        // The second member's data cut short.
        {good.substr(0, good.size() - 1), kv::ar::ReadStatus::DataPastEnd, 1, 72},
        // A size far beyond the file.
        {std::string("!<arch>\n") +
             "a/              5           0     0     0       9999999999`\n",
         kv::ar::ReadStatus::DataPastEnd, 0, 8},
        // A negative size.
        {std::string("!<arch>\n") +
             "a/              5           0     0     0       -1        `\n",
         kv::ar::ReadStatus::BadHeader, 0, 8},
    };
    for (const auto& c : cases) {
        Bytes b = bytes_of(c.text);
        auto view = kv::ar::read_archive(b);
        EXPECT_EQ(view.status, c.status);
        EXPECT_EQ(view.members.size(), c.members);
        EXPECT_EQ(view.fault_offset, c.offset);
    }
}

TEST(SymbolDirectory, EncodeIsBigEndianWithEvenNames) {
    std::vector<kv::ar::DirectoryEntry> entries = {{"_f", 0x48}, {"_main", 0x01020304}};
    // A four-byte count, one four-byte offset per entry, then the names with their NULs: 4 + 8 + 3
    // + 6 = 21 bytes, and one more NUL makes 22.
    Bytes expect = {0, 0, 0, 2, 0, 0, 0, 0x48, 1, 2, 3, 4,
                    '_', 'f', 0, '_', 'm', 'a', 'i', 'n', 0, 0};
    EXPECT_EQ(kv::ar::encode_symbol_directory(entries), expect);
    EXPECT_EQ(kv::ar::symbol_directory_size(entries), expect.size());
    entries.pop_back();  // "_f\0" is odd: one NUL added
    EXPECT_EQ(kv::ar::encode_symbol_directory(entries),
              (Bytes{0, 0, 0, 1, 0, 0, 0, 0x48, '_', 'f', 0, 0}));
    entries[0].name = "_g1";  // "_g1\0" is even already
    EXPECT_EQ(kv::ar::encode_symbol_directory(entries),
              (Bytes{0, 0, 0, 1, 0, 0, 0, 0x48, '_', 'g', '1', 0}));
}

// A count of 2 needs 12 bytes before the names, so 10 bytes are Truncated. With 0xFFFFFFFF
// entries, 4 + 4 * count would wrap to 0 in 32-bit arithmetic and seem to fit. BadNames means that
// the offsets are complete but a name is missing or lacks its NUL. No entries are returned on
// failure.
TEST(SymbolDirectory, ParseChecksCountsAndNames) {
    struct Case {
        Bytes data;
        kv::ar::DirectoryStatus status;
        std::size_t entries;
    } cases[] = {
        {{0, 0, 0, 1, 0, 0, 0, 8, 'x', 0}, kv::ar::DirectoryStatus::Ok, 1},
        {{0, 0, 0, 0}, kv::ar::DirectoryStatus::Ok, 0},
        {{0, 0, 0}, kv::ar::DirectoryStatus::Truncated, 0},
        {{0, 0, 0, 2, 0, 0, 0, 8, 'x', 0}, kv::ar::DirectoryStatus::Truncated, 0},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 8}, kv::ar::DirectoryStatus::Truncated, 0},
        {{0, 0, 0, 1, 0, 0, 0, 8, 'x'}, kv::ar::DirectoryStatus::BadNames, 0},
        {{0, 0, 0, 2, 0, 0, 0, 8, 0, 0, 0, 8, 'x', 0}, kv::ar::DirectoryStatus::BadNames, 0},
    };
    for (const auto& c : cases) {
        auto dir = kv::ar::parse_symbol_directory(c.data);
        EXPECT_EQ(dir.status, c.status);
        EXPECT_EQ(dir.entries.size(), c.entries);
    }
}

TEST(SymbolDirectory, ReadFromArchiveChecksOffsets) {
    // A directory naming the member at offset 8 + 60 + 12 = 80.
    auto make = [](std::uint8_t offset_low) {
        Bytes b = bytes_of(std::string("!<arch>\n") +
                           "/               0           0     0     0       12        `\n");
        // Only the lowest byte of the big-endian offset varies, which limits this helper to
        // offsets up to 255.
        Bytes data = {0, 0, 0, 1, 0, 0, 0, offset_low, '_', 'f', 0, 0};
        b.insert(b.end(), data.begin(), data.end());
        std::string m = "m.obj/          0           0     0     0       2         `\nzz";
        b.insert(b.end(), m.begin(), m.end());
        return b;
    };
    Bytes good = make(80);
    auto view = kv::ar::read_archive(good);
    ASSERT_EQ(view.status, kv::ar::ReadStatus::Ok);
    ASSERT_NE(kv::ar::directory_member(view), nullptr);
    auto dir = kv::ar::read_symbol_directory(view);
    EXPECT_EQ(dir.status, kv::ar::DirectoryStatus::Ok);
    ASSERT_EQ(dir.entries.size(), 1u);
    EXPECT_EQ(dir.entries[0].name, "_f");
    EXPECT_EQ(kv::ar::member_at(view, dir.entries[0].member_offset)->header.name, "m.obj");

    // Offset 8 is a real header, but it is the directory's own, so it is refused too. 81 is one
    // byte past the start of m.obj, and 200 is beyond the 142-byte archive.
    for (std::uint8_t bad : {std::uint8_t{8}, std::uint8_t{81}, std::uint8_t{200}}) {
        Bytes b = make(bad);
        auto v = kv::ar::read_archive(b);
        EXPECT_EQ(kv::ar::read_symbol_directory(v).status, kv::ar::DirectoryStatus::BadOffset);
    }
}

TEST(AppendMember, PadsOddData) {
    Bytes out = bytes_of("!<arch>\n");
    std::string data = "abc";
    ASSERT_TRUE(kv::ar::append_member(out, {"a", 5, 0, 0, 0, 3},
                                      kv::ar::ByteView(reinterpret_cast<const std::uint8_t*>(data.data()), 3)));
    // The first 72 bytes of two_members are the magic, the header of "a", "abc" and its pad,
    // exactly what one append should have produced.
    EXPECT_EQ(std::string(out.begin(), out.end()), two_members().substr(0, 72));
    // A size that disagrees with the data appends nothing.
    EXPECT_FALSE(kv::ar::append_member(out, {"b", 0, 0, 0, 0, 4}, {}));
    EXPECT_EQ(out.size(), 72u);
}

}  // namespace
