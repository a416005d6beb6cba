// One instruction line assembled through both passes: the condition rules
// of the conditional branches and the status-bit arithmetic of CLRC/SETC,
// table-driven with words worked out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "asm/context.hpp"
#include "asm/directives.hpp"
#include "asm/statement.hpp"
#include "asm/versions.hpp"

namespace kvasm {
namespace {

struct Result {
    std::vector<std::uint16_t> words;
    std::uint16_t message = 0;  // 0: none
};

Result assemble_line(int version, const std::string& line) {
    AsmContext ctx;
    enter_directives(ctx);
    enter_builtins(ctx);
    predefine_registers(ctx);
    ctx.opt.version = version;
    ctx.source_name = "t.asm";
    Result r;
    for (int pass = 1; pass <= 2; ++pass) {
        begin_pass(ctx, pass);
        ctx.line = "L       .set    100h";
        process_statement(ctx);
        ctx.line = line;
        process_statement(ctx);
    }
    const SectionRecord* text = ctx.sections.find(".text");
    for (std::size_t i = 0; text && i + 1 < text->data.size(); i += 2)
        r.words.push_back(static_cast<std::uint16_t>(text->data[i] | text->data[i + 1] << 8));
    if (ctx.messages.pending()) r.message = ctx.messages.pending_code();
    return r;
}

struct Row {
    const char* line;
    std::uint16_t word;     // first word when valid
    std::uint16_t message;  // expected message, 0 for none
};

TEST(Conditions, CombinationsOnVersion49) {
    const Row rows[] = {
        {"BCND L,EQ,GT", 0xE38C, 0},        // same as GEQ
        {"BCND L,GEQ", 0xE38C, 0},
        {"BCND L,NC,NOV,NEQ,GT", 0xE30F, 0},  // one flag of each kind
        {"BCND L,EQ,TC", 0xE188, 0},        // test group clears bits 8-9
        {"BCND L,NTC,LT", 0xE244, 0},
        {"BCND L,bio", 0xE000, 0},
        {"BCND L,UNC", 0xE300, 0},
        {"BCND L,EQ,NEQ", 0, 0x0b05},       // both test the zero flag
        {"BCND L,LT,GT", 0, 0x0b05},        // both the negative flag
        {"BCND L,C,NC", 0, 0x0b05},
        {"BCND L,OV,NOV", 0, 0x0b05},
        {"BCND L,TC,NTC", 0, 0x0b05},       // one test-group condition only
        {"BCND L,BIO,TC", 0, 0x0b05},
        {"BCND L,UNC,EQ", 0, 0x0b05},
        {"BCND L,EQ,UNC", 0, 0x0b05},
        {"BCND L,ZZ", 0, 0x0b05},
        {"BCND L,", 0, 0x020d},
        {"CC L,LEQ", 0xEBCC, 0},
        {"RETC GT,NOV", 0xEF06, 0},
    };
    for (const Row& row : rows) {
        Result r = assemble_line(49, std::string("        ") + row.line);
        EXPECT_EQ(r.message, row.message) << row.line;
        if (row.message == 0) {
            ASSERT_FALSE(r.words.empty()) << row.line;
            EXPECT_EQ(r.words[0], row.word) << row.line;
        }
    }
}

TEST(Conditions, XcOnVersion70) {
    const Row rows[] = {
        {"XC 1,EQ", 0xE788, 0},
        {"XC 2,NEQ,NC", 0xF709, 0},
        {"XC 2,TC", 0xF500, 0},  // E700 | 1000 = F700, bits 8-9 cleared, | 100
        {"XC 3,EQ", 0, 0x0108},
        {"XC 0,EQ", 0, 0x0108},
    };
    for (const Row& row : rows) {
        Result r = assemble_line(70, std::string("        ") + row.line);
        EXPECT_EQ(r.message, row.message) << row.line;
        if (row.message == 0) {
            ASSERT_FALSE(r.words.empty()) << row.line;
            EXPECT_EQ(r.words[0], row.word) << row.line;
        }
    }
}

TEST(StatusBits, ClearAndSetEveryBit) {
    // CLRC: 0xBE40 + 2 x bit; SETC one more. HM (bit 4) is not on 49.
    const char* names[] = {"INTM", "OVM", "CNF", "SXM", "HM", "TC", "XF", "C"};
    for (int bit = 0; bit < 8; ++bit) {
        for (int set = 0; set < 2; ++set) {
            std::string line = std::string("        ") + (set ? "SETC " : "CLRC ") + names[bit];
            Result r70 = assemble_line(70, line);
            ASSERT_FALSE(r70.words.empty());
            EXPECT_EQ(r70.words[0], 0xBE40 + 2 * bit + set) << line;
            EXPECT_EQ(r70.message, 0) << line;
            Result r49 = assemble_line(49, line);
            EXPECT_EQ(r49.message, bit == 4 ? 0x0b06 : 0) << line;
        }
    }
    EXPECT_EQ(assemble_line(49, "        SETC PM").message, 0x0b06);
}

}  // namespace
}  // namespace kvasm
