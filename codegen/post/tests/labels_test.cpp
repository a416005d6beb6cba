// The label table and the label and jump writers.
#include <gtest/gtest.h>

#include "codegen/post/tests/fake_client.hpp"

namespace kv::codegen {
namespace {

TEST(Conditions, InvertAndSwap) {
    // Inverting negates the outcome and swapping exchanges the operands: LE becomes GT when
    // inverted but GE when swapped. Equality and the bit tests do not change under a swap.
    const struct {
        int c, inverse, swapped;
    } rows[] = {
        {cond::EQ, cond::NEQ, cond::EQ},         {cond::NEQ, cond::EQ, cond::NEQ},
        {cond::LE, cond::GT, cond::GE},          {cond::GT, cond::LE, cond::LT},
        {cond::LT, cond::GE, cond::GT},          {cond::GE, cond::LT, cond::LE},
        {cond::ULE, cond::UGT, cond::UGE},       {cond::UGT, cond::ULE, cond::ULT},
        {cond::ULT, cond::UGE, cond::UGT},       {cond::UGE, cond::ULT, cond::ULE},
        {cond::BANZNORM, cond::BAZNORM, cond::BANZNORM},
        {cond::BAZDEC, cond::BANZDEC, cond::BAZDEC},
        {cond::BANZINC, cond::BAZINC, cond::BANZINC},
        {cond::BBZ, cond::BBNZ, cond::BBZ},      {cond::BBNZ, cond::BBZ, cond::BBNZ},
        {cond::LLE, cond::LGT, cond::LGE},       {cond::LLT, cond::LGE, cond::LGT},
        {cond::LULE, cond::LUGT, cond::LUGE},    {cond::LULT, cond::LUGE, cond::LUGT},
        {cond::ANDAND, cond::OROR, cond::ANDAND},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(invert_condition(r.c), r.inverse) << r.c;
        EXPECT_EQ(swap_condition(r.c), r.swapped) << r.c;
    }
}

TEST(LabelNames, BasesAdvancePerFunction) {
    FakeClient f;
    Labels& l = f.labels;
    l.begin_function(1);
    EXPECT_EQ(l.name(1), "L1");
    EXPECT_EQ(l.name(-1), "EPI0_1");
    EXPECT_EQ(l.name(-2), "EPI1_1");
    // -1 and -2 belong to the epilogue labels, so internal labels start at -3.
    EXPECT_EQ(l.new_internal_label(), -3);
    EXPECT_EQ(l.name(-3), "LL3");
    l.define_label(1);
    l.define_label(7);
    // A jump alone is enough to raise the internal base: -4 is not defined here, yet -3 becomes
    // LL7 (4 + 3) in the next function.
    l.jump(cond::kAlways, -4, -1);
    l.define_label(-1);
    // Entries touched only through get do not raise the bases: label 1 of the next function is L8,
    // not L9001.
    l.get(9000).flags = kUserLabel;
    l.get(-700).flags = kDefined;

    l.begin_function(2);
    // The second function's label 1 follows the first function's largest (7);
    // its internal labels follow the largest absolute negative one (4).
    EXPECT_EQ(l.name(1), "L8");
    EXPECT_EQ(l.name(-3), "LL7");
    EXPECT_EQ(l.name(-1), "EPI0_2");
    EXPECT_EQ(l.new_internal_label(), -3);
    // The tables were cleared, far entries too.
    EXPECT_EQ(l.get(7).flags, 0u);
    EXPECT_EQ(l.get(9000).flags, 0u);
    EXPECT_EQ(l.get(-700).flags, 0u);
    EXPECT_EQ(l.get(-4).references, 0);
}

TEST(LabelTable, GrowsAndOverflows) {
    FakeClient f;
    f.labels.begin_function(1);
    // The next get finds flags 0 and clears the entry, so the 3 is lost. A flag has to be set for
    // the other fields to last.
    f.labels.get(9499).references = 3;
    EXPECT_EQ(f.labels.get(9499).references, 0);  // flags 0: reinitialised
    f.labels.get(-9499).flags = kDefined;
    EXPECT_EQ(f.labels.get(-9499).flags, kDefined);
    EXPECT_THROW(f.labels.get(9500), Stop);
    ASSERT_EQ(f.fatal.size(), 1u);
    EXPECT_EQ(f.fatal[0], "\n>>>ERROR - SOURCE MODULE TOO LARGE (LABEL TABLE OVERFLOW)");
    // The magnitude of the smallest int does not fit in an int, so it has to be refused before any
    // negation.
    EXPECT_THROW(f.labels.get(-2147483647 - 1), Stop);
    EXPECT_THROW(f.labels.get(2147483647), Stop);
}

TEST(LabelWriters, ThreeLabelsInARowAndABackwardJump) {
    FakeClient f;
    Labels& l = f.labels;
    l.begin_function(1);
    l.define_label(1);
    l.define_label(2);
    l.define_label(3);
    f.tagged += "\tLACK\t1\n";
    // Ends the chain of labels. Without it the jump would directly follow label 3 and be handled
    // as in the next test.
    l.code_written();
    l.jump(cond::kAlways, 1, -1);
    // The jump lands on the last label of the chain.
    EXPECT_EQ(f.tagged, "L\t1\nL\t2\nL\t3\n\tLACK\t1\nJ\t0\t3\n");
    EXPECT_EQ(l.resolve_alias(1), 3);
    EXPECT_EQ(l.get(3).references, 1);
    EXPECT_EQ(l.get(1).references, 0);
    EXPECT_TRUE(l.suppressed());
}

TEST(LabelWriters, LabelFollowedByAJumpIsMergedIntoItsTarget) {
    FakeClient f;
    Labels& l = f.labels;
    l.begin_function(1);
    l.jump(cond::EQ, 1, -1);  // forward jump to 1
    l.define_label(1);
    // No code stands between label 1 and this jump, so whoever jumps to 1 may as well go straight
    // to 2.
    l.jump(cond::kAlways, 2, -1);
    EXPECT_EQ(l.get(1).alias, 2);
    // Ends the suppression left by the unconditional jump, so the next jump is written.
    l.define_label(5);
    f.tagged.clear();
    l.code_written();
    l.jump(cond::NEQ, 1, -1);
    EXPECT_EQ(f.tagged, "J\t81\t2\n");
    EXPECT_EQ(l.get(2).references, 2);
}

TEST(LabelWriters, ForwardJumpsCarryTheirState) {
    FakeClient f;
    Labels& l = f.labels;
    l.begin_function(1);
    // The order is ARP, AR2 target, sign mode.
    f.state = {3, 5, 1};
    l.jump(cond::EQ, 4, -1);
    EXPECT_EQ(l.get(4).jump_arp, 3);
    EXPECT_EQ(l.get(4).jump_ar2, 5);
    EXPECT_EQ(l.get(4).jump_sign, 1);
    EXPECT_NE(l.get(4).snapshot, nullptr);
    f.state = {3, 6, 1};
    l.jump(cond::kAlways, 4, -1);  // AR2 differs: unknown in both
    EXPECT_EQ(l.get(4).jump_ar2, 0);
    EXPECT_EQ(l.get(4).jump_arp, 3);
    EXPECT_EQ(f.state.arp, kUnknown);  // after an unconditional jump
    // Reached only by its jumps: the state becomes theirs.
    l.define_label(4);
    EXPECT_EQ(f.state.arp, 3);
    EXPECT_EQ(f.state.ar2, 0);
    EXPECT_EQ(f.state.sign, 1);
    EXPECT_FALSE(l.suppressed());
    EXPECT_EQ(l.get(4).snapshot, nullptr);

    // Reached by falling in too: what differs becomes unknown.
    l.jump(cond::EQ, 9, -1);
    // The jump above recorded ARP 3 and sign 1, so only ARP differs from the path falling in.
    f.state = {2, 0, 1};
    l.define_label(9);
    EXPECT_EQ(f.state.arp, kUnknown);
    EXPECT_EQ(f.state.sign, 1);
}

TEST(LabelWriters, BackwardJumpRepointsAndCarriesTheDefinitionArp) {
    FakeClient f;
    Labels& l = f.labels;
    l.begin_function(1);
    f.state = {1, 3, 0};
    l.define_label(5);
    EXPECT_EQ(f.state.arp, kUnknown);  // defined before any jump: state unknown
    // The definition cleared the tracked target; point_ar2 needs a starting value to step from.
    f.state.ar2 = 3;
    f.set_arp(3);  // first ARP change after the label
    l.code_written();
    EXPECT_EQ(l.get(5).def_arp, 3);
    f.point_ar2(4);
    EXPECT_EQ(l.get(5).def_ar2, 4);
    f.point_ar2(9);
    EXPECT_EQ(l.get(5).def_ar2, 4);  // only the first pointing counts
    // ARP is now 4 and AR2 points to 9, while the label expects 3 and 4, so the jump has to
    // restore both. The step is 4 - 9 = -5.
    f.set_arp(4);
    f.tagged.clear();
    l.jump(cond::BANZDEC, 5, 4);
    // AR2 back to the definition target, ARP to the definition ARP, then ARP
    // to the tested register, and the jump sets ARP back with the branch.
    EXPECT_EQ(f.tagged, "R2\nQ\t4\t1\nT2\tADRK\t-5\nR3\nR4\nH3\t151\t5\n");
    EXPECT_EQ(f.state.arp, 3);
    EXPECT_EQ(l.get(5).jump_arp, 3);
    EXPECT_EQ(l.get(5).jump_ar2, 4);
    EXPECT_EQ(l.get(5).references, 1);
    // A second jump with another ARP makes it conflicting.
    f.state.arp = 6;
    f.tagged.clear();
    l.jump(cond::EQ, 5, -1);
    EXPECT_EQ(f.tagged, "J\t80\t5\n");
    EXPECT_EQ(l.get(5).jump_arp, kConflicting);
    EXPECT_EQ(l.get(5).jump_ar2, 4);
}

TEST(LabelWriters, CaseAndUserLabelsRecordNothing) {
    FakeClient f;
    Labels& l = f.labels;
    l.begin_function(1);
    l.define_label(3);
    // Withdraws what the definition had set up: the defined-before-jump flag goes and the jump ARP
    // becomes conflicting, so later jumps cannot make it look known.
    l.mark_case_label(3);
    EXPECT_EQ(l.get(3).flags & kCaseLabel, kCaseLabel);
    EXPECT_EQ(l.get(3).flags & kDefinedBeforeJump, 0u);
    EXPECT_EQ(l.get(3).jump_arp, kConflicting);
    f.state = {2, 4, 1};
    l.jump(cond::kTableEntry, 3, -1);
    EXPECT_EQ(f.tagged, "L\t3\nS\t3\n");
    EXPECT_EQ(l.get(3).jump_arp, kConflicting);

    l.mark_user_label(8);
    f.state = {2, 4, 1};
    l.jump(cond::EQ, 8, -1);
    EXPECT_EQ(l.get(8).jump_arp, kUnknown);
    l.define_label(8);
    EXPECT_EQ(f.state.arp, kUnknown);
    EXPECT_EQ(f.state.ar2, 0);
}

TEST(LabelWriters, RepeatBlockLines) {
    FakeClient f;
    Labels& l = f.labels;
    l.begin_function(1);
    f.state = {1, 0, 1};
    // Counts as the definition of a loop head, so ARP is unknown until the block sets it. The end
    // of the block then counts as the one jump back and records ARP 3.
    l.begin_repeat_block(6);
    EXPECT_EQ(f.state.arp, kUnknown);
    f.set_arp(3);
    l.end_repeat_block(6);
    EXPECT_EQ(f.tagged, "B\t6\nR3\nb\t6\n");
    const LabelEntry& e = l.get(6);
    EXPECT_EQ(e.flags & (kDefined | kDefinedBeforeJump | kJumpedTo),
              kDefined | kDefinedBeforeJump | kJumpedTo);
    EXPECT_EQ(e.references, 1);
    EXPECT_EQ(e.jump_arp, 3);
    EXPECT_EQ(e.def_arp, 3);
}

}  // namespace
}  // namespace kv::codegen
