// The control-flow passes on small graph fixtures: tests that earlier
// tests decide, constant tests and switches, arms that toggle a bit, loops
// that only count, and the relation table behind the threading.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "optimize/cfgedit.hpp"
#include "optimize/deadasg.hpp"
#include "optimize/fold.hpp"
#include "optimize/loops.hpp"
#include "optimize/relations.hpp"
#include "optimize/branchconv.hpp"
#include "optimize/nasserts.hpp"
#include "optimize/simpcfg.hpp"
#include "optimize/tailrec.hpp"
#include "optimize/tests/tree_text.hpp"

using namespace kv::refine;
using namespace kv::icode;
using kv::refine::testing::parse_tree;
using kv::refine::testing::tree_text;

namespace {

// ---------------------------------------------------------------- relations

struct ImpliesRow {
    const char* a;
    bool sense_a;
    const char* b;
    bool sense_b;
    bool implied;
};

class Implies : public ::testing::TestWithParam<ImpliesRow> {};

TEST_P(Implies, FromTheRelationRules) {
    const ImpliesRow& row = GetParam();
    auto a = parse_tree(row.a);
    auto b = parse_tree(row.b);
    EXPECT_EQ(test_implies(*a, row.sense_a, *b, row.sense_b), row.implied)
        << row.a << (row.sense_a ? " true" : " false") << " => " << row.b
        << (row.sense_b ? " true" : " false");
    free_tree(std::move(a));
    free_tree(std::move(b));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Implies,
    ::testing::Values(
        // Same operands: the operator rules.
        ImpliesRow{"(< i x:i y:i)", true, "(<= i x:i y:i)", true, true},
        ImpliesRow{"(<= i x:i y:i)", true, "(< i x:i y:i)", true, false},
        ImpliesRow{"(== i x:i y:i)", true, "(u>= i x:i y:i)", true, true},
        ImpliesRow{"(< i x:i y:i)", true, "(!= i x:i y:i)", true, true},
        ImpliesRow{"(< i x:i y:i)", false, "(>= i x:i y:i)", true, true},
        ImpliesRow{"(< i x:i y:i)", true, "(>= i x:i y:i)", false, true},
        // Operands turned around to line up.
        ImpliesRow{"(< i x:i y:i)", true, "(> i y:i x:i)", true, true},
        ImpliesRow{"(< i x:i y:i)", true, "(<= i y:i x:i)", true, false},
        // Constants of one type, signed and unsigned.
        ImpliesRow{"(< i x:i 10:i)", true, "(< i x:i 20:i)", true, true},
        ImpliesRow{"(< i x:i 20:i)", true, "(< i x:i 10:i)", true, false},
        ImpliesRow{"(== i x:i 5:i)", true, "(!= i x:i 3:i)", true, true},
        ImpliesRow{"(== i x:i 5:i)", true, "(!= i x:i 5:i)", true, false},
        ImpliesRow{"(< i x:i 5:i)", true, "(<= i x:i 4:i)", true, true},
        ImpliesRow{"(< i x:i 5:i)", true, "(<= i x:i 3:i)", true, false},
        ImpliesRow{"(> i x:i 5:i)", true, "(>= i x:i 6:i)", true, true},
        ImpliesRow{"(u< u x:u 5:u)", true, "(u<= u x:u 4:u)", true, true},
        ImpliesRow{"(== i x:u 3:u)", true, "(u< i x:u 10:u)", true, true},
        ImpliesRow{"(== i x:u 65535:u)", true, "(u< i x:u 10:u)", true, false},
        ImpliesRow{"(== i x:i -1:i)", true, "(< i x:i 10:i)", true, true},
        ImpliesRow{"(!= i x:i 5:i)", true, "(!= i x:i 6:i)", true, false},
        // A bare value stands for value != 0.
        ImpliesRow{"x:i", true, "(!= i x:i 0:i)", true, true},
        ImpliesRow{"(== i x:i 0:i)", true, "x:i", false, true},
        ImpliesRow{"(== i x:i 7:i)", true, "x:i", true, true},
        ImpliesRow{"x:i", true, "y:i", true, false},
        // An operand with an effect is never the same value twice.
        ImpliesRow{"(< i (++ i x:i 1:i) 5:i)", true, "(< i (++ i x:i 1:i) 5:i)", true, false},
        // A floating test found false says nothing of the opposite relation.
        ImpliesRow{"(< i x:f y:f)", false, "(>= i x:f y:f)", true, false},
        ImpliesRow{"(< i x:f y:f)", true, "(<= i x:f y:f)", true, true}),
    [](const ::testing::TestParamInfo<ImpliesRow>& info) { return std::to_string(info.index); });

// ---------------------------------------------------------------- graphs

std::unique_ptr<Tree> tree(const std::string& text) { return parse_tree(text); }

// Blocks in layout order, each with its label and statements written as
// trees; "L n" in a jump is label n.
struct Graph {
    Context ctx;
    FlowGraph g;

    Graph(int level = 1) {
        ctx.opt.level = level;
        ctx.fn.next_label = 1000;
    }
    Block& add(int label, std::vector<std::string> stmts) {
        g.layout.push_back(std::make_unique<Block>());
        Block& b = *g.layout.back();
        b.labels.push_back(label);
        g.label_block[label] = &b;
        for (const std::string& s : stmts) {
            Stmt st;
            // "ret VALUE": the function's return of a value; "uret": the
            // return at its end.
            if (s == "uret")
                st.tree = make_node(URETURN, 0, tree("f:i"));
            else if (s.rfind("ret ", 0) == 0)
                st.tree = make_node(RETURN, T_INT, tree("f:i"), tree(s.substr(4)));
            else
                st.tree = tree(s);
            b.stmts.push_back(std::move(st));
        }
        if (!g.entry) g.entry = &b;
        return b;
    }
    ~Graph() {
        for (auto& b : g.layout) clear_block(*b);
    }
    // The statements of a block as text, one per line.
    static std::string text(const Block& b) {
        std::string out;
        for (const Stmt& s : b.stmts) {
            if (s.tree && s.tree->node.op == ASM)
                out += "asm " + s.text + "\n";
            else if (s.tree && s.tree->node.op == URETURN)
                out += "uret\n";
            else if (s.tree && s.tree->node.op == RETURN)
                out += "ret " + tree_text(s.tree->right.get()) + "\n";
            else
                out += (s.tree ? tree_text(s.tree.get()) : "?") + "\n";
        }
        return out;
    }
    // The reachable blocks in depth-first order.
    std::string all() const {
        std::string out;
        for (const Block* b = g.entry; b; b = b->next) out += text(*b) + "--\n";
        return out;
    }
};

std::string if_stmt(const std::string& test, int nonzero, int zero) {
    return "(if i " + test + " (list i (label i " + std::to_string(nonzero) + ") (label i " +
           std::to_string(zero) + ")))";
}
std::string branch(int label) { return "(branch i (label i " + std::to_string(label) + "))"; }

TEST(Simpcfg, ConstantTestKeepsOnlyTheArmTaken) {
    Graph t;
    t.add(1, {"(= i x:i 1:i)", if_stmt("1:i", 2, 3)});
    t.add(2, {"(= i y:i 5:i)", branch(4)});
    t.add(3, {"(= i y:i 6:i)", branch(4)});
    t.add(4, {"uret"});
    simpcfg(t.ctx, t.g, 0);
    // The one way through is one block; the other arm is gone.
    EXPECT_EQ(t.all(), "(= i x:i 1:i)\n(= i y:i 5:i)\nuret\n--\n");
    EXPECT_TRUE(t.g.layout[2]->stmts.empty());
}

TEST(Simpcfg, SwitchOnAConstantGoesToItsCase) {
    struct Row {
        int value;
        const char* reached;
    };
    for (Row row : {Row{2, "(= i y:i 7:i)\n"}, Row{1, "(= i y:i 5:i)\n"}, Row{9, "(= i y:i 0:i)\n"}}) {
        Graph t;
        t.add(1, {"(switch i " + std::to_string(row.value) +
                      ":i (list i (list i (case i 1:i (label i 2)) (case i 2:i (label i 3))) "
                      "(default i (label i 4))))"});
        t.add(2, {"(= i y:i 5:i)", branch(5)});
        t.add(3, {"(= i y:i 7:i)", branch(5)});
        t.add(4, {"(= i y:i 0:i)", branch(5)});
        t.add(5, {"uret"});
        simpcfg(t.ctx, t.g, 0);
        EXPECT_EQ(t.all(), std::string(row.reached) + "uret\n--\n") << row.value;
    }
}

TEST(Simpcfg, SwitchCasesThatGoWhereTheDefaultGoesAreDropped) {
    Graph t;
    t.add(1, {"(switch i k:i (list i (list i (list i (case i 1:i (label i 2)) (case i 2:i (label i 3))) "
              "(case i 3:i (label i 4))) (default i (label i 4))))"});
    t.add(2, {"(= i y:i 5:i)", branch(5)});
    t.add(3, {"(= i y:i 7:i)", branch(5)});
    t.add(4, {"(= i y:i 0:i)", branch(5)});
    t.add(5, {"uret"});
    simpcfg(t.ctx, t.g, 0);
    const Tree& sw = *t.g.entry->stmts.back().tree;
    ASSERT_EQ(sw.node.op, SWITCH) << t.all();
    std::vector<Tree*> refs = block_jumps(*t.g.entry);
    // Cases 1 and 2 and the default remain.
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(label_target(t.g, static_cast<int>(refs[0]->node.value)), t.g.layout[1].get());
    EXPECT_EQ(label_target(t.g, static_cast<int>(refs[1]->node.value)), t.g.layout[2].get());
    EXPECT_EQ(label_target(t.g, static_cast<int>(refs[2]->node.value)), t.g.layout[3].get());
}

TEST(Simpcfg, SwitchLeftWithItsDefaultKeepsTheValuesEffects) {
    Graph t;
    t.add(1, {"(switch i (++ i k:i 1:i) (list i (case i 1:i (label i 2)) (default i (label i 2))))"});
    t.add(2, {"(= i y:i 5:i)", branch(3)});
    t.add(3, {"uret"});
    simpcfg(t.ctx, t.g, 0);
    EXPECT_EQ(t.all(), "(++ i k:i 1:i)\n(= i y:i 5:i)\nuret\n--\n");
}

TEST(Simpcfg, ImpliedTestsAreThreaded) {
    // if (x < 10) { if (x < 20) A else B } else C: the inner test holds.
    Graph t;
    t.add(1, {if_stmt("(< i x:i 10:i)", 2, 5)});
    t.add(2, {if_stmt("(< i x:i 20:i)", 3, 4)});
    t.add(3, {"(= i y:i 1:i)", "ret y:i"});
    t.add(4, {"(= i y:i 2:i)", "ret y:i"});
    t.add(5, {"(= i y:i 3:i)", "ret y:i"});
    simpcfg(t.ctx, t.g, 0);
    EXPECT_TRUE(t.g.layout[1]->stmts.empty());
    EXPECT_TRUE(t.g.layout[3]->stmts.empty());  // B cannot be reached
    const Tree& iff = *t.g.entry->stmts.back().tree;
    ASSERT_EQ(iff.node.op, IF);
    EXPECT_EQ(label_target(t.g, static_cast<int>(if_nonzero(const_cast<Tree&>(iff))->node.value)),
              t.g.layout[2].get());
}

TEST(Simpcfg, ChainsOfImpliedTestsAreThreadedToTheirEnd) {
    // if (x > 0) A0; else if (x > 1) A1; ... : x > k false makes every later
    // x > j false. A block with a statement before its test stops the chain;
    // the chain's end is a jump to the return of -1.
    const int n = 60, stop = 25;
    Graph t;
    auto label = [](int k) { return 10 + k; };
    for (int k = 0; k < n; ++k) {
        std::string test = if_stmt("(> i x:i " + std::to_string(k) + ":i)", 100 + k, label(k + 1));
        if (k == stop)
            t.add(label(k), {"(= i y:i 7:i)", test});
        else
            t.add(label(k), {test});
    }
    t.add(label(n), {branch(9)});
    t.add(9, {"ret -1:i"});
    for (int k = 0; k < n; ++k) t.add(100 + k, {"(= i y:i " + std::to_string(k) + ":i)", "ret y:i"});
    simpcfg(t.ctx, t.g, 0);
    // Test 0 goes on to the stopping block, which goes on to the end: the
    // tests between them and after it can no longer be reached.
    Block* end = label_target(t.g, 9);
    Block* stopper = label_target(t.g, label(stop));
    auto zero_exit = [&](Block* b) -> Block* {
        if (b->stmts.empty() || b->stmts.back().tree->node.op != IF) return nullptr;
        return label_target(t.g, static_cast<int>(if_zero(*b->stmts.back().tree)->node.value));
    };
    Block* first = t.g.layout[0].get();
    EXPECT_EQ(zero_exit(first), stopper) << t.all();
    EXPECT_EQ(zero_exit(stopper), end) << t.all();
    EXPECT_EQ(first->succs.size(), 2u);
    EXPECT_NE(std::find(first->succs.begin(), first->succs.end(), stopper), first->succs.end());
    EXPECT_NE(std::find(stopper->succs.begin(), stopper->succs.end(), end), stopper->succs.end());
    for (int k = 1; k < n; ++k)
        EXPECT_EQ(t.g.layout[static_cast<std::size_t>(k)]->stmts.empty(), k != stop) << k;
    EXPECT_EQ(t.g.count, 2 + 2 + 1) << t.all();  // the two tests, their arms, the end
}

TEST(Simpcfg, ATestThatDoesNotFollowStays) {
    // if (x < 20) { if (x < 10) ... }: nothing known; and at level 0 nothing
    // is threaded at all.
    for (int level : {0, 1}) {
        for (const char* outer : {"(< i x:i 20:i)", "(< i x:i 10:i)"}) {
            if (level == 1 && std::string(outer) == "(< i x:i 10:i)") continue;
            Graph t(level);
            t.add(1, {if_stmt(outer, 2, 5)});
            t.add(2, {if_stmt("(< i x:i 10:i)", 3, 4)});
            t.add(3, {"ret 1:i"});
            t.add(4, {"ret 2:i"});
            t.add(5, {"ret 3:i"});
            simpcfg(t.ctx, t.g, 0);
            // The inner test is still reached (as a block or copied in).
            EXPECT_NE(t.all().find("(< i x:i 10:i)"), std::string::npos) << level << outer;
            EXPECT_NE(t.all().find("ret 2:i"), std::string::npos) << level << outer;
        }
    }
}

TEST(Simpcfg, BitToggleBecomesXorAssignment) {
    Graph t;
    t.add(1, {if_stmt("(& i x:i 4:i)", 2, 3)});
    t.add(2, {"(&= i x:i -5:i)", branch(4)});
    t.add(3, {"(|= i x:i 4:i)", branch(4)});
    t.add(4, {"uret"});
    simpcfg(t.ctx, t.g, 0);
    EXPECT_EQ(t.all(), "(^= i x:i 4:i)\nuret\n--\n");
}

TEST(Simpcfg, ArmsThatAreNoToggleStay) {
    const char* rows[][3] = {
        // The mask cleared is not the bit tested.
        {"(& i x:i 4:i)", "(&= i x:i -9:i)", "(|= i x:i 4:i)"},
        // Another variable is tested.
        {"(& i y:i 4:i)", "(&= i x:i -5:i)", "(|= i x:i 4:i)"},
        // Not a single bit.
        {"(& i x:i 6:i)", "(&= i x:i -7:i)", "(|= i x:i 6:i)"},
    };
    for (auto& row : rows) {
        Graph t;
        t.add(1, {if_stmt(row[0], 2, 3)});
        t.add(2, {row[1], branch(4)});
        t.add(3, {row[2], branch(4)});
        t.add(4, {"uret"});
        simpcfg(t.ctx, t.g, 0);
        EXPECT_EQ(t.all().find("^="), std::string::npos) << row[0];
    }
}

// for (i = 0; i < n; i++) ; entered through its test, and the same loop
// as a do-while, entered without a test.
TEST(Simpcfg, CountingLoopEnteredWithItsTestTrueIsReplaced) {
    struct Row {
        const char* test;
        const char* final_value;
    };
    for (Row row : {Row{"(< i i:i n:i)", "n:i"}, Row{"(<= i i:i n:i)", "(+ i n:i 1:i)"}}) {
        Graph t;
        t.add(1, {"(= i i:i 0:i)", if_stmt(row.test, 2, 3)});
        t.add(2, {"(++ i i:i 1:i)", if_stmt(row.test, 2, 3)});
        t.add(3, {"ret i:i"});
        simpcfg(t.ctx, t.g, 0);
        std::string all = t.all();
        EXPECT_NE(all.find("(= i i:i " + std::string(row.final_value) + ")"), std::string::npos) << all;
        for (const Block* b = t.g.entry; b; b = b->next)
            for (const Block* s : b->succs) EXPECT_GT(s->dfn, b->dfn) << all;
    }
}

TEST(Simpcfg, CountingLoopNotKnownEnteredTrueStays) {
    // do i++; while (i < n);  and a loop whose entry tests something else.
    for (const char* entry : {"", "(< i i:i m:i)"}) {
        Graph t;
        if (*entry)
            t.add(1, {"(= i i:i 10:i)", if_stmt(entry, 2, 3)});
        else
            t.add(1, {"(= i i:i 10:i)", branch(2)});
        t.add(2, {"(++ i i:i 1:i)", if_stmt("(< i i:i n:i)", 2, 3)});
        t.add(3, {"ret i:i"});
        simpcfg(t.ctx, t.g, 0);
        bool back = false;
        for (const Block* b = t.g.entry; b; b = b->next)
            for (const Block* s : b->succs) back |= s->dfn <= b->dfn;
        EXPECT_TRUE(back) << entry;
    }
}

TEST(Simpcfg, LoopThatCountsDownByItsTestEndsAtZero) {
    Graph t;
    t.add(1, {"(= i y:i 3:i)", branch(2)});
    t.add(2, {"(= i z:i 1:i)", if_stmt("(-= i x:i 1:i)", 2, 3)});
    t.add(3, {"ret x:i"});
    simpcfg(t.ctx, t.g, 0);
    EXPECT_EQ(t.all(), "(= i y:i 3:i)\n(= i z:i 1:i)\n(= i x:i 0:i)\nret x:i\n--\n");
}

TEST(Simpcfg, LoopThatStoresIntoItsBoundStays) {
    // The store to n may change the bound; a store to the counter too.
    for (const char* store : {"(= i n:i 4:i)", "(= i i:i 4:i)"}) {
        Graph t;
        t.add(1, {if_stmt("(< i i:i n:i)", 2, 3)});
        t.add(2, {store, "(++ i i:i 1:i)", if_stmt("(< i i:i n:i)", 2, 3)});
        t.add(3, {"ret i:i"});
        simpcfg(t.ctx, t.g, 0);
        EXPECT_NE(t.all().find("(if i"), std::string::npos) << store;
    }
}

TEST(Simpcfg, SmallReturnBlocksAreCopiedExceptUnderTheSizeOption) {
    for (bool size : {false, true}) {
        Graph t;
        t.ctx.opt.size = size;
        t.add(1, {if_stmt("a:i", 2, 3)});
        // Arms that differ in more than their first statement.
        t.add(2, {"(= i y:i 1:i)", "(= i z:i 1:i)", branch(4)});
        t.add(3, {"(= i y:i 2:i)", branch(4)});
        t.add(4, {"ret y:i"});
        simpcfg(t.ctx, t.g, 0);
        int returns = 0;
        for (const Block* b = t.g.entry; b; b = b->next)
            for (const Stmt& s : b->stmts) returns += s.tree->node.op == RETURN;
        EXPECT_EQ(returns, size ? 1 : 2) << size;
    }
}

// ---------------------------------------------------------------- tail calls

// int f(int n, int a) { if (n == 0) return a; return f(ARGS); } with the
// symbols named by the letters the tree text uses: f the function, n and a
// the parameters' local copies, p and q the parameters, g another function.
struct TailGraph : Graph {
    explicit TailGraph(int level) : Graph(level) {
        for (int i = 1; i <= 'z'; ++i) {
            Symbol& s = ctx.symbols.emplace_back();
            s.id = static_cast<std::uint32_t>(i);
        }
        auto name = [&](char c, const char* text, int lvl, std::uint8_t cls) {
            Symbol& s = ctx.symbols[static_cast<std::size_t>(c) - 1];
            s.rec.name = text;
            s.level = lvl;
            s.rec.storage_class = cls;
        };
        name('f', "_f", 0, C_EXT);
        name('g', "_g", 0, C_EXT);
        name('n', "_n", 2, C_AUTO);
        name('a', "_a", 2, C_AUTO);
        name('p', "_n", 1, C_ARG);
        name('q', "_a", 1, C_ARG);
        name('k', "_k", 2, C_AUTO);
        ctx.fn.symbol = &ctx.symbols['f' - 1];
    }
    // The entry copies both parameters and tests n; `body` is the block
    // after the test (label 3).
    void build(std::vector<std::string> body) {
        Block& e = add(1, {if_stmt("(== i n:i 0:i)", 2, 3)});
        Stmt copies;
        copies.tree = make_node(PCOMMA, T_INT, tree("(= i n:i p:i)"), tree("(= i a:i q:i)"));
        copies.line = copies.rline = 1;
        e.stmts.insert(e.stmts.begin(), std::move(copies));
        add(2, {"ret a:i"});
        Block& b = add(3, body);
        for (Stmt& s : b.stmts) s.line = s.rline = 7;
        Block& exit = add(9, {"uret"});
        g.exit = &exit;
        link_blocks(ctx, g);
    }
};

TEST(TailRecursion, SelfCallBecomesAssignmentsAndABranchBehindTheCopies) {
    TailGraph t(2);
    t.ctx.opt.comments = true;
    t.ctx.odb = std::tmpfile();
    ASSERT_NE(t.ctx.odb, nullptr);
    t.build({"ret (call i (addr i f:i) (list i (- i n:i 1:i) (+ i a:i n:i)))"});
    Block& b = *t.g.layout[2];
    remove_tail_recursion(t.ctx, t.g);
    // n is read by the new value of a: a is assigned first.
    ASSERT_EQ(b.stmts.size(), 5u) << Graph::text(b);
    EXPECT_EQ(b.stmts[0].tree->node.op, ASM);
    EXPECT_EQ(b.stmts[0].kind, kComment);
    EXPECT_EQ(tree_text(b.stmts[1].tree.get()), "(= i a:i (+ i a:i n:i))");
    // n - 1 in the simplifier's own form.
    EXPECT_EQ(tree_text(b.stmts[2].tree.get()), "(= i n:i (+ i n:i -1:i))");
    EXPECT_EQ(b.stmts[3].text, "***\t; tail recursive call occurs here");
    EXPECT_EQ(b.stmts[3].kind, kComment);
    // The entry was split behind its copies; the branch goes to the rest.
    ASSERT_EQ(b.stmts[4].tree->node.op, BRANCH);
    Block* back = label_target(t.g, static_cast<int>(b.stmts[4].tree->left->node.value));
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back, t.g.entry);
    EXPECT_EQ(t.g.entry->stmts.size(), 2u);
    EXPECT_EQ(t.g.entry->stmts[0].tree->node.op, PCOMMA);
    ASSERT_FALSE(back->stmts.empty());
    EXPECT_EQ(back->stmts.back().tree->node.op, IF);
    EXPECT_EQ(b.succs, std::vector<Block*>{back});
    // The trace names the line of the call.
    std::rewind(t.ctx.odb);
    std::string odb;
    for (int c; (c = std::fgetc(t.ctx.odb)) != EOF;) odb += static_cast<char>(c);
    std::fclose(t.ctx.odb);
    t.ctx.odb = nullptr;
    EXPECT_NE(odb.find("\n  ===> Tail recursive self-call removed at line 7: "), std::string::npos) << odb;
    EXPECT_EQ(odb.substr(odb.size() - 2), "\n\n");
}

TEST(TailRecursion, UnchangedArgumentsAssignNothingAndAVoidCallBranchesToo) {
    TailGraph t(2);
    t.build({"(call i (addr i f:i) (list i n:i a:i))", branch(9)});
    Block& b = *t.g.layout[2];
    remove_tail_recursion(t.ctx, t.g);
    // The comment and the branch only (no -s comment of the statement).
    ASSERT_EQ(b.stmts.size(), 2u) << Graph::text(b);
    EXPECT_EQ(b.stmts[0].text, "***\t; tail recursive call occurs here");
    EXPECT_EQ(b.stmts[1].tree->node.op, BRANCH);
}

TEST(TailRecursion, SwappedParametersGoThroughATemporaryAssignedFirst) {
    TailGraph t(2);
    t.build({"ret (call i (addr i f:i) (list i a:i n:i))"});
    Block& b = *t.g.layout[2];
    std::size_t locals = t.ctx.fn.locals.size();
    remove_tail_recursion(t.ctx, t.g);
    ASSERT_EQ(b.stmts.size(), 5u) << Graph::text(b);
    const Tree* first = b.stmts[0].tree.get();
    ASSERT_EQ(first->node.op, ASG);
    ASSERT_EQ(t.ctx.fn.locals.size(), locals + 1);
    const Symbol& temp = *t.ctx.fn.locals.back();
    EXPECT_EQ(temp.rec.name.substr(0, 2), "T$");
    EXPECT_EQ(first->left->node.value, temp.id);
    EXPECT_EQ(tree_text(first->right.get()), "n:i");
    EXPECT_EQ(tree_text(b.stmts[1].tree.get()), "(= i n:i a:i)");
    const Tree* last = b.stmts[2].tree.get();
    EXPECT_EQ(tree_text(last->left.get()), "a:i");
    EXPECT_EQ(last->right->node.value, temp.id);
    EXPECT_EQ(b.stmts[4].tree->node.op, BRANCH);
}

TEST(TailRecursion, CallsThatMustStay) {
    struct Row {
        int level;
        std::vector<std::string> body;
        const char* why;
    };
    std::vector<Row> rows = {
        {1, {"ret (call i (addr i f:i) (list i (- i n:i 1:i) a:i))"}, "level 1"},
        {2, {"ret (call i (addr i g:i) (list i (- i n:i 1:i) a:i))"}, "another function"},
        {2, {"(call i (addr i f:i) (list i (- i n:i 1:i) a:i))", "(= i k:i 1:i)", branch(9)},
         "a statement follows the call"},
        {2, {"ret (+ i (call i (addr i f:i) (list i (- i n:i 1:i) a:i)) 1:i)"}, "the value is used"},
        {2, {"(= i k:i (addr p n:i))", "ret (call i (addr i f:i) (list i (- i n:i 1:i) a:i))"},
         "the address of a local is taken"},
        {2, {"ret (call i (addr i f:i) (- i n:i 1:i))"}, "arguments that do not line up"},
    };
    for (Row& row : rows) {
        TailGraph t(row.level);
        t.build(row.body);
        Block& b = *t.g.layout[2];
        std::string before = Graph::text(b);
        remove_tail_recursion(t.ctx, t.g);
        EXPECT_EQ(Graph::text(b), before) << row.why;
    }
}

// ---------------------------------------------------------------- late mode

TEST(LateSimpcfg, ArmsAssigningOneVariableBecomeAConditionalOnlyInLateMode) {
    for (int mode : {0, 1}) {
        Graph t;
        t.add(1, {if_stmt("c:i", 2, 3)});
        t.add(2, {"(= i r:i a:i)", branch(4)});
        t.add(3, {"(= i r:i b:i)", branch(4)});
        t.add(4, {"ret r:i"});
        simpcfg(t.ctx, t.g, mode);
        std::string all = t.all();
        if (mode)
            EXPECT_EQ(all, "(= i r:i (? i c:i (: i a:i b:i)))\nret r:i\n--\n");
        else
            EXPECT_EQ(all.find("(? i"), std::string::npos) << all;
    }
}

TEST(LateSimpcfg, ATestWhoseFalseArmTestsAgainBecomesOneOr) {
    // if (a) goto T; if (b) goto T; goto E;
    Graph t;
    t.add(1, {"(= i y:i 1:i)", if_stmt("a:i", 3, 2)});
    t.add(2, {if_stmt("b:i", 3, 4)});
    t.add(3, {"(= i y:i 2:i)", "ret y:i"});
    t.add(4, {"ret y:i"});
    simpcfg(t.ctx, t.g, 1);
    EXPECT_TRUE(t.g.layout[1]->stmts.empty());
    const Tree& iff = *t.g.entry->stmts.back().tree;
    ASSERT_EQ(iff.node.op, IF);
    EXPECT_EQ(tree_text(iff.left.get()), "(|| i a:i b:i)");
}

TEST(LateSimpcfg, EqualReturnBlocksAreKeptOnce) {
    Graph t;
    t.add(1, {if_stmt("a:i", 2, 3)});
    t.add(2, {"(= i x:i 1:i)", "ret x:i"});
    t.add(3, {"(call i (addr i g:i) 0:i)", if_stmt("b:i", 4, 2)});
    t.add(4, {"(= i x:i 1:i)", "ret x:i"});
    link_blocks(t.ctx, t.g);
    cross_jump(t.ctx, t.g);
    Block* b2 = t.g.layout[1].get();
    Block* b4 = t.g.layout[3].get();
    Block* early = b2->dfn < b4->dfn ? b2 : b4;
    Block* late = early == b2 ? b4 : b2;
    // The earlier one in the chain branches to the later one.
    ASSERT_EQ(early->stmts.size(), 1u) << t.all();
    EXPECT_EQ(early->stmts[0].tree->node.op, BRANCH);
    EXPECT_EQ(early->succs, std::vector<Block*>{late});
    EXPECT_EQ(Graph::text(*late), "(= i x:i 1:i)\nret x:i\n");
    // Nothing to share at level 0.
    Graph z(0);
    z.add(1, {if_stmt("a:i", 2, 3)});
    z.add(2, {"(= i x:i 1:i)", "ret x:i"});
    z.add(3, {"(= i x:i 1:i)", "ret x:i"});
    link_blocks(z.ctx, z.g);
    cross_jump(z.ctx, z.g);
    EXPECT_EQ(Graph::text(*z.g.layout[1]), Graph::text(*z.g.layout[2]));
}

TEST(LateSimpcfg, OneArmSettingABitTakesItFromTheTest) {
    // if (y & 2) x |= 8;  ->  x |= (y & 2) << 2
    Graph t;
    t.add(1, {if_stmt("(& i y:i 2:i)", 2, 3)});
    t.add(2, {"(|= i x:i 8:i)", branch(3)});
    t.add(3, {"(= i z:i 0:i)", "ret x:i"});
    Block& e = *t.g.layout[0];
    t.add(4, {branch(3)});
    e.stmts.back() = Stmt{};
    e.stmts.back().tree = tree(if_stmt("(& i y:i 2:i)", 2, 4));
    simpcfg(t.ctx, t.g, 0);
    std::string all = t.all();
    EXPECT_EQ(all.find("(if"), std::string::npos) << all;
    // One block: x |= V; z = 0; return x, V being 8 when bit 1 of y is set.
    const Tree* set = t.g.entry->stmts.front().tree.get();
    ASSERT_EQ(set->node.op, ORBASG) << all;
    EXPECT_EQ(tree_text(set->left.get()), "x:i");
    for (std::int64_t y : {0, 1, 2, 3, 6, -1, -3}) {
        kv::refine::testing::Value v = kv::refine::testing::evaluate(set->right.get(), {{'y', y}}, false);
        EXPECT_EQ(v.v, (y & 2) ? 8 : 0) << y << " " << all;
    }
}

// ---------------------------------------------------------------- late statements

// Symbols by letter: m a global, n and k locals (k's address taken when a
// statement says so).
struct Statements {
    Context ctx;
    FlowGraph g;
    Block* b = nullptr;
    Statements(int version, bool size) {
        ctx.version = version;
        ctx.opt.size = size;
        for (int i = 1; i <= 'z'; ++i) {
            Symbol& s = ctx.symbols.emplace_back();
            s.id = static_cast<std::uint32_t>(i);
            s.rec.storage_class = C_EXT;
        }
        ctx.fn.symbol = &ctx.symbols['f' - 1];
        for (char c : {'n', 'k'}) {
            Symbol& s = ctx.symbols[static_cast<std::size_t>(c) - 1];
            s.rec.storage_class = C_AUTO;
            s.rec.stype = T_INT;
            s.level = 2;
            ctx.fn.locals.push_back(&s);
        }
        g.layout.push_back(std::make_unique<Block>());
        b = g.layout.back().get();
        g.entry = b;
    }
    void add(TreePtr t) {
        Stmt s;
        s.tree = std::move(t);
        b->stmts.push_back(std::move(s));
    }
    ~Statements() { clear_block(*b); }
};

TEST(FoldBitAssignments, MemoryCombinedWithConstantsOnThe70) {
    struct Row {
        int version;
        bool size;
        const char* stmt;
        const char* expected;  // the statements after, one per line
    };
    const Row rows[] = {
        {70, false, "(= i m:i (| i (& i m:i 3:i) 4:i))", "(&= i m:i 3:i)\n(|= i m:i 4:i)\n"},
        {70, false, "(= i m:i (^ i m:i 16:i))", "(^= i m:i 16:i)\n"},
        {45, false, "(= i m:i (^ i m:i 16:i))", "(= i m:i (^ i m:i 16:i))\n"},
        // A variable operand only under -z, and only one that is no memory.
        {70, false, "(= i m:i (& i m:i n:i))", "(= i m:i (& i m:i n:i))\n"},
        {70, true, "(= i m:i (& i m:i n:i))", "(&= i m:i n:i)\n"},
        {70, true, "(= i m:i (& i m:i (+ i m:i 1:i)))", "(= i m:i (& i m:i (+ i m:i 1:i)))\n"},
        // A local whose address is never taken is no memory word.
        {70, false, "(= i n:i (| i n:i 4:i))", "(= i n:i (| i n:i 4:i))\n"},
    };
    for (const Row& row : rows) {
        Statements t(row.version, row.size);
        t.add(tree(row.stmt));
        fold_andbasgs(t.ctx, t.g);
        EXPECT_EQ(Graph::text(*t.b), row.expected) << row.stmt << " v" << row.version;
    }
}

TEST(FoldBitAssignments, VolatileWordsAndAddressedLocals) {
    {
        Statements t(70, false);
        auto s = tree("(= i m:i (| i m:i 2:i))");
        s->left->node.qual = Q_VOLATILE;
        s->right->left->node.qual = Q_VOLATILE;
        t.add(std::move(s));
        fold_andbasgs(t.ctx, t.g);
        EXPECT_EQ(Graph::text(*t.b), "(= i m:i (| i m:i 2:i))\n");
    }
    {
        // k's address is taken: its word may be folded.
        Statements t(70, false);
        t.add(tree("(= p q:p (addr p k:i))"));
        t.add(tree("(= i k:i (| i k:i 2:i))"));
        fold_andbasgs(t.ctx, t.g);
        EXPECT_EQ(Graph::text(*t.b), "(= p q:p (addr p k:i))\n(|= i k:i 2:i)\n");
    }
}

TEST(StripAssertions, AssertionsWithoutEffectsGo) {
    Statements t(45, false);
    t.add(make_node(NASSERT, T_INT, tree("(!= i m:i 0:i)")));
    t.add(tree("(= i n:i 1:i)"));
    t.add(make_node(COMMAOP, T_INT, make_node(NASSERT, T_INT, tree("(< i n:i 5:i)")), tree("(= i m:i n:i)")));
    t.add(make_node(NASSERT, T_INT, tree("(call i (addr i f:i) 0:i)")));
    t.add(tree("(ureturn v f:i)"));
    strip_nasserts(t.ctx, t.g);
    std::string text = Graph::text(*t.b);
    EXPECT_EQ(text.find("(= i m:i n:i)"), text.find("(= i n:i 1:i)\n") + 14) << text;
    // An assertion that calls stays for the code generator.
    int kept = 0;
    for (const Stmt& s : t.b->stmts) kept += s.tree->node.op == NASSERT;
    EXPECT_EQ(kept, 1) << text;
    EXPECT_NE(t.b->stmts.front().tree->node.op, NASSERT);
}

// ---------------------------------------------------------------- rotation

// The labels of the blocks in the order they are written.
std::string chain_labels(const FlowGraph& g) {
    std::string out;
    for (const Block* b = g.entry; b; b = b->next) out += std::to_string(b->labels.front()) + " ";
    return out;
}

TEST(RotateLoops, TheLatchFallsIntoTheHeadAndTheTestOutOfTheLoop) {
    for (bool off : {false, true}) {
        Graph t;
        t.ctx.opt.switches[1] = off;
        t.add(1, {"(= i x:i 0:i)", branch(2)});
        t.add(2, {if_stmt("(< i x:i n:i)", 3, 4)});
        t.add(3, {"(+= i x:i 1:i)", branch(2)});
        t.add(4, {"ret x:i"});
        link_blocks(t.ctx, t.g);
        // Depth first: the head, the exit, the latch last.
        ASSERT_EQ(chain_labels(t.g), "1 2 4 3 ");
        rotate_loops(t.ctx, t.g);
        // The head and the exit test (one block here) move behind the latch.
        EXPECT_EQ(chain_labels(t.g), off ? "1 2 4 3 " : "1 3 2 4 ");
        int n = 0;
        for (const Block* b = t.g.entry; b; b = b->next) EXPECT_EQ(b->dfn, ++n);
    }
}

TEST(RotateLoops, TwoBlocksAndStraightCodeStay) {
    Graph t;
    t.add(1, {if_stmt("c:i", 2, 3)});
    t.add(2, {"ret 1:i"});
    t.add(3, {"ret 2:i"});
    link_blocks(t.ctx, t.g);
    std::string before = chain_labels(t.g);
    rotate_loops(t.ctx, t.g);
    EXPECT_EQ(chain_labels(t.g), before);
    Graph two;
    two.add(1, {branch(2)});
    two.add(2, {"ret 1:i"});
    link_blocks(two.ctx, two.g);
    rotate_loops(two.ctx, two.g);
    EXPECT_EQ(chain_labels(two.g), "1 2 ");
}

// ---------------------------------------------------------------- dead assignments

// x, y and k locals of f (k's address taken where a statement says so).
struct DeadGraph : Graph {
    explicit DeadGraph(int level) : Graph(level) {
        for (int i = 1; i <= 'z'; ++i) {
            Symbol& s = ctx.symbols.emplace_back();
            s.id = static_cast<std::uint32_t>(i);
            s.rec.storage_class = C_EXT;
        }
        ctx.fn.symbol = &ctx.symbols['f' - 1];
        ctx.symbols['f' - 1].rec.name = "_f";
        for (char c : {'x', 'y', 'k'}) {
            Symbol& s = ctx.symbols[static_cast<std::size_t>(c) - 1];
            s.rec.name = std::string("_") + c;
            s.rec.storage_class = C_AUTO;
            s.rec.stype = T_INT;
            s.level = 2;
            ctx.fn.locals.push_back(&s);
        }
    }
};

TEST(DeadAssignments, StoresNoPathReadsGoTheirEffectsStay) {
    struct Row {
        int level;
        std::vector<std::string> b1, b2;
        const char* expected;  // the two blocks after the pass
    };
    const Row rows[] = {
        // x = 1 is overwritten on every path before a read; y's call stays.
        {1,
         {"(= i x:i 1:i)", "(= i y:i (call i (addr i g:i) 0:i))", if_stmt("c:i", 2, 2)},
         {"(= i x:i 3:i)", "ret x:i"},
         "(call i (addr i g:i) 0:i)\n(if i c:i (list i (label i 2) (label i 2)))\n--\n"
         "(= i x:i 3:i)\nret x:i\n--\n"},
        // Read on the path through block 3: stays.
        {1,
         {"(= i x:i 1:i)", if_stmt("c:i", 2, 3)},
         {"(= i x:i 3:i)", "ret x:i"},
         nullptr},
        // Level 0 keeps stores that are not neighbours.
        {0,
         {"(= i x:i 1:i)", "(= i y:i 2:i)", if_stmt("c:i", 2, 2)},
         {"(= i x:i 3:i)", "ret (+ i x:i y:i)"},
         "(= i x:i 1:i)\n(= i y:i 2:i)\n(if i c:i (list i (label i 2) (label i 2)))\n--\n"
         "(= i x:i 3:i)\nret (+ i x:i y:i)\n--\n"},
        // k's address is taken: a store to it may be read through a pointer.
        {1,
         {"(= p q:p (addr p k:i))", "(= i k:i 1:i)", if_stmt("c:i", 2, 2)},
         {"ret (call i (addr i g:i) q:p)"},
         "(= p q:p (addr p k:i))\n(= i k:i 1:i)\n(if i c:i (list i (label i 2) (label i 2)))\n--\n"
         "ret (call i (addr i g:i) q:p)\n--\n"},
    };
    for (const Row& row : rows) {
        DeadGraph t(row.level);
        t.add(1, row.b1);
        t.add(2, row.b2);
        t.add(3, {"ret x:i"});
        link_blocks(t.ctx, t.g);
        std::string before = Graph::text(*t.g.layout[0]) + "--\n" + Graph::text(*t.g.layout[1]) + "--\n";
        elim_dead_assigns(t.ctx, t.g);
        std::string after = Graph::text(*t.g.layout[0]) + "--\n" + Graph::text(*t.g.layout[1]) + "--\n";
        EXPECT_EQ(after, row.expected ? row.expected : before) << before;
    }
}

TEST(LateSimpcfg, BlocksEndingInOneTestShareIt) {
    // Three blocks end in the same test with the same two targets: the last
    // in the chain keeps it, split off from the statements before it, and
    // the others branch there.
    Graph t;
    t.add(1, {if_stmt("a:i", 2, 3)});
    t.add(2, {"(= i y:i 1:i)", if_stmt("(< i x:i 5:i)", 5, 6)});
    t.add(3, {if_stmt("b:i", 4, 7)});
    t.add(4, {"(= i y:i 2:i)", if_stmt("(< i x:i 5:i)", 5, 6)});
    t.add(7, {"(= i y:i 3:i)", if_stmt("(< i x:i 5:i)", 5, 6)});
    t.add(5, {"ret y:i"});
    t.add(6, {"ret 0:i"});
    link_blocks(t.ctx, t.g);
    share_redundant_ifs(t.ctx, t.g);
    int tests = 0, shared = 0;
    for (const Block* b = t.g.entry; b; b = b->next) {
        for (const Stmt& s : b->stmts) tests += tree_text(s.tree.get()).find("(< i x:i 5:i)") != std::string::npos;
        if (b->stmts.size() == 1 && b->stmts[0].tree->node.op == IF &&
            tree_text(b->stmts[0].tree->left.get()) == "(< i x:i 5:i)")
            shared = static_cast<int>(b->preds.size());
    }
    EXPECT_EQ(tests, 1) << t.all();
    EXPECT_EQ(shared, 3) << t.all();
    for (int label : {2, 4, 7}) {
        const Block& b = *t.g.label_block[label];
        EXPECT_EQ(b.stmts.back().tree->node.op, BRANCH) << label << t.all();
        EXPECT_EQ(b.stmts.size(), 2u) << label;
    }
}

TEST(Simpcfg, AFunctionWhoseBlocksAllGoOnNeverReturns) {
    for (bool loops : {true, false}) {
        Graph t;
        Symbol& f = t.ctx.symbols.emplace_back();
        f.rec.name = "_spin";
        f.id = 1;
        t.ctx.fn.symbol = &f;
        FunctionRecord& rec = t.ctx.functions.find_or_make("spin");
        t.add(1, {"(= i x:i 0:i)", branch(2)});
        t.add(2, {"(+= i x:i 1:i)", loops ? if_stmt("c:i", 2, 3) : branch(3)});
        t.add(3, {loops ? "(call i (addr i g:i) 0:i)" : "ret x:i", loops ? branch(2) : "ret x:i"});
        simpcfg(t.ctx, t.g, 0);
        EXPECT_EQ((rec.flags & FUN_never_returns) != 0, loops) << t.all();
    }
}

}  // namespace
