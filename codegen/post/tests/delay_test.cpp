// The delay-slot writer: instruction sizes, the silicon-bug list and the
// queue that fills the two delay-slot words of B, CALL and RET.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/post/delay.hpp"

namespace kv::codegen {
namespace {

// Checks the delay-slot writer from the bottom up: first the two helpers that classify a single
// line, countwords for its size and sbuginstr for the -x list, then DelayWriter itself. The queue
// tests describe their input as a list of Call values, which write_all feeds to out_instr in order
// and then flushes. The writer's two callbacks gather text and error messages in one Written.
// Output is compared as one exact string, so line order, the D suffix, NOP padding and the OCCURS
// line are checked together.
struct WordCase {
    const char* line;
    int words;
    const char* error;
};

// For LARK, LACK, ADDK and SUBK the value decides: 0 to 255 fits in one word, while 256 and -1
// need two. LALK, ORK and LRLK take two words even for a small constant, as LRLK with 5 shows, and
// MPY takes two only with a '#' operand. A line without its leading tab gives error 1, a missing
// operand error 2, and both still report 2 words.
TEST(CountWords, SizesByMnemonicAndOperand) {
    const WordCase cases[] = {
        {"\tLARK\tAR3,300\n", 2, nullptr},
        {"\tLARK\tAR3,30\n", 1, nullptr},
        {"\tLARK\tAR3,255\n", 1, nullptr},
        {"\tLARK\tAR3,256\n", 2, nullptr},
        {"\tLARK\tAR2,-1\n", 2, nullptr},
        {"\tLACK\t5\n", 1, nullptr},
        {"\tLACK\t255\n", 1, nullptr},
        {"\tLACK\t256\n", 2, nullptr},
        {"\tLACK\t-1\n", 2, nullptr},
        {"\tADDK\t0\n", 1, nullptr},
        {"\tSUBK\t1000\n", 2, nullptr},
        {"\tLALK\t1,15\n", 2, nullptr},
        {"\tORK\t9029\n", 2, nullptr},
        {"\tLRLK\tAR0,5\n", 2, nullptr},
        {"\tMPY\t#5\n", 2, nullptr},
        {"\tMPY\t*\n", 1, nullptr},
        {"\tIN\t*,PA0\n", 2, nullptr},
        {"\tXPL\t#1\n", 2, nullptr},
        {"\tADRK\t255\n", 1, nullptr},
        {"\tSACL\t*+\n", 1, nullptr},
        {"\tSPLK\t#1,*\n", 2, nullptr},
        {"\tZAC\n", 1, nullptr},
        {"LACK 5\n", 2, "error in countwords - 1"},
        {"\tLACK\n", 2, "error in countwords - 2"},
        {"\tLARK\tAR3\n", 2, "error in countwords - 2"},
    };
    for (const WordCase& c : cases) {
        const WordCount w = countwords(c.line);
        EXPECT_EQ(w.words, c.words) << c.line;
        if (c.error == nullptr) {
            EXPECT_EQ(w.error, nullptr) << c.line;
        } else {
            // The assertion ends the whole test when an expected message is missing, so the rows
            // after it are not run.
            ASSERT_NE(w.error, nullptr) << c.line;
            EXPECT_STREQ(w.error, c.error);
        }
    }
}

// The mnemonic has to be compared whole: LAR is on the list but LARK is not, so a prefix match
// would fail here.
TEST(SiliconBug, ListedMnemonicsOnly) {
    const struct {
        const char* line;
        bool hit;
    } cases[] = {
        {"\tBACC\n", true},  {"\tBLKD\t1,*\n", true}, {"\tCALA\n", true},
        {"\tLAMM\t5\n", true}, {"\tLAR\tAR0,*\n", true}, {"\tLARK\tAR0,1\n", false},
        {"\tLDPK\t_x\n", true}, {"\tLMMR\t1,2\n", true}, {"\tSAMM\t5\n", true},
        {"\tTBLR\t*\n", true}, {"\tLACK\t1\n", false}, {"\tSACL\t*\n", false},
    };
    for (const auto& c : cases) {
        // Reset for each row, so a message from one row cannot be mistaken for one from the next.
        const char* error = nullptr;
        EXPECT_EQ(sbuginstr(c.line, &error), c.hit) << c.line;
        EXPECT_EQ(error, nullptr);
    }
    const char* error = nullptr;
    // LDPK is a listed mnemonic, but without the leading tab the line is reported as malformed and
    // the answer is false.
    EXPECT_FALSE(sbuginstr("LDPK\n", &error));
    EXPECT_STREQ(error, "error in sbuginstr");
}

// One call of out_instr.
struct Call {
    const char* text;
    // 0 for a movable line leaves the sizing to the writer, which tells LARK of 30 from LARK of
    // 300 by itself.
    int words;
    // The line may wait in the queue and end up behind a later branch.
    bool movable;
    // The line may be turned into its D form when something is queued.
    bool delayable;
    // When false, the text is attached to the queued line before it instead of flushing the queue.
    bool instruction;
};

constexpr Call Movable(const char* t) { return {t, 0, true, false, true}; }
constexpr Call Branch(const char* t) { return {t, 2, false, true, true}; }
// Labels are passed this way too: an instruction that is not movable flushes the queue, which is
// what keeps code from crossing a label.
constexpr Call Fixed(const char* t) { return {t, 0, false, false, true}; }
constexpr Call Text(const char* t) { return {t, 0, false, false, false}; }

struct Written {
    std::string out;
    std::vector<std::string> errors;
};

// The three flags are in the order of the DelayWriter constructor: delay slots available, -s, -x.
Written write_all(const std::vector<Call>& calls, bool slots = true, bool plain = false,
              bool bug = false) {
    Written r;
    // The callbacks hold r by reference, so r has to be declared before the writer. The fatal flag
    // of an error is dropped.
    DelayWriter w(slots, plain, bug,
                  {[&r](std::string_view t) { r.out += t; },
                   [&r](std::string_view m, bool) { r.errors.emplace_back(m); }});
    for (const Call& c : calls) w.out_instr(c.text, c.words, c.movable, c.delayable, c.instruction);
    // Without the flush, lines still waiting would be missing from the result, such as a ZAC that
    // no branch follows.
    w.flush();
    return r;
}

struct QueueCase {
    const char* name;
    std::vector<Call> calls;
    bool plain;
    bool bug;
    const char* expected;
};

// The queue holds at most two words. With ZAC, SACL, SACH and then B, the arrival of SACH pushes
// ZAC out, and the branch is written as BD followed by the two remaining lines. A single queued
// word is padded with a NOP, because both slot words execute before the jump takes effect.
TEST(DelayWriter, FillsDelaySlots) {
    const QueueCase cases[] = {
        {"one 1-word line: branch delayed, NOP fills the second word",
         {Movable("\tLACK\t5\n"), Branch("\tB\tL3\n")}, false, false,
         "\tBD\tL3\n\tLACK\t5\n\tNOP\n***\tB\tL3 OCCURS\n"},
        {"-s keeps a lone 1-word line before the plain branch",
         {Movable("\tLACK\t5\n"), Branch("\tB\tL3\n")}, true, false,
         "\tLACK\t5\n\tB\tL3\n"},
        {"-s does not touch a 2-word line",
         {Movable("\tLACK\t300\n"), Branch("\tB\tL3\n")}, true, false,
         "\tBD\tL3\n\tLACK\t300\n***\tB\tL3 OCCURS\n"},
        {"two 1-word lines before a return",
         {Movable("\tLACK\t1\n"), Movable("\tSACL\t*\n"), Branch("\tRET\n")}, false, false,
         "\tRETD\n\tLACK\t1\n\tSACL\t*\n***\tRET OCCURS\n"},
        {"a call keeps its operands after the D",
         {Movable("\tLARK\tAR3,300\n"), Branch("\tCALL\t_g,AR1\n")}, false, false,
         "\tCALLD\t_g,AR1\n\tLARK\tAR3,300\n***\tCALL\t_g,AR1 OCCURS\n"},
        {"LARK of 30 is one word",
         {Movable("\tLARK\tAR3,30\n"), Branch("\tB\tL3\n")}, false, false,
         "\tBD\tL3\n\tLARK\tAR3,30\n\tNOP\n***\tB\tL3 OCCURS\n"},
        {"three 1-word lines: the oldest is written at once",
         {Movable("\tZAC\n"), Movable("\tSACL\t*\n"), Movable("\tSACH\t*\n"),
          Branch("\tB\tL1\n")}, false, false,
         "\tZAC\n\tBD\tL1\n\tSACL\t*\n\tSACH\t*\n***\tB\tL1 OCCURS\n"},
        {"a 2-word line after a 1-word one flushes it",
         {Movable("\tZAC\n"), Movable("\tLALK\t1,15\n"), Branch("\tB\tL1\n")}, false, false,
         "\tZAC\n\tBD\tL1\n\tLALK\t1,15\n***\tB\tL1 OCCURS\n"},
        {"a 2-word line after two 1-word lines flushes both",
         {Movable("\tZAC\n"), Movable("\tSACL\t*\n"), Movable("\tLALK\t1,15\n"),
          Branch("\tB\tL1\n")}, false, false,
         "\tZAC\n\tSACL\t*\n\tBD\tL1\n\tLALK\t1,15\n***\tB\tL1 OCCURS\n"},
        {"a fixed line (a label) flushes the queue: nothing moves across it",
         {Movable("\tLACK\t5\n"), Fixed("L4:\n"), Branch("\tB\tL3\n")}, false, false,
         "\tLACK\t5\nL4:\n\tB\tL3\n"},
        {"a branch with nothing queued is written at once",
         {Branch("\tB\tL3\n"), Movable("\tZAC\n")}, false, false, "\tB\tL3\n\tZAC\n"},
        {"texts that come after a queued line stay after it",
         {Movable("\tZAC\n"), Text("* note\n"), Branch("\tB\tL3\n")}, false, false,
         "\tBD\tL3\n\tZAC\n* note\n\tNOP\n***\tB\tL3 OCCURS\n"},
        {"a written entry's texts do not come back with the next entry",
         {Movable("\tZAC\n"), Text("* a\n"), Branch("\tB\tL1\n"), Movable("\tSACL\t*\n"),
          Branch("\tB\tL2\n")}, false, false,
         "\tBD\tL1\n\tZAC\n* a\n\tNOP\n***\tB\tL1 OCCURS\n"
         "\tBD\tL2\n\tSACL\t*\n\tNOP\n***\tB\tL2 OCCURS\n"},
        {"texts stay with their line when the oldest of two is written",
         {Movable("\tZAC\n"), Movable("\tSACL\t*\n"), Text("* b\n"), Movable("\tSACH\t*\n"),
          Branch("\tB\tL1\n")}, false, false,
         "\tZAC\n\tBD\tL1\n\tSACL\t*\n* b\n\tSACH\t*\n***\tB\tL1 OCCURS\n"},
        {"-x keeps LDPK out of the slot",
         {Movable("\tLDPK\t_x\n"), Branch("\tB\tL3\n")}, false, true,
         "\tLDPK\t_x\n\tB\tL3\n"},
        {"without -x LDPK moves",
         {Movable("\tLDPK\t_x\n"), Branch("\tB\tL3\n")}, false, false,
         "\tBD\tL3\n\tLDPK\t_x\n\tNOP\n***\tB\tL3 OCCURS\n"},
    };
    for (const QueueCase& c : cases) {
        const Written r = write_all(c.calls, true, c.plain, c.bug);
        EXPECT_EQ(r.out, c.expected) << c.name;
        EXPECT_TRUE(r.errors.empty()) << c.name;
    }
}

// The same input gives BD, the load and a NOP when slots are available.
TEST(DelayWriter, WritesAtOnceWithoutDelaySlots) {
    const Written r = write_all({Movable("\tLACK\t5\n"), Branch("\tB\tL3\n")}, false);
    EXPECT_EQ(r.out, "\tLACK\t5\n\tB\tL3\n");
}

TEST(DelayWriter, TenAttachedTextsAtMost) {
    std::vector<Call> calls{Movable("\tZAC\n")};
    std::string expected = "\tZAC\n";
    for (int i = 0; i < 11; ++i) {
        calls.push_back(Text("* c\n"));
        expected += "* c\n";
    }
    // The eleventh text flushed the queue, so the branch has nothing to move.
    calls.push_back(Branch("\tB\tL3\n"));
    expected += "\tB\tL3\n";
    EXPECT_EQ(write_all(calls).out, expected);
}

TEST(DelayWriter, Errors) {
    Written r = write_all({Movable("LACK 5\n"), Branch("\tB\tL3\n")});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0], "error in countwords - 1");
    // Counted as 2 words: the branch is delayed without a NOP.
    EXPECT_EQ(r.out, "\tBD\tL3\nLACK 5\n***\tB\tL3 OCCURS\n");

    // This RET has neither tab nor newline, so building the D form and building the OCCURS line
    // each report an error, in that order.
    r = write_all({Movable("\tZAC\n"), Branch("RET")});
    ASSERT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(r.errors[0], "error in outdelay");
    EXPECT_EQ(r.errors[1], "error in outcomment");
}

}  // namespace
}  // namespace kv::codegen
