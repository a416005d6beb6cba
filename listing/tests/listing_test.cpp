// Unit tests of the listers' pure parts.
#include <gtest/gtest.h>

#include "listing/symmap/report.hpp"
#include "listing/symmap/xref_store.hpp"
#include "listing/weave/weaver.hpp"

namespace {

using kv::symmap::SymbolStore;

// Checked by hand: "ab" gives 388 + 98 = 486, and "a\x80" gives 388 - 128 = 260.
TEST(SymbolStore, HashIsFourTimesPlusSignedByte) {
    // h = 4h + c: "ab" = 4*97 + 98; a byte above 127 counts negative.
    EXPECT_EQ(SymbolStore::hash(""), 0u);
    EXPECT_EQ(SymbolStore::hash("ab"), 4u * 97 + 98);
    EXPECT_EQ(SymbolStore::hash("\xff"), 0xFFFFFFFFu);
    EXPECT_EQ(SymbolStore::hash("a\x80"), 4u * 97 - 128);
    // Wraps in 32 bits: 17 bytes of 'z' shift the first one out.
    std::uint32_t h = 0;
    // The first byte ends up multiplied by 4 to the 16th, which is 2 to the 32nd, and so drops
    // out.
    for (int i = 0; i < 17; ++i) h = 4 * h + 'z';
    EXPECT_EQ(SymbolStore::hash(std::string(17, 'z')), h);
}

// With both names in one bucket, find has to walk the chain and compare whole names; a match on
// hash or prefix would mix up the counts below.
TEST(SymbolStore, PrefixNamesInOneBucketStaySeparate) {
    // "_a" hashes to 477 and "_a." to 4 * 477 + 46 = 1954: both 55 mod 211.
    ASSERT_EQ(SymbolStore::hash("_a") % SymbolStore::kBuckets, 55u);
    ASSERT_EQ(SymbolStore::hash("_a.") % SymbolStore::kBuckets, 55u);
    SymbolStore store;
    // Each reference is used at once, because adding another name may move the entries.
    store.find_or_add("_a").occurrences.emplace_back();
    store.find_or_add("_a.").occurrences.emplace_back();
    store.find_or_add("_a.").occurrences.emplace_back();
    ASSERT_NE(store.find("_a"), nullptr);
    EXPECT_EQ(store.find("_a")->occurrences.size(), 1u);
    EXPECT_EQ(store.find("_a.")->occurrences.size(), 2u);
    // Names that were not added must give null, be they shorter or longer than a stored one.
    EXPECT_EQ(store.find("_"), nullptr);
    EXPECT_EQ(store.find("_a.x"), nullptr);
    std::vector<std::string> names;
    for (const auto* e : store.sorted_reported()) names.push_back(e->name);
    EXPECT_EQ(names, (std::vector<std::string>{"_a", "_a."}));
}

// 0xE9 is negative as a signed char and would then sort first; as an unsigned byte it comes after
// the ASCII letters. Capital B (0x42) comes before '_' (0x5F), which comes before 'a' (0x61).
TEST(SymbolStore, ReportOrderIsUnsignedBytes) {
    SymbolStore store;
    for (const char* n : {"b", "\xe9t\xe9", "B", "_x", "a"}) store.find_or_add(n).occurrences.emplace_back();
    // Added without an occurrence, so it must be missing from the sorted list.
    store.find_or_add("only_in_symbols");
    std::vector<std::string> names;
    for (const auto* e : store.sorted_reported()) names.push_back(e->name);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "_x", "a", "b", "\xe9t\xe9"}));
}

// The limit of 15 applies twice: to the base, which loses its extension from 15 characters on, and
// to the finished column, which moves to a line of its own from 16 unless it is cut. The rows sit
// on both sides of each limit and use all three path separators.
TEST(FileColumn, ShortLongAndCut) {
    struct Row {
        const char* file;
        bool truncate;
        const char* column;
    };
    const Row rows[] = {
        {"a.asm", false, "a.asm"},
        {"dir/sub\\x.asm", false, "x.asm"},
        {"c:main.c", false, "main.c"},
        {"abcdefghijk.asm", false, "abcdefghijk.asm"},                             // 15: fits
        {"abcdefghijkl.asm", false, "abcdefghijkl.asm\n               "},           // 16: own line
        {"abcdefghijkl.asm", true, "abcdefghijkl.as"},
        {"abcdefghijklmno.asm", false, "abcdefghijklmno"},                          // base of 15: no extension
        {"abcdefghijklmnop.asm", false, "abcdefghijklmnop\n               "},
        {"noext", false, "noext."},
    };
    for (const Row& r : rows) EXPECT_EQ(kv::symmap::file_column(r.file, r.truncate), r.column) << r.file;
}

TEST(DateText, CLibraryForm) {
    // 2026-12-04 09:05:03 UTC is a Friday; the day is padded to two places.
    setenv("TZ", "UTC", 1);
    // date_text calls localtime_r, which need not read TZ by itself, so the new zone is put into
    // effect here.
    tzset();
    EXPECT_EQ(kv::symmap::date_text(1796375103), "Fri Dec  4 09:05:03 2026");
    // Ten days and 14 hours later: the 4th becomes the 14th and 09:05 becomes 23:05, which tests a
    // day of two digits.
    EXPECT_EQ(kv::symmap::date_text(1796375103 + 10 * 86400 + 3600 * 14), "Mon Dec 14 23:05:03 2026");
}

// Takes int so that characters and numbers such as 0xFF can share one list without narrowing
// errors.
std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<std::uint8_t> b;
    for (int v : list) b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

// The first symbol record ends at 22 and the next starts at 24, so a reader that missed the
// padding would take the zeros there for a head word. The second ends at 36, already a multiple of
// 4, and needs none.
TEST(XrefSection, RecordsPaddedAndTied) {
    // File record "f", then _a (rfs 1, value 0x12345678) and a text-valued
    // _f; each symbol record padded to a multiple of 4 within the section.
    const auto data = bytes({0xFF, 0xFF, 'f', 0,                                 // 4
                             0, 1, 6, 1, 0, 0x12, 0x34, 0x56, 0x78, '_', 'a', 0,   // 16
                             'A', 0, 0, 0, 9, 2, 0, 0,                             // 24: 22 + pad 2
                             0, 0, 2, 0, 1, '1', '.', '5', 0, '_', 'f', 0});       // 36
    SymbolStore store;
    ASSERT_TRUE(kv::symmap::read_xref_section(data, store, nullptr));
    const auto* a = store.find("_a");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->occurrences.size(), 1u);
    const auto& o = a->occurrences[0];
    EXPECT_EQ(o.asm_value, 0x12345678u);
    // No symbol table has been applied, so the link value still equals the assembled one.
    EXPECT_EQ(o.link_value, 0x12345678u);
    EXPECT_EQ(o.syk, 6);
    EXPECT_EQ(o.sck, 1);
    EXPECT_EQ(o.file, "f");
    ASSERT_EQ(o.refs.size(), 1u);
    EXPECT_EQ(o.refs[0].letter, 'A');
    EXPECT_EQ(o.refs[0].line, 9u);
    EXPECT_EQ(o.refs[0].flags, 2);
    const auto* f = store.find("_f");
    ASSERT_NE(f, nullptr);
    // The flag byte 1 makes the value a NUL-terminated text in place of the four value bytes.
    EXPECT_TRUE(f->occurrences[0].is_text);
    EXPECT_EQ(f->occurrences[0].text, "1.5");
    EXPECT_EQ(f->occurrences[0].syk, 2);
}

// Each input breaks off at a different read, so together they pass through the reader's failure
// returns. In the last two the count asks for more than is left: 2 references need 12 bytes where
// 6 remain, and 65534 need 393204 where none do.
TEST(XrefSection, MalformedRecordsAreRefused) {
    const std::vector<std::uint8_t> cases[] = {
        bytes({0xFF}),                                   // half a head word
        bytes({0xFF, 0xFF, 'a', 'b'}),                   // file name without NUL
        bytes({0, 0, 6, 0}),                             // record cut in its head
        bytes({0, 0, 6, 0, 0, 0, 0, 0}),                 // value cut
        bytes({0, 0, 6, 0, 1, '1', '.', '5'}),           // value text without NUL
        bytes({0, 0, 6, 0, 0, 0, 0, 0, 1, '_', 'a'}),    // name without NUL
        bytes({0, 2, 6, 0, 0, 0, 0, 0, 1, '_', 'a', 0, 'A', 0, 0, 0, 1, 0}),  // rfs 2, one reference
        bytes({0xFF, 0xFE, 6, 0, 0, 0, 0, 0, 1, '_', 'a', 0}),               // rfs 65534
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // A new store for each case, since a refused section may leave earlier records behind.
        SymbolStore store;
        EXPECT_FALSE(kv::symmap::read_xref_section(cases[i], store, nullptr)) << "case " << i;
    }
}

// A line counts as useless when it holds nothing but blanks, braces and comment text. Code before
// or after a comment makes it useful, and a comment left open makes the lines after it useless
// until it closes.
TEST(UselessLines, CommentStateCarriesOver) {
    struct Row {
        const char* line;
        bool useless;
        bool in_comment_after;
    };
    // One test object: each row continues the state the previous left.
    const Row rows[] = {
        {"\n", true, false},
        {"  {  }\t\n", true, false},
        {"/* x */\n", true, false},
        {"x = 1;\n", false, false},
        {"   /* opens\n", true, true},
        {"\n", true, true},
        {" still code-like text; */ }\n", true, false},
        {"} /* a */ y;\n", false, false},
        {"/**/\n", true, false},
        {"/* last line without newline", true, true},
        {"*/", true, false},
        {"}", true, false},
        {"z", false, false},
    };
    // Declared outside the loop on purpose: the rows depend on their order, and a new object for
    // each row would lose the open comment.
    kv::weave::UselessLineTest test;
    for (const Row& r : rows) {
        EXPECT_EQ(test.useless(r.line), r.useless) << r.line;
        EXPECT_EQ(test.in_comment(), r.in_comment_after) << r.line;
    }
}

// The name runs from the first quote to the last one on the line, so inner quotes belong to it and
// text after the closing quote does not. Without a closing quote the line end is left out of the
// name, and without any quote the name is empty.
TEST(FileDirective, NameBetweenQuotes) {
    struct Row {
        const char* line;
        const char* name;
    };
    const Row rows[] = {
        {"\t.file\t\"x.c\"\n", "x.c"},
        {"\t.file\t\"x.c\"\r\n", "x.c"},
        {"\t.file\t\"a\"b\".c\"\n", "a\"b\".c"},   // up to the last quote
        {"\t.file\t\"x.c\n", "x.c"},               // no closing quote: to the line's end
        {"\t.file\t\"\n", ""},
        {"\t.file\t\n", ""},
        {"\t.file\t\"dir/h.h\"  ; note\n", "dir/h.h"},
    };
    for (const Row& r : rows) EXPECT_EQ(kv::weave::file_directive_name(r.line), r.name) << r.line;
}

// Newlines stay on their lines, so joining the pieces gives back the input. Empty input gives no
// lines at all, not one empty line.
TEST(SplitLines, KeepsNewlinesAndALastLineWithout) {
    EXPECT_EQ(kv::weave::split_lines("a\n\nb"), (std::vector<std::string>{"a\n", "\n", "b"}));
    EXPECT_EQ(kv::weave::split_lines(""), std::vector<std::string>{});
}

}  // namespace
