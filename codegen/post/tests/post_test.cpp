// The post-pass: tagged lines in, final assembly lines out.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sstream>

#include "codegen/post/tests/fake_client.hpp"

namespace kv::codegen {
namespace {

// Label states set up before a run, as the label writers would leave them.
void forward(Labels& l, int n, int references) {
    LabelEntry& e = l.get(n);
    // Marks the label as jumped to but not yet defined, which is the forward case.
    e.flags = kJumpedTo;
    // Has to cover the jumps in the input: the pass takes one off for a jump it removes, and an
    // ordinary label left at 0 is not written.
    e.references = references;
}

void backward(Labels& l, int n, int references) {
    LabelEntry& e = l.get(n);
    // With the defined-before-jump flag the pass treats the label as a loop head, where the values
    // the later jumps bring back also matter.
    e.flags = kDefined | kDefinedBeforeJump | kJumpedTo;
    e.references = references;
}

struct Case {
    const char* name;
    std::string input;  // tagged lines, without the end marker
    std::string expected;
    // Runs after begin_function; null leaves the label table empty.
    std::function<void(Labels&)> setup = nullptr;
    // The defaults mean target 45, where no line is moved into a delay slot.
    PostOptions options = {};
};

std::string run_case(FakeClient& f, const Case& c) {
    // Clears the label table, so it has to come before setup.
    f.labels.begin_function(1);
    if (c.setup) c.setup(f.labels);
    PostPass pass(c.options, f.labels, f);
    // The NUL after the end marker checks that a stray one is ignored. It is appended as a counted
    // string because a literal would end at it.
    std::istringstream in(c.input + "D\n" + std::string(1, '\0'));
    pass.run(in);
    return f.output;
}

void run_table(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // A new client for each row keeps label counts and output from leaking into the next.
        FakeClient f;
        EXPECT_EQ(run_case(f, c), c.expected) << c.name;
        EXPECT_TRUE(f.errors.empty()) << c.name;
    }
}

PostOptions v70() {
    PostOptions o;
    o.target = Target::V70;
    return o;
}

PostOptions v70_with(bool plain_single, bool silicon_bug, bool full_debug = false) {
    PostOptions o = v70();
    o.plain_single = plain_single;
    o.silicon_bug = silicon_bug;
    o.full_debug = full_debug;
    return o;
}

// Runs the delay-slot rules through the whole pass, where the tag decides what may move: plain,
// 'U' and 'K' lines are queued, while 'A' and 'v' lines stay in place and flush what waits. A call
// that takes an ARP change as an operand is written undelayed, so the LACK of 2 stays before it.
TEST(PostPass, DelaySlotsOnTarget70) {
    run_table({
        {"a 1-word load before a jump",
         "\tLACK\t5\nJ\t0\t3\n",
         "\tBD\tL3\n\tLACK\t5\n\tNOP\n***\tB\tL3 OCCURS\n",
         [](Labels& l) { forward(l, 3, 1); }, v70()},
        {"-s: the load stays before the plain branch",
         "\tLACK\t5\nJ\t0\t3\n", "\tLACK\t5\n\tB\tL3\n",
         [](Labels& l) { forward(l, 3, 1); }, v70_with(true, false)},
        {"two 1-word lines before the return",
         "\tLACK\t1\nU\tSACL\t*\nV\tRET\n",
         "\tRETD\n\tLACK\t1\n\tSACL\t*\n***\tRET OCCURS\n", nullptr, v70()},
        {"a label between flushes the queue",
         "\tLACK\t5\nL\t4\nJ\t0\t3\n", "\tLACK\t5\nL4:\n\tB\tL3\n",
         [](Labels& l) {
             // Label 4 needs a reference of its own, otherwise it would not be written and would
             // not separate the load from the jump.
             forward(l, 3, 1);
             forward(l, 4, 1);
         },
         v70()},
        {"-x keeps LDPK out of the slot",
         "\tLDPK\t_x\nJ\t0\t3\n", "\tLDPK\t_x\n\tB\tL3\n",
         [](Labels& l) { forward(l, 3, 1); }, v70_with(false, true)},
        {"LARK of 300 fills both words",
         "K3\tLARK\tAR3,300\nJ\t0\t3\n",
         "\tBD\tL3\n\tLARK\tAR3,300\n***\tB\tL3 OCCURS\n",
         [](Labels& l) { forward(l, 3, 1); }, v70()},
        {"LARK of 30 is one word",
         "K3\tLARK\tAR3,30\nJ\t0\t3\n",
         "\tBD\tL3\n\tLARK\tAR3,30\n\tNOP\n***\tB\tL3 OCCURS\n",
         [](Labels& l) { forward(l, 3, 1); }, v70()},
        {"a call is delayed, a call with AR1 folded in is not",
         "\tLACK\t1\nF\tCALL\t_f\n\tLACK\t2\nR1\nF\tCALL\t_g\n",
         "\tCALLD\t_f\n\tLACK\t1\n\tNOP\n***\tCALL\t_f OCCURS\n\tLACK\t2\n\tCALL\t_g,AR1\n",
         nullptr, v70()},
        {"assembly text and POPD never move",
         "\tZAC\nA\tRPTK\t3\nv\tPOPD\t*+\nV\tRET\n",
         "\tZAC\n\tRPTK\t3\n\tPOPD\t*+\n\tRET\n", nullptr, v70()},
        {"full-debug mode writes every line at once",
         "\tLACK\t5\nJ\t0\t3\n", "\tLACK\t5\n\tB\tL3\n",
         [](Labels& l) { forward(l, 3, 1); }, v70_with(false, false, true)},
        {"target 45 moves nothing",
         "\tLACK\t5\nJ\t0\t3\n", "\tLACK\t5\n\tB\tL3\n",
         [](Labels& l) { forward(l, 3, 1); }},
        {"target 4xx moves nothing",
         "\tLACK\t1\nU\tSACL\t*\nV\tRET\n", "\tLACK\t1\n\tSACL\t*\n\tRET\n", nullptr,
         PostOptions{Target::V4xx}},
    });
}

// The signed long compares have to allow for overflow, which reverses the sign of the difference.
// For LLT, BNV $+6 skips two 2-word branches to the final BLZ when there was no overflow. With
// overflow BGZ decides instead, and B $+4 steps over the BLZ. LUGT uses BZ $+4 to skip its BC on
// equality. BAZ has no branch of its own, so a BANZ jumps over a plain B. An ARP change goes on
// the first branch, which each path executes.
TEST(PostPass, JumpForms) {
    auto to5 = [](Labels& l) { forward(l, 5, 1); };
    run_table({
        {"LLT", "J\t181\t5\n", "\tBNV\t$+6\n\tBGZ\tL5\n\tB\t$+4\n\tBLZ\tL5\n", to5},
        {"LLE", "J\t180\t5\n", "\tBNV\t$+6\n\tBGZ\tL5\n\tB\t$+4\n\tBLEZ\tL5\n", to5},
        {"LGE", "J\t182\t5\n", "\tBNV\t$+6\n\tBLZ\tL5\n\tB\t$+4\n\tBGEZ\tL5\n", to5},
        {"LGT", "J\t183\t5\n", "\tBNV\t$+6\n\tBLZ\tL5\n\tB\t$+4\n\tBGZ\tL5\n", to5},
        {"LGT with ARP", "H3\t183\t5\n", "\tBNV\t$+6,AR3\n\tBLZ\tL5\n\tB\t$+4\n\tBGZ\tL5\n", to5},
        {"LUGT", "J\t187\t5\n", "\tBZ\t$+4\n\tBC\tL5\n", to5},
        {"LULE", "J\t184\t5\n", "\tBNC\tL5\n\tBZ\tL5\n", to5},
        {"LULT", "J\t185\t5\n", "\tBNC\tL5\n", to5},
        {"LUGE", "J\t186\t5\n", "\tBC\tL5\n", to5},
        {"EQ NEQ", "J\t80\t5\nJ\t81\t5\n", "\tBZ\tL5\n\tBNZ\tL5\n",
         [](Labels& l) { forward(l, 5, 2); }},
        {"LE ULE LT ULT", "J\t82\t5\nJ\t86\t5\nJ\t83\t5\nJ\t87\t5\n",
         "\tBLEZ\tL5\n\tBLEZ\tL5\n\tBLZ\tL5\n\tBLZ\tL5\n", [](Labels& l) { forward(l, 5, 4); }},
        {"GE UGE GT UGT", "J\t84\t5\nJ\t88\t5\nJ\t85\t5\nJ\t89\t5\n",
         "\tBGEZ\tL5\n\tBGEZ\tL5\n\tBGZ\tL5\n\tBGZ\tL5\n", [](Labels& l) { forward(l, 5, 4); }},
        {"bit tests", "J\t177\t5\nJ\t178\t5\n", "\tBBZ\tL5\n\tBBNZ\tL5\n",
         [](Labels& l) { forward(l, 5, 2); }},
        {"BANZ family", "J\t150\t5\nJ\t151\t5\nH4\t152\t5\n",
         "\tBANZ\tL5,*\n\tBANZ\tL5,*-\n\tBANZ\tL5,*+,AR4\n",
         [](Labels& l) { forward(l, 5, 3); }},
        {"BAZ family", "J\t153\t5\nJ\t154\t5\nJ\t155\t5\n",
         "\tBANZ\t$+4,*\n\tB\tL5\n\tBANZ\t$+4,*-\n\tB\tL5\n\tBANZ\t$+4,*+\n\tB\tL5\n",
         [](Labels& l) { forward(l, 5, 3); }},
        {"BAZ with ARP: set on BANZ, which both paths pass", "H1\t154\t5\n", "\tBANZ\t$+4,*-,AR1\n\tB\tL5\n", to5},
        {"unconditional with ARP", "H2\t0\t5\n", "\tB\tL5,AR2\n", to5},
        {"a jump to an alias goes to the last label",
         "J\t80\t5\n", "\tBZ\tL7\n",
         [](Labels& l) {
             forward(l, 5, 1);
             // The chain is followed to its end: 5 leads to 6 and 6 to 7, so the jump names L7.
             l.get(5).alias = 6;
             forward(l, 6, 0);
             l.get(6).alias = 7;
             forward(l, 7, 0);
         }},
        {"table entries name the last label", "S\t5\nS\t7\n", "\t.word\tL7\n\t.word\tL7\n",
         [](Labels& l) {
             forward(l, 5, 1);
             // Both table entries come out as L7, the one that names 5 and the one that names 7.
             l.get(5).alias = 7;
             forward(l, 7, 1);
         }},
        {"EPI labels", "J\t0\t-1\nL\t-2\n", "\tB\tEPI0_1\nEPI1_1:\n",
         [](Labels& l) {
             forward(l, -1, 1);
             forward(l, -2, 1);
         }},
    });
}

// RPTB takes the address of the last word of the block, hence L7-1. The pass pads the block to
// three instructions and counts instructions, not words: LACK and the 2-word B make two, so one
// NOP is added. With -x three NOPs are added however long the block is.
TEST(PostPass, RepeatBlocks) {
    // The block's end is the only reference to its label, so a count of 1 is enough to keep it.
    auto block = [](Labels& l) { backward(l, 7, 1); };
    PostOptions x = v70_with(false, true);
    run_table({
        {"one instruction gets two NOPs", "B\t7\n\tADDK\t1\nb\t7\n",
         "\tRPTB\tL7-1\n\tADDK\t1\n\tNOP\n\tNOP\nL7:\n", block},
        {"three instructions need none", "B\t7\n\tADDK\t1\nU\tSACL\t*+\nM\tADRK\t1\nb\t7\n",
         "\tRPTB\tL7-1\n\tADDK\t1\n\tSACL\t*+\n\tMAR\t*+\nL7:\n", block},
        {"-x: always three NOPs", "B\t7\n\tADDK\t1\n\tSUBK\t1\n\tZAC\nb\t7\n",
         "\tRPTB\tL7-1\n\tADDK\t1\n\tSUBK\t1\n\tZAC\n\tNOP\n\tNOP\n\tNOP\nL7:\n", block, x},
        {"a jump out of the block keeps its end label",
         "B\t7\n\tLACK\t1\nJ\t0\t9\nb\t7\n",
         "\tRPTB\tL7-1\n\tLACK\t1\n\tB\tL9\n\tNOP\nL7:\n", [](Labels& l) {
             backward(l, 7, 1);
             forward(l, 9, 1);
         }},
        {"and a switch jump before a block keeps the block",
         "X\nB\t7\n\tLACK\t1\nb\t7\n",
         "\tRPTB\tL7-1\n\tLACK\t1\n\tNOP\n\tNOP\nL7:\n", block},
        {"a block ending with assembly text gets a NOP entered first",
         "B\t7\nA\tRPT\t*\nb\t7\n", "\tRPTB\tL7-1\n\tRPT\t*\n\tNOP\n\tNOP\nL7:\n", block},
    });
}

// Apart from EPI0 and user labels, a label is written only while something refers to it. Writing
// EPI0 does not revive dead code: in the row where L1 jumps to itself, the label appears but the
// RET after it is dropped.
TEST(PostPass, LabelsWrittenOnlyWhenReferenced) {
    run_table({
        {"three labels in a row, the jump lands on the last",
         "L\t1\nL\t2\nL\t3\n\tLACK\t1\nJ\t0\t3\n", "L3:\n\tLACK\t1\n\tB\tL3\n",
         [](Labels& l) {
             // Labels 1 and 2 have no references because the jump was already redirected to 3, so
             // only L3 appears.
             for (int n = 1; n <= 3; ++n) l.get(n).flags = kDefined | kDefinedBeforeJump;
             l.get(1).alias = 2;
             l.get(2).alias = 3;
             l.get(3).flags |= kJumpedTo;
             l.get(3).references = 1;
         }},
        {"EPI0 is always written", "\tLACK\t1\nL\t-1\nV\tRET\n",
         "\tLACK\t1\nEPI0_1:\n\tRET\n", nullptr},
        {"EPI0 is written after a jump that never comes back too",
         "L\t1\nJ\t0\t1\nL\t-1\nV\tRET\n", "L1:\n\tB\tL1\nEPI0_1:\n",
         [](Labels& l) { backward(l, 1, 1); }},
        {"a user label without jumps is written", "L\t4\n\tZAC\n", "L4:\n\tZAC\n",
         [](Labels& l) { l.get(4).flags = kDefined | kUserLabel; }},
        {"a label nobody jumps to is not", "L\t4\n\tZAC\n", "\tZAC\n",
         [](Labels& l) { l.get(4).flags = kDefined | kDefinedBeforeJump; }},
    });
}

// After an unconditional jump or a switch jump, lines are dropped until a label that is still
// referenced. Comment lines and error lines survive the dead code behind a plain jump, but behind
// a switch jump blank lines go too. The last row checks that tag and digit are removed, and that
// the second G1 writes nothing because the mode is already set.
TEST(PostPass, DeadCodeAndSuppress) {
    run_table({
        {"lines after an unconditional jump up to the next label go; their jumps give back",
         "J\t0\t2\n\tLACK\t1\n\nJ\t80\t6\nCkept\nL\t6\n",
         "\tB\tL2\nkept\n", [](Labels& l) {
             forward(l, 2, 1);
             // The only jump to 6 lies in the dead code. Dropping it takes the count to 0, so L6
             // is not written either.
             forward(l, 6, 1);
         }},
        {"a label jumped to ends dead code",
         "J\t0\t2\n\tLACK\t1\nL\t6\n\tLACK\t2\n",
         "\tB\tL2\nL6:\n\tLACK\t2\n", [](Labels& l) {
             forward(l, 2, 1);
             // No jump to 6 is in the input, so its count stays at 1 and the label makes the
             // following code live again.
             forward(l, 6, 1);
         }},
        {"after a switch jump nothing up to a referenced label",
         "X\n\tLACK\t1\nJ\t80\t6\nL\t9\nL\t7\n\n\tZAC\nL\t6\n",
         "L7:\n\n\tZAC\n", [](Labels& l) {
             forward(l, 6, 1);
             forward(l, 7, 1);
             // The count decides, not the flag: label 9 is marked as jumped to but has no
             // references, so the suppression continues past it.
             forward(l, 9, 0);
         }},
        {"suppressed lines outside the chain are not written either",
         "X\n\nL\t7\n\n", "L7:\n\n", [](Labels& l) { forward(l, 7, 1); }},
        {"compiler error lines stay in dead code and lose tag and digit",
         "J\t0\t2\nK*>> COMPILER ERROR: boom\n", "\tB\tL2\n>> COMPILER ERROR: boom\n",
         [](Labels& l) { forward(l, 2, 1); }},
        {"tags never reach the output",
         "a\t.line\t3\nC\t.text\nT3\tADRK\t5\nW4\tSAR\tAR4,*\nu5\tLAR\tAR5,*\nN\tRPTK\t2\n"
         "n\tBLKD\t1,*+\nG1\nG1\nG0\n",
         "\t.line\t3\n\t.text\n\tADRK\t5\n\tSAR\tAR4,*\n\tLAR\tAR5,*\n\tRPTK\t2\n"
         "\tBLKD\t1,*+\n\tSSXM\n\tRSXM\n"},
    });
}

// A 'Q' line gives the target offset and the number of lines that follow to reach it. When AR2 is
// already there those lines are dropped. When it is at another known offset the client writes a
// step instead: from 2 to 5 the two-line load becomes ADRK 3. With no known position the full load
// is kept.
TEST(PostPass, ArTwoPointingAndConstantsAtLabels) {
    run_table({
        {"Q lines never reach the output; AR2 already there drops the pointing",
         "Q\t2\t1\nT2\tADRK\t2\nQ\t2\t1\nT2\tADRK\t2\n\tZAC\n", "\tADRK\t2\n\tZAC\n"},
        {"a known target turns a two-line pointing into a step",
         "Q\t2\t1\nT2\tADRK\t2\nQ\t5\t2\nK2\tLARK\tAR2,5\nU\tMAR\t*0+\n",
         "\tADRK\t2\n\tADRK\t3\n"},
        {"Z lines never reach the output", "Z1\n\tLACK\t5\n", "\tLACK\t5\n"},
        {"a pending constant is loaded before the label, its load after it dropped",
         "\tZAC\nL\t8\nZ1\n\tLACK\t5\n\tSACL\t*\n",
         "\tZAC\n\tLACK\t5\nL8:\n\tSACL\t*\n", [](Labels& l) {
             backward(l, 8, 1);
             // The constant 5 is loaded above the label, so code falling in loads it once and the
             // load inside the loop can go.
             l.get(8).pending = PendingValue{true, 5};
         }},
        {"a backward label re-points AR2 and ARP on the way in",
         "\tZAC\nL\t9\n\tLAC\t*\n",
         "\tZAC\n\tMAR\t* ,AR2\n\tLARK\tAR2,3\n\tMAR\t*0+\nL9:\n\tLAC\t*\n",
         [](Labels& l) {
             backward(l, 9, 1);
             LabelEntry& e = l.get(9);
             // Nothing before the label selects AR2 or points it to 3, so the pass has to add both
             // above the label. ARP goes first, because MAR *0+ works on the selected register,
             // and the load is the two-line form since the position is unknown.
             e.jump_arp = e.def_arp = 2;
             e.jump_ar2 = e.def_ar2 = 3;
         }},
        {"a backward label with a known sign mode sets it",
         "L\t4\n\tLAC\t*\n", "\tSSXM ;;;\nL4:\n\tLAC\t*\n", [](Labels& l) {
             backward(l, 4, 1);
             // The jumps return with sign extension on, so the entering path has to switch it on
             // as well before the label.
             l.get(4).jump_sign = l.get(4).def_sign = 1;
         }},
    });
}

// The G1 and R3 below the label repeat what the entering code has already set. They disappear only
// if the state survives the label, so their presence in the output shows what the pass knew there.
TEST(PostPass, StateAtALoopHead) {
    // A label defined before its jumps: the code falling in sets the sign
    // mode and ARP; what the jumps bring back decides what holds after it.
    const std::string in = "G1\nR3\nU\tLAC\t* \nL\t2\nG1\nR3\nU\tLAC\t* \nJ\t80\t2\n";
    run_table({
        {"unknown at the jumps and at the definition: both become unknown", in,
         "\tSSXM\n\tMAR\t* ,AR3\n\tLAC\t* \nL2:\n\tSSXM\n\tMAR\t* ,AR3\n\tLAC\t* \n\tBZ\tL2\n",
         [](Labels& l) { backward(l, 2, 1); }},
        {"the jumps and the definition agree: the mode and ARP hold", in,
         "\tSSXM\n\tMAR\t* ,AR3\n\tLAC\t* \nL2:\n\tLAC\t* \n\tBZ\tL2\n",
         [](Labels& l) {
             backward(l, 2, 1);
             LabelEntry& e = l.get(2);
             // Sign 1 and AR3 hold at the jumps, at the definition and on entry, so the second
             // pair is redundant and leaves no line.
             e.jump_sign = e.def_sign = 1;
             e.jump_arp = e.def_arp = 3;
         }},
        {"known at the jumps, another at the definition: unknown", in,
         "\tSSXM\n\tMAR\t* ,AR3\n\tLAC\t* \nL2:\n\tSSXM\n\tMAR\t* ,AR3\n\tLAC\t* \n\tBZ\tL2\n",
         [](Labels& l) {
             backward(l, 2, 1);
             LabelEntry& e = l.get(2);
             // The jumps bring sign 0 and AR4 while the definition had sign 1 and AR3. No single
             // state holds at the label, so SSXM and the change to AR3 are written again inside
             // the loop.
             e.jump_sign = 0;
             e.def_sign = 1;
             e.jump_arp = 4;
             e.def_arp = 3;
         }},
    });
}

// The box shows what the pass takes as known after the label. For a forward label these are the
// values recorded by its jumps, here ARP 3, sign 1 and AR2 at 5.
TEST(PostPass, StateBoxAfterLabels) {
    PostOptions boxes;
    boxes.state_boxes = true;
    const std::string stars(51, '*');
    run_table({
        {"known ARP and sign", "L\t4\n", "L4:\n" + stars + "\n*2  ARP/SGN  = 3/1\n*2  AR2 ==> 5\n" + stars + "\n",
         [](Labels& l) {
             forward(l, 4, 1);
             l.get(4).jump_arp = 3;
             l.get(4).jump_sign = 1;
             l.get(4).jump_ar2 = 5;
         },
         boxes},
        {"nothing known, no box", "J\t0\t4\nL\t4\n", "L4:\n",
         [](Labels& l) { forward(l, 4, 2); }, boxes},
    });
}

// Many rows come in pairs, one where a rewrite applies and one where a single line or reference
// prevents it. An 'M' step that nothing absorbs is written as MAR *+ or MAR *-, and an 'R' line as
// MAR * ,ARn. The run starts with AR1 selected, so a step before the first 'R' line belongs to
// AR1.
TEST(PostPass, Peepholes) {
    // Steps cancel when the lines between leave the register alone: ADRK 1 and SBRK 1 around LACK
    // and ADDK both vanish. With R3 between them the second step moves AR3, so both must stay. An
    // indirect line through the same register also blocks them, since it uses the changed address;
    // it absorbs the later step instead and becomes LAC *-.
    run_table({
        {"a conditional jump over an unconditional one is inverted",
         "J\t80\t1\nJ\t0\t2\nL\t1\n", "\tBNZ\tL2\n",
         [](Labels& l) {
             // Label 1 loses its only jump when the pair is inverted, so it disappears together
             // with the unconditional branch.
             forward(l, 1, 1);
             forward(l, 2, 1);
         }},
        {"its label stays when referenced elsewhere",
         "J\t80\t1\nJ\t0\t2\nL\t1\n", "\tBNZ\tL2\nL1:\n",
         [](Labels& l) {
             // The second reference survives the inversion, so the count drops from 2 to 1 and L1
             // is still written.
             forward(l, 1, 2);
             forward(l, 2, 1);
         }},
        {"an ARP change carried by the unconditional jump keeps the pair",
         "J\t80\t1\nH3\t0\t2\nL\t1\n", "\tBZ\tL1\n\tB\tL2,AR3\nL1:\n",
         [](Labels& l) {
             // The change to AR3 belongs only to the path that goes to L2. On a single inverted
             // branch it would also take effect on the path to L1.
             forward(l, 1, 1);
             forward(l, 2, 1);
         }},
        {"one carried by the conditional jump stays with it",
         "H4\t80\t1\nJ\t0\t2\nL\t1\n", "\tBNZ\tL2,AR4\n",
         [](Labels& l) {
             // The change to AR4 already applies whether or not the conditional jump is taken, so
             // it can move to the inverted branch.
             forward(l, 1, 1);
             forward(l, 2, 1);
         }},
        {"a jump with an ARP change to the label after it leaves the change",
         "H4\t80\t5\nL\t5\n\tZAC\n", "\tMAR\t* ,AR4\nL5:\n\tZAC\n",
         [](Labels& l) { forward(l, 5, 2); }},
        {"a step and an ARP change fold into the store",
         "U\tSACL\t* \nM\tADRK\t1\nR4\n", "\tSACL\t*+,AR4\n"},
        {"register saves fold their steps, one each",
         "W6\tSAR\tAR6,* \nM\tADRK\t1\nW7\tSAR\tAR7,* \nM\tADRK\t1\n",
         "\tSAR\tAR6,*+\n\tSAR\tAR7,*+\n"},
        {"a load of the ARP register takes no step",
         "u1\tLAR\tAR1,* \nM\tSBRK\t1\n", "\tLAR\tAR1,* \n\tMAR\t*-\n"},
        {"a load of another register does",
         "u0\tLAR\tAR0,* \nM\tADRK\t1\nR2\n", "\tLAR\tAR0,*+,AR2\n"},
        {"opposite steps of one register cancel",
         "M\tADRK\t1\n\tLACK\t1\n\tADDK\t2\nM\tSBRK\t1\n", "\tLACK\t1\n\tADDK\t2\n"},
        {"steps of different registers do not cancel",
         "M\tADRK\t1\nR3\nM\tSBRK\t1\n", "\tMAR\t*+,AR3\n\tMAR\t*-\n"},
        {"a step past an indirect line of its register stays",
         "M\tADRK\t1\nU\tLAC\t* \nM\tSBRK\t1\n", "\tMAR\t*+\n\tLAC\t*-\n"},
        {"a downward step folds as *-", "U\tLAC\t* \nG1\nM\tSBRK\t1\n", "\tLAC\t*-\n\tSSXM\n"},
        {"a jump to the label after it goes",
         "J\t80\t5\nL\t5\n\tZAC\n", "L5:\n\tZAC\n", [](Labels& l) { forward(l, 5, 2); }},
        {"and the label too when nothing else refers to it",
         "J\t0\t5\nL\t5\n\tZAC\n", "\tZAC\n", [](Labels& l) { forward(l, 5, 1); }},
        {"AR1 folds into the call", "R1\nF\tCALL\t_g\n", "\tCALL\t_g,AR1\n"},
        {"not into CALA", "R3\nR1\nF\tCALA\n", "\tCALA\n"},
        {"separate trackers: an ARP change to the ARP as written goes, otherwise MAR",
         "R3\nU\tLAC\t*\nR3\n", "\tMAR\t* ,AR3\n\tLAC\t*\n"},
        {"two ARP changes in a row keep the last",
         "R3\n\tLACK\t1\nR4\nU\tLAC\t*\n", "\tLACK\t1\n\tMAR\t* ,AR4\n\tLAC\t*\n"},
        {"a step before the ARP change is folded into the MAR",
         "R3\nU\tSACL\t*\nR1\nM\tADRK\t1\n", "\tMAR\t*+,AR3\n\tSACL\t*,AR1\n"},
        {"a step after the ARP change is not",
         "R3\nM\tADRK\t1\n", "\tMAR\t* ,AR3\n\tMAR\t*+\n"},
        {"a referenced label stops ARP folding",
         "U\tSACL\t*\nL\t5\nR3\n\tZAC\n", "\tSACL\t*\nL5:\n\tMAR\t* ,AR3\n\tZAC\n",
         [](Labels& l) { forward(l, 5, 1); }},
        {"a label nobody jumps to does not",
         "U\tSACL\t*\nL\t5\nR3\n\tZAC\n", "\tSACL\t*,AR3\n\tZAC\n",
         [](Labels& l) { l.get(5).flags = kDefined | kDefinedBeforeJump; }},
        {"a constant load of another register is passed",
         "M\tADRK\t1\nK3\tLARK\tAR3,5\nM\tSBRK\t1\n", "\tLARK\tAR3,5\n"},
        {"a store of the stepped register stops the search",
         "M\tADRK\t1\nR3\nW1\tSAR\tAR1,*\nR1\nM\tSBRK\t1\n",
         "\tMAR\t*+,AR3\n\tSAR\tAR1,*,AR1\n\tMAR\t*-\n"},
        {"a line kind the scan does not name stops it",
         "U\tSACL\t* \nT1\tADRK\t5\nM\tADRK\t1\n", "\tSACL\t* \n\tADRK\t5\n\tMAR\t*+\n"},
        {"a call stops a step of AR1 but not of AR6",
         "M\tADRK\t1\nF\tCALL\t_g\nM\tSBRK\t1\nR6\nM\tADRK\t1\nF\tCALL\t_h\nR6\nM\tSBRK\t1\n",
         "\tMAR\t*+\n\tCALL\t_g\n\tMAR\t*-,AR6\n\tCALL\t_h\n\tMAR\t* ,AR6\n"},
    });
}

TEST(PostPass, LabelWritersToFinalLines) {
    // The label writers' lines through the post-pass, two functions that
    // both number a label 1.
    FakeClient f;
    Labels& l = f.labels;
    // Labels does not see lines appended by hand, so each one has to be announced; otherwise the
    // next label would count as directly following the last one.
    auto code = [&](const char* line) {
        f.tagged += line;
        l.code_written();
    };
    // Uses a new PostPass but the same label table, and has to run before the next begin_function,
    // which clears the counts and aliases it reads. Both buffers are emptied so that each function
    // is compared on its own.
    auto post = [&]() {
        PostPass pass(PostOptions{}, l, f);
        std::istringstream in(f.tagged + "D\n");
        pass.run(in);
        f.tagged.clear();
        const std::string out = f.output;
        f.output.clear();
        return out;
    };
    l.begin_function(1);
    code("\tLACK\t1\n");
    l.jump(cond::EQ, 1, -1);
    code("\tLACK\t2\n");
    l.define_label(1);
    // Nothing jumps to 4 and it is not written, but it still raises the base, so label 1 of the
    // next function becomes L5.
    l.define_label(4);
    code("\tLACK\t3\n");
    const int internal = l.new_internal_label();
    // A jump to the label right behind it is dropped, and since that was the label's only
    // reference, neither line reaches the output.
    l.jump(cond::kAlways, internal, -1);
    l.define_label(internal);
    code("\tZAC\n");
    l.define_label(kEpilogueLabel);
    code("V\tRET\n");
    EXPECT_EQ(post(), "\tLACK\t1\n\tBZ\tL1\n\tLACK\t2\nL1:\n\tLACK\t3\n\tZAC\nEPI0_1:\n\tRET\n");

    l.begin_function(2);
    l.jump(cond::NEQ, 1, -1);
    code("\tLACK\t3\n");
    l.define_label(1);
    code("\tZAC\n");
    l.jump(cond::kAlways, 1, -1);
    // Follows an unconditional jump and so adds nothing to the output. The name of -3 is LL6
    // because the first function used internal label -3: 3 + 3.
    l.jump(cond::kAlways, -3, -1);
    EXPECT_EQ(post(), "\tBNZ\tL5\n\tLACK\t3\nL5:\n\tZAC\n\tB\tL5\n");
    EXPECT_EQ(l.name(-3), "LL6");
}

TEST(PostPass, CaseLabelTakesTheJumpsOfTheLabelBeforeIt) {
    // The end label of an if is defined just before a case label that the
    // switch never jumps to (a constant switch value): the if's jump goes to
    // the case label, so that label is reached from elsewhere.
    FakeClient f;
    Labels& l = f.labels;
    auto code = [&](const char* line) {
        f.tagged += line;
        l.code_written();
    };
    auto post = [&]() {
        PostPass pass(PostOptions{}, l, f);
        std::istringstream in(f.tagged + "D\n");
        pass.run(in);
        f.tagged.clear();
        const std::string out = f.output;
        f.output.clear();
        return out;
    };
    // The jump selects AR3, the path falling through AR2; after the labels
    // ARP is unknown, so the change to AR0 stays below them and is not
    // folded into the indirect line above.
    l.begin_function(1);
    // This AR3 is recorded by the jump to 3, while the path falling through changes to AR2 below.
    // The two disagree where they meet.
    f.set_arp(3);
    l.jump(cond::EQ, 3, -1);
    f.set_arp(2);
    code("U\tSACL\t* \n");
    l.define_label(3);
    // Has to be set before label 4 is defined, so that the definition knows it is a case label and
    // takes over the jumps to label 3.
    l.set_case_label_in_hand(true);
    l.define_label(4);
    EXPECT_EQ(f.state.arp, kUnknown);
    f.set_arp(0);
    code("U\tSACL\t* \n");
    l.define_label(kEpilogueLabel);
    code("V\tRET\n");
    EXPECT_EQ(post(),
              "\tMAR\t* ,AR3\n\tBZ\tL4\n\tMAR\t* ,AR2\n\tSACL\t* \nL4:\n\tMAR\t* ,AR0\n"
              "\tSACL\t* \nEPI0_1:\n\tRET\n");

    // After an unconditional jump the code of the case label is live.
    l.begin_function(2);
    l.jump(cond::EQ, 3, -1);
    code("\tLACK\t1\n");
    l.jump(cond::kAlways, 5, -1);
    // Directly after the unconditional jump, only the conditional jump to 3 reaches this point. If
    // that reference were not passed on to label 4, the load of 2 would be dropped as dead code.
    l.define_label(3);
    l.set_case_label_in_hand(true);
    l.define_label(4);
    code("\tLACK\t2\n");
    l.define_label(5);
    code("V\tRET\n");
    // The first function used labels up to 4, so here label 4 becomes L8 and label 5 becomes L9.
    EXPECT_EQ(post(), "\tBZ\tL8\n\tLACK\t1\n\tB\tL9\nL8:\n\tLACK\t2\nL9:\n\tRET\n");
}

// With 125 NOPs between them the steps are 126 lines apart and cancel. One more NOP puts them 127
// apart, and the first step has already left the window when its partner arrives.
TEST(PostPass, WindowOf128Lines) {
    // The step and its opposite cancel only while both are in the window.
    for (const int between : {125, 126}) {
        std::string input = "M\tADRK\t1\n";
        std::string nops;
        for (int i = 0; i < between; ++i) nops += "\tNOP\n";
        input += nops + "M\tSBRK\t1\n";
        FakeClient f;
        // The expected text stays empty because the two outcomes are compared below.
        const std::string out = run_case(f, Case{"window", input, ""});
        if (between == 125) {
            EXPECT_EQ(out, nops);
        } else {
            EXPECT_EQ(out, "\tMAR\t*+\n" + nops + "\tMAR\t*-\n");
        }
    }
}

// About 800 lines go through a window of 128, so its places are reused several times. Every third
// comment is a run of 'x' that shrinks from 400 characters to 1, while the others are numbers of
// at most seven digits. Leftover characters from a longer line would show up in the comparison.
TEST(PostPass, LinesOfChangingLengthPassWhole) {
    // Every window place is used several times by lines longer and shorter
    // than the one before; the last line has no newline.
    std::string input;
    std::string expected;
    for (int i = 0; i < 400; ++i) {
        const std::string text = i % 3 == 0 ? std::string(static_cast<std::size_t>(400 - i), 'x')
                                            : std::to_string(i * 7919);
        input += "C* " + text + "\n\tLACK\t" + std::to_string(i % 256) + "\n";
        expected += "* " + text + "\n\tLACK\t" + std::to_string(i % 256) + "\n";
    }
    FakeClient f;
    f.labels.begin_function(1);
    PostPass pass(PostOptions{}, f.labels, f);
    // Neither the end marker nor a final newline is present; the pass has to write the ZAC and
    // supply the newline itself.
    std::istringstream in(input + "\tZAC");
    pass.run(in);
    EXPECT_EQ(f.output, expected + "\tZAC\n");
}

TEST(PostPass, PrologueAndRuns) {
    FakeClient f;
    f.labels.begin_function(1);
    f.prologue_direct = "_f:\n";
    // These lines enter through post_line and are treated like body code: the two saves are
    // written in order, while the LAR becomes one of the two lines moved behind RETD.
    f.prologue_lines = {"W1\tSAR\tAR0,*+\n", "W1\tSAR\tAR1,*\n", "U\tLAR\tAR0,*+\n"};
    PostPass pass(v70(), f.labels, f);
    // Reading has to stop at the 'D' line, so the text after it must not appear in the output.
    std::istringstream in("C\t.text\n\tLACK\t1\nP\n\tLACK\t2\nV\tRET\nD\n" + std::string(1, '\0') +
                          "garbage after the marker\n");
    pass.run(in);
    EXPECT_EQ(f.output,
              "\t.text\n\tLACK\t1\n_f:\n\tSAR\tAR0,*+\n\tSAR\tAR1,*\n\tRETD\n\tLAR\tAR0,*+\n"
              "\tLACK\t2\n***\tRET OCCURS\n");
    EXPECT_EQ(f.starts, 1);
    // A run without an end marker ends at the end of the stream.
    std::istringstream rest("\tZAC\nJ\t0\t-1\n");
    // The same pass object is used for a second run, so the text of the first has to be removed
    // before comparing.
    f.output.clear();
    // The jump to EPI0 needs its reference set by hand, since no label writer produced these
    // lines.
    f.labels.get(-1).flags = kJumpedTo;
    f.labels.get(-1).references = 1;
    pass.run(rest);
    EXPECT_EQ(f.output, "\tBD\tEPI0_1\n\tZAC\n\tNOP\n***\tB\tEPI0_1 OCCURS\n");
}

// There is no tab after the 'U' tag, so countwords cannot size the line and reports it. The error
// line is written straight to the output, ahead of the RETD. The bad line counts as 2 words, so it
// fills the slots and no NOP follows.
TEST(PostPass, ErrorsGoStraightToTheOutput) {
    FakeClient f;
    const std::string out = run_case(f, Case{"countwords", "Ufoo\nV\tRET\n", "", nullptr, v70()});
    EXPECT_EQ(out, ">> COMPILER ERROR: error in countwords - 1\n\tRETD\nfoo\n***\tRET OCCURS\n");
    ASSERT_EQ(f.errors.size(), 1u);
    EXPECT_EQ(f.errors[0], "error in countwords - 1");
}

TEST(PostPass, MalformedLinesDoNotCrash) {
    // Lines of any length, odd numbers and unknown tags come through whole.
    const std::string long_text(5000, 'x');
    FakeClient f;
    const std::string out = run_case(
        f, Case{"long", "C" + long_text + "\nE\tODD\nH\nL\nQ\nZ\nR\nS\nb\nB\nKx\nJ\n", ""});
    EXPECT_NE(out.find(long_text + "\n"), std::string::npos);
    EXPECT_NE(out.find("\tODD\n"), std::string::npos);
    FakeClient g;
    // A label number this large is outside the table, so the lookup ends in fatal_error, which
    // throws Stop.
    EXPECT_THROW(run_case(g, Case{"huge label", "J\t80\t99999999\n", ""}), Stop);
    FakeClient h;
    // The count on the 'Q' line is far larger than the input, so skipping has to end when the
    // lines run out.
    EXPECT_NO_THROW(run_case(h, Case{"huge skip", "Q\t5\t2000000000\n\tZAC\n", ""}));
}

TEST(PostPass, RandomLinesUnderTheSanitizers) {
    // Lines made of the tags and pieces the writers use, in random order:
    // the run must end without a crash, and no tag may reach the output.
    static const char* const pieces[] = {
        "\tLACK\t5", "\tZAC", "U\tSACL\t* ", "U\tLAC\t*", "M\tADRK\t1", "M\tSBRK\t1",
        "R1", "R2", "R3", "R6", "R", "G1", "G0", "G", "K3\tLARK\tAR3,300", "K*>> x",
        "T2\tADRK\t5", "W1\tSAR\tAR0,* ", "u4\tLAR\tAR4,*", "F\tCALL\t_g", "F\tCALA",
        "f\tCALL\tI$$SAVE", "J\t0\t1", "J\t80\t2", "J\t181\t3", "J\t999\t1",
        "H3\t0\t2", "H\t80", "L\t1", "L\t2", "L\t3", "L\t-1", "L", "B\t3", "b\t3",
        "S\t2", "X", "Q\t2\t1", "Q\t4\t2", "Z1", "Z", "V\tRET", "A\tRPTK\t3", "v\tPOPD\t*+",
        "N\tRPTK\t2", "n\tBLKD\t1,*+", "C; c", "a\t.line\t1", "", "P", "?odd",
    };
    constexpr std::size_t count = sizeof pieces / sizeof pieces[0];
    // The fixed seed gives the same lines in each run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    auto next = [&seed]() {
        // Unsigned arithmetic wraps around by definition, so the multiplication may overflow. The
        // result is taken from the upper bits, because the low bits of such a generator repeat
        // after short periods.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (int round = 0; round < 200; ++round) {
        std::string input;
        // Between 1 and 300 lines, so some inputs fit in the window of 128 lines and others push
        // lines out of it.
        const int lines = 1 + static_cast<int>(next() % 300);
        for (int i = 0; i < lines; ++i) {
            input += pieces[next() % count];
            input += '\n';
        }
        for (const Target target : {Target::V45, Target::V70}) {
            FakeClient f;
            PostOptions o;
            o.target = target;
            // The three lowest bits of the round number select the options, so eight rounds cover
            // each combination and 200 rounds repeat them 25 times.
            o.silicon_bug = (round & 1) != 0;
            o.plain_single = (round & 2) != 0;
            o.state_boxes = (round & 4) != 0;
            f.labels.begin_function(1);
            // The references are set high because the random input contains jumps to these labels
            // in no planned number, and the pass takes one off when it drops a jump.
            for (int n = 1; n <= 3; ++n) forward(f.labels, n, 50);
            PostPass pass(o, f.labels, f);
            std::istringstream in(input);
            EXPECT_NO_THROW(pass.run(in)) << input;
            EXPECT_TRUE(f.fatal.empty());
            std::istringstream out(f.output);
            std::string line;
            while (std::getline(out, line)) {
                // Only the first character of a line can be a leftover tag. 'L' is not in the list
                // because a final label such as L1: begins with it.
                ASSERT_TRUE(line.empty() || std::string_view("QZPDRMGJHKTWUufcXSVNnvAaBbC")
                                                    .find(line[0]) == std::string_view::npos)
                    << line << "\nin\n" << input;
            }
        }
    }
}

}  // namespace
}  // namespace kv::codegen
