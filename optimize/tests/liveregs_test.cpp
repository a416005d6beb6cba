// Live registers between statements and at block ends, on trees written as
// text. Variables a and b are register variables in AR5 and AR6, r a
// parameter whose offset says 7 (a parameter is in no register until
// register allocation gives it one), z a register variable with a number beyond the
// 64-bit set, c a plain local.
#include <gtest/gtest.h>

#include "optimize/liveregs.hpp"
#include "optimize/tests/tree_text.hpp"

namespace kv::refine {
namespace {

using testing::parse_tree;

constexpr RegSet A = RegSet{1} << 5, B = RegSet{1} << 6;

Context make_context() {
    Context ctx;
    ctx.symbols.resize(128);
    auto set = [&](char letter, std::uint8_t cls, std::uint32_t offset) {
        icode::SymbolRecord& r = ctx.symbols[static_cast<unsigned char>(letter) - 1].rec;
        r.storage_class = cls;
        r.offset = offset;
    };
    set('a', icode::C_REG, 5);
    set('b', icode::C_REG, 6);
    set('r', icode::C_REGPARM, 7);
    set('z', icode::C_REG, 70);
    set('c', icode::C_AUTO, 5);
    return ctx;
}

struct BetweenRow {
    const char* what;
    std::vector<const char*> stmts;
    RegSet live_out;
    std::vector<RegSet> expected;  // before each statement, then the live-out set
};

TEST(LiveRegisters, BetweenStatements) {
    const BetweenRow rows[] = {
        {"assignment kills, compound assignment uses",
         {"(= i a:i 1:i)", "(+= i c:i a:i)"}, 0, {0, A, 0}},
        {"x = x + 1 keeps x live before it", {"(= i a:i (+ i a:i 1:i))"}, 0, {A, 0}},
        {"copy: target dead, source live", {"(= i a:i b:i)"}, A, {B, A}},
        {"assignment in the right of && does not kill", {"(&& i (!= i c:i 0:i) (= i a:i 1:i))"}, A, {A, A}},
        {"use in the right of && is live", {"(&& i (!= i c:i 0:i) (!= i b:i 0:i))"}, 0, {B, 0}},
        {"assignment in the left of && kills", {"(&& i (= i a:i b:i) (!= i c:i 0:i))"}, A, {B, A}},
        {"assignment in an arm of ?: does not kill",
         {"(? i c:i (: i (= i a:i 1:i) (= i a:i 2:i)))"}, A, {A, A}},
        {"conditional branch test", {"(cbranch i (< i a:i b:i) (label i 3))"}, 0, {A | B, 0}},
        {"parameter, plain local and out-of-range number are no live registers",
         {"(= i c:i (+ i r:i (+ i z:i c:i)))"}, 0, {0, 0}},
        {"register variable beside them is", {"(= i c:i (+ i r:i (+ i a:i c:i)))"}, 0, {A, 0}},
        {"comma operator: left and right both unconditional",
         {"(, i (= i a:i 1:i) (= i b:i a:i))"}, B, {0, B}},
        {"live-out carried through a statement that does not touch it", {"(= i c:i 1:i)"}, A | B, {A | B, A | B}},
        {"call argument uses", {"(call i x:i (list i a:i b:i))"}, 0, {A | B, 0}},
        {"assignment nested in a call argument does not kill",
         {"(call i x:i (= i a:i 1:i))"}, A, {A, A}},
    };
    Context ctx = make_context();
    for (const BetweenRow& row : rows) {
        std::vector<Stmt> stmts;
        for (const char* t : row.stmts) {
            Stmt s;
            s.tree = parse_tree(t);
            stmts.push_back(std::move(s));
        }
        EXPECT_EQ(live_between(ctx, stmts, row.live_out), row.expected) << row.what;
    }
}

TEST(LiveRegisters, EmptyBlockHasOnlyItsLiveOut) {
    Context ctx = make_context();
    EXPECT_EQ(live_between(ctx, {}, A), std::vector<RegSet>{A});
}

// Blocks in layout order; succs given as indexes.
FlowGraph graph(std::vector<std::vector<const char*>> blocks, std::vector<std::vector<int>> succs) {
    FlowGraph g;
    for (auto& texts : blocks) {
        auto b = std::make_unique<Block>();
        for (const char* t : texts) {
            Stmt s;
            s.tree = parse_tree(t);
            b->stmts.push_back(std::move(s));
        }
        g.layout.push_back(std::move(b));
    }
    for (std::size_t i = 0; i < succs.size(); ++i)
        for (int j : succs[i]) {
            g.layout[i]->succs.push_back(g.layout[j].get());
            g.layout[j]->preds.push_back(g.layout[i].get());
        }
    g.entry = g.layout.front().get();
    g.count = static_cast<int>(g.layout.size());
    return g;
}

TEST(LiveRegisters, LoopCarriesUsesBackToTheEntry) {
    // a = 1; loop: c = c + a (back to itself or on); exit block: c = b.
    Context ctx = make_context();
    FlowGraph g = graph({{"(= i a:i 1:i)"}, {"(= i c:i (+ i c:i a:i))"}, {"(= i c:i b:i)"}},
                        {{1}, {1, 2}, {}});
    auto out = find_live_registers(ctx, g);
    EXPECT_EQ(out[g.layout[0].get()], A | B);
    EXPECT_EQ(out[g.layout[1].get()], A | B);
    EXPECT_EQ(out[g.layout[2].get()], RegSet{0});
}

TEST(LiveRegisters, ConditionalAssignmentDoesNotEndLiveness) {
    // b is assigned only in the right of &&, so its value from before the
    // block can still reach the use in the last block.
    Context ctx = make_context();
    FlowGraph g = graph({{"(= i c:i 0:i)"}, {"(&& i (!= i c:i 0:i) (= i b:i 1:i))"}, {"(= i c:i b:i)"}},
                        {{1}, {2}, {}});
    auto out = find_live_registers(ctx, g);
    EXPECT_EQ(out[g.layout[0].get()], B);
    EXPECT_EQ(out[g.layout[1].get()], B);
}

TEST(LiveRegisters, AssignmentBeforeUseInTheBlockEndsLiveness) {
    // The second block writes a before reading it: a is not live into it.
    Context ctx = make_context();
    FlowGraph g = graph({{"(= i c:i 0:i)"}, {"(= i a:i b:i)", "(= i c:i a:i)"}, {"(= i c:i a:i)"}},
                        {{1}, {2}, {}});
    auto out = find_live_registers(ctx, g);
    EXPECT_EQ(out[g.layout[0].get()], B);
    EXPECT_EQ(out[g.layout[1].get()], A);
}

}  // namespace
}  // namespace kv::refine
