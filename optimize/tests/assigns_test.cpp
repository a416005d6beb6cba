// Dead and combined neighbouring assignments on statement lists built by
// hand: the candidates, the two rules and the cases that must stay.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "optimize/assigns.hpp"
#include "optimize/fold.hpp"

using namespace kv::refine;
using namespace kv::icode;

namespace {

// Symbols: 1 local x, 2 local y, 3 global g, 4 parameter a, 5 function f.
struct Fixture {
    Context ctx;
    Fixture() {
        const char* names[] = {"_x", "_y", "_g", "_a", "_f"};
        std::uint8_t classes[] = {C_AUTO, C_AUTO, C_EXT, C_AUTO, C_EXT};
        for (int i = 0; i < 5; ++i) {
            Symbol& s = ctx.symbols.emplace_back();
            s.rec.name = names[i];
            s.rec.storage_class = classes[i];
            // Ids count from 1, so the symbol at index 2, _g, is the one var(3) names.
            s.id = static_cast<std::uint32_t>(i + 1);
        }
        // Just x and y are entered as locals; the parameter a is C_AUTO too but stays out of this
        // list.
        ctx.fn.locals = {&ctx.symbols[0], &ctx.symbols[1]};
    }
};

TreePtr var(std::uint32_t id, std::uint16_t type = T_INT) {
    auto t = make_node(NAME, type);
    t->node.value = id;
    return t;
}
TreePtr num(std::int64_t v) { return make_icon(T_INT, v); }
TreePtr asg(std::uint32_t id, TreePtr value) { return make_node(ASG, T_INT, var(id), std::move(value)); }
TreePtr call() { return make_node(UCALL, T_INT, var(5)); }

std::vector<Stmt> list(std::vector<TreePtr> trees) {
    std::vector<Stmt> out;
    std::uint16_t line = 1;
    for (TreePtr& t : trees) {
        Stmt s;
        s.tree = std::move(t);
        s.line = s.rline = line++;
        out.push_back(std::move(s));
    }
    return out;
}

// Moves the trees out of the statements into free_tree, so the list must not be read for its trees
// afterwards.
void release(std::vector<Stmt>& stmts) {
    for (Stmt& s : stmts) free_tree(std::move(s.tree));
}

// Builds the vector by moving, since an initializer list would have to copy its elements and a
// TreePtr can only be moved.
std::vector<TreePtr> trees(TreePtr a, TreePtr b) {
    std::vector<TreePtr> v;
    v.push_back(std::move(a));
    v.push_back(std::move(b));
    return v;
}

// The ids of x and y, given directly instead of through assignment_candidates, so that the
// combining rules are tested apart from the search for candidates.
const std::vector<std::uint32_t> kX{1, 2};

TEST(NeighbourAssignments, SecondValueWithoutXMakesTheFirstDead) {
    Fixture f;
    // x = 1; x = 2;  and  x = 1; x = f();  (the call cannot see x)
    for (bool with_call : {false, true}) {
        auto s = list(trees(asg(1, num(1)), asg(1, with_call ? call() : num(2))));
        EXPECT_TRUE(combine_neighbour_assignments(f.ctx, s, kX));
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].line, 2);
        EXPECT_EQ(s[0].tree->right->node.op, with_call ? UCALL : ICON);
        release(s);
    }
}

TEST(NeighbourAssignments, OneReadOfXTakesTheFirstValue) {
    Fixture f;
    // x = a; x = x + 1;  gives x = a + 1 on the first statement's line.
    auto s = list(trees(asg(1, var(4)), asg(1, make_node(PLUS, T_INT, var(1), num(1)))));
    EXPECT_TRUE(combine_neighbour_assignments(f.ctx, s, kX));
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].line, 1);
    const Tree& t = *s[0].tree;
    ASSERT_EQ(t.node.op, ASG);
    EXPECT_EQ(t.left->node.value, 1u);
    ASSERT_EQ(t.right->node.op, PLUS);
    // The sum may come back with its operands in either order, so the NAME is looked for on the
    // left first and the constant is taken from the other side.
    const Tree* name = t.right->left->node.op == NAME ? t.right->left.get() : t.right->right.get();
    const Tree* one = name == t.right->left.get() ? t.right->right.get() : t.right->left.get();
    EXPECT_EQ(name->node.value, 4u);
    EXPECT_EQ(one->node.op, ICON);
    EXPECT_EQ(icon_value(one->node), 1);
    release(s);
}

TEST(NeighbourAssignments, ChainsFoldToOneConstant) {
    Fixture f;
    // x = 1; x = x + 1; x = x * 3;  is x = 6.
    std::vector<TreePtr> v;
    // In values, 1 + 1 is 2 and 2 * 3 is 6. A single call has to do both merges, because the test
    // does not repeat it.
    v.push_back(asg(1, num(1)));
    v.push_back(asg(1, make_node(PLUS, T_INT, var(1), num(1))));
    v.push_back(asg(1, make_node(MULT, T_INT, var(1), num(3))));
    auto s = list(std::move(v));
    EXPECT_TRUE(combine_neighbour_assignments(f.ctx, s, kX));
    ASSERT_EQ(s.size(), 1u);
    ASSERT_EQ(s[0].tree->right->node.op, ICON);
    EXPECT_EQ(icon_value(s[0].tree->right->node), 6);
    release(s);
}

// A pair that must be left alone. The trees come from captureless functions, so a row owns none
// itself and can stay const while the test consumes what they build.
struct StayRow {
    const char* what;
    TreePtr (*first)();
    TreePtr (*second)();
    std::vector<std::uint32_t> candidates;
};

TEST(NeighbourAssignments, CasesThatStayTwoStatements) {
    const StayRow rows[] = {
        {"x = a; x = x * x: two reads", [] { return asg(1, var(4)); },
         [] { return asg(1, make_node(MULT, T_INT, var(1), var(1))); }, kX},
        {"x = a; y = x + 1: other targets", [] { return asg(1, var(4)); },
         [] { return asg(2, make_node(PLUS, T_INT, var(1), num(1))); }, kX},
        {"x = f(); x = 2: the first has an effect", [] { return asg(1, call()); },
         [] { return asg(1, num(2)); }, kX},
        {"x = 1; x = x + f(): the second has an effect", [] { return asg(1, num(1)); },
         [] { return asg(1, make_node(PLUS, T_INT, var(1), call())); }, kX},
        {"g = 1; g = 2: a global", [] { return asg(3, num(1)); }, [] { return asg(3, num(2)); }, kX},
        {"x = 1; x = 2: x not a candidate", [] { return asg(1, num(1)); },
         [] { return asg(1, num(2)); }, {2}},
        {"x = 1; x = 2: a volatile access", [] {
             auto t = asg(1, num(1));
             // x is still among the candidates here, so the qualifier on the node alone has to
             // prevent the change.
             t->left->node.qual = Q_VOLATILE;
             return t;
         },
         [] { return asg(1, num(2)); }, kX},
    };
    // One context serves all the rows; the statement lists are built anew for each.
    Fixture f;
    for (const StayRow& row : rows) {
        auto s = list(trees(row.first(), row.second()));
        EXPECT_FALSE(combine_neighbour_assignments(f.ctx, s, row.candidates)) << row.what;
        EXPECT_EQ(s.size(), 2u) << row.what;
        release(s);
    }
}

// Of the three locals, y drops out because the statement takes its address and z because its
// symbol is volatile, which leaves x with id 1.
TEST(NeighbourAssignments, CandidatesLeaveOutAddressedAndVolatileLocals) {
    Fixture f;
    Symbol& z = f.ctx.symbols.emplace_back();
    z.rec.name = "_z";
    z.rec.storage_class = C_AUTO;
    z.rec.squal = Q_VOLATILE;
    z.id = 6;
    f.ctx.fn.locals.push_back(&z);
    FlowGraph g;
    g.layout.push_back(std::make_unique<Block>());
    Stmt s;
    s.tree = asg(3, make_node(UAND, T_INT, var(2)));  // g = &y
    g.layout.back()->stmts.push_back(std::move(s));
    EXPECT_EQ(assignment_candidates(f.ctx, g), std::vector<std::uint32_t>{1});
    // The statement was moved into the block, so its tree has to be released from there.
    free_tree(std::move(g.layout.back()->stmts.back().tree));
}

}  // namespace
