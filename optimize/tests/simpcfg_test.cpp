// Control-flow simplification on small graph fixtures: chains of blocks
// that only branch, cycles of them, and two-way branches whose arms meet.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "optimize/fold.hpp"
#include "optimize/simpcfg.hpp"

using namespace kv::refine;
using namespace kv::icode;

namespace {

std::unique_ptr<Tree> labelref(int n) {
    auto t = make_node(LABELREF, T_INT);
    t->node.value = static_cast<std::uint32_t>(n);
    return t;
}

// A graph of blocks labelled 1..n in layout order; each block's last
// statement is given by the fixture.
struct Fixture {
    FlowGraph g;

    Block& add(int label, std::unique_ptr<Tree> last) {
        g.layout.push_back(std::make_unique<Block>());
        Block& b = *g.layout.back();
        b.labels.push_back(label);
        g.label_block[label] = &b;
        Stmt s;
        s.tree = std::move(last);
        b.stmts.push_back(std::move(s));
        if (!g.entry) g.entry = &b;
        return b;
    }
    Block& branch(int label, int to) { return add(label, make_node(BRANCH, T_INT, labelref(to))); }
    Block& ret(int label) { return add(label, make_node(RETURN, T_INT, make_icon(T_INT, 0))); }
    Block& two_way(int label, std::unique_ptr<Tree> test, int nonzero, int zero) {
        return add(label, make_node(IF, T_INT, std::move(test),
                                    make_node(COMMA, T_INT, labelref(nonzero), labelref(zero))));
    }
    ~Fixture() {
        for (auto& b : g.layout)
            for (Stmt& s : b->stmts) free_tree(std::move(s.tree));
    }
};

// Blocks 1..hops branch each to the next; block hops+1 returns.
struct ChainRow {
    int forwarding;  // blocks that only branch, in a line
    int expected;    // the label a jump to block 1 may name
};

class JumpChain : public ::testing::TestWithParam<ChainRow> {};

TEST_P(JumpChain, FollowsAtMostSixteenBranches) {
    const ChainRow& row = GetParam();
    Fixture f;
    f.ret(100);  // the block the jump is in: outside the chain
    for (int i = 1; i <= row.forwarding; ++i) f.branch(i, i + 1);
    f.ret(row.forwarding + 1);
    EXPECT_EQ(follow_jump_chain(f.g, 1, f.g.entry), row.expected);
}

// One forwarding block is passed by one branch; sixteen in a line are all
// passed; a seventeenth would need one branch too many and the jump keeps
// its own label.
INSTANTIATE_TEST_SUITE_P(Chains, JumpChain,
                         ::testing::Values(ChainRow{0, 1}, ChainRow{1, 2}, ChainRow{15, 16},
                                           ChainRow{16, 17}, ChainRow{17, 1}, ChainRow{40, 1}));

TEST(JumpChain, CycleOfForwardingBlocksEnds) {
    Fixture f;
    f.ret(100);
    f.branch(1, 2);
    f.branch(2, 3);
    f.branch(3, 1);
    // The walk stops at the first block met twice: block 1 again.
    EXPECT_EQ(follow_jump_chain(f.g, 1, f.g.entry), 1);
    EXPECT_EQ(follow_jump_chain(f.g, 2, f.g.entry), 2);
    // A block that branches to itself.
    f.branch(4, 4);
    EXPECT_EQ(follow_jump_chain(f.g, 4, f.g.entry), 4);
}

TEST(JumpChain, StopsAtTheJumpingBlock) {
    Fixture f;
    f.branch(1, 2);
    Block& from = f.branch(2, 3);
    f.branch(3, 4);
    f.ret(4);
    // From block 2, a chain through block 2 itself stops there.
    EXPECT_EQ(follow_jump_chain(f.g, 1, &from), 2);
    EXPECT_EQ(follow_jump_chain(f.g, 3, &from), 4);
}

TEST(RetargetJumps, BothArmsOfATestAndEveryBranchOfAChain) {
    Fixture f;
    auto test = make_node(NAME, T_INT);
    test->node.value = 1;
    Block& b = f.two_way(10, std::move(test), 1, 5);
    Block& f1 = f.branch(1, 2);
    f.branch(2, 3);
    f.ret(3);
    f.branch(5, 6);
    f.ret(6);
    EXPECT_TRUE(retarget_all_jumps(f.g));
    const Tree& arms = *b.stmts.back().tree->right;
    EXPECT_EQ(arms.left->node.value, 3u);
    EXPECT_EQ(arms.right->node.value, 6u);
    EXPECT_EQ(f1.stmts.back().tree->left->node.value, 3u);
    EXPECT_FALSE(retarget_all_jumps(f.g));
}

TEST(RetargetJumps, ArmsThatMeetMakeABranchOnlyForATestWithoutEffects) {
    Fixture f;
    auto plain = make_node(NAME, T_INT);
    plain->node.value = 1;
    Block& b1 = f.two_way(10, std::move(plain), 1, 2);
    auto call = make_node(UCALL, T_INT, make_node(NAME, T_INT));
    Block& b2 = f.two_way(11, std::move(call), 1, 2);
    f.branch(1, 3);
    f.branch(2, 3);
    f.ret(3);
    EXPECT_TRUE(retarget_all_jumps(f.g));
    ASSERT_EQ(b1.stmts.back().tree->node.op, BRANCH);
    EXPECT_EQ(b1.stmts.back().tree->left->node.value, 3u);
    // The call is still made: the test stays, both arms naming block 3.
    ASSERT_EQ(b2.stmts.back().tree->node.op, IF);
    EXPECT_EQ(b2.stmts.back().tree->right->left->node.value, 3u);
    EXPECT_EQ(b2.stmts.back().tree->right->right->node.value, 3u);
}

TEST(RetargetJumps, TwoLabelsOfOneBlockAreOneTarget) {
    Fixture f;
    auto plain = make_node(NAME, T_INT);
    plain->node.value = 1;
    Block& b = f.two_way(10, std::move(plain), 1, 2);
    Block& r = f.ret(1);
    r.labels.push_back(2);
    f.g.label_block[2] = &r;
    EXPECT_TRUE(retarget_all_jumps(f.g));
    EXPECT_EQ(b.stmts.back().tree->node.op, BRANCH);
}

}  // namespace
