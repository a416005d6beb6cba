// Control-flow simplification on small graph fixtures: chains of blocks
// that only branch, cycles of them, and two-way branches whose arms meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "optimize/cfgedit.hpp"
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

// A block's place in the graph's layout, -1 for none; and those of a list.
int block_index(const FlowGraph& g, const Block* b) {
    for (std::size_t i = 0; i < g.layout.size(); ++i)
        if (g.layout[i].get() == b) return static_cast<int>(i);
    return -1;
}

std::vector<int> block_indexes(const FlowGraph& g, const std::vector<Block*>& list) {
    std::vector<int> out;
    for (const Block* b : list) out.push_back(block_index(g, b));
    return out;
}

// A random graph block's last statement: kind 0 a return, 1 a branch to
// label a, 2 a two-way test jumping to a or b.
std::unique_ptr<Tree> last(int kind, int a, int b) {
    if (kind == 0) return make_node(RETURN, T_INT, make_icon(T_INT, 0));
    if (kind == 1) return make_node(BRANCH, T_INT, labelref(a));
    auto test = make_node(NAME, T_INT);
    test->node.value = 1;
    return make_node(IF, T_INT, std::move(test), make_node(COMMA, T_INT, labelref(a), labelref(b)));
}

// Random graphs edited one block at a time: the links after relinking only
// the edited block are those a whole relinking gives, for every edit,
// whether or not it changes the depth-first order or leaves a block out;
// kept dense, the depth-first numbers too.
TEST(RelinkBlock, GivesTheLinksOfAWholeRelinking) {
    std::mt19937 rng(7);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 400; ++round) {
        const int n = 3 + pick(12);
        // Jumps mostly to a block a little further on, so that many blocks
        // have one way in, and some anywhere.
        auto to = [&](int from) { return pick(3) ? std::min(n, from + 2 + pick(3)) : 1 + pick(n); };
        std::vector<std::array<int, 3>> shape;
        for (int i = 0; i < n; ++i) shape.push_back({i == n - 1 ? 0 : 1 + pick(2), to(i), to(i)});
        Fixture one, dense, whole;
        for (Fixture* f : {&one, &dense, &whole})
            for (int i = 0; i < n; ++i) f->add(i + 1, last(shape[i][0], shape[i][1], shape[i][2]));
        Context ctx;
        link_blocks(ctx, one.g);
        link_blocks(ctx, dense.g);
        link_blocks(ctx, whole.g);
        for (int edit = 0; edit < 12; ++edit) {
            int at = pick(n);
            if (one.g.layout[static_cast<std::size_t>(at)]->stmts.empty()) continue;
            int kind = pick(3), a = to(at), b = to(at);
            for (Fixture* f : {&one, &dense, &whole}) {
                Block& x = *f->g.layout[static_cast<std::size_t>(at)];
                free_tree(std::move(x.stmts.back().tree));
                x.stmts.back().tree = last(kind, a, b);
            }
            relink_block(ctx, one.g, *one.g.layout[static_cast<std::size_t>(at)]);
            relink_block(ctx, dense.g, *dense.g.layout[static_cast<std::size_t>(at)], true);
            link_blocks(ctx, whole.g);
            SCOPED_TRACE("round " + std::to_string(round) + " edit " + std::to_string(edit));
            ASSERT_EQ(one.g.count, whole.g.count);
            ASSERT_EQ(dense.g.count, whole.g.count);
            // The chain in the same order, numbers rising along it (a
            // number left out is allowed), each link back to the block before.
            auto chain = [](const FlowGraph& g) {
                std::vector<Block*> out;
                for (Block* x = g.entry; x; x = x->next) out.push_back(x);
                return out;
            };
            std::vector<Block*> ours = chain(one.g);
            ASSERT_EQ(block_indexes(one.g, ours), block_indexes(whole.g, chain(whole.g)));
            for (std::size_t i = 0; i < ours.size(); ++i) {
                ASSERT_EQ(ours[i]->prev, i ? ours[i - 1] : nullptr);
                if (i) {
                    ASSERT_LT(ours[i - 1]->dfn, ours[i]->dfn);
                }
            }
            for (std::size_t i = 0; i < one.g.layout.size(); ++i) {
                const Block& p = *one.g.layout[i];
                const Block& q = *whole.g.layout[i];
                ASSERT_EQ(p.dfn == 0, q.dfn == 0) << "block " << i;
                // Kept dense, the numbers are those of a whole relinking.
                ASSERT_EQ(dense.g.layout[i]->dfn, q.dfn) << "block " << i;
                ASSERT_EQ(block_index(dense.g, dense.g.layout[i]->next), block_index(whole.g, q.next)) << "block " << i;
                ASSERT_EQ(p.stmts.empty(), q.stmts.empty()) << "block " << i;
                if (q.dfn == 0) continue;
                ASSERT_EQ(block_indexes(one.g, p.succs), block_indexes(whole.g, q.succs)) << "block " << i;
                ASSERT_EQ(block_indexes(one.g, p.preds), block_indexes(whole.g, q.preds)) << "block " << i;
            }
        }
    }
}

// Random graphs in which a block that only branches to a block reached from
// it alone takes over that block's statements: the links after relinking
// the two are those a whole relinking gives, the number of the block taken
// over left out.
TEST(RelinkMerged, GivesTheLinksOfAWholeRelinking) {
    std::mt19937 rng(11);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    int merges = 0;
    for (int round = 0; round < 400; ++round) {
        const int n = 3 + pick(14);
        // Mostly branches a little further on, so that many blocks are
        // reached from one alone.
        auto to = [&](int from) { return pick(4) ? std::min(n, from + 2 + pick(2)) : 1 + pick(n); };
        std::vector<std::array<int, 3>> shape;
        for (int i = 0; i < n; ++i)
            shape.push_back({i == n - 1 ? 0 : (pick(3) ? 1 : 2), to(i), to(i)});
        Fixture one, whole;
        for (Fixture* f : {&one, &whole})
            for (int i = 0; i < n; ++i) f->add(i + 1, last(shape[i][0], shape[i][1], shape[i][2]));
        Context ctx;
        link_blocks(ctx, one.g);
        link_blocks(ctx, whole.g);
        for (;;) {
            // The first block, in depth-first order, that can take over its successor.
            Block* b = one.g.entry;
            while (b && !(b->succs.size() == 1 && b->succs[0] != b && b->succs[0] != one.g.entry &&
                          b->succs[0]->preds.size() == 1 && b->stmts.back().tree->node.op == BRANCH))
                b = b->next;
            if (!b) break;
            const int at = block_index(one.g, b), from = block_index(one.g, b->succs[0]);
            for (Fixture* f : {&one, &whole}) {
                Block& x = *f->g.layout[static_cast<std::size_t>(at)];
                Block& s = *f->g.layout[static_cast<std::size_t>(from)];
                free_tree(std::move(x.stmts.back().tree));
                x.stmts.pop_back();
                for (Stmt& st : s.stmts) x.stmts.push_back(std::move(st));
                s.stmts.clear();
            }
            relink_merged(ctx, one.g, *one.g.layout[static_cast<std::size_t>(at)],
                          *one.g.layout[static_cast<std::size_t>(from)]);
            link_blocks(ctx, whole.g);
            ++merges;
            SCOPED_TRACE("round " + std::to_string(round) + " block " + std::to_string(at));
            ASSERT_EQ(one.g.count, whole.g.count);
            std::vector<Block*> ours;
            for (Block* x = one.g.entry; x; x = x->next) ours.push_back(x);
            std::vector<Block*> theirs;
            for (Block* x = whole.g.entry; x; x = x->next) theirs.push_back(x);
            ASSERT_EQ(block_indexes(one.g, ours), block_indexes(whole.g, theirs));
            for (std::size_t i = 0; i < ours.size(); ++i) {
                ASSERT_EQ(ours[i]->prev, i ? ours[i - 1] : nullptr);
                if (i) {
                    ASSERT_LT(ours[i - 1]->dfn, ours[i]->dfn);
                    ASSERT_EQ(ours[i - 1]->pre < ours[i]->pre, theirs[i - 1]->pre < theirs[i]->pre);
                }
            }
            for (std::size_t i = 0; i < one.g.layout.size(); ++i) {
                const Block& p = *one.g.layout[i];
                const Block& q = *whole.g.layout[i];
                ASSERT_EQ(p.dfn == 0, q.dfn == 0) << "block " << i;
                if (q.dfn == 0) continue;
                ASSERT_EQ(block_indexes(one.g, p.succs), block_indexes(whole.g, q.succs)) << "block " << i;
                ASSERT_EQ(block_indexes(one.g, p.preds), block_indexes(whole.g, q.preds)) << "block " << i;
                ASSERT_EQ(block_index(one.g, p.parent), block_index(whole.g, q.parent)) << "block " << i;
            }
        }
    }
    EXPECT_GT(merges, 400);
}

// Lists that are the same code hash alike, also when their jumps name
// different labels of one block or the jump nodes' types differ; a
// different target or constant is told apart.
TEST(StmtListHash, SameCodeHashesAlike) {
    Fixture f;
    Block& r = f.ret(1);
    r.labels.push_back(2);
    f.g.label_block[2] = &r;
    f.ret(3);
    auto assign = [](int value) {
        auto lhs = make_node(NAME, T_INT);
        lhs->node.value = 5;
        Stmt s;
        s.tree = make_node(ASG, T_INT, std::move(lhs), make_icon(T_INT, static_cast<std::uint32_t>(value)));
        return s;
    };
    auto jump = [](int label, std::uint16_t type) {
        Stmt s;
        s.tree = make_node(BRANCH, type, labelref(label));
        return s;
    };
    auto asm_text = [](const char* text) {
        Stmt s;
        s.tree = make_node(ASM, T_INT);
        s.text = text;
        s.kind = '$';
        return s;
    };
    auto list = [](auto... stmts) {
        std::vector<Stmt> out;
        (out.push_back(std::move(stmts)), ...);
        return out;
    };
    struct Row {
        std::vector<Stmt> a, b;
        bool same;
    };
    std::vector<Row> rows;
    rows.push_back({list(assign(4), jump(1, T_INT)), list(assign(4), jump(2, T_LONG)), true});
    rows.push_back({list(asm_text(" NOP"), jump(1, T_INT)), list(asm_text(" NOP"), jump(2, T_INT)), true});
    rows.push_back({list(assign(4), jump(1, T_INT)), list(assign(4), jump(3, T_INT)), false});
    rows.push_back({list(assign(4), jump(1, T_INT)), list(assign(6), jump(1, T_INT)), false});
    rows.push_back({list(asm_text(" NOP")), list(asm_text(" IDLE")), false});
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(same_stmt_lists(f.g, rows[i].a, rows[i].b), rows[i].same);
        EXPECT_EQ(stmt_list_hash(f.g, rows[i].a) == stmt_list_hash(f.g, rows[i].b), rows[i].same);
        for (auto* l : {&rows[i].a, &rows[i].b})
            for (Stmt& s : *l) free_tree(std::move(s.tree));
    }
}

}  // namespace
