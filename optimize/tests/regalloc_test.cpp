// Live variables on small flow graphs written as text, and the order of the
// allocation report lines. Every letter is a local of the function (an int,
// or a pointer where the type says p); f is the function itself.
#include <gtest/gtest.h>

#include <algorithm>

#include "optimize/livevars.hpp"
#include "optimize/regalloc.hpp"
#include "optimize/tests/tree_text.hpp"

namespace kv::refine {
namespace {

using testing::parse_tree;
using testing::tree_text;

struct Fixture {
    Context ctx;
    FlowGraph g;

    explicit Fixture(const std::string& letters) {
        ctx.symbols.resize(128);
        for (std::size_t i = 0; i < ctx.symbols.size(); ++i) ctx.symbols[i].id = static_cast<std::uint32_t>(i + 1);
        Symbol& f = sym('f');
        f.rec.name = "_f";
        f.rec.storage_class = icode::C_EXT;
        ctx.fn.symbol = &f;
        for (char c : letters) {
            Symbol& s = sym(c);
            s.rec.name = std::string("_") + c;
            s.rec.storage_class = icode::C_AUTO;
            s.rec.stype = icode::T_INT;
            s.read_stype = icode::T_INT;
            s.rec.size = 16;
            s.level = 2;
            ctx.fn.locals.push_back(&s);
        }
    }
    Symbol& sym(char c) { return ctx.symbols[static_cast<unsigned char>(c) - 1]; }

    // Blocks in layout order; succs given as indexes.
    void graph(std::vector<std::vector<const char*>> blocks, std::vector<std::vector<int>> succs) {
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
                g.layout[i]->succs.push_back(g.layout[static_cast<std::size_t>(j)].get());
                g.layout[static_cast<std::size_t>(j)]->preds.push_back(g.layout[i].get());
            }
        g.entry = g.layout.front().get();
        g.count = static_cast<int>(g.layout.size());
    }

    // The names of the candidates in a set, in candidate order.
    static std::string names(const LiveVars& lv, const BitSet& set) {
        std::string out;
        for (int k = 0; k < lv.count(); ++k)
            if (set.test(k)) out += lv.cands[static_cast<std::size_t>(k)]->rec.name.substr(1);
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string out_of(const LiveVars& lv, int block) {
        return names(lv, lv.sets_of(g.layout[static_cast<std::size_t>(block)].get())->out);
    }
    std::string in_of(const LiveVars& lv, int block) {
        return names(lv, lv.sets_of(g.layout[static_cast<std::size_t>(block)].get())->in);
    }
};

struct GraphRow {
    const char* what;
    std::vector<std::vector<const char*>> blocks;
    std::vector<std::vector<int>> succs;
    int mode;
    std::vector<const char*> live_out;  // per block, the candidates live at its end
};

// The candidate sets against a plain model: sets of one word keep it in
// place, larger ones on the heap, the largest only their words that are not
// 0, and copies move between them; sets kept both ways meet in one
// operation.
TEST(BitSetTest, AgreesWithAPlainModelAcrossSizes) {
    const std::size_t sizes[] = {0, 1, 63, 64, 65, 130, 300, 64 * BitSet::kDenseWords + 1, 3000};
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    EXPECT_FALSE(BitSet(64 * BitSet::kDenseWords).sparse());
    EXPECT_TRUE(BitSet(64 * BitSet::kDenseWords + 1).sparse());
    for (std::size_t bits : sizes)
    for (int kept = 0; kept < 3; ++kept) {
        // 0: as the size gives; 1: the sparse way; 2: one set of each kind.
        SCOPED_TRACE(std::to_string(bits) + " bits, kept " + std::to_string(kept));
        std::vector<BitSet> sets(3, kept == 0 ? BitSet(bits) : BitSet(bits, true));
        if (kept == 2) sets[0] = BitSet(bits, false);
        // Members far apart and near each other alike.
        std::size_t span = next() % 2 ? bits : std::min<std::size_t>(bits, 200);
        std::vector<std::vector<bool>> model(3, std::vector<bool>(bits));
        for (int step = 0; step < 2000; ++step) {
            std::size_t a = next() % 3, b = next() % 3;
            int i = bits ? static_cast<int>(next() % span) : 0;
            switch (next() % 6) {
                case 0:
                    sets[a].set(i);
                    if (bits) model[a][static_cast<std::size_t>(i)] = true;
                    break;
                case 1:
                    sets[a].reset(i);
                    if (bits) model[a][static_cast<std::size_t>(i)] = false;
                    break;
                case 2: {
                    bool added = false;
                    for (std::size_t k = 0; k < bits; ++k)
                        if (model[b][k] && !model[a][k]) added = model[a][k] = true;
                    EXPECT_EQ(sets[a].unite(sets[b]), added);
                    break;
                }
                case 3:
                    sets[a].minus(sets[b]);
                    for (std::size_t k = 0; k < bits; ++k)
                        if (model[b][k]) model[a][k] = false;
                    break;
                case 4:
                    if (next() % 8 == 0) {
                        sets[a].clear();
                        model[a].assign(bits, false);
                    } else {
                        sets[a].intersect(sets[b]);
                        for (std::size_t k = 0; k < bits; ++k) model[a][k] = model[a][k] && model[b][k];
                    }
                    break;
                default:
                    sets[a] = sets[b];
                    model[a] = model[b];
                    break;
            }
            for (std::size_t s = 0; s < 3; ++s) {
                bool any = false;
                for (std::size_t k = 0; k < bits; ++k) {
                    ASSERT_EQ(sets[s].test(static_cast<int>(k)), model[s][k]) << "set " << s << " bit " << k;
                    any = any || model[s][k];
                }
                ASSERT_EQ(sets[s].any(), any);
                std::vector<int> members, listed;
                for (std::size_t k = 0; k < bits; ++k)
                    if (model[s][k]) members.push_back(static_cast<int>(k));
                sets[s].for_each([&listed](int k) { listed.push_back(k); });
                ASSERT_EQ(listed, members) << "set " << s;
            }
            bool meets = false;
            for (std::size_t k = 0; k < bits; ++k) meets = meets || (model[a][k] && model[b][k]);
            ASSERT_EQ(sets[a].meets(sets[b]), meets);
            ASSERT_EQ(sets[a] == sets[b], model[a] == model[b]);
        }
    }
    // Sets of different sizes meet in the words they share; a set of no
    // words (a block outside the layout) adds and removes nothing.
    for (bool sparse : {false, true}) {
        BitSet big(3000, sparse), word(64), none;
        big.set(5);
        big.set(2000);
        word.set(3);
        word.set(5);
        EXPECT_FALSE(big.unite(none));
        BitSet low(64, sparse);
        big.set(64);
        EXPECT_TRUE(low.unite(big));
        std::vector<int> members;
        low.for_each([&members](int k) { members.push_back(k); });
        EXPECT_EQ(members, std::vector<int>{5});
        big.reset(64);
        EXPECT_TRUE(big.unite(word));
        EXPECT_TRUE(big.test(3) && big.test(5) && big.test(2000));
        word.reset(5);
        big.minus(word);
        EXPECT_TRUE(!big.test(3) && big.test(5) && big.test(2000));
        word.set(5);
        big.intersect(word);
        EXPECT_TRUE(big.test(5) && !big.test(2000));
        EXPECT_TRUE(big.meets(word) && word.meets(big));
        big.intersect(none);
        EXPECT_FALSE(big.any());
    }
    // Past the last word, or negative, is no member and changes nothing.
    BitSet small(10);
    small.set(64);
    small.set(-1);
    EXPECT_FALSE(small.any());
    EXPECT_FALSE(small.test(64));
    // A set of one word and one of two are different sets, and a set takes
    // the size of the words it is given.
    BitSet one(64), two(65);
    EXPECT_FALSE(one == two);
    one.assign_words({0, 1});
    EXPECT_EQ(one.words(), 2u);
    EXPECT_TRUE(one.test(64));
    EXPECT_TRUE(one == [] {
        BitSet t(128);
        t.set(64);
        return t;
    }());
    one.assign_words({5});
    EXPECT_EQ(one.words(), 1u);
    EXPECT_TRUE(one.test(0) && one.test(2) && !one.test(64));
    BitSet copy = one;
    copy.set(63);
    EXPECT_FALSE(one.test(63));
}

TEST(LiveVariables, BlockSetsToTheFixedPoint) {
    const GraphRow rows[] = {
        {"a loop carries its uses back to its head; b, read but never assigned or read before the "
         "exit, is pruned in allocation mode",
         {{"(= i a:i 1:i)"}, {"(= i c:i (+ i c:i a:i))"}, {"(= i d:i b:i)"}},
         {{1}, {1, 2}, {}},
         0,
         {"a", "ac", ""}},
        {"without pruning (dead-assignment mode) b is live from the entry; c = c + a does not keep c",
         {{"(= i a:i 1:i)"}, {"(= i c:i (+ i c:i a:i))"}, {"(= i d:i b:i)"}},
         {{1}, {1, 2}, {}},
         1,
         {"ab", "ab", ""}},
        {"an assignment in the right operand of && may not happen: the older value stays live",
         {{"(= i b:i 1:i)"}, {"(&& i (!= i c:i 0:i) (= i b:i 2:i))"}, {"(= i d:i b:i)"}},
         {{1}, {2}, {}},
         0,
         {"b", "b", ""}},
        {"an assignment in an arm of ?: may not happen either",
         {{"(= i b:i 1:i)", "(= i c:i 0:i)"}, {"(? i c:i (: i (= i b:i 2:i) (= i d:i 3:i)))"}, {"(= i d:i b:i)"}},
         {{1}, {2}, {}},
         0,
         {"bc", "b", ""}},
        {"an assignment before the use in the block ends the life",
         {{"(= i a:i 1:i)", "(= i b:i 1:i)"}, {"(= i a:i b:i)", "(= i d:i a:i)"}, {"(= i d:i a:i)"}},
         {{1}, {2}, {}},
         0,
         {"b", "a", ""}},
        {"x = x + 1 keeps x live in allocation mode",
         {{"(= i a:i 0:i)"}, {"(= i a:i (+ i a:i 1:i))"}, {"(= i d:i 0:i)"}},
         {{1}, {1, 2}, {}},
         0,
         {"a", "a", ""}},
        {"x = x + 1 alone does not keep x live in dead-assignment mode",
         {{"(= i a:i 0:i)"}, {"(= i a:i (+ i a:i 1:i))"}, {"(= i d:i 0:i)"}},
         {{1}, {1, 2}, {}},
         1,
         {"", "", ""}},
    };
    for (const GraphRow& row : rows) {
        Fixture fx("abcd");
        fx.graph(row.blocks, row.succs);
        LiveVars lv = find_live_variables(fx.ctx, fx.g, row.mode);
        ASSERT_EQ(lv.count(), 4) << row.what;
        for (std::size_t b = 0; b < row.live_out.size(); ++b)
            EXPECT_EQ(fx.out_of(lv, static_cast<int>(b)), row.live_out[b]) << row.what << ", block " << b;
    }
}

TEST(LiveVariables, DeadAssignmentModeTurnsXEqualsYPlusXAround) {
    Fixture fx("xy");
    fx.graph({{"(= i x:i (+ i y:i x:i))"}}, {{}});
    LiveVars lv = find_live_variables(fx.ctx, fx.g, 1);
    EXPECT_EQ(tree_text(fx.g.layout[0]->stmts[0].tree.get()), "(= i x:i (+ i x:i y:i))");
    EXPECT_EQ(fx.in_of(lv, 0), "y");
    // Allocation mode leaves the tree alone and x is read.
    Fixture fa("xy");
    fa.graph({{"(= i x:i (+ i y:i x:i))"}}, {{}});
    LiveVars la = find_live_variables(fa.ctx, fa.g, 0);
    EXPECT_EQ(tree_text(fa.g.layout[0]->stmts[0].tree.get()), "(= i x:i (+ i y:i x:i))");
    EXPECT_EQ(fa.in_of(la, 0), "xy");
}

TEST(LiveVariables, AddressTaken) {
    // f(&x) keeps x a candidate, its address marked taken; p = &y removes y.
    Fixture fx("xyp");
    fx.sym('p').rec.stype = 0x14;
    fx.sym('p').read_stype = 0x14;
    fx.graph({{"(call i f:i (addr p x:i))", "(= p p:p (addr p y:i))", "(= i x:i y:i)"}}, {{}});
    LiveVars lv = find_live_variables(fx.ctx, fx.g, 0);
    // Candidates are numbered newest first: p, y, x.
    EXPECT_EQ(lv.lva[fx.sym('x').id], 2);
    EXPECT_EQ(lv.addressed[fx.sym('x').id], 1);
    EXPECT_EQ(lv.lva[fx.sym('y').id], -1);
    EXPECT_EQ(lv.lva[fx.sym('p').id], 0);
}

TEST(LiveVariables, CommasBecomeStatements) {
    // (a = 1, b = 2); and (a = 1, b) = 3 as an assignment's target.
    Fixture fx("ab");
    fx.graph({{"(, i (= i a:i 1:i) (= i b:i 2:i))", "(= i (, i (= i a:i 1:i) b:i) 3:i)"}}, {{}});
    find_live_variables(fx.ctx, fx.g, 0);
    std::vector<std::string> got;
    for (const Stmt& s : fx.g.layout[0]->stmts) got.push_back(tree_text(s.tree.get()));
    EXPECT_EQ(got, (std::vector<std::string>{"(= i a:i 1:i)", "(= i b:i 2:i)", "(= i a:i 1:i)", "(= i b:i 3:i)"}));
}

TEST(LiveVariables, OnlyScalarsAndPointersThatAreNotVolatile) {
    Fixture fx("abcd");
    fx.sym('b').rec.squal = icode::Q_VOLATILE;
    fx.sym('c').rec.stype = icode::T_STRUCT;
    fx.sym('d').rec.stype = 0x34;  // array of int
    fx.graph({{"(= i a:i 1:i)"}}, {{}});
    LiveVars lv = find_live_variables(fx.ctx, fx.g, 0);
    ASSERT_EQ(lv.count(), 1);
    EXPECT_EQ(lv.cands[0]->rec.name, "_a");
}

struct CostRow {
    const char* what;
    std::vector<const char*> stmts;  // one block, outside any loop
    std::uint8_t cls;                // what p becomes
    std::uint32_t reg;
};

TEST(RegisterAllocation, CostThresholds) {
    // p is a pointer never assigned, so its cost is its references alone: a
    // statement *p adds 30 (1 and 29 for the dereference), return p and the
    // copy q = p add 1 each. g(1) is a call that p may be live across.
    const CostRow rows[] = {
        {"cost 31 without a call: refused",
         {"(deref i p:p)", "(return i f:i p:p)"}, icode::C_AUTO, 0},
        {"cost 32 without a call: AR5",
         {"(= p q:p p:p)", "(deref i p:p)", "(return i f:i p:p)"}, icode::C_REG, 5},
        {"cost 61 live across a call: refused",
         {"(deref i p:p)", "(call i g:i 1:i)", "(deref i p:p)", "(return i f:i p:p)"}, icode::C_AUTO, 0},
        {"cost 62 live across a call: AR6, never AR5",
         {"(= p q:p p:p)", "(deref i p:p)", "(call i g:i 1:i)", "(deref i p:p)", "(return i f:i p:p)"},
         icode::C_REG, 6},
    };
    for (const CostRow& row : rows) {
        Fixture fx("pq");
        for (char c : std::string("pq")) {
            fx.sym(c).rec.stype = 0x14;
            fx.sym(c).read_stype = 0x14;
        }
        fx.sym('g').rec.name = "_g";
        fx.sym('g').rec.storage_class = icode::C_EXTREF;
        fx.graph({row.stmts}, {{}});
        allocate_regs(fx.ctx, fx.g);
        EXPECT_EQ(fx.sym('p').rec.storage_class, row.cls) << row.what;
        if (row.cls == icode::C_REG) EXPECT_EQ(fx.sym('p').rec.offset, row.reg) << row.what;
    }
}

TEST(ReportLines, RegisterLinesByRegisterThenTextOthersInTheOrderMade) {
    std::vector<ReportLine> list;
    add_report_line(list, {7, 0, "* AR7\tassigned to variable  q"});
    add_report_line(list, {5, 0, "* AR5\tassigned to variable  p"});
    add_report_line(list, {5, 0, "* AR5\tassigned to parameter a"});
    add_report_line(list, {5, 0, "* AR5\tassigned to variable  p"});  // the same line again
    add_report_line(list, {0, 2, "*STATIC storage allocated to AUTO variable  k"});
    add_report_line(list, {0, 3, "*  ---  i shares AUTO storage with j"});
    // The writer writes the list from its end.
    std::vector<std::string> written;
    for (auto it = list.rbegin(); it != list.rend(); ++it) written.push_back(it->text);
    EXPECT_EQ(written, (std::vector<std::string>{
                           "* AR5\tassigned to parameter a",
                           "* AR5\tassigned to variable  p",
                           "* AR7\tassigned to variable  q",
                           "*STATIC storage allocated to AUTO variable  k",
                           "*  ---  i shares AUTO storage with j",
                       }));
}

TEST(ReportLines, RegisterNames) {
    EXPECT_EQ(register_name(5), "AR5");
    EXPECT_EQ(register_name(7), "AR7");
    EXPECT_EQ(register_name(8), "BRCR");
}

}  // namespace
}  // namespace kv::refine
