// The alias model, triples and test folding of the global analysis on small
// statement lists written as text.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "optimize/dataflow.hpp"
#include "optimize/fold.hpp"
#include "optimize/gcse.hpp"
#include "optimize/writer.hpp"
#include "optimize/tests/tree_text.hpp"

using namespace kv::refine;
using namespace kv::icode;

namespace {

constexpr std::uint32_t kIntPtr = 0x14, kLongPtr = 0x15, kCharPtr = 0x12;

// Symbols take the number of their letter: x, y, w int locals; l a long
// local; k a char local; s a structure local with int members a and b;
// p, q, r pointers to int, long and char; g an int global; e "_errno";
// t a local static int; f a function.
struct Fixture {
    Context ctx;
    FlowGraph g;
    std::shared_ptr<Dataflow> df = std::make_shared<Dataflow>();

    Fixture() {
        ctx.opt.level = 2;
        for (std::uint32_t id = 1; id <= 'z'; ++id) {
            Symbol& s = ctx.symbols.emplace_back();
            s.id = id;
            s.rec.name = "_" + std::string(1, static_cast<char>(id));
            s.level = 2;
            s.rec.storage_class = C_AUTO;
            s.rec.stype = T_INT;
        }
        auto set = [&](char c, std::uint8_t cls, std::uint32_t type, int level) {
            Symbol& s = ctx.symbols[static_cast<std::size_t>(c) - 1];
            s.rec.storage_class = cls;
            s.rec.stype = type;
            s.read_stype = type;
            s.level = level;
        };
        set('l', C_AUTO, T_LONG, 2);
        set('k', C_AUTO, T_CHAR, 2);
        set('s', C_AUTO, T_STRUCT, 2);
        set('a', C_MOS, T_INT, 2);
        set('b', C_MOS, T_INT, 2);
        set('p', C_AUTO, kIntPtr, 2);
        set('q', C_AUTO, kLongPtr, 2);
        set('r', C_AUTO, kCharPtr, 2);
        set('g', C_EXT, T_INT, 0);
        set('e', C_EXT, T_INT, 0);
        ctx.symbols['e' - 1].rec.name = "_errno";
        set('t', C_STAT, T_INT, 2);
        set('f', C_EXT, 0x24, 0);
    }
    ~Fixture() {
        for (auto& b : g.layout)
            for (Stmt& s : b->stmts) free_tree(std::move(s.tree));
    }

    // Types of pointer NAMEs and of accesses through them follow the symbols.
    void retype(Tree* t) {
        if (!t) return;
        retype(t->left.get());
        retype(t->right.get());
        if (t->node.op == NAME && t->node.value < 128) {
            std::uint32_t ty = ctx.symbols[t->node.value - 1].rec.stype;
            if (ty == kLongPtr || ty == kCharPtr || ty == T_LONG || ty == T_STRUCT) t->node.type = static_cast<std::uint16_t>(ty);
        }
        if ((t->node.op == PLUS || t->node.op == MINUS) && t->left && (t->left->node.type >> 4 & 3) == 1)
            t->node.type = t->left->node.type;
        if (t->node.op == UMULT && t->left && (t->left->node.type >> 4 & 3) == 1)
            t->node.type = static_cast<std::uint16_t>(((t->left->node.type >> 2) & ~15u) | (t->left->node.type & 15u));
    }

    // One block of statements, analysed up to the classes of the alias model.
    void load(const std::vector<std::string>& texts) {
        auto b = std::make_unique<Block>();
        for (const std::string& text : texts) {
            Stmt s;
            s.tree = kv::refine::testing::parse_tree(text);
            retype(s.tree.get());
            b->stmts.push_back(std::move(s));
        }
        b->dfn = 1;
        g.entry = b.get();
        g.layout.push_back(std::move(b));
        g.count = 1;
        df->ctx = &ctx;
        df->g = &g;
        df->blocks = {nullptr, g.entry};
        mark_address_taken(*df);
        number_triples(*df);
        mark_constants(*df);
        mark_trivial_benign(*df);
        classify_candidates(*df);
    }
    Tree* stmt(std::size_t i) { return g.entry->stmts[i].tree.get(); }
    bool addressed(char c) const { return df->addressed[static_cast<std::size_t>(c)] != 0; }
};

TEST(AliasModel, AddressTakenByCallsAndStores) {
    struct Row {
        const char* what;
        bool address_args;
        std::string stmt;
        char var;
        bool expect;
    };
    const Row rows[] = {
        {"f(&x) keeps a scalar local unaddressed", false, "(call i (addr p f:i) (addr p x:i))", 'x', false},
        {"f(&x) under -a takes its address", true, "(call i (addr p f:i) (addr p x:i))", 'x', true},
        {"f(&s) takes a structure's address", false, "(call i (addr p f:i) (addr p s:i))", 's', true},
        {"p = &x takes it", false, "(= p p:p (addr p x:i))", 'x', true},
        {"*&x used under an indirection does not", false, "(= i y:i (deref i (addr p x:i)))", 'x', false},
        {"a global is taken as addressed", false, "(= i y:i g:i)", 'g', true},
        {"a plain read is not", false, "(= i y:i x:i)", 'x', false},
    };
    for (const Row& r : rows) {
        Fixture f;
        f.ctx.opt.address_args = r.address_args;
        f.load({r.stmt});
        EXPECT_EQ(f.addressed(r.var), r.expect) << r.what;
    }
}

TEST(AliasModel, EmptyFunctionHasEmptySets) {
    Fixture f;
    f.load({"(ureturn v)"});
    EXPECT_EQ(f.df->n, 0);
    EXPECT_TRUE(f.df->INDIRECT.cap == 0 && !f.df->INDIRECT.any());
    TripleSet kill(0);
    Tree y;
    y.node.op = NAME;
    y.node.type = T_INT;
    y.node.value = 'y';
    store_kills(*f.df, y, kill);
    EXPECT_TRUE(kill.cap == 0 && !kill.any());
}

// Which of the reads below a store changes. X, L, K: addressed int, long
// and char locals; G: a global; DP, DQ, DR: loads through int, long and
// char pointers; CA: a load from a constant address; SA: the member s.a of
// an addressed structure; Y an unaddressed local.
TEST(AliasModel, StoreKills) {
    const std::vector<std::string> setup = {
        "(= p p:p (addr p x:i))",
        "(= p q:p (addr p l:i))",
        "(= p r:p (addr p k:i))",
        "(= p w:p (addr p s:i))",
        "(= i y:i x:i)",           // 4: X
        "(= i y:i l:i)",           // 5: L
        "(= i y:i k:i)",           // 6: K
        "(= i y:i g:i)",           // 7: G
        "(= i y:i (deref i p:p))", // 8: DP
        "(= i y:i (deref i q:p))", // 9: DQ
        "(= i y:i (deref i r:p))", // 10: DR
        "(= i y:i (deref i (pconv p 100:i)))",  // 11: CA
        "(= i y:i (. i s:i a:i))", // 12: SA
        "(= i y:i (conv i w:c))", // 13: WC, w read as a char
    };
    struct Row {
        const char* what;
        std::string target;
        std::set<std::string> killed;
    };
    const Row rows[] = {
        {"through a pointer to int", "(deref i p:p)", {"X", "G", "DP", "DR", "CA", "SA"}},
        {"through a pointer to long", "(deref i q:p)", {"L", "DQ", "DR"}},
        {"through a pointer to char: everything addressed or indirect", "(deref i r:p)",
         {"X", "L", "K", "G", "DP", "DQ", "DR", "CA", "SA"}},
        {"through a constant address: int-class indirect only", "(deref i (pconv p 100:i))", {"DP", "DR", "CA", "SA"}},
        {"through p + 1: no addressed scalar", "(deref i (+ p p:p 1:i))", {"DP", "DR", "CA", "SA"}},
        {"through r + 1 (char): everything", "(deref i (+ p r:p 1:i))",
         {"X", "L", "K", "G", "DP", "DQ", "DR", "CA", "SA"}},
        {"to an addressed int: its name, unresolved int loads", "x:i", {"X", "DP", "DR"}},
        {"to an unaddressed local: its name", "y:i", {"Y"}},
        {"to a local also read in another type: that name too", "w:i", {"WC"}},
    };
    for (const Row& r : rows) {
        Fixture f;
        std::vector<std::string> texts = setup;
        texts.push_back("(= i " + r.target + " 1:i)");
        f.load(texts);
        Dataflow& df = *f.df;
        std::map<std::string, int> triple = {
            {"X", df.depnum(f.stmt(4)->right.get())},  {"L", df.depnum(f.stmt(5)->right.get())},
            {"K", df.depnum(f.stmt(6)->right.get())},  {"G", df.depnum(f.stmt(7)->right.get())},
            {"DP", df.depnum(f.stmt(8)->right.get())}, {"DQ", df.depnum(f.stmt(9)->right.get())},
            {"DR", df.depnum(f.stmt(10)->right.get())}, {"CA", df.depnum(f.stmt(11)->right.get())},
            {"SA", df.depnum(f.stmt(12)->right.get())}, {"Y", df.depnum(f.stmt(4)->left.get())},
            {"WC", df.depnum(f.stmt(13)->right->left.get())},
        };
        for (const auto& [name, t] : triple) ASSERT_GE(t, 0) << name;
        TripleSet kill(df.n);
        store_kills(df, *f.stmt(14)->left, kill);
        for (const auto& [name, t] : triple)
            EXPECT_EQ(kill.test(t), r.killed.count(name) == 1) << r.what << ": " << name;
    }
}

TEST(Triples, SharedNumbers) {
    struct Row {
        const char* what;
        std::string a, b;
        bool same;
    };
    const Row rows[] = {
        {"a + b and b + a", "(+ i x:i y:i)", "(+ i y:i x:i)", true},
        {"a < b and b > a", "(< i x:i y:i)", "(> i y:i x:i)", true},
        {"a - b and b - a", "(- i x:i y:i)", "(- i y:i x:i)", false},
        {"5 as char and as long", "5:c", "5:l", true},
        {"200 as int and as long", "200:i", "200:l", false},
        {"x * 3 twice", "(* i x:i 3:i)", "(* i x:i 3:i)", true},
        {"x == 3 and 3 == x", "(== i x:i 3:i)", "(== i 3:i x:i)", true},
        {"a <= b and b >= a", "(<= i x:i y:i)", "(>= i y:i x:i)", true},
        {"a < b and a > b", "(< i x:i y:i)", "(> i x:i y:i)", false},
        {"a < b and b < a", "(< i x:i y:i)", "(< i y:i x:i)", false},
    };
    for (const Row& r : rows) {
        Fixture f;
        f.load({"(= i y:i " + r.a + ")", "(= i y:i " + r.b + ")"});
        int a = f.df->depnum(f.stmt(0)->right.get()), b = f.df->depnum(f.stmt(1)->right.get());
        ASSERT_GE(a, 0) << r.what;
        ASSERT_GE(b, 0) << r.what;
        EXPECT_EQ(a == b, r.same) << r.what;
    }
}

TEST(LocalSets, InductionAndTestOperands) {
    {
        Fixture f;
        f.load({"(= i x:i (+ i x:i 1:i))", "(= i y:i x:i)"});
        compute_local_sets(*f.df);
        int x = f.df->depnum(f.stmt(0)->left.get());
        int sum = f.df->depnum(f.stmt(0)->right.get());
        EXPECT_TRUE(f.df->IV[1].test(x));
        EXPECT_FALSE(f.df->ANTLOC[1].test(sum));
    }
    {
        Fixture f;
        f.load({"(= i x:i (+ i x:i 1:i))", "(= i x:i 0:i)"});
        compute_local_sets(*f.df);
        EXPECT_FALSE(f.df->IV[1].test(f.df->depnum(f.stmt(0)->left.get())));
    }
    {
        // Steps written x++, x -= 2 and as x = x + 1 inside a larger
        // statement: the first two step x, the nested one does not.
        struct Row {
            std::string stmt;
            bool step;
        };
        const Row rows[] = {
            {"(++ i x:i 1:i)", true},
            {"(-= i x:i 2:i)", true},
            {"(= i y:i (= i x:i (+ i x:i 1:i)))", false},
            {"(+= i x:i y:i)", false},
        };
        for (const Row& r : rows) {
            Fixture f;
            f.load({r.stmt, "(= i w:i x:i)"});
            compute_local_sets(*f.df);
            EXPECT_EQ(f.df->IV[1].test(f.df->depnum(f.stmt(1)->right.get())), r.step) << r.stmt;
        }
    }
    {
        // if (x & 8): the test becomes (x & 8) != 0; x stays anticipable
        // and available, the test, x & 8 and both constants do not.
        Fixture f;
        f.load({"(if i (& i x:i 8:i) (list i (label i 1) (label i 2)))"});
        compute_local_sets(*f.df);
        const Tree* test = f.stmt(0)->left.get();
        ASSERT_EQ(test->node.op, NEQ);
        const Tree* band = test->left.get();
        int x = f.df->depnum(band->left.get());
        for (int set = 0; set < 2; ++set) {
            const TripleSet& s = set ? f.df->AVLOC[1] : f.df->ANTLOC[1];
            EXPECT_TRUE(s.test(x));
            EXPECT_FALSE(s.test(f.df->depnum(test)));
            EXPECT_FALSE(s.test(f.df->depnum(band)));
            EXPECT_FALSE(s.test(f.df->depnum(band->right.get())));
            EXPECT_FALSE(s.test(f.df->depnum(test->right.get())));
        }
    }
}

// A graph of blocks written as text: block k (from 1) defines label k and
// holds its statements; the first block is the entry.
struct GraphFixture : Fixture {
    void load_blocks(const std::vector<std::vector<std::string>>& blocks) {
        int label = 0;
        for (const auto& texts : blocks) {
            auto b = std::make_unique<Block>();
            b->labels.push_back(++label);
            b->uon = label;
            g.label_block[label] = b.get();
            for (const std::string& text : texts) {
                Stmt st;
                st.tree = kv::refine::testing::parse_tree(text);
                retype(st.tree.get());
                b->stmts.push_back(std::move(st));
            }
            g.layout.push_back(std::move(b));
        }
        ctx.fn.next_label = label;
        g.entry = g.layout.front().get();
        link_blocks(ctx, g);
    }
    Block* block(std::size_t k) { return g.layout[k - 1].get(); }
    std::vector<std::string> texts(std::size_t k) {
        std::vector<std::string> out;
        for (const Stmt& st : block(k)->stmts) {
            if (st.tree && st.tree->node.op == ASM) out.push_back("asm " + st.text);
            else out.push_back(kv::refine::testing::tree_text(st.tree.get()));
        }
        return out;
    }
    // The text of a statement with every temporary (a symbol after 'z')
    // written by its name.
    std::string named(const Tree* t) {
        std::string s = kv::refine::testing::tree_text(t);
        for (std::size_t i = 'z'; i < ctx.symbols.size(); ++i) {
            std::string from = std::string(1, static_cast<char>(i + 1)) + ":";
            for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at))
                s.replace(at, 1, ctx.symbols[i].rec.name);
        }
        return s;
    }
};

const char* kBranch4 = "(branch i (label i 4))";

TEST(GlobalCse, ExpressionOfBothArmsAndTheJoin) {
    GraphFixture f;
    f.ctx.opt.level = 2;
    f.load_blocks({{"(if i c:i (list i (label i 2) (label i 3)))"},
                   {"(= i x:i (+ i (* i a:i b:i) 1:i))", kBranch4},
                   {"(= i x:i (- i (* i a:i b:i) 1:i))", kBranch4},
                   {"(= i y:i (+ i x:i (* i a:i b:i)))", "(ureturn v)"}});
    annotate_cfg(f.ctx, f.g);
    gcse(f.ctx, f.g);
    // c, 0, c != 0, c == 0, then a, b and a * b: the temporary is U$6.
    EXPECT_EQ(f.named(f.block(2)->stmts[0].tree.get()), "(= i x:i (+ i (= i U$6:i (* i a:i b:i)) 1:i))");
    EXPECT_EQ(f.named(f.block(3)->stmts[0].tree.get()), "(= i x:i (- i (= i U$6:i (* i a:i b:i)) 1:i))");
    EXPECT_EQ(f.named(f.block(4)->stmts[0].tree.get()), "(= i y:i (+ i x:i U$6:i))");
}

TEST(GlobalCse, ExpressionOfOneArmIsInsertedInTheOther) {
    GraphFixture f;
    f.ctx.opt.level = 2;
    f.load_blocks({{"(if i c:i (list i (label i 2) (label i 3)))"},
                   {"(= i x:i (+ i (* i a:i b:i) 1:i))", kBranch4},
                   {"(= i x:i (- i c:i 2:i))", kBranch4},
                   {"(= i y:i (+ i x:i (* i a:i b:i)))", "(ureturn v)"}});
    annotate_cfg(f.ctx, f.g);
    gcse(f.ctx, f.g);
    ASSERT_EQ(f.block(3)->stmts.size(), 3u);
    std::string inserted = f.named(f.block(3)->stmts[1].tree.get());
    ASSERT_EQ(inserted.substr(0, 7), "(= i U$") << inserted;
    std::string temp = inserted.substr(5, inserted.find(':') - 5);
    EXPECT_EQ(inserted, "(= i " + temp + ":i (* i a:i b:i))");
    EXPECT_EQ(f.named(f.block(2)->stmts[0].tree.get()), "(= i x:i (+ i (= i " + temp + ":i (* i a:i b:i)) 1:i))");
    EXPECT_EQ(f.named(f.block(4)->stmts[0].tree.get()), "(= i y:i (+ i x:i " + temp + ":i))");
}

// A statement that only computed the value goes once the value is the
// temporary's; one whose value holds a call keeps the call.
TEST(GlobalCse, BareValuesLeftByTheReplacementGo) {
    struct Row {
        const char* bare;
        std::vector<std::string> after;
    };
    const Row rows[] = {
        {"(* i a:i b:i)", {"(= i y:i (+ i x:i U$6:i))", "(ureturn v)"}},
        {"(+ i (* i a:i b:i) (call i (addr p f:i) 1:i))",
         {"(call i (addr p f:i) 1:i)", "(= i y:i (+ i x:i U$6:i))", "(ureturn v)"}},
    };
    for (const Row& r : rows) {
        GraphFixture f;
        f.ctx.opt.level = 2;
        f.load_blocks({{"(if i c:i (list i (label i 2) (label i 3)))"},
                       {"(= i x:i (+ i (* i a:i b:i) 1:i))", kBranch4},
                       {"(= i x:i (- i (* i a:i b:i) 1:i))", kBranch4},
                       {r.bare, "(= i y:i (+ i x:i (* i a:i b:i)))", "(ureturn v)"}});
        annotate_cfg(f.ctx, f.g);
        gcse(f.ctx, f.g);
        std::vector<std::string> got;
        for (const Stmt& st : f.block(4)->stmts) got.push_back(f.named(st.tree.get()));
        EXPECT_EQ(got, r.after) << r.bare;
    }
}

// Strength reduction: a[i] in a loop that steps i. The address &a + i
// (PMCONV of i by 16 bits: one word) is computed into its temporary in the
// pre-header and stepped by one word beside each step of i; an index
// scaled by 32 bits (a long element) steps by two, one counted down by
// minus the scale.
TEST(GlobalCse, AddressOfAnIndexedElementStepsWithTheIndex) {
    struct Row {
        const char* scale;
        const char* step;
        const char* delta;
    };
    const Row rows[] = {
        {"16:i", "(++ i y:i 1:i)", "1:i"},
        {"32:i", "(++ i y:i 1:i)", "2:i"},
        {"32:i", "(-- i y:i 1:i)", "-2:i"},
        {"16:i", "(+= i y:i 3:i)", "3:i"},
    };
    for (const Row& r : rows) {
        GraphFixture f;
        f.ctx.opt.level = 2;
        std::string address = std::string("(+ p (addr p g:i) (pmconv i y:i ") + r.scale + "))";
        f.load_blocks({{"(= i y:i 0:i)", "(branch i (label i 2))"},
                       {"(= i x:i (+ i x:i (deref i " + address + ")))", r.step,
                        "(if i (< i y:i w:i) (list i (label i 2) (label i 3)))"},
                       {"(ureturn v)"}});
        annotate_cfg(f.ctx, f.g);
        gcse(f.ctx, f.g);
        // The address is set at the end of the block before the loop; the
        // loop reads the temporary and steps it just before the step of y.
        std::vector<std::string> pre, loop;
        for (const Stmt& st : f.block(1)->stmts) pre.push_back(f.named(st.tree.get()));
        for (const Stmt& st : f.block(2)->stmts) loop.push_back(f.named(st.tree.get()));
        ASSERT_EQ(loop.size(), 4u) << r.step;
        std::string temp = loop[1].substr(5, loop[1].find(':') - 5);
        ASSERT_EQ(temp.substr(0, 2), "U$") << loop[1];
        EXPECT_EQ(loop[0], "(= i x:i (+ i x:i (deref i " + temp + ":p)))") << r.step;
        EXPECT_EQ(loop[1], "(= p " + temp + ":p (+ p " + temp + ":p " + r.delta + "))") << r.step;
        EXPECT_EQ(loop[2], r.step);
        ASSERT_EQ(pre.size(), 3u) << r.step;
        // Once something was replaced, the scaling to words is a product
        // by the element's size in words (none for one word).
        std::string words = std::string(r.scale) == "16:i" ? "y:i" : "(* i y:i 2:i)";
        EXPECT_EQ(pre[1], "(= p " + temp + ":p (+ p (addr p g:i) " + words + "))") << r.step;
    }
}

// After a replacement every PMCONV of the function becomes a product by the
// element's size in words, or its index alone for one word; without any
// replacement the scalings stay.
TEST(GlobalCse, ScalingsToWordsBecomeProductsAfterAReplacement) {
    struct Row {
        const char* scale;
        bool redundant;  // a * b again after the join
        const char* after;
    };
    const Row rows[] = {
        {"16:i", true, "y:i"},
        {"32:i", true, "(* i y:i 2:i)"},
        {"48:i", true, "(* i y:i 3:i)"},
        {"32:i", false, "(pmconv i y:i 32:i)"},
    };
    for (const Row& r : rows) {
        GraphFixture f;
        f.ctx.opt.level = 2;
        std::string load = std::string("(= i w:i (deref i (+ p p:p (pmconv i y:i ") + r.scale + "))))";
        f.load_blocks({{"(if i c:i (list i (label i 2) (label i 3)))"},
                       {"(= i x:i (+ i (* i a:i b:i) 1:i))", kBranch4},
                       {"(= i x:i (- i (* i a:i b:i) 1:i))", kBranch4},
                       {r.redundant ? "(= i y:i (+ i x:i (* i a:i b:i)))" : "(= i y:i (+ i x:i 7:i))", load,
                        "(ureturn v)"}});
        annotate_cfg(f.ctx, f.g);
        gcse(f.ctx, f.g);
        ASSERT_EQ(f.block(4)->stmts.size(), 3u) << r.scale;
        EXPECT_EQ(f.named(f.block(4)->stmts[1].tree.get()), std::string("(= i w:i (deref i (+ p p:p ") + r.after + ")))")
            << r.scale << " " << r.redundant;
    }
}

// A while loop: block 1 enters the header (block 2), whose test leads to
// the body (block 3, back to the header) or to the exit (block 4). A benign
// value (a name, a fixed element of a global array and its address) that
// the body or the exit reads before anything changes it, and that the loop
// may leave computed at the header's exit, is evaluated once more just
// before block 1's closing branch.
TEST(SpeculateBenign, LoadsReadOnOneBranchOfTheHeader) {
    struct Row {
        const char* what;
        std::vector<std::string> body, exit, before_loop;
    };
    const std::string y0 = "(= i y:i 0:i)", br2 = "(branch i (label i 2))";
    const std::string fixed = "(deref i (+ p (addr p g:i) 2:i))";
    const Row rows[] = {
        {"read in the body", {"(= i z:i g:i)"}, {}, {y0, "(identity i g:i)", br2}},
        {"read after a call in the body", {"(call i (addr p f:i) 1:i)", "(= i z:i g:i)"}, {}, {y0, br2}},
        {"set in the body, read on the way out", {"(= i g:i 5:i)"}, {"(= i z:i g:i)"}, {y0, "(identity i g:i)", br2}},
        {"read, then changed by a call", {"(= i z:i g:i)", "(call i (addr p f:i) 1:i)"}, {}, {y0, br2}},
        {"a local in a sum", {"(= i z:i (+ i x:i 1:i))"}, {}, {y0, "(identity i x:i)", br2}},
        {"a fixed element",
         {"(= i z:i " + fixed + ")"},
         {},
         {y0, "(identity p (addr p g:i))", "(identity p (+ p (addr p g:i) 2:i))", "(identity i " + fixed + ")", br2}},
    };
    for (const Row& r : rows) {
        GraphFixture f;
        std::vector<std::string> body = r.body, exit = r.exit;
        body.push_back(br2);
        exit.push_back("(ureturn v)");
        f.load_blocks({{y0, br2}, {"(if i (< i w:i 10:i) (list i (label i 3) (label i 4)))"}, body, exit});
        annotate_cfg(f.ctx, f.g);
        EXPECT_EQ(f.texts(1), r.before_loop) << r.what;
        // The body, the last block that enters the header, has everything
        // it reads still available at its end: nothing is added there.
        EXPECT_EQ(f.texts(3), body) << r.what;
        const Dataflow& df = *f.ctx.fn.dataflow;
        for (const Stmt& st : f.block(1)->stmts) {
            if (st.tree->node.op != kIdentity) continue;
            int i = df.depnum(st.tree.get());
            ASSERT_GE(i, 0) << r.what;
            EXPECT_EQ(kv::refine::testing::tree_text(df.table[static_cast<std::size_t>(i)]),
                      kv::refine::testing::tree_text(st.tree->left.get()))
                << r.what;
            EXPECT_TRUE(df.AVLOC[1].test(i) && df.ANTLOC[1].test(i) && df.OCCURS[1].test(i) && df.AVOUT[1].test(i))
                << r.what;
            EXPECT_TRUE(df.AVIN[2].test(i)) << r.what;
        }
    }
}

// A loop at the start of the function gets a pre-header (block 1 keeps its
// label and branches to the new block, label 4); the evaluation goes there.
TEST(SpeculateBenign, IntoAPreHeaderMadeForTheLoop) {
    GraphFixture f;
    f.load_blocks({{"(if i (< i w:i 10:i) (list i (label i 2) (label i 3)))"},
                   {"(= i z:i g:i)", "(branch i (label i 1))"},
                   {"(ureturn v)"}});
    annotate_cfg(f.ctx, f.g);
    EXPECT_EQ(f.texts(1), (std::vector<std::string>{"(identity i g:i)", "(branch i (label i 4))"}));
}

// gcse turns a used evaluation into the temporary's assignment, its uses in
// the loop and after it reading the temporary; one nothing used goes.
TEST(SpeculateBenign, GcseKeepsWhatIsUsedAndDropsTheRest) {
    struct Row {
        const char* what;
        std::vector<std::string> body, exit;
        std::vector<std::string> before_loop, body_after, exit_after;  // T stands for the temporary
    };
    const std::string y0 = "(= i y:i 0:i)", br2 = "(branch i (label i 2))", ret = "(ureturn v)";
    const Row rows[] = {
        {"read in the body", {"(= i z:i g:i)", br2}, {ret}, {y0, "(= i T:i g:i)", br2}, {"(= i z:i T:i)", br2}, {ret}},
        {"set in the body, read on the way out",
         {"(= i g:i 5:i)", br2},
         {"(= i z:i g:i)", ret},
         {y0, "(= i T:i g:i)", br2},
         {"(= i g:i (= i T:i 5:i))", br2},
         {"(= i z:i T:i)", ret}},
        {"a local: no temporary", {"(= i z:i (+ i x:i 1:i))", br2}, {ret}, {y0, br2}, {"(= i z:i (+ i x:i 1:i))", br2}, {ret}},
    };
    for (const Row& r : rows) {
        GraphFixture f;
        f.ctx.opt.level = 2;
        f.load_blocks({{y0, br2}, {"(if i (< i w:i 10:i) (list i (label i 3) (label i 4)))"}, r.body, r.exit});
        annotate_cfg(f.ctx, f.g);
        gcse(f.ctx, f.g);
        std::string temp;
        for (std::size_t i = 'z'; i < f.ctx.symbols.size(); ++i)
            if (f.ctx.symbols[i].rec.name.rfind("U$", 0) == 0) temp = f.ctx.symbols[i].rec.name;
        auto with_temp = [&](std::vector<std::string> v) {
            for (std::string& s : v)
                for (std::size_t at = s.find("T:"); at != std::string::npos; at = s.find("T:", at)) s.replace(at, 1, temp);
            return v;
        };
        auto got = [&](std::size_t k) {
            std::vector<std::string> out;
            for (const Stmt& st : f.block(k)->stmts) out.push_back(f.named(st.tree.get()));
            return out;
        };
        EXPECT_EQ(got(1), with_temp(r.before_loop)) << r.what;
        EXPECT_EQ(got(3), with_temp(r.body_after)) << r.what;
        EXPECT_EQ(got(4), with_temp(r.exit_after)) << r.what;
        // No IDENTITY is left for the passes after.
        for (std::size_t k = 1; k <= 4; ++k)
            for (const std::string& s : got(k)) EXPECT_EQ(s.find("identity"), std::string::npos) << r.what << ": " << s;
    }
}

TEST(GlobalCse, NothingReplacedAcrossAStoreOrUnderACondition) {
    const std::vector<std::string> second[] = {
        {"(= i a:i 5:i)", kBranch4},                                    // an operand changes
        {"(= i x:i (&& i w:i (* i a:i b:i)))", kBranch4},              // computed on some paths only
    };
    for (const auto& arm : second) {
        GraphFixture f;
        f.ctx.opt.level = 2;
        f.load_blocks({{"(if i c:i (list i (label i 2) (label i 3)))"},
                       {"(= i x:i (+ i (* i a:i b:i) 1:i))", kBranch4},
                       arm,
                       {"(= i y:i (+ i x:i (* i a:i b:i)))", "(ureturn v)"}});
        annotate_cfg(f.ctx, f.g);
        gcse(f.ctx, f.g);
        // Either the join recomputes a * b, or every path into it sets the temporary.
        std::string join = f.named(f.block(4)->stmts[0].tree.get());
        if (join != "(= i y:i (+ i x:i (* i a:i b:i)))") {
            std::string last = f.named(f.block(3)->stmts[f.block(3)->stmts.size() - 2].tree.get());
            EXPECT_NE(last.find("(* i a:i b:i)"), std::string::npos) << arm[0] << ": " << join;
        }
    }
}

TEST(FoldTests, InnerTestsDecidedByOuterOnes) {
    struct Row {
        const char* what;
        std::string outer, between, inner;
        bool folded;
    };
    const Row rows[] = {
        {"x < 10 decides x < 20", "(< i x:i 10:i)", "", "(< i x:i 20:i)", true},
        {"x == 5 decides x != 3", "(== i x:i 5:i)", "", "(!= i x:i 3:i)", true},
        {"x < 10 does not decide x < 5", "(< i x:i 10:i)", "", "(< i x:i 5:i)", false},
        {"a store to x between keeps the test", "(< i x:i 10:i)", "(= i x:i 30:i)", "(< i x:i 20:i)", false},
        {"a store through a pointer keeps a global's test", "(< i g:i 10:i)", "(= i (deref i p:p) 30:i)",
         "(< i g:i 20:i)", false},
        {"a call keeps a global's test", "(< i g:i 10:i)", "(call i (addr p f:i) 1:i)", "(< i g:i 20:i)", false},
        {"a store to another local does not", "(< i x:i 10:i)", "(= i y:i 30:i)", "(< i x:i 20:i)", true},
    };
    for (const Row& r : rows) {
        GraphFixture f;
        f.ctx.opt.level = 2;
        std::vector<std::string> second;
        if (!r.between.empty()) second.push_back(r.between);
        second.push_back("(if i " + r.inner + " (list i (label i 3) (label i 4)))");
        f.load_blocks({{"(if i " + r.outer + " (list i (label i 2) (label i 4)))"},
                       second,
                       {"(= i w:i 1:i)", kBranch4},
                       {"(ureturn v)"}});
        annotate_cfg(f.ctx, f.g);
        const Tree* last = f.block(2)->stmts.back().tree.get();
        EXPECT_EQ(last->node.op == BRANCH, r.folded) << r.what;
        if (r.folded) EXPECT_EQ(last->left->node.value, 3u) << r.what;
    }
}

// The relations on x come first in the fact sets although a relation on y
// has the lowest triple: x <= 10 takes y > 1's place, x < 5 implies it. A
// store to x between the tests must take out x's relations at their places,
// not at their triples' numbers (which would leave x <= 10 and fold the
// inner test).
TEST(FoldTests, StoresKillRelationsAtTheirPlacesInTheFacts) {
    struct Row {
        const char* what;
        std::string between;
        bool folded;
    };
    const Row rows[] = {
        {"a store to z", "(= i z:i 0:i)", true},
        {"a store to x", "(= i x:i (+ i y:i 1:i))", false},
        {"a store to y", "(= i y:i 0:i)", true},
        {"x incremented", "(+= i x:i 1:i)", false},
    };
    for (const Row& r : rows) {
        GraphFixture f;
        f.ctx.opt.level = 2;
        // The store in a block of its own: the kill goes through the flow
        // of facts between blocks.
        f.load_blocks({{"(= i w:i x:i)", "(= i v:i (> i y:i 1:i))", "(if i (< i x:i 5:i) (list i (label i 2) (label i 5)))"},
                       {r.between, "(branch i (label i 3))"},
                       {"(= i m:i 2:i)", "(if i (<= i x:i 10:i) (list i (label i 4) (label i 5)))"},
                       {"(= i u:i 1:i)", "(branch i (label i 5))"},
                       {"(ureturn v)"}});
        annotate_cfg(f.ctx, f.g);
        const Dataflow& df = *f.ctx.fn.dataflow;
        ASSERT_FALSE(df.fact_place.empty()) << r.what;
        const Tree* last = f.block(3)->stmts.back().tree.get();
        EXPECT_EQ(last->node.op == BRANCH, r.folded) << r.what;
        if (r.folded) EXPECT_EQ(last->left->node.value, 4u) << r.what;
    }
}

TEST(FoldTests, AssertionInsideItsTestLeavesItsComment) {
    GraphFixture f;
    f.ctx.opt.level = 2;
    f.load_blocks({{"(if i (!= i x:i 0:i) (list i (label i 2) (label i 3)))"},
                   {"(assert v (!= i x:i 0:i))", "(= i y:i x:i)", "(branch i (label i 3))"},
                   {"(ureturn v)"}});
    annotate_cfg(f.ctx, f.g);
    std::vector<std::string> t = f.texts(2);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], "asm ;\n; redundant assertion removed: assert(x != 0)");
}

}  // namespace

namespace {

// Inline assembly between two tests may change anything: the inner test stays.
TEST(FoldTests, InlineAssemblyKeepsTheInnerTest) {
    GraphFixture f;
    f.ctx.opt.level = 2;
    f.load_blocks({{"(if i (< i x:i 10:i) (list i (label i 2) (label i 4)))"},
                   {"(if i (< i x:i 20:i) (list i (label i 3) (label i 4)))"},
                   {"(= i w:i 1:i)", kBranch4},
                   {"(ureturn v)"}});
    Stmt a;
    a.tree = make_node(ASM, 0);
    a.kind = kAsmText;
    a.text = "\tLACK\t5";
    Block* b = f.block(2);
    b->stmts.insert(b->stmts.begin(), std::move(a));
    annotate_cfg(f.ctx, f.g);
    EXPECT_EQ(f.block(2)->stmts.back().tree->node.op, IF);
}

}  // namespace

// Sets of triples against a plain array of bits over the same universe
// (the triples rounded up to a multiple of 32): every operation from every
// mix of sets kept by their members and kept by what they lack (after
// fill()), with words that meet, miss and straddle each other, must give
// the same members and the same "changed" answer.
namespace {

struct ModelSet {
    std::vector<bool> bits;
    explicit ModelSet(int n) : bits(static_cast<std::size_t>(n > 0 ? (n + 31) / 32 * 32 : 0)) {}
};

void expect_same(const TripleSet& s, const ModelSet& m, const std::string& what) {
    for (int i = -1; i <= static_cast<int>(m.bits.size()) + 70; ++i) {
        bool want = i >= 0 && i < static_cast<int>(m.bits.size()) && m.bits[static_cast<std::size_t>(i)];
        ASSERT_EQ(s.test(i), want) << what << ": triple " << i;
    }
    bool any = false;
    for (bool b : m.bits) any = any || b;
    EXPECT_EQ(s.any(), any) << what;
}

// Builds a pair (set, model): `full` starts from fill(), then the listed
// triples are reset; otherwise they are set.
std::pair<TripleSet, ModelSet> make_set(int n, bool full, const std::vector<int>& list) {
    TripleSet s(n);
    ModelSet m(n);
    if (full) {
        s.fill();
        m.bits.assign(m.bits.size(), true);
    }
    for (int i : list) {
        if (full) s.reset(i);
        else s.set(i);
        if (i >= 0 && i < static_cast<int>(m.bits.size())) m.bits[static_cast<std::size_t>(i)] = !full;
    }
    return {std::move(s), std::move(m)};
}

}  // namespace

TEST(TripleSetTest, OperationsAgreeWithPlainBits) {
    const int n = 150;  // a universe of 160: three 64-bit words, the last half used
    const std::vector<std::vector<int>> lists = {
        {},
        {0},
        {5, 63, 64, 65, 130},
        {159},
        {0, 1, 2, 100, 101, 140, 159},
        {64, 65, 66, 67, 127},
    };
    enum { Unite, Intersect, Subtract };
    for (int op = Unite; op <= Subtract; ++op)
        for (bool afull : {false, true})
            for (bool bfull : {false, true})
                for (const auto& la : lists)
                    for (const auto& lb : lists) {
                        auto [a, ma] = make_set(n, afull, la);
                        auto [b, mb] = make_set(n, bfull, lb);
                        ModelSet want = ma;
                        for (std::size_t i = 0; i < want.bits.size(); ++i) {
                            bool x = ma.bits[i], y = mb.bits[i];
                            want.bits[i] = op == Unite ? (x || y) : op == Intersect ? (x && y) : (x && !y);
                        }
                        bool changed = op == Unite ? a.unite(b) : op == Intersect ? a.intersect(b) : a.subtract(b);
                        std::string what = "op " + std::to_string(op) + (afull ? " full" : " empty") +
                                           (bfull ? "/full" : "/empty") + " sizes " + std::to_string(la.size()) +
                                           "/" + std::to_string(lb.size());
                        expect_same(a, want, what);
                        EXPECT_EQ(changed, want.bits != ma.bits) << what;
                        auto [c, mc] = make_set(n, false, {});
                        for (std::size_t i = 0; i < want.bits.size(); ++i)
                            if (want.bits[i]) c.set(static_cast<int>(i));
                        EXPECT_TRUE(a == c) << what << ": equal to the same members kept the other way";
                    }
}

TEST(TripleSetTest, FullAndEmptySetsCompareByMembers) {
    // A full set made by fill() equals one whose every triple was set; it
    // stops being full when one triple goes, and trimming cuts it to the
    // function's triples.
    TripleSet full(40), each(40), none(40);
    full.fill();
    for (int i = 0; i < 64; ++i) each.set(i);
    EXPECT_TRUE(full == each);
    EXPECT_FALSE(full == none);
    each.reset(63);
    EXPECT_FALSE(full == each);
    EXPECT_TRUE(full.test(63));  // the universe is rounded up to 64
    EXPECT_FALSE(full.test(64));
    full.trim(40);
    EXPECT_TRUE(full.test(39));
    EXPECT_FALSE(full.test(40));
    EXPECT_FALSE(full.test(63));
    EXPECT_TRUE(full.any());
    TripleSet emptied(40);
    emptied.fill();
    for (int i = 0; i < 64; ++i) emptied.reset(i);
    EXPECT_FALSE(emptied.any());
    EXPECT_TRUE(emptied == none);
    // Sets of differing universes differ, as their sizes did.
    EXPECT_FALSE(TripleSet(40) == TripleSet(100));
    // A set of no triples holds nothing, full or not.
    TripleSet zero(0);
    zero.fill();
    EXPECT_FALSE(zero.any());
    EXPECT_FALSE(zero.test(0));
}

TEST(TripleSetTest, TrimKeepsTheTriplesBelow) {
    for (int cut : {0, 1, 31, 32, 63, 64, 65, 100, 150, 160, 200})
        for (bool full : {false, true}) {
            auto [s, m] = make_set(150, full, {0, 31, 32, 64, 99, 100, 149, 155});
            s.trim(cut);
            for (std::size_t i = static_cast<std::size_t>(std::max(cut, 0)); i < m.bits.size(); ++i) m.bits[i] = false;
            expect_same(s, m, "trim " + std::to_string(cut) + (full ? " full" : " empty"));
        }
}

TEST(TripleSetTest, MembersListedAndCopiedAsPlainWordsAsTheyAre) {
    // each() lists the members below a limit in ascending order, and the
    // plain words give back the same set, whichever way it was kept.
    const std::vector<std::vector<int>> lists = {{}, {0}, {3, 63, 64, 127, 128, 149}, {1, 2, 70, 159}};
    for (bool full : {false, true})
        for (const auto& list : lists)
            for (int limit : {0, 1, 64, 65, 128, 150, 160, 400}) {
                auto [s, m] = make_set(150, full, list);
                std::string what = std::string(full ? "full" : "empty") + " less " + std::to_string(list.size()) +
                                   ", below " + std::to_string(limit);
                std::vector<int> got, want;
                s.each(limit, [&](int i) { got.push_back(i); });
                for (std::size_t i = 0; i < m.bits.size() && static_cast<int>(i) < limit; ++i)
                    if (m.bits[i]) want.push_back(static_cast<int>(i));
                EXPECT_EQ(got, want) << what;
                std::vector<std::uint64_t> words = s.dense();
                ASSERT_EQ(words.size(), (m.bits.size() + 63) / 64) << what;
                for (std::size_t i = 0; i < m.bits.size(); ++i)
                    ASSERT_EQ((words[i / 64] >> (i % 64) & 1u) != 0, m.bits[i]) << what << ": triple " << i;
                TripleSet back(150);
                back.assign_dense(words);
                expect_same(back, m, what + ", back from plain words");
                EXPECT_TRUE(back == s) << what;
                // Bits beyond the universe are not members.
                words.back() = ~std::uint64_t{0};
                back.assign_dense(words);
                EXPECT_FALSE(back.test(160)) << what;
                EXPECT_TRUE(back.test(159)) << what;
            }
}

TEST(TripleSetTest, SharedSetsOfLargeFunctionsKeepTheirOwnMembers) {
    // Sets of thousands of triples, made from each other as the dataflow
    // sweeps make them (copies, then a few triples more or less, unions and
    // intersections of neighbours), agree with plain bits after every step;
    // a set never changes when one made from it does, and the change flags
    // and comparisons answer by members.
    for (int n : {700, 5000, 40000}) {
        std::uint32_t seed = 12345u + static_cast<std::uint32_t>(n);
        auto next = [&seed](int below) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(below));
        };
        std::vector<TripleSet> sets;
        std::vector<ModelSet> models;
        auto check = [&](std::size_t k, const std::string& what) {
            const ModelSet& m = models[k];
            std::vector<std::uint64_t> words = sets[k].dense(), want((m.bits.size() + 63) / 64);
            bool any = false;
            for (std::size_t i = 0; i < m.bits.size(); ++i)
                if (m.bits[i]) {
                    want[i / 64] |= std::uint64_t{1} << (i % 64);
                    any = true;
                }
            ASSERT_EQ(words, want) << what << " n " << n << " set " << k;
            ASSERT_EQ(sets[k].any(), any) << what << " n " << n << " set " << k;
            for (int probe = 0; probe < 64; ++probe) {
                int i = next(static_cast<int>(m.bits.size()));
                ASSERT_EQ(sets[k].test(i), static_cast<bool>(m.bits[static_cast<std::size_t>(i)]))
                    << what << " n " << n << " set " << k << " triple " << i;
            }
        };
        // A few sets to start from: empty, full, a run, scattered triples.
        for (int kind = 0; kind < 4; ++kind) {
            auto [s, m] = make_set(n, kind == 1, {});
            if (kind == 2)
                for (int i = n / 3; i < n / 3 + 900 && i < n; ++i) {
                    s.set(i);
                    m.bits[static_cast<std::size_t>(i)] = true;
                }
            if (kind == 3)
                for (int i = 0; i < n; i += 7 + i % 5) {
                    s.set(i);
                    m.bits[static_cast<std::size_t>(i)] = true;
                }
            sets.push_back(std::move(s));
            models.push_back(std::move(m));
        }
        for (int step = 0; step < (n > 10000 ? 60 : 300); ++step) {
            std::size_t a = static_cast<std::size_t>(next(static_cast<int>(sets.size())));
            std::size_t b = static_cast<std::size_t>(next(static_cast<int>(sets.size())));
            // The operand as it was, to see that it stays so.
            TripleSet before_b = sets[b];
            ModelSet model_b = models[b];
            int what = next(7);
            TripleSet x = sets[a];
            ModelSet mx = models[a];
            bool changed = false;
            std::string name;
            if (what < 3) {
                name = what == 0 ? "unite" : what == 1 ? "intersect" : "subtract";
                changed = what == 0 ? x.unite(sets[b]) : what == 1 ? x.intersect(sets[b]) : x.subtract(sets[b]);
                for (std::size_t i = 0; i < mx.bits.size(); ++i) {
                    bool p = models[a].bits[i], q = models[b].bits[i];
                    mx.bits[i] = what == 0 ? (p || q) : what == 1 ? (p && q) : (p && !q);
                }
            } else if (what < 6) {
                // A few triples in or out, near each other or far apart.
                name = "set/reset";
                int count = 1 + next(5);
                for (int j = 0; j < count; ++j) {
                    int i = what == 5 ? next(n) : std::min(n - 1, n / 2 + next(200));
                    bool on = next(2) == 0;
                    if (on) x.set(i);
                    else x.reset(i);
                    mx.bits[static_cast<std::size_t>(i)] = on;
                }
            } else {
                name = "trim";
                int cut = next(n + 100);
                x.trim(cut);
                for (std::size_t i = static_cast<std::size_t>(cut); i < mx.bits.size(); ++i) mx.bits[i] = false;
            }
            if (what < 3) EXPECT_EQ(changed, mx.bits != models[a].bits) << name << " n " << n << " step " << step;
            sets.push_back(std::move(x));
            models.push_back(std::move(mx));
            check(sets.size() - 1, name);
            check(a, name + ", its first operand");
            check(b, name + ", its second operand");
            EXPECT_TRUE(sets[b] == before_b) << name << " n " << n << " step " << step;
            // Equality by members, whichever way the sets were made.
            TripleSet plain(n);
            plain.assign_dense(sets.back().dense());
            EXPECT_TRUE(plain == sets.back()) << name << " n " << n << " step " << step;
            EXPECT_EQ(plain.hash(), sets.back().hash()) << name << " n " << n << " step " << step;
            EXPECT_EQ(sets[a] == sets.back(), models[a].bits == models.back().bits) << name << " n " << n;
            if (models[a].bits != models.back().bits)
                EXPECT_NE(sets[a].hash(), sets.back().hash()) << name << " n " << n << " step " << step;
            std::vector<int> listed, want;
            sets.back().each(n, [&](int i) { listed.push_back(i); });
            for (std::size_t i = 0; i < models.back().bits.size() && static_cast<int>(i) < n; ++i)
                if (models.back().bits[i]) want.push_back(static_cast<int>(i));
            EXPECT_EQ(listed, want) << name << " n " << n << " step " << step;
            if (sets.size() > 40) {
                sets.erase(sets.begin() + 4);
                models.erase(models.begin() + 4);
            }
        }
    }
}

TEST(SweepStampsTest, SkippedBlocksWouldHaveComeOutAsTheyAre) {
    // A forward problem, out = (in - kill) | gen with in the union of the
    // predecessors' outs, solved by sweeps in block order that compute
    // every block, and again by sweeps that skip the blocks whose inputs
    // did not change: the sets after each sweep, the changes and the
    // number of sweeps are the same. The graphs have a back edge, a block
    // that is its own predecessor and nested loops. In the second problem
    // a block also passes on each triple of its in as the next triple, so
    // that a block that is its own predecessor takes sweeps to settle.
    struct Graph {
        const char* name;
        std::vector<std::vector<std::size_t>> preds;
    };
    const std::vector<Graph> graphs = {
        {"straight", {{}, {0}, {1}, {2}}},
        {"loop", {{}, {0, 3}, {1}, {2}, {3}}},
        {"self", {{}, {0, 1}, {1}, {2, 2}}},
        {"nested", {{}, {0, 5}, {1, 4}, {2}, {3}, {4}, {5}}},
        {"late entry", {{3}, {0}, {1}, {2}, {}}},
    };
    const int n = 300;
    for (const Graph& gr : graphs) {
        std::size_t nb = gr.preds.size();
        std::vector<TripleSet> gen(nb, TripleSet(n)), kill = gen;
        for (std::size_t b = 0; b < nb; ++b)
            for (int i = 0; i < n; ++i) {
                if ((i * 7 + static_cast<int>(b) * 3) % 11 == 0) gen[b].set(i);
                if ((i + static_cast<int>(b)) % 5 == 0) kill[b].set(i);
            }
        for (bool shift : {false, true}) {
        auto solve = [&](bool skip, std::vector<std::vector<TripleSet>>& after) {
            std::vector<TripleSet> in(nb, TripleSet(n)), out = gen;
            SweepStamps stamps(nb);
            int computed = 0;
            for (bool changed = true; changed;) {
                changed = false;
                for (std::size_t b = 0; b < nb; ++b) {
                    if (skip && !stamps.stale(b, gr.preds[b], [](std::size_t p) { return p; })) continue;
                    stamps.reading(b);
                    ++computed;
                    for (std::size_t p : gr.preds[b]) in[b].unite(out[p]);
                    TripleSet o = in[b];
                    if (shift) in[b].each(n - 1, [&o](int i) { o.set(i + 1); });
                    o.subtract(kill[b]);
                    o.unite(gen[b]);
                    if (!(o == out[b])) {
                        out[b] = o;
                        changed = true;
                        stamps.changed(b);
                    }
                }
                after.push_back(out);
            }
            return computed;
        };
        std::vector<std::vector<TripleSet>> every, skipping;
        int all = solve(false, every);
        int some = solve(true, skipping);
        std::string what = std::string(gr.name) + (shift ? " shifting" : "");
        ASSERT_EQ(every.size(), skipping.size()) << what << ": sweeps";
        for (std::size_t s = 0; s < every.size(); ++s)
            for (std::size_t b = 0; b < nb; ++b)
                EXPECT_TRUE(every[s][b] == skipping[s][b]) << what << ": sweep " << s << " block " << b;
        EXPECT_LT(some, all) << what << ": blocks whose inputs are as they were are not computed";
        }
    }
}

TEST(AliasModel, AlteredClosureFollowsOperands) {
    // A triple is altered when an operand's triple is, a constant never, whether few triples are reached (a store to x) or
    // most of the function (a store to z, read by many statements; or
    // everything).
    Fixture f;
    std::vector<std::string> texts = {
        "(= i y:i (+ i x:i w:i))",
        "(= i w:i (* i (+ i x:i w:i) 3:i))",
        "(= i w:i (- i y:i 2:i))",
        "(= i y:i (- i y:i 5:i))",
        "(= i w:i (+ i 2:i 3:i))",
    };
    for (int k = 0; k < 40; ++k) texts.push_back("(= i z:i (- i z:i " + std::to_string(100 + k) + ":i))");
    f.load(texts);
    Dataflow& df = *f.df;
    const int X = df.depnum(f.stmt(0)->right->left.get()), W = df.depnum(f.stmt(0)->right->right.get()),
              XW = df.depnum(f.stmt(0)->right.get()), XW3 = df.depnum(f.stmt(1)->right.get()),
              Y = df.depnum(f.stmt(2)->right->left.get()), Y2 = df.depnum(f.stmt(2)->right.get()),
              C23 = df.depnum(f.stmt(4)->right.get()),
              Z = df.depnum(f.stmt(5)->right->left.get()), Z100 = df.depnum(f.stmt(5)->right.get()),
              Z139 = df.depnum(f.stmt(44)->right.get());
    for (int t : {X, W, XW, XW3, Y, Y2, C23, Z, Z100, Z139}) ASSERT_GE(t, 0);
    ASSERT_TRUE(df.CONSTANT.test(C23));
    struct Row {
        const char* what;
        std::vector<int> start;
        bool full;
        std::vector<int> altered, kept;
    };
    const Row rows[] = {
        {"x", {X}, false, {X, XW, XW3}, {W, Y, Y2, C23, Z, Z100, Z139}},
        {"y", {Y}, false, {Y, Y2}, {X, W, XW, XW3, C23, Z, Z100}},
        {"nothing", {}, false, {}, {X, W, XW, XW3, Y, Y2, C23, Z, Z139}},
        {"a constant", {C23}, false, {}, {C23, X, XW, Y2, Z100}},
        {"z", {Z}, false, {Z, Z100, Z139}, {X, W, XW, XW3, Y, Y2, C23}},
        {"w and z", {W, Z}, false, {W, XW, XW3, Z, Z100, Z139}, {X, Y, Y2, C23}},
        {"everything", {}, true, {X, W, XW, XW3, Y, Y2, Z, Z100, Z139}, {C23}},
    };
    for (const Row& r : rows) {
        TripleSet a(df.n);
        if (r.full) a.fill();
        for (int t : r.start) a.set(t);
        close_altered(df, a);
        for (int t : r.altered) EXPECT_TRUE(a.test(t)) << r.what << ": triple " << t << " " << df.infix(*df.table[t]);
        for (int t : r.kept) EXPECT_FALSE(a.test(t)) << r.what << ": triple " << t << " " << df.infix(*df.table[t]);
    }
}

// The trees' numbers against a plain map: entries put, replaced and taken
// out at random, with runs that wrap around the end of the table and
// tables that grow, so that an entry moved back into a hole must still be
// found from its home and one not moved must not be lost.
TEST(TreeNumbersTest, AgreesWithAPlainMap) {
    std::vector<char> space(64 * 6000);
    auto tree = [&space](std::size_t k) { return reinterpret_cast<const Tree*>(space.data() + 16 * k); };
    for (std::size_t keys : {20u, 700u, 6000u}) {
        SCOPED_TRACE(keys);
        TreeNumbers numbers;
        std::map<std::size_t, int> model;
        std::uint32_t seed = 777;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 7;
        };
        for (int step = 0; step < 60000; ++step) {
            std::size_t k = next() % keys;
            switch (next() % 4) {
                case 0:
                case 1: {
                    int v = static_cast<int>(next() % 100000);
                    numbers.put(tree(k), v);
                    model[k] = v;
                    break;
                }
                case 2:
                    numbers.erase(tree(k));
                    model.erase(k);
                    break;
                default: {
                    auto it = model.find(k);
                    ASSERT_EQ(numbers.find(tree(k)), it == model.end() ? -1 : it->second) << "key " << k;
                }
            }
            if (step % 5000 == 4999) {
                ASSERT_EQ(numbers.size(), model.size());
                for (std::size_t j = 0; j < keys; ++j) {
                    auto it = model.find(j);
                    ASSERT_EQ(numbers.find(tree(j)), it == model.end() ? -1 : it->second) << "key " << j;
                }
            }
        }
        numbers.clear();
        EXPECT_EQ(numbers.size(), 0u);
        EXPECT_EQ(numbers.find(tree(0)), -1);
        numbers.put(tree(1), 5);
        EXPECT_EQ(numbers.find(tree(1)), 5);
    }
    // A null tree has no number and takes none.
    TreeNumbers numbers;
    numbers.put(nullptr, 3);
    EXPECT_EQ(numbers.find(nullptr), -1);
    EXPECT_EQ(numbers.size(), 0u);
}

// The facts a relation with a constant gives about the other relations of
// its operand with constants: each must follow from it for every value of
// the operand (only the values at and beside the constants can tell the
// relations apart, so those are tried), and the plain cases must be found.
namespace {

struct RelationCase {
    const char* var;  // "x:i", "u:u", "l:l", "m:ul"
    std::uint16_t type;
    std::string op;
    std::int64_t constant;
};

std::string relation_text(const RelationCase& r) {
    const char* suffix = r.type == T_INT ? "i" : r.type == T_UINT ? "u" : r.type == T_LONG ? "l" : "ul";
    return "(" + r.op + " i " + r.var + " " + std::to_string(r.constant) + ":" + suffix + ")";
}

// Whether `bits` (the operand's value, cut to its width) satisfies the
// relation, as C compares in the relation's signedness.
bool holds(const RelationCase& r, std::uint64_t bits, int width) {
    std::uint64_t mask = width == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    std::uint64_t ub = bits & mask, uc = static_cast<std::uint64_t>(r.constant) & mask;
    auto sext = [width](std::uint64_t u) {
        return width == 16 ? static_cast<std::int64_t>(static_cast<std::int16_t>(u))
                           : static_cast<std::int64_t>(static_cast<std::int32_t>(u));
    };
    std::int64_t sb = sext(ub), sc = sext(uc);
    const std::string& op = r.op;
    if (op == "==") return ub == uc;
    if (op == "!=") return ub != uc;
    if (op == "<") return sb < sc;
    if (op == "<=") return sb <= sc;
    if (op == ">") return sb > sc;
    if (op == ">=") return sb >= sc;
    if (op == "u<") return ub < uc;
    if (op == "u<=") return ub <= uc;
    if (op == "u>") return ub > uc;
    return ub >= uc;  // "u>="
}

struct RelationFacts : Fixture {
    std::vector<RelationCase> cases;
    // The facts of case i with the given sense.
    TripleSet facts_of(std::size_t i, bool sense) {
        TripleSet facts = df->empty_set();
        add_relation_facts(*df, *stmt(i)->right, sense, facts);
        return facts;
    }
    bool has(const TripleSet& facts, std::size_t j) {
        return facts.test(df->fact_bit(df->depnum(stmt(j)->right.get())));
    }
    void load_cases() {
        std::vector<std::string> texts;
        for (const RelationCase& r : cases) texts.push_back("(= i w:i " + relation_text(r) + ")");
        load(texts);
        build_relations(*df);
    }
};

}  // namespace

TEST(FoldTests, RelationFactsFollowFromTheirRelation) {
    struct Var {
        const char* name;
        std::uint16_t type;
        int width;
        std::vector<std::string> ops;
        std::vector<std::int64_t> pool;
    };
    const std::vector<std::string> sig = {"==", "!=", "<", "<=", ">", ">="};
    const std::vector<std::string> uns = {"==", "!=", "u<", "u<=", "u>", "u>="};
    const Var vars[] = {
        {"x:i", T_INT, 16, sig, {-32768, -32767, -2, -1, 0, 1, 2, 5, 6, 7, 32766, 32767}},
        {"u:u", T_UINT, 16, uns, {0, 1, 2, 5, 6, 32767, 32768, 65534, 65535}},
        {"l:l", T_LONG, 32, sig, {-2147483648LL, -2147483647LL, -1, 0, 1, 5, 6, 70000, 2147483646LL, 2147483647LL}},
        {"m:ul", T_ULONG, 32, uns, {0, 1, 5, 6, 70000, 2147483648LL, 4294967294LL, 4294967295LL}},
    };
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; round < 6; ++round) {
        RelationFacts f;
        for (const Var& v : vars)
            for (int k = 0; k < 40; ++k) {
                std::int64_t c = v.pool[next() % v.pool.size()];
                if (next() % 4 == 0) c += static_cast<std::int64_t>(next() % 7) - 3;
                std::int64_t lo = v.pool.front(), hi = v.pool.back();
                c = c < lo ? lo : c > hi ? hi : c;
                f.cases.push_back({v.name, v.type, v.ops[next() % v.ops.size()], c});
            }
        f.load_cases();
        for (std::size_t i = 0; i < f.cases.size(); ++i) {
            const RelationCase& p = f.cases[i];
            int width = p.type == T_INT || p.type == T_UINT ? 16 : 32;
            // The operand's values at and beside every constant of its cases.
            std::vector<std::uint64_t> values = {0};
            for (const RelationCase& r : f.cases)
                if (std::string(r.var) == p.var)
                    for (int d = -1; d <= 1; ++d) values.push_back(static_cast<std::uint64_t>(r.constant + d));
            for (bool sense : {true, false}) {
                TripleSet facts = f.facts_of(i, sense);
                for (std::size_t j = 0; j < f.cases.size(); ++j) {
                    if (!f.has(facts, j)) continue;
                    const RelationCase& q = f.cases[j];
                    ASSERT_EQ(std::string(q.var), p.var) << relation_text(p) << " gave " << relation_text(q);
                    for (std::uint64_t v : values)
                        ASSERT_FALSE(holds(p, v, width) == sense && !holds(q, v, width))
                            << relation_text(p) << (sense ? "" : " false") << " gave " << relation_text(q)
                            << ", which fails for " << v;
                }
            }
        }
    }
}

TEST(FoldTests, RelationFactsOfPlainCases) {
    struct Row {
        RelationCase premise;
        bool sense;
        std::vector<RelationCase> implied, not_implied;
    };
    const Row rows[] = {
        {{"x:i", T_INT, ">", 10}, true,
         {{"x:i", T_INT, ">", 5}, {"x:i", T_INT, ">=", 11}, {"x:i", T_INT, "!=", 3}, {"x:i", T_INT, ">", 10}},
         {{"x:i", T_INT, ">", 11}, {"x:i", T_INT, ">=", 12}, {"x:i", T_INT, "!=", 20}}},
        {{"x:i", T_INT, "<", 10}, true,
         {{"x:i", T_INT, "<=", 9}, {"x:i", T_INT, "<", 20}, {"x:i", T_INT, "!=", 10}, {"x:i", T_INT, "<=", 32766}},
         // x <= 32767 always holds: not a fact.
         {{"x:i", T_INT, "<=", 8}, {"x:i", T_INT, "<", 9}, {"x:i", T_INT, "!=", 9}, {"x:i", T_INT, "<=", 32767}}},
        {{"x:i", T_INT, "<=", 10}, false,  // x > 10
         {{"x:i", T_INT, ">=", 11}, {"x:i", T_INT, "!=", -5}},
         {{"x:i", T_INT, ">=", 12}}},
        {{"x:i", T_INT, "==", -3}, true,
         {{"x:i", T_INT, "<=", -3}, {"x:i", T_INT, "<", -2}, {"x:i", T_INT, ">=", -3}, {"x:i", T_INT, ">", -4},
          {"x:i", T_INT, "!=", 3}},
         {{"x:i", T_INT, "<", -3}, {"x:i", T_INT, ">", -3}, {"x:i", T_INT, "!=", -3}}},
        {{"u:u", T_UINT, "u>", 65533}, true,
         {{"u:u", T_UINT, "u>=", 65534}, {"u:u", T_UINT, "u>", 100}, {"u:u", T_UINT, "!=", 7}},
         {{"u:u", T_UINT, "u>", 65534}, {"u:u", T_UINT, "u>=", 0}}},
        {{"u:u", T_UINT, "==", 65535}, true,
         {{"u:u", T_UINT, "u>", 3}, {"u:u", T_UINT, "u>=", 65535}},
         {{"u:u", T_UINT, "u<", 65535}}},
        {{"l:l", T_LONG, ">=", 70000}, true,
         {{"l:l", T_LONG, ">", 69999}, {"l:l", T_LONG, ">=", -1}, {"l:l", T_LONG, "!=", 5}},
         {{"l:l", T_LONG, ">", 70000}}},
        {{"m:ul", T_ULONG, "u<", 2147483648LL}, true,
         {{"m:ul", T_ULONG, "u<=", 2147483647LL}, {"m:ul", T_ULONG, "!=", 4294967295LL}},
         {{"m:ul", T_ULONG, "u<", 2147483647LL}}},
    };
    for (const Row& r : rows) {
        RelationFacts f;
        f.cases.push_back(r.premise);
        for (const RelationCase& c : r.implied) f.cases.push_back(c);
        for (const RelationCase& c : r.not_implied) f.cases.push_back(c);
        f.load_cases();
        TripleSet facts = f.facts_of(0, r.sense);
        std::string what = relation_text(r.premise) + (r.sense ? "" : " false");
        for (std::size_t j = 1; j < f.cases.size(); ++j)
            EXPECT_EQ(f.has(facts, j), j <= r.implied.size()) << what << " and " << relation_text(f.cases[j]);
    }
}
