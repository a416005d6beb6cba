// Unit tests of the structure copy: the tagged lines it writes when no
// register is free, when BRCR holds a loop counter on 70, for counts past
// the short immediates, and the counted error of an empty copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "codegen/client.hpp"
#include "codegen/core.hpp"
#include "codegen/operator_table.hpp"
#include "codegen/structs.hpp"

namespace kv::codegen {
namespace {

class StructCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.tmp = std::tmpfile();
        ASSERT_NE(ctx.tmp, nullptr);
        ctx.labels = &labels;
        ctx.fn.number = 1;
        labels.begin_function(1);
        reset_registers(ctx);
        ctx.tracked.arp = 1;
    }
    void TearDown() override {
        if (ctx.tmp) std::fclose(ctx.tmp);
    }
    void target(Target t) {
        ctx.opt.target = t;
        ctx.facts = &target_facts(t);
    }
    std::string lines() {
        std::fflush(ctx.tmp);
        long end = std::ftell(ctx.tmp);
        std::rewind(ctx.tmp);
        std::string s(static_cast<std::size_t>(end), '\0');
        EXPECT_EQ(std::fread(s.data(), 1, s.size(), ctx.tmp), s.size());
        std::rewind(ctx.tmp);
        return s;
    }
    // A source whose address is in AR `reg` already.
    GenNode source(int reg) {
        GenNode n;
        n.op = op::ARX;
        n.ar = reg;
        ctx.regs[static_cast<std::size_t>(reg)].uses = 1;
        return n;
    }
    EmitContext ctx;
    CoreClient client{ctx};
    Labels labels{client};
};

TEST_F(StructCopyTest, NoFreeRegisterKeepsTheCounterInTheScratchWord) {
    // AR3-AR7 all taken: the counter borrows AR5, saved in TMP (ARP 0)
    // before the loop and loaded back after it.
    target(Target::V45);
    for (int r = 3; r <= 7; ++r) ctx.regs[static_cast<std::size_t>(r)].uses = 1;
    GenNode src = source(3);
    struct_copy(ctx, 4, &src, 5 * 16, false);
    EXPECT_EQ(lines(),
              "R0\nW5\tSAR\tAR5,* \nR3\nK5\tLARK\tAR5,4\nNLL3:\nN\tLAC\t*+,AR4\nN\tSACL\t*+,AR5\n"
              "N\tBANZ\tLL3,*-,AR3\nR0\nu5\tLAR\tAR5,* \n");
    EXPECT_EQ(ctx.errors, 0);
    for (int r = 3; r <= 7; ++r) EXPECT_EQ(ctx.regs[static_cast<std::size_t>(r)].uses, 1) << r;
}

TEST_F(StructCopyTest, BorrowedCounterIsNeverTheSourceOrDestination) {
    // Source in AR5 and destination in AR4: AR3 is the one borrowed.
    target(Target::V4xx);
    for (int r = 3; r <= 7; ++r) ctx.regs[static_cast<std::size_t>(r)].uses = 1;
    GenNode src = source(5);
    struct_copy(ctx, 4, &src, 4 * 16, false);
    EXPECT_EQ(lines(),
              "R0\nW3\tSAR\tAR3,* \nR5\nK3\tLARK\tAR3,3\nNLL3:\nN\tLAC\t*+,AR4\nN\tSACL\t*+,AR3\n"
              "N\tBANZ\tLL3,*-,AR5\nR0\nu3\tLAR\tAR3,* \n");
}

TEST_F(StructCopyTest, RepeatBlockOnlyWhileBrcrIsFree) {
    struct Case {
        bool brcr_held;
        long words;
        const char* expected;
        bool padded = false;  // option x: three NOPs end the block
    };
    const Case cases[] = {
        // Nine words: BRCR = 3, two pairs per pass, the ninth after the end.
        {false, 9,
         "\tLACK\t3\n\tSAMM\tBRCR\nR3\nN\tRPTB\tLL3-1\nN\tLAC\t*+,AR4\nN\tSACL\t*+,AR3\n"
         "N\tLAC\t*+,AR4\nN\tSACL\t*+,AR3\nNLL3:\nU\tLAC\t*+\nR4\nU\tSACL\t*+\n"},
        {false, 5,
         "\tLACK\t1\n\tSAMM\tBRCR\nR3\nN\tRPTB\tLL3-1\nN\tLAC\t*+,AR4\nN\tSACL\t*+,AR3\n"
         "N\tLAC\t*+,AR4\nN\tSACL\t*+,AR3\nN\tNOP\nN\tNOP\nN\tNOP\nNLL3:\nU\tLAC\t*+\nR4\nU\tSACL\t*+\n",
         true},
        // 600 words: the count 299 needs the long immediate.
        {false, 600,
         "\tLALK\t299\n\tSAMM\tBRCR\nR3\nN\tRPTB\tLL3-1\nN\tLAC\t*+,AR4\nN\tSACL\t*+,AR3\n"
         "N\tLAC\t*+,AR4\nN\tSACL\t*+,AR3\nNLL3:\n"},
        // A register-variable loop counts in BRCR: the copy counts in an AR.
        {true, 4,
         "R3\nK5\tLARK\tAR5,3\nNLL3:\nN\tLAC\t*+,AR4\nN\tSACL\t*+,AR5\nN\tBANZ\tLL3,*-,AR3\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        target(Target::V70);
        if (c.brcr_held) ctx.regs[kBrcr].flags |= kHoldsVariable;
        ctx.opt.silicon_bug = c.padded;
        GenNode src = source(3);
        ctx.regs[4].uses = 1;
        struct_copy(ctx, 4, &src, c.words * 16, false);
        // Each row is a function of its own: its first internal label is
        // named past the labels of the rows before it.
        std::string expected = c.expected;
        const std::string first = ctx.labels->name(-3);
        for (std::size_t at = expected.find("LL3"); at != std::string::npos; at = expected.find("LL3", at + first.size()))
            expected.replace(at, 3, first);
        EXPECT_EQ(lines(), expected) << c.words;
        EXPECT_EQ(ctx.regs[5].uses, 0) << c.words;
        TearDown();
        ctx.tmp = nullptr;
    }
}

TEST_F(StructCopyTest, CountsPastTheShortImmediate) {
    // 300 words through ARs on 45: the counter takes LRLK.
    target(Target::V45);
    GenNode src = source(3);
    ctx.regs[4].uses = 1;
    struct_copy(ctx, 4, &src, 300 * 16, false);
    EXPECT_EQ(lines(),
              "R3\nK5\tLRLK\tAR5,299\nNLL3:\nN\tLAC\t*+,AR4\nN\tSACL\t*+,AR5\nN\tBANZ\tLL3,*-,AR3\n");
}

TEST_F(StructCopyTest, BlockMoveNeedsAFixedAddressAndAtMost256Words) {
    struct Case {
        int storage_class;
        long words;
        bool no_block_move;
        const char* expected;
    };
    const Case cases[] = {
        {icode::C_EXT, 1, false, "R4\nU\tBLKD\t_s+2,*+\n"},
        {icode::C_STAT, 256, false, "R4\nn\tRPTK\t255\nn\tBLKD\t_s+2,*+\n"},
        // Too long for one repeat, or an address the block move must not use:
        // the address into an AR and a loop.
        {icode::C_EXT, 257, false,
         "K3\tLRLK\tAR3,_s+2\nR3\nK5\tLRLK\tAR5,256\nNLL3:\nN\tLAC\t*+,AR4\nN\tSACL\t*+,AR5\n"
         "N\tBANZ\tLL3,*-,AR3\n"},
        {icode::C_EXT, 2, true,
         "K3\tLRLK\tAR3,_s+2\nR3\nU\tLAC\t*+\nR4\nU\tSACL\t*+\nR3\nU\tLAC\t*+\nR4\nU\tSACL\t*+\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        target(Target::V45);
        GenSymbol s;
        s.name = "_s";
        s.storage_class = c.storage_class;
        GenNode src;
        src.op = op::VARDATA;
        src.symbol = &s;
        src.offset = 2;
        ctx.regs[4].uses = 1;
        struct_copy(ctx, 4, &src, c.words * 16, c.no_block_move);
        EXPECT_EQ(lines(), c.expected) << c.words;
        TearDown();
        ctx.tmp = nullptr;
    }
}

TEST_F(StructCopyTest, SharedSourceRegisterIsCopiedFirst) {
    // AR3 also serves another operand of the statement: the copy steps a
    // private copy of it (through TMP) and leaves AR3 where it was.
    target(Target::V45);
    GenNode src = source(3);
    ctx.regs[3].uses = 2;
    ctx.regs[5].uses = 1;
    struct_copy(ctx, 5, &src, 2 * 16, false);
    EXPECT_EQ(lines(),
              "R0\nW3\tSAR\tAR3,* \nu4\tLAR\tAR4,* \nR4\nU\tLAC\t*+\nR5\nU\tSACL\t*+\nR4\nU\tLAC\t*+\nR5\n"
              "U\tSACL\t*+\n");
    EXPECT_EQ(src.ar, 4);
    EXPECT_EQ(ctx.regs[3].uses, 1);
}

TEST_F(StructCopyTest, EmptyCopyIsACountedError) {
    target(Target::V45);
    GenNode src = source(3);
    testing::internal::CaptureStdout();
    struct_copy(ctx, 4, &src, 0, false);
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ctx.errors, 1);
    EXPECT_NE(console.find("structure copy of 0 words"), std::string::npos) << console;
    EXPECT_EQ(lines().find("LAC"), std::string::npos);
}

}  // namespace
}  // namespace kv::codegen
