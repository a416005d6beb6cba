// Random operands for every mnemonic on every version, with and without the
// porting switch: never a crash or a sanitizer report, and pass 2 ends at
// the address pass 1 reached, whatever the errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "asm/context.hpp"
#include "asm/directives.hpp"
#include "asm/mnemonic_table.hpp"
#include "asm/statement.hpp"
#include "asm/versions.hpp"

namespace kvasm {
namespace {

// Builds one random source and assembles it for each pairing of seven versions with three porting
// values, comparing the .text location counter after the two passes. The source is made once,
// before the loops, so the 21 runs see the same lines, each in a fresh context.
const char* const kPieces[] = {
    "*", "*+", "*-", "*0+", "*0-", "*BR0+", "*br0-", "*X", "*1+", "#", "#5", "#-1", "#70000",
    "#fw", "#big", "AR1", "ar7", "AR9", "PA3", "pa15", "5", "300", ",", ",,", "EQ", "UNC",
    "TC", "NTC", "BMAR", "INTM", "HM", "$", "$+3", "lab", "ext", "(", "1+", "\"s\"", "16",
    "17", "-1", "fw", "0FFFFFh", "*,", "XX", " ", "'a'", "1.5",
};

struct Rng {
    std::uint64_t s = 0x2545F4914F6CDD1Dull;
    std::uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<std::uint32_t>(s >> 11);
    }
};

TEST(InstructionFuzz, PassesEndTogether) {
    Rng rng;
    // big is set before its first use, lab is defined midway and fw only on the last line. Pass 1
    // therefore meets #fw unresolved while pass 2 knows it is 5, which is where an operand's size
    // could come out differently.
    std::vector<std::string> lines{"        .ref ext", "big     .set 1000"};
    for (int i = 0; i < 1500; ++i) {
        const MnemonicRow& row = kMnemonicTable[rng.next() % kMnemonicTable.size()];
        std::string line = (i % 7 == 0 ? "lab" + std::to_string(i) + ":" : std::string()) +
                           "\t" + row.name + "\t";
        int n = static_cast<int>(rng.next() % 5);
        for (int k = 0; k < n; ++k) line += kPieces[rng.next() % std::size(kPieces)];
        lines.push_back(line);
        if (i == 700) lines.push_back("lab:    NOP");
    }
    lines.push_back("fw      .set 5");
    for (int version : {30, 36, 40, 45, 46, 49, 70}) {
        for (int porting : {0, 1, 49}) {
            AsmContext ctx;
            enter_directives(ctx);
            enter_builtins(ctx);
            predefine_registers(ctx);
            ctx.opt.version = version;
            ctx.opt.porting = porting;
            ctx.opt.pipeline_checks = 2;
            ctx.source_name = "f.asm";
            // Indexed by pass number, so element 0 stays unused.
            std::uint32_t end[3] = {};
            for (int pass = 1; pass <= 2; ++pass) {
                begin_pass(ctx, pass);
                for (const std::string& l : lines) {
                    ctx.line = l;
                    process_statement(ctx);
                    if (pass == 2) end_statement(ctx);
                }
                end[pass] = ctx.sections.find(".text")->lc;
            }
            // An instruction taking one word in pass 1 and two in pass 2 would move the labels
            // behind it away from the addresses pass 1 gave them.
            EXPECT_EQ(end[1], end[2]) << "version " << version << " porting " << porting;
        }
    }
}

}  // namespace
}  // namespace kvasm
