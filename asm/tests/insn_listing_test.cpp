// The listing line formatter: the line head with nesting and file marks,
// the address and value columns of each kind, tabs and the width cut, and
// the switches that hide a line.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "asm/context.hpp"
#include "asm/directives.hpp"
#include "asm/versions.hpp"

namespace kvasm {
namespace {

class Formatter : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = (std::filesystem::temp_directory_path() /
                 ("insn_listing_" + std::to_string(::getpid()) + ".lst"))
                    .string();
        enter_directives(ctx_);
        predefine_registers(ctx_);
        ASSERT_TRUE(ctx_.listing.open(path_, {}));
        ctx_.listing.set_heading("H\n");
        ctx_.listing.set_page_title("T");
        ctx_.listing.reset_pages();
        ctx_.pass = 2;
        select_section(ctx_, kKindText, ".text");
        ctx_.line_number = 12;
        ctx_.file_letter = 'A';
    }
    void TearDown() override { std::filesystem::remove(path_); }

    // The lines written after the page header.
    std::string body() {
        ctx_.listing.close();
        std::ifstream in(path_);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string all = ss.str();
        // The search text is 11 characters long, hence the offset below. Without a page header the
        // result is empty, so a test that expects lines fails.
        std::size_t at = all.find("PAGE    1\n\n");
        return at == std::string::npos ? "" : all.substr(at + 11);
    }

    AsmContext ctx_;
    std::string path_;
};

TEST_F(Formatter, ValueColumnsOfEachKind) {
    Listing& l = ctx_.listing;
    // Text starts at column 20 and tabs count from there: NOP lands at column 28, eight past the
    // start, not at a multiple of 8 of the whole line.
    l.format_line(kListWord, true, 0x1234, 0xBEEF, '\'', "\tNOP");
    // Addresses and words keep their low 16 bits, so 0x11235 prints as 1235; the byte kind below
    // keeps 8, so 0x1FF prints as ff. Passing false leaves the line head blank.
    l.format_line(kListGenerated, false, 0x11235, 0x8B00, ' ', "note");
    l.format_line(kListPlainWord, true, 2, 0x12345, '!', "w");
    l.format_line(kListByte, true, 3, 0x1FF, ' ', "b");
    l.format_line(kListAddress, true, 4, 0, ' ', "a");
    l.format_line(kListNoValue, true, 0, 0, ' ', "n");
    l.format_line(kListMarkedWord, false, 9, 0xA, '"', "ignored");
    EXPECT_EQ(body(),
              " A    12 1234 beef'         NOP\n"
              "         1235 8b00  note\n"
              " A    12 0002 2345  w\n"
              " A    12 0003   ff  b\n"
              " A    12 0004       a\n"
              " A    12            n\n"
              "              000a\" \n");
}

TEST_F(Formatter, NestingMarkOfExpansionLines) {
    Listing& l = ctx_.listing;
    // Nesting has a single column: 9 still prints as a digit and 10 becomes a plus sign. The line
    // number is left out of these heads.
    const struct {
        int nesting;
        const char* head;
    } rows[] = {{1, "1A      "}, {3, "3A      "}, {9, "9A      "}, {10, "+A      "}};
    std::string expected;
    for (const auto& r : rows) {
        l.nesting = r.nesting;
        l.format_line(kListNoValue, true, 0, 0, ' ', "x");
        expected += std::string(r.head) + "            x\n";
    }
    l.nesting = 2;
    l.show_expansions = false;
    l.format_line(kListNoValue, true, 0, 0, ' ', "hidden");
    EXPECT_EQ(body(), expected);
}

TEST_F(Formatter, TabsFromTextStartAndWidthCut) {
    Listing& l = ctx_.listing;
    ctx_.tab_size = 4;
    // Columns before the text take 20 of the 30. The first tab fills up to text column 4, the form
    // feed becomes one blank, the second tab reaches 8, and only "01" of the digits still fits.
    ctx_.page_width = 30;  // 10 characters of text
    l.format_line(kListNoValue, true, 0, 0, ' ', "a\tb\fc\t0123456789");
    ctx_.page_width = 20;  // none
    l.format_line(kListNoValue, true, 0, 0, ' ', "gone");
    EXPECT_EQ(body(),
              " A    12            a   b c 01\n"
              " A    12            \n");
}

TEST_F(Formatter, SubstitutedLineOnlyWithSslist) {
    Listing& l = ctx_.listing;
    l.write_substituted("hidden");
    l.show_substitution = true;
    l.write_substituted("\tADD 5");
    EXPECT_EQ(body(), "#A                          ADD 5\n");
}

TEST_F(Formatter, SourceLinesFollowTheSwitches) {
    Listing& l = ctx_.listing;
    // The listed text is the argument; this NOP must not show up in the expected output.
    ctx_.line = "        NOP";
    l.write_source_line("plain");
    ctx_.list_depth = 0;
    l.write_source_line("after .nolist");
    // Option A overrides a list depth of 0, so this line prints where the one before it did not.
    ctx_.list_options.all = true;
    l.write_source_line("option A");
    ctx_.list_options.all = false;
    ctx_.list_depth = 1;
    l.show_directives = false;
    l.write_source_line("        .word 1");
    l.write_source_line("lab     .word 1");
    l.write_source_line("        ADD 1");
    l.show_directives = true;
    // Even with directives shown again, the .list line itself stays out of the listing.
    l.write_source_line("        .list");
    l.in_false_block = true;
    l.show_false_blocks = false;
    l.write_source_line("false block");
    EXPECT_EQ(body(),
              " A    12            plain\n"
              " A    12            option A\n"
              " A    12                    ADD 1\n");
}

}  // namespace
}  // namespace kvasm
