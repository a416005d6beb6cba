// The last global passes on small flow graphs written as text. Live-range
// renaming: which occurrences of a local end up naming one variable, the
// names of the new variables and the debug lines. Induction-variable
// merging: the variables whose uses take their one constant.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "optimize/fold.hpp"
#include "optimize/merge.hpp"
#include "optimize/rename.hpp"
#include "optimize/tests/tree_text.hpp"

using namespace kv::refine;
using namespace kv::icode;

namespace {

using kv::refine::testing::parse_tree;

std::string if_stmt(const std::string& test, int nonzero, int zero) {
    return "(if i " + test + " (list i (label i " + std::to_string(nonzero) + ") (label i " +
           std::to_string(zero) + ")))";
}
std::string branch(int label) { return "(branch i (label i " + std::to_string(label) + "))"; }

// Symbols take the number of their letter: locals x, y (int), u
// (unsigned), p (pointer to int); globals c, g (int). New symbols come
// after 'z'.
struct Graph {
    Context ctx;
    FlowGraph g;
    Graph() {
        ctx.opt.level = 2;
        for (std::uint32_t id = 1; id <= 'z'; ++id) {
            Symbol& s = ctx.symbols.emplace_back();
            s.id = id;
            s.rec.name = "_" + std::string(1, static_cast<char>(id));
            s.rec.storage_class = C_EXT;
            s.rec.stype = T_INT;
        }
        ctx.fn.symbol = &ctx.symbols['f' - 1];
        for (char c : {'x', 'y', 'u', 'p'}) {
            Symbol& s = ctx.symbols[static_cast<std::size_t>(c) - 1];
            s.rec.storage_class = C_AUTO;
            s.rec.stype = c == 'p' ? 0x14u : static_cast<std::uint32_t>(c == 'u' ? T_UINT : T_INT);
            s.rec.size = 16;
            s.level = 2;
            ctx.fn.locals.push_back(&s);
        }
    }
    void add(int label, const std::vector<std::string>& stmts) {
        g.layout.push_back(std::make_unique<Block>());
        Block& b = *g.layout.back();
        b.labels.push_back(label);
        g.label_block[label] = &b;
        std::uint16_t line = static_cast<std::uint16_t>(label * 10);
        for (const std::string& s : stmts) {
            Stmt st;
            if (s.rfind("ret ", 0) == 0)
                st.tree = make_node(RETURN, T_INT, parse_tree("f:i"), parse_tree(s.substr(4)));
            else
                st.tree = parse_tree(s);
            st.line = st.rline = line++;
            b.stmts.push_back(std::move(st));
        }
        if (!g.entry) g.entry = &b;
    }
    ~Graph() {
        for (auto& b : g.layout)
            for (Stmt& s : b->stmts) free_tree(std::move(s.tree));
    }
    // Every occurrence of the variable first named `letter`, in statement
    // order (a node before its left operand, then its right): 'x' while it
    // names the original symbol, A, B, ... for new symbols in the order met.
    std::string occurrences(char letter, const std::vector<std::uint32_t>& renamed) const {
        std::map<std::uint32_t, char> names;
        std::string out;
        std::vector<const Tree*> stack;
        for (const auto& b : g.layout)
            for (const Stmt& s : b->stmts) {
                stack.push_back(s.tree.get());
                while (!stack.empty()) {
                    const Tree* t = stack.back();
                    stack.pop_back();
                    if (!t) continue;
                    if (t->node.op == NAME) {
                        std::uint32_t id = t->node.value;
                        if (id == static_cast<std::uint32_t>(letter)) {
                            out += letter;
                        } else {
                            bool mine = false;
                            for (std::uint32_t r : renamed) mine = mine || r == id;
                            if (mine) {
                                if (!names.count(id)) names[id] = static_cast<char>('A' + names.size());
                                out += names[id];
                            }
                        }
                    }
                    stack.push_back(t->right.get());
                    stack.push_back(t->left.get());
                }
            }
        return out;
    }
    // Every block's statements, a line each, blocks ended by "--".
    std::string text() const {
        std::string out;
        for (const auto& b : g.layout) {
            for (const Stmt& s : b->stmts)
                out += (s.tree->node.op == RETURN ? "ret " + kv::refine::testing::tree_text(s.tree->right.get())
                                                   : kv::refine::testing::tree_text(s.tree.get())) + "\n";
            out += "--\n";
        }
        return out;
    }
    // The new symbols that are copies of `letter`.
    std::vector<std::uint32_t> copies_of(char letter) const {
        std::vector<std::uint32_t> out;
        for (std::size_t i = 'z'; i < ctx.symbols.size(); ++i)
            if (ctx.symbols[i].rec.name == "_" + std::string(1, letter)) out.push_back(ctx.symbols[i].id);
        return out;
    }
};

TEST(RenameSymbols, DefinitionsThatReachACommonUseShareAVariable) {
    struct Row {
        const char* what;
        std::vector<std::vector<std::string>> blocks;  // labels 1, 2, 3, ...
        const char* x;                                 // occurrences of x afterwards
        bool made;
    };
    const Row rows[] = {
        {"straight line: two ranges",
         {{"(= i x:i 1:i)", "(= i g:i x:i)", "(= i x:i 2:i)", "(= i g:i (+ i g:i x:i))", "ret 0:i"}},
         "AABB", true},
        {"both arms of an if/else reach one use: one range",
         {{if_stmt("c:i", 2, 3)}, {"(= i x:i 1:i)", branch(4)}, {"(= i x:i 2:i)", branch(4)}, {"ret x:i"}},
         "xxx", false},
        {"x = x + 1 is no definition: it belongs to the range reaching it",
         {{"(= i x:i 1:i)", "(= i g:i x:i)", "(= i x:i (+ i x:i 1:i))", "(= i g:i x:i)", "(= i x:i 5:i)",
           "(= i g:i x:i)", "ret 0:i"}},
         "AAAAABB", true},
        {"a variable whose address is taken is never split",
         {{"(= p p:p (addr p x:i))", "(= i x:i 1:i)", "(= i g:i x:i)", "(= i x:i 2:i)", "(= i g:i x:i)", "ret 0:i"}},
         "xxxxx", false},
        {"a loop: the entry value and the value stored in the body meet at the head",
         {{"(= i x:i 0:i)", branch(2)}, {"(= i g:i x:i)", "(= i x:i 3:i)", if_stmt("c:i", 2, 3)}, {"ret 0:i"}},
         "xxx", false},
        {"a use no definition reaches keeps the variable",
         {{"(= i g:i x:i)", "(= i x:i 1:i)", "(= i g:i x:i)", branch(2)}, {"(= i x:i 2:i)", "ret x:i"}},
         "xAABB", true},
        {"a store under && leaves the variable alone",
         {{"(= i x:i 1:i)", "(= i g:i x:i)", "(&& i c:i (= i x:i 2:i))", "(= i g:i x:i)", "ret 0:i"}},
         "xxxx", false},
        {"a store under ?: leaves the variable alone",
         {{"(= i x:i 1:i)", "(= i g:i x:i)", "(? i c:i (: i (= i x:i 2:i) 0:i))", "(= i g:i x:i)", "ret 0:i"}},
         "xxxx", false},
        {"a range before a loop and one inside it",
         {{"(= i x:i 1:i)", "(= i g:i x:i)", branch(2)},
          {"(= i x:i 2:i)", "(= i g:i x:i)", if_stmt("c:i", 2, 3)},
          {"ret 0:i"}},
         "AABB", true},
        {"x++ reads and writes the range reaching it",
         {{"(= i x:i 1:i)", "(++ i x:i 1:i)", "(= i g:i x:i)", "(= i x:i 7:i)", "ret x:i"}},
         "AAABB", true},
    };
    for (const Row& row : rows) {
        Graph t;
        int label = 1;
        for (const auto& b : row.blocks) t.add(label++, b);
        link_blocks(t.ctx, t.g);
        bool made = rename_live_ranges(t.ctx, t.g);
        EXPECT_EQ(made, row.made) << row.what;
        EXPECT_EQ(t.occurrences('x', t.copies_of('x')), row.x) << row.what;
        // Every new symbol is a local of the function and a copy of x.
        for (std::uint32_t id : t.copies_of('x')) {
            const Symbol& s = t.ctx.symbols[id - 1];
            EXPECT_EQ(s.rec.storage_class, C_AUTO) << row.what;
            EXPECT_EQ(s.level, 2) << row.what;
            bool listed = false;
            for (const Symbol* l : t.ctx.fn.locals) listed = listed || l->id == id;
            EXPECT_TRUE(listed) << row.what;
        }
    }
}

TEST(RenameSymbols, NamesAndDebugLinesUnderComments) {
    Graph t;
    t.ctx.opt.comments = true;
    t.ctx.opt.debug = 2;
    std::FILE* odb = std::tmpfile();
    ASSERT_NE(odb, nullptr);
    t.ctx.odb = odb;
    t.add(1, {"(= i x:i 1:i)", "(= i g:i x:i)", branch(2)});
    t.add(2, {"(= i x:i 2:i)", "(= i g:i x:i)", "ret 0:i"});
    link_blocks(t.ctx, t.g);
    ASSERT_TRUE(rename_live_ranges(t.ctx, t.g));
    // Ranges are numbered from their count downward, the newest definition first.
    ASSERT_EQ(t.ctx.symbols.size(), std::size_t{'z'} + 2);
    EXPECT_EQ(t.ctx.symbols['z'].rec.name, "N$2_x");
    EXPECT_EQ(t.ctx.symbols['z' + 1].rec.name, "N$1_x");
    EXPECT_EQ(t.g.layout[1]->stmts[0].tree->left->node.value, t.ctx.symbols['z'].id);
    EXPECT_EQ(t.g.layout[0]->stmts[0].tree->left->node.value, t.ctx.symbols['z' + 1].id);
    std::rewind(odb);
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, odb)) text += buf;
    std::fclose(odb);
    t.ctx.odb = nullptr;
    EXPECT_NE(text.find("\n\n\t\t\t---------- ENTERING 'rename_symbols' --------\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nThere are 2 assignments to 1 multiply-assigned candidates.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   line 10\tbb 1:\t"), std::string::npos) << text;
    EXPECT_NE(text.find("   line 20\tbb 2:\t"), std::string::npos) << text;
    EXPECT_NE(text.find("\n    _x has 2 disjoint live ranges.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("        1 -- line 20\tbb 2:\t"), std::string::npos) << text;
    EXPECT_NE(text.find("        0 -- line 10\tbb 1:\t"), std::string::npos) << text;
}

TEST(RenameSymbols, WithoutCommentsTheCopiesKeepTheName) {
    Graph t;
    t.add(1, {"(= i x:i 1:i)", "(= i g:i x:i)", "(= i x:i 2:i)", "(= i g:i x:i)", "ret 0:i"});
    link_blocks(t.ctx, t.g);
    ASSERT_TRUE(rename_live_ranges(t.ctx, t.g));
    EXPECT_EQ(t.copies_of('x').size(), 2u);
}

TEST(MergeSymbols, AVariableOfOneConstantNeverIncrementedTakesIt) {
    struct Row {
        const char* what;
        std::vector<std::string> b1, b2;  // block 3 returns x
        std::string expected;             // all three blocks afterwards; empty: unchanged
    };
    const std::string to2 = if_stmt("c:i", 2, 3);
    const Row rows[] = {
        {"5 stored in two places: every use is 5",
         {"(= i x:i 5:i)", "(= i g:i (+ i x:i 1:i))", to2}, {"(= i x:i 5:i)", "(= i g:i x:i)", branch(3)},
         "(= i x:i 5:i)\n(= i g:i 6:i)\n" + to2 + "\n--\n(= i x:i 5:i)\n(= i g:i 5:i)\n" + branch(3) +
             "\n--\nret 5:i\n--\n"},
        {"two different constants: nothing", {"(= i x:i 5:i)", "(= i g:i x:i)", to2},
         {"(= i x:i 6:i)", branch(3)}, ""},
        {"an increment makes it an induction variable", {"(= i x:i 5:i)", "(= i g:i x:i)", to2},
         {"(= i x:i (+ i x:i 1:i))", branch(3)}, ""},
        {"a compound assignment disqualifies it", {"(= i x:i 5:i)", "(= i g:i x:i)", to2},
         {"(+= i x:i 1:i)", branch(3)}, ""},
        {"a store inside another statement disqualifies it", {"(= i x:i 5:i)", "(= i g:i x:i)", to2},
         {"(= i g:i (= i x:i 5:i))", branch(3)}, ""},
        {"two inits in one block disqualify it", {"(= i x:i 5:i)", "(= i g:i x:i)", "(= i x:i 5:i)", to2},
         {branch(3)}, ""},
        {"its address taken: nothing", {"(= i x:i 5:i)", "(= p p:p (addr p x:i))", to2},
         {"(= i x:i 5:i)", branch(3)}, ""},
        {"a value read from memory: nothing", {"(= i x:i g:i)", "(= i g:i 2:i)", to2},
         {"(= i x:i g:i)", branch(3)}, ""},
    };
    for (const Row& row : rows) {
        Graph t;
        t.add(1, row.b1);
        t.add(2, row.b2);
        t.add(3, {"ret x:i"});
        link_blocks(t.ctx, t.g);
        std::string before = t.text();
        bool changed = merge_constant_srivs(t.ctx, t.g);
        EXPECT_EQ(t.text(), row.expected.empty() ? before : row.expected) << row.what;
        EXPECT_EQ(changed, !row.expected.empty()) << row.what;
    }
}

TEST(MergeSymbols, AnUnsignedVariableOnlyStepsByConstants) {
    // u = 5 is an init of an unsigned variable: it is disqualified, so its
    // uses keep it even though every store gives 5.
    Graph t;
    t.add(1, {"(= u u:u 5:u)", "(= u g:u u:u)", if_stmt("c:i", 2, 3)});
    t.add(2, {"(= u u:u 5:u)", branch(3)});
    t.add(3, {"ret (conv i u:u)"});
    link_blocks(t.ctx, t.g);
    std::string before = t.text();
    EXPECT_FALSE(merge_constant_srivs(t.ctx, t.g));
    EXPECT_EQ(t.text(), before);
}

// The new symbols of merging, made after 'z', written as A, B, ... in the
// order they were made, so the text shows which temporary is which.
std::string merged_text(Graph& t) {
    std::vector<Tree*> stack;
    for (auto& b : t.g.layout)
        for (Stmt& s : b->stmts) stack.push_back(s.tree.get());
    while (!stack.empty()) {
        Tree* n = stack.back();
        stack.pop_back();
        if (!n) continue;
        if (n->node.op == NAME && n->node.value > 'z') n->node.value = 'A' + (n->node.value - 'z' - 1);
        stack.push_back(n->left.get());
        stack.push_back(n->right.get());
    }
    return t.text();
}

TEST(MergeSymbols, AnIndexUsedOnlyToSubscriptBecomesOnePointer) {
    // x counts a loop (block 2) from 0 by a step; every use of x is an
    // address &a + x * scale (+ k). The accesses take one pointer A = the
    // first access's address at x's init, stepped by the step times the
    // scale in words; an access through another array adds the word
    // difference of the two arrays, kept in B (set after the init).
    struct Row {
        const char* what;
        std::vector<std::string> b2;       // the loop's body before its test
        std::string expected;              // the three blocks afterwards; empty: unchanged
        std::vector<std::string> names;    // the new symbols' names
    };
    auto at = [](const std::string& array, const std::string& index, int bits) {
        return "(u* i (+ p (addr p " + array + ":i) (pmconv i " + index + " " + std::to_string(bits) + ":i)))";
    };
    const std::string loop = if_stmt("c:i", 2, 3);
    const Row rows[] = {
        // The value is walked before the target: b[x] is the first use.
        {"a[x] = b[x]: one pointer, a reached through the difference",
         {"(= i " + at("a", "x:i", 16) + " " + at("b", "x:i", 16) + ")", "(+= i x:i 1:i)"},
         "(= p A:p (addr p b:i))\n(= i B:i (- i (addr p a:i) (addr p b:i)))\n" + branch(2) +
             "\n--\n(= i (deref i (+ p A:p B:i)) (deref i A:p))\n(+= p A:p 1:i)\n" + loop + "\n--\nret 0:i\n--\n",
         {"W$1", "Q$2"}},
        {"a[x + 1] = a[x]: one array at two offsets, a constant difference",
         {"(= i " + at("a", "(+ i x:i 1:i)", 16) + " " + at("a", "x:i", 16) + ")", "(+= i x:i 1:i)"},
         "(= p A:p (addr p a:i))\n" + branch(2) + "\n--\n(= i (deref i (+ p A:p 1:i)) (deref i A:p))\n(+= p A:p 1:i)\n" +
             loop + "\n--\nret 0:i\n--\n",
         {"W$1"}},
        {"two words an element and a step of 3: the pointer steps by 6",
         {"(= i " + at("a", "x:i", 32) + " g:i)", "(= i x:i (+ i x:i 3:i))"},
         "(= p A:p (addr p a:i))\n" + branch(2) + "\n--\n(= i (deref i A:p) g:i)\n(+= p A:p 6:i)\n" + loop +
             "\n--\nret 0:i\n--\n",
         {"W$1"}},
        {"x-- stepping down", {"(= i " + at("a", "x:i", 16) + " g:i)", "(-- i x:i 1:i)"},
         "(= p A:p (addr p a:i))\n" + branch(2) + "\n--\n(= i (deref i A:p) g:i)\n(+= p A:p -1:i)\n" + loop +
             "\n--\nret 0:i\n--\n",
         {"W$1"}},
        {"x also read as a value: nothing",
         {"(= i " + at("a", "x:i", 16) + " x:i)", "(+= i x:i 1:i)"}, "", {}},
        {"x compared in the loop's test: nothing",
         {"(= i " + at("a", "x:i", 16) + " g:i)", "(+= i x:i 1:i)", "(= i g:i (< i x:i 5:i))"}, "", {}},
        {"two scales: nothing",
         {"(= i " + at("a", "x:i", 16) + " " + at("b", "x:i", 32) + ")", "(+= i x:i 1:i)"}, "", {}},
        {"a base that changes in the loop: nothing",
         {"(= i (u* i (+ p p:p (pmconv i x:i 16:i))) g:i)", "(+= i x:i 1:i)", "(+= p p:p 1:i)"}, "", {}},
        {"a step other than by a constant disqualifies x",
         {"(= i " + at("a", "x:i", 16) + " g:i)", "(+= i x:i g:i)"}, "", {}},
    };
    for (const Row& row : rows) {
        Graph t;
        t.add(1, {"(= i x:i 0:i)", branch(2)});
        std::vector<std::string> b2 = row.b2;
        b2.push_back(loop);
        t.add(2, b2);
        t.add(3, {"ret 0:i"});
        // p is set once before the loop from memory, so it is no known base.
        if (std::string(row.what).find("base that changes") != std::string::npos)
            t.g.layout[0]->stmts.insert(t.g.layout[0]->stmts.begin(), Stmt{parse_tree("(= p p:p (pconv p g:i))")});
        link_blocks(t.ctx, t.g);
        std::string before = t.text();
        std::size_t symbols = t.ctx.symbols.size();
        bool changed = merge_induction_variables(t.ctx, t.g);
        EXPECT_EQ(changed, !row.expected.empty()) << row.what;
        std::vector<std::string> names;
        for (std::size_t i = symbols; i < t.ctx.symbols.size(); ++i) names.push_back(t.ctx.symbols[i].rec.name);
        EXPECT_EQ(names, row.names) << row.what;
        EXPECT_EQ(merged_text(t), row.expected.empty() ? before : row.expected) << row.what;
    }
}

TEST(MergeSymbols, TheGroupsOfTheDebugFile) {
    // x and y both count the loop by one; the group dump lists both with
    // their inits, increments and uses.
    Graph t;
    char* buf = nullptr;
    std::size_t len = 0;
    t.ctx.odb = open_memstream(&buf, &len);
    t.add(1, {"(= i x:i 0:i)", "(= i y:i 1:i)", branch(2)});
    t.add(2, {"(= i g:i (+ i x:i y:i))", "(+= i x:i 1:i)", "(+= i y:i 1:i)", if_stmt("c:i", 2, 3)});
    t.add(3, {"ret 0:i"});
    link_blocks(t.ctx, t.g);
    EXPECT_FALSE(merge_induction_variables(t.ctx, t.g));
    std::fclose(t.ctx.odb);
    t.ctx.odb = nullptr;
    std::string out(buf, len);
    std::free(buf);
    EXPECT_EQ(out,
              "SRIV GROUP (2):\n"
              "\t05 _x\n\t\t\tinit: (BB 1) x = 0\n\t\t\tincr: (BB 2) ++x\n\n\t\t\tuse: (BB 2) x\n"
              "\t05 _y\n\t\t\tinit: (BB 1) y = 1\n\t\t\tincr: (BB 2) ++y\n\n\t\t\tuse: (BB 2) y\n");
}

TEST(MergeSymbols, ATestOnOneMemberOfAGroupMovesToAnother) {
    // x (int, from 0 by 1) and a second member y or p step in lockstep in
    // block 2, whose test is on x. The test is x's only use, so skew (0)
    // comes first: x starts at minus the bound and is compared with 0. The
    // test then moves to the other member with the bound (0 - init x) *
    // (its step / x's step) + its init; a pointer compares unsigned
    // against a 'Q' temporary holding the bound, set after x's init.
    struct Row {
        const char* what;
        std::vector<std::string> b1, b2;  // block 2 ends in the loop's test on x
        std::string test;                  // x's relation
        std::string expected;              // blocks 1 and 2 afterwards
    };
    const Row rows[] = {
        {"onto a pointer", {"(= i x:i 0:i)", "(= p p:p (addr p a:i))"},
         {"(= i (deref i p:p) g:i)", "(+= p p:p 1:i)", "(+= i x:i 1:i)"}, "(< i x:i 10:i)",
         "(= i x:i -10:i)\n(= p A:p (+ p (addr p a:i) 10:i))\n(= p p:p (addr p a:i))\n" + branch(2) +
             "\n--\n(= i (deref i p:p) g:i)\n(+= p p:p 1:i)\n(+= i x:i 1:i)\n" + if_stmt("(u< i p:p A:p)", 2, 3) +
             "\n--\n"},
        {"onto an int stepping twice as fast", {"(= i x:i 0:i)", "(= i y:i 1:i)"},
         {"(= i g:i y:i)", "(+= i x:i 1:i)", "(+= i y:i 2:i)"}, "(< i x:i 10:i)",
         "(= i x:i -10:i)\n(= i y:i 1:i)\n" + branch(2) + "\n--\n(= i g:i y:i)\n(+= i x:i 1:i)\n(+= i y:i 2:i)\n" +
             if_stmt("(< i y:i 21:i)", 2, 3) + "\n--\n"},
        {"a negative ratio maps an inequality", {"(= i x:i 0:i)", "(= i y:i 100:i)"},
         {"(= i g:i y:i)", "(+= i x:i 1:i)", "(+= i y:i -2:i)"}, "(!= i x:i 10:i)",
         "(= i x:i -10:i)\n(= i y:i 100:i)\n" + branch(2) + "\n--\n(= i g:i y:i)\n(+= i x:i 1:i)\n(+= i y:i -2:i)\n" +
             if_stmt("(!= i y:i 80:i)", 2, 3) + "\n--\n"},
        // The rows below only skew x: its test stays on x.
        {"a negative ratio keeps an ordering", {"(= i x:i 0:i)", "(= i y:i 100:i)"},
         {"(= i g:i y:i)", "(+= i x:i 1:i)", "(+= i y:i -2:i)"}, "(< i x:i 10:i)",
         "(= i x:i -10:i)\n(= i y:i 100:i)\n" + branch(2) + "\n--\n(= i g:i y:i)\n(+= i x:i 1:i)\n(+= i y:i -2:i)\n" +
             if_stmt("(< i x:i 0:i)", 2, 3) + "\n--\n"},
        {"a bound out of the other's range", {"(= i x:i 0:i)", "(= i y:i 0:i)"},
         {"(= i g:i y:i)", "(+= i x:i 1:i)", "(+= i y:i 4:i)"}, "(< i x:i 10000:i)",
         "(= i x:i -10000:i)\n(= i y:i 0:i)\n" + branch(2) + "\n--\n(= i g:i y:i)\n(+= i x:i 1:i)\n(+= i y:i 4:i)\n" +
             if_stmt("(< i x:i 0:i)", 2, 3) + "\n--\n"},
        {"a step that is no power of two", {"(= i x:i 0:i)", "(= i y:i 0:i)"},
         {"(= i g:i y:i)", "(+= i x:i 1:i)", "(+= i y:i 3:i)"}, "(< i x:i 10:i)",
         "(= i x:i -10:i)\n(= i y:i 0:i)\n" + branch(2) + "\n--\n(= i g:i y:i)\n(+= i x:i 1:i)\n(+= i y:i 3:i)\n" +
             if_stmt("(< i x:i 0:i)", 2, 3) + "\n--\n"},
        {"increments apart with a use between: no group", {"(= i x:i 0:i)", "(= i y:i 0:i)"},
         {"(+= i x:i 1:i)", "(= i g:i y:i)", "(+= i y:i 2:i)"}, "(< i x:i 10:i)",
         "(= i x:i -10:i)\n(= i y:i 0:i)\n" + branch(2) + "\n--\n(+= i x:i 1:i)\n(= i g:i y:i)\n(+= i y:i 2:i)\n" +
             if_stmt("(< i x:i 0:i)", 2, 3) + "\n--\n"},
    };
    for (const Row& row : rows) {
        Graph t;
        std::vector<std::string> b1 = row.b1;
        b1.push_back(branch(2));
        t.add(1, b1);
        std::vector<std::string> b2 = row.b2;
        b2.push_back(if_stmt(row.test, 2, 3));
        t.add(2, b2);
        t.add(3, {"ret 0:i"});
        link_blocks(t.ctx, t.g);
        std::string before = t.text();
        bool changed = merge_induction_variables(t.ctx, t.g);
        EXPECT_EQ(changed, !row.expected.empty()) << row.what;
        EXPECT_EQ(merged_text(t), row.expected.empty() ? before : row.expected + "ret 0:i\n--\n") << row.what;
    }
}

TEST(MergeSymbols, PointersIntoOneObjectStepTogetherThroughOneBase) {
    // p and q (pointers to int) are set before the loop (block 2) into the
    // array a and stepped there by the same amount. q is rewritten through
    // p when that makes its accesses need no offset (benefit: +1 for an
    // offset that becomes 0, -1 for an offset 0 that does not stay 0; 3
    // when the two always hold the same address). p, a user variable,
    // becomes the temporary A as the base. Skewing comes first: a pointer
    // read only at one offset starts there and reads at offset 0. Across
    // arrays (q into b) only a copy joins: one pointer stored through once
    // at offset 0, the other only read at offset 0; the arrays' difference
    // is kept in the temporary B.
    struct Row {
        const char* what;
        std::string q_init;
        std::vector<std::string> b2;  // before the increments
        std::string q_step;
        std::string expected;         // blocks 1 and 2 afterwards; empty: unchanged
        std::string p_step = "(+= p p:p 1:i)";
    };
    const std::string loop = if_stmt("c:i", 2, 3);
    const Row rows[] = {
        // Skew (1): q's init adds 1 to a, and q[-1] then reads at offset 0.
        {"q = a + 1 read as q[-1]: through p with no offset", "(+ p (addr p a:i) 1:i)",
         {"(= i (deref i p:p) (deref i (+ p q:p -1:i)))"}, "(+= p q:p 1:i)",
         "(= p A:p (addr p a:i))\n(= p q:p (addr p a:i))\n" + branch(2) +
             "\n--\n(= i (deref i A:p) (deref i A:p))\n(+= p A:p 1:i)\n(+= p q:p 1:i)\n" + loop + "\n--\n"},
        // Both sums are 3; p reads *p and then steps by the size of what it
        // read, a candidate of the stepping access (2000), which outranks
        // q's use other than an access (300).
        {"the same address: q's uses name the base p", "(addr p a:i)",
         {"(= i (deref i p:p) (deref i (+ p q:p 2:i)))", "(= i g:i (!= i q:p 0:i))"}, "(+= p q:p 1:i)",
         "(= p A:p (addr p a:i))\n(= p q:p (addr p a:i))\n" + branch(2) +
             "\n--\n(= i (deref i A:p) (deref i (+ p A:p 2:i)))\n(= i g:i (!= i A:p 0:i))\n(+= p A:p 1:i)\n"
             "(+= p q:p 1:i)\n" +
             loop + "\n--\n"},
        // Stepped by 2 words, p is no such candidate: q's other use makes it the base.
        {"the same address, steps of 2: p's uses name the base q", "(addr p a:i)",
         {"(= i (deref i p:p) (deref i (+ p q:p 2:i)))", "(= i g:i (!= i q:p 0:i))"}, "(+= p q:p 2:i)",
         "(= p p:p (addr p a:i))\n(= p A:p (addr p a:i))\n" + branch(2) +
             "\n--\n(= i (deref i A:p) (deref i (+ p A:p 2:i)))\n(= i g:i (!= i A:p 0:i))\n(+= p p:p 2:i)\n"
             "(+= p A:p 2:i)\n" +
             loop + "\n--\n",
         "(+= p p:p 2:i)"},
        {"both read at offset 0: two pointers stay", "(+ p (addr p a:i) 1:i)",
         {"(= i (deref i p:p) (deref i q:p))"}, "(+= p q:p 1:i)", ""},
        // Skew (2) first makes q start at b + 2. Then the copy of one array
        // into the other: p, stored through once, joins q, only read; q, a
        // user variable, becomes the base A, and B holds a - (b + 2).
        {"another array, *p = q[2]: one pointer and the difference", "(addr p b:i)",
         {"(= i (deref i p:p) (deref i (+ p q:p 2:i)))"}, "(+= p q:p 1:i)",
         "(= p p:p (addr p a:i))\n(= i B:i (- i (addr p a:i) (+ p (addr p b:i) 2:i)))\n(= p A:p (+ p (addr p b:i) 2:i))\n" +
             branch(2) + "\n--\n(= i (deref i (+ p A:p B:i)) (deref i A:p))\n(+= p p:p 1:i)\n(+= p A:p 1:i)\n" + loop +
             "\n--\n"},
        {"another array, both only read: two pointers stay", "(addr p b:i)",
         {"(= i g:i (+ i (deref i p:p) (deref i q:p)))"}, "(+= p q:p 1:i)", ""},
        {"another array, p also read at offset 1: two pointers stay", "(addr p b:i)",
         {"(= i (deref i p:p) (deref i q:p))", "(= i g:i (deref i (+ p p:p 1:i)))"}, "(+= p q:p 1:i)", ""},
        {"another array, each accessed twice: two pointers stay", "(addr p b:i)",
         {"(= i (deref i p:p) (deref i q:p))", "(= i (deref i q:p) (deref i p:p))"}, "(+= p q:p 1:i)", ""},
        {"different steps: two pointers stay, q skewed to offset 0", "(addr p a:i)",
         {"(= i (deref i p:p) (deref i (+ p q:p 2:i)))"}, "(+= p q:p 2:i)",
         "(= p p:p (addr p a:i))\n(= p q:p (+ p (addr p a:i) 2:i))\n" + branch(2) +
             "\n--\n(= i (deref i p:p) (deref i q:p))\n(+= p p:p 1:i)\n(+= p q:p 2:i)\n" + loop + "\n--\n"},
    };
    for (const Row& row : rows) {
        Graph t;
        Symbol& q = t.ctx.symbols['q' - 1];
        q.rec.storage_class = C_AUTO;
        q.rec.stype = 0x14;
        q.rec.size = 16;
        q.level = 2;
        t.ctx.fn.locals.push_back(&q);
        std::vector<std::string> b1 = {"(= p p:p (addr p a:i))"};
        b1.push_back("(= p q:p " + row.q_init + ")");
        b1.push_back(branch(2));
        t.add(1, b1);
        std::vector<std::string> b2 = row.b2;
        b2.push_back(row.p_step);
        b2.push_back(row.q_step);
        b2.push_back(loop);
        t.add(2, b2);
        t.add(3, {"ret 0:i"});
        link_blocks(t.ctx, t.g);
        std::string before = t.text();
        bool changed = merge_induction_variables(t.ctx, t.g);
        EXPECT_EQ(changed, !row.expected.empty()) << row.what;
        EXPECT_EQ(merged_text(t), row.expected.empty() ? before : row.expected + "ret 0:i\n--\n") << row.what;
    }
}

TEST(MergeSymbols, AUseBeforeTheOtherInitKeepsItsPointer) {
    // Block 2 sets p and q to &a on every round of the outer loop, but reads
    // q between the two inits: there q still holds its value of the last
    // round (stepped in block 3), so that read may not move to p. q reads
    // *q and then steps by one word, so skewing it to its other offset
    // would cost that stepping access. q's other uses would gain nothing,
    // so q becomes the base (the temporary A) and p's accesses, always
    // equal to q's after both inits, move to it.
    Graph t;
    Symbol& q = t.ctx.symbols['q' - 1];
    q.rec.storage_class = C_AUTO;
    q.rec.stype = 0x14;
    q.rec.size = 16;
    q.level = 2;
    t.ctx.fn.locals.push_back(&q);
    t.add(1, {branch(2)});
    t.add(2, {"(= p p:p (addr p a:i))", "(= i g:i (deref i (+ p q:p 2:i)))", "(= p q:p (addr p a:i))", branch(3)});
    t.add(3, {"(= i (deref i p:p) (deref i q:p))", "(+= p p:p 1:i)", "(+= p q:p 1:i)", if_stmt("c:i", 3, 4)});
    t.add(4, {if_stmt("g:i", 2, 5)});
    t.add(5, {"ret 0:i"});
    link_blocks(t.ctx, t.g);
    ASSERT_TRUE(merge_induction_variables(t.ctx, t.g));
    EXPECT_EQ(merged_text(t), branch(2) + "\n--\n(= p p:p (addr p a:i))\n(= i g:i (deref i (+ p A:p 2:i)))\n"
                              "(= p A:p (addr p a:i))\n" + branch(3) +
                              "\n--\n(= i (deref i A:p) (deref i A:p))\n(+= p p:p 1:i)\n(+= p A:p 1:i)\n" +
                              if_stmt("c:i", 3, 4) + "\n--\n" + if_stmt("g:i", 2, 5) + "\n--\nret 0:i\n--\n");
}

}  // namespace

namespace {

// A run of merging on a graph with the debug file open: the statements
// afterwards (new symbols as A, B, ...), the new symbols' names and the
// debug text.
struct MergeRun {
    std::string text, odb;
    std::vector<std::string> names;
    bool changed = false;
};
MergeRun run_merge(Graph& t) {
    char* buf = nullptr;
    std::size_t len = 0;
    t.ctx.odb = open_memstream(&buf, &len);
    link_blocks(t.ctx, t.g);
    std::size_t symbols = t.ctx.symbols.size();
    MergeRun out;
    out.changed = merge_induction_variables(t.ctx, t.g);
    std::fclose(t.ctx.odb);
    t.ctx.odb = nullptr;
    out.odb.assign(buf, len);
    std::free(buf);
    for (std::size_t i = symbols; i < t.ctx.symbols.size(); ++i) out.names.push_back(t.ctx.symbols[i].rec.name);
    out.text = merged_text(t);
    return out;
}

// The local `letter` becomes an automatic pointer of the given type word.
void local_pointer(Graph& t, char letter, std::uint32_t type) {
    Symbol& s = t.ctx.symbols[static_cast<std::size_t>(letter) - 1];
    s.rec.storage_class = C_AUTO;
    s.rec.stype = type;
    s.rec.size = 16;
    s.level = 2;
    t.ctx.fn.locals.push_back(&s);
}

TEST(MergeSymbols, AccessesFarApartMoveToACopyThatSkewingStartsThere) {
    // p (pointer to int, one init in block 1, never stepped) is read in
    // block 2. A use at least 16 words (the stride's bits) above the lowest
    // offset moves to a copy A of p, set by a copy of p's init right after
    // it; a 'Q' temporary when the init is a constant address, else 'W'
    // and only when at least two uses move and two stay. Skew (2) then
    // starts the copy at its highest offset (the top one on a tie), so its
    // accesses come out at offset 0 and below.
    struct Row {
        const char* what;
        std::string init;
        std::vector<std::string> b2;
        std::string expected;           // both blocks afterwards; empty: unchanged
        std::vector<std::string> names;
        std::string trace;              // a piece of the debug text
    };
    auto deref = [](int k) {
        return k == 0 ? std::string("(deref i p:p)") : "(deref i (+ p p:p " + std::to_string(k) + ":i))";
    };
    const std::string sum3 = "(= i g:i (+ i (+ i " + deref(0) + " " + deref(1) + ") " + deref(40) + "))";
    const Row rows[] = {
        {"p, p + 1 and p + 40 from &a: p + 40 moves and becomes *A", "(addr p a:i)", {sum3},
         "(= p p:p (addr p a:i))\n(= p A:p (+ p (addr p a:i) 40:i))\n" + branch(2) +
             "\n--\n(= i g:i (+ i (+ i (deref i p:p) (deref i (+ p p:p 1:i))) (deref i A:p)))\nret 0:i\n--\n",
         {"Q$1"},
         "\n\tSplitting SRIV _p ==> Q$1\n\t  New SRIV gets use p[40]\n\t  Old SRIV gets use p[1]\n"
         "\t  Old SRIV gets use *p\n\n\t(2) Skewing Q$1: high = 40, low = 40, skew = -40\n"},
        {"the same from a value read from memory: one use moving is not enough", "(pconv p g:i)", {sum3}, "",
         {}, ""},
        {"p + 40 and p + 41 from memory: a 'W' copy, started at its top offset", "(pconv p g:i)",
         {"(= i g:i (+ i (+ i " + deref(0) + " " + deref(1) + ") (+ i " + deref(40) + " " + deref(41) + ")))"},
         "(= p p:p (pconv p g:i))\n(= p A:p (+ p (pconv p g:i) 41:i))\n" + branch(2) +
             "\n--\n(= i g:i (+ i (+ i (deref i p:p) (deref i (+ p p:p 1:i))) (+ i (deref i (+ p A:p -1:i)) "
             "(deref i A:p))))\nret 0:i\n--\n",
         {"W$1"}, "\n\t(2) Skewing W$1: high = 41, low = 40, skew = -41\n"},
        // The copy's init adds 20 to a: skew (1) starts it at a (no access
        // is worse off), then (2) at its top offset, 41.
        {"a use that is no access keeps the lowest offset at 0", "(+ p (addr p a:i) 20:i)",
         {"(= i g:i (+ i " + deref(20) + " " + deref(21) + "))", "(= p q:p p:p)"},
         "(= p p:p (+ p (addr p a:i) 20:i))\n(= p A:p (+ p (addr p a:i) 41:i))\n" + branch(2) +
             "\n--\n(= i g:i (+ i (deref i (+ p A:p -1:i)) (deref i A:p)))\n(= p q:p p:p)\nret 0:i\n--\n",
         {"Q$1"},
         "\n\tSplitting SRIV _p ==> Q$1\n\t  New SRIV gets use p[21]\n\t  New SRIV gets use p[20]\n"
         "\t  Old SRIV gets use p\n\n\t(1) Skewing Q$1: high = 21, low = 20, skew = 20\n"
         "\n\t(2) Skewing Q$1: high = 41, low = 40, skew = -41\n"},
        {"accesses 15 words apart stay together", "(addr p a:i)",
         {"(= i g:i (+ i " + deref(0) + " " + deref(15) + "))", "(= i c:i " + deref(0) + ")"}, "", {}, ""},
    };
    for (const Row& row : rows) {
        Graph t;
        local_pointer(t, 'q', 0x14);
        t.add(1, {"(= p p:p " + row.init + ")", branch(2)});
        std::vector<std::string> b2 = row.b2;
        b2.push_back("ret 0:i");
        t.add(2, b2);
        std::string before = t.text();
        MergeRun r = run_merge(t);
        EXPECT_EQ(r.changed, !row.expected.empty()) << row.what;
        EXPECT_EQ(r.text, row.expected.empty() ? before : row.expected) << row.what;
        EXPECT_EQ(r.names, row.names) << row.what;
        EXPECT_NE(r.odb.find(row.trace), std::string::npos) << row.what << "\n" << r.odb;
        if (row.expected.empty()) EXPECT_EQ(r.odb.find("Splitting"), std::string::npos) << row.what;
    }
}

TEST(MergeSymbols, SkewingMakesTheMostUsedOffsetZero) {
    // x (int, from 0 by 1) or p (from &a or a + k by 1 word, or 2 words for
    // a pointer to long) in a loop, block 2. Skew (0): each use plus c has
    // the key -c and scores 10, each relation with c the key c and scores
    // 6; the best key (the first on a tie) becomes 0. Skew (1): an init
    // adding d to its object starts the pointer at the object when that
    // gives at least as many accesses offset 0 and d words are whole
    // elements. Skew (2): the top or bottom offset (rounded to whole
    // elements) when that gives more; 17 less for a pointer that reads *p
    // and then steps by the size of what it read.
    struct Row {
        const char* what;
        std::vector<std::string> b1;  // before the branch
        std::vector<std::string> b2;  // before the loop's test
        std::string expected;          // both blocks afterwards; empty: unchanged
        std::string trace;             // the skewing line; empty: none
    };
    const std::string loop = if_stmt("c:i", 2, 3);
    auto at = [](int k) {
        return k == 0 ? std::string("(deref i p:p)") : "(deref i (+ p p:p " + std::to_string(k) + ":i))";
    };
    const Row rows[] = {
        {"(0) x + 3 twice beats x < 5", {"(= i x:i 0:i)"},
         {"(= i g:i (+ i x:i 3:i))", "(= i y:i (+ i x:i 3:i))", "(= i g:i (< i x:i 5:i))", "(+= i x:i 1:i)"},
         "(= i x:i 3:i)\n" + branch(2) + "\n--\n(= i g:i x:i)\n(= i y:i x:i)\n(= i g:i (< i x:i 8:i))\n(+= i x:i 1:i)\n" +
             loop + "\n--\n",
         "\n\t(0) Skewing _x: high = 5, low = -3, skew = -3\n"},
        {"(0) two relations with 7 beat x + 2", {"(= i x:i 0:i)"},
         {"(= i g:i (+ i x:i 2:i))", "(= i y:i (== i x:i 7:i))", "(= i g:i (!= i x:i 7:i))", "(+= i x:i 1:i)"},
         "(= i x:i -7:i)\n" + branch(2) +
             "\n--\n(= i g:i (+ i x:i 9:i))\n(= i y:i (== i x:i 0:i))\n(= i g:i (!= i x:i 0:i))\n(+= i x:i 1:i)\n" +
             loop + "\n--\n",
         "\n\t(0) Skewing _x: high = 7, low = -2, skew = 7\n"},
        {"(0) a tie: the first key", {"(= i x:i 0:i)"},
         {"(= i g:i (+ i x:i 1:i))", "(= i y:i (+ i x:i 2:i))", "(+= i x:i 1:i)"},
         "(= i x:i 1:i)\n" + branch(2) + "\n--\n(= i g:i x:i)\n(= i y:i (+ i x:i 1:i))\n(+= i x:i 1:i)\n" + loop +
             "\n--\n",
         "\n\t(0) Skewing _x: high = -1, low = -2, skew = -1\n"},
        {"(0) a bare use: none", {"(= i x:i 0:i)"}, {"(= i g:i (+ i x:i 1:i))", "(= i y:i x:i)", "(+= i x:i 1:i)"},
         "", ""},
        {"(0) a relation with 0: none", {"(= i x:i 0:i)"},
         {"(= i g:i (+ i x:i 1:i))", "(= i y:i (< i x:i 0:i))", "(+= i x:i 1:i)"}, "", ""},
        // x < c read as x - k < c - k must not wrap: x has to start at a
        // constant and step towards c, and both ends must fit an int.
        {"(0) x stepped away from its bound: none", {"(= i x:i 0:i)"},
         {"(= i g:i (< i x:i 5:i))", "(+= i x:i -1:i)"}, "", ""},
        {"(0) x - 30000 from -30000 would wrap: none", {"(= i x:i -30000:i)"},
         {"(= i g:i (> i x:i 30000:i))", "(+= i x:i 1:i)"}, "", ""},
        {"(0) an equality may wrap", {"(= i x:i -30000:i)"},
         {"(= i g:i (== i x:i 30000:i))", "(+= i x:i 1:i)"},
         "(= i x:i 5536:i)\n" + branch(2) + "\n--\n(= i g:i (== i x:i 0:i))\n(+= i x:i 1:i)\n" + loop + "\n--\n",
         "\n\t(0) Skewing _x: high = 30000, low = 30000, skew = 30000\n"},
        {"(2) the top offset, two accesses there", {"(= p p:p (addr p a:i))"},
         {"(= i g:i (+ i " + at(3) + " " + at(1) + "))", "(= i y:i " + at(3) + ")", "(+= p p:p 1:i)"},
         "(= p p:p (+ p (addr p a:i) 3:i))\n" + branch(2) +
             "\n--\n(= i g:i (+ i (deref i p:p) (deref i (+ p p:p -2:i))))\n(= i y:i (deref i p:p))\n(+= p p:p 1:i)\n" +
             loop + "\n--\n",
         "\n\t(2) Skewing _p: high = 3, low = 1, skew = -3\n"},
        {"(2) the bottom offset, below 0", {"(= p p:p (addr p a:i))"},
         {"(= i g:i (+ i " + at(-2) + " " + at(3) + "))", "(= i y:i " + at(-2) + ")", "(+= p p:p 1:i)"},
         "(= p p:p (+ p (addr p a:i) -2:i))\n" + branch(2) +
             "\n--\n(= i g:i (+ i (deref i p:p) (deref i (+ p p:p 5:i))))\n(= i y:i (deref i p:p))\n(+= p p:p 1:i)\n" +
             loop + "\n--\n",
         "\n\t(2) Skewing _p: high = 3, low = -2, skew = 2\n"},
        {"(2) p[2] twice and *p stepped after: 30 - 17 is below 15", {"(= p p:p (addr p a:i))"},
         {"(= i g:i (+ i " + at(2) + " " + at(2) + "))", "(= i y:i " + at(0) + ")", "(+= p p:p 1:i)"}, "", ""},
        {"(2) the same stepped by 2 words: no stepping access, 30 beats 15", {"(= p p:p (addr p a:i))"},
         {"(= i g:i (+ i " + at(2) + " " + at(2) + "))", "(= i y:i " + at(0) + ")", "(+= p p:p 2:i)"},
         "(= p p:p (+ p (addr p a:i) 2:i))\n" + branch(2) +
             "\n--\n(= i g:i (+ i (deref i p:p) (deref i p:p)))\n(= i y:i (deref i (+ p p:p -2:i)))\n(+= p p:p 2:i)\n" +
             loop + "\n--\n",
         "\n\t(2) Skewing _p: high = 2, low = 0, skew = -2\n"},
        {"(1) a + 4 read at -4 twice and at 0 once: p starts at a", {"(= p p:p (+ p (addr p a:i) 4:i))"},
         {"(= i g:i (+ i " + at(-4) + " " + at(0) + "))", "(= i y:i " + at(-4) + ")", "(+= p p:p 2:i)"},
         "(= p p:p (addr p a:i))\n" + branch(2) +
             "\n--\n(= i g:i (+ i (deref i p:p) (deref i (+ p p:p 4:i))))\n(= i y:i (deref i p:p))\n(+= p p:p 2:i)\n" +
             loop + "\n--\n",
         "\n\t(1) Skewing _p: high = 0, low = -4, skew = 4\n"},
        {"(1) a + 1 read at -1 through a pointer to int", {"(= p p:p (+ p (addr p a:i) 1:i))"},
         {"(= i g:i " + at(-1) + ")", "(+= p p:p 2:i)"},
         "(= p p:p (addr p a:i))\n" + branch(2) + "\n--\n(= i g:i (deref i p:p))\n(+= p p:p 2:i)\n" + loop + "\n--\n",
         "\n\t(1) Skewing _p: high = -1, low = -1, skew = 1\n"},
        {"(1) the same through a pointer to long: 1 word is no whole element", {"(= p l:p (+ p (addr p a:i) 1:i))"},
         {"(= i g:i (deref i (+ p l:p -1:i)))", "(+= p l:p 2:i)"}, "", ""},
    };
    for (const Row& row : rows) {
        Graph t;
        local_pointer(t, 'l', 0x15);
        std::vector<std::string> b1 = row.b1;
        b1.push_back(branch(2));
        t.add(1, b1);
        std::vector<std::string> b2 = row.b2;
        b2.push_back(loop);
        t.add(2, b2);
        t.add(3, {"ret 0:i"});
        std::string before = t.text();
        MergeRun r = run_merge(t);
        EXPECT_EQ(r.changed, !row.expected.empty()) << row.what;
        EXPECT_EQ(r.text, row.expected.empty() ? before : row.expected + "ret 0:i\n--\n") << row.what;
        if (row.trace.empty())
            EXPECT_EQ(r.odb.find("Skewing"), std::string::npos) << row.what << "\n" << r.odb;
        else
            EXPECT_NE(r.odb.find(row.trace), std::string::npos) << row.what << "\n" << r.odb;
    }
}

TEST(MergeSymbols, UnderZAPointerReadOnceTakesTheAddressItHolds) {
    // p is set in both arms (blocks 2 and 3) and read in block 4. Under -z
    // a member never stepped, read once, whose inits all store one address
    // of a known object worth a temporary, gives the read that address.
    struct Row {
        const char* what;
        std::string value;
        std::vector<std::string> b4;
        bool size;
        std::string expected;  // block 4 afterwards; empty: unchanged
    };
    const Row rows[] = {
        {"&g: *p reads g", "(addr p g:i)", {"(= i c:i (deref i p:p))"}, true, "(= i c:i (deref i (addr p g:i)))"},
        // Skewing goes first and starts p at g + 3, where it reads.
        {"&g + 2: p[1] reads g + 3", "(+ p (addr p g:i) 2:i)", {"(= i c:i (deref i (+ p p:p 1:i)))"}, true,
         "(= i c:i (deref i (+ p (addr p g:i) 3:i)))"},
        {"without -z: nothing", "(addr p g:i)", {"(= i c:i (deref i p:p))"}, false, ""},
        {"read twice: nothing", "(addr p g:i)", {"(= i c:i (deref i p:p))", "(= i g:i (deref i p:p))"}, true, ""},
        {"the address of an automatic: no temporary to save", "(addr p y:i)", {"(= i c:i (deref i p:p))"}, true, ""},
        {"a value read from memory: no known object", "(pconv p g:i)", {"(= i c:i (deref i p:p))"}, true, ""},
    };
    for (const Row& row : rows) {
        Graph t;
        t.ctx.opt.size = row.size;
        t.add(1, {if_stmt("c:i", 2, 3)});
        t.add(2, {"(= p p:p " + row.value + ")", "(= i g:i 1:i)", branch(4)});
        t.add(3, {"(= p p:p " + row.value + ")", "(= i g:i 2:i)", branch(4)});
        std::vector<std::string> b4 = row.b4;
        b4.push_back("ret 0:i");
        t.add(4, b4);
        std::string before = t.text();
        MergeRun r = run_merge(t);
        EXPECT_EQ(r.changed, !row.expected.empty()) << row.what;
        if (row.expected.empty()) {
            EXPECT_EQ(r.text, before) << row.what;
            EXPECT_EQ(r.odb.find("Eliminating"), std::string::npos) << row.what;
            continue;
        }
        // The stores to p stay for the dead-assignment pass that follows.
        std::string value = row.value == "(addr p g:i)" ? "(addr p g:i)" : "(+ p (addr p g:i) 3:i)";
        std::string stores = if_stmt("c:i", 2, 3) + "\n--\n(= p p:p " + value + ")\n(= i g:i 1:i)\n" + branch(4) +
                             "\n--\n(= p p:p " + value + ")\n(= i g:i 2:i)\n" + branch(4) + "\n--\n";
        EXPECT_EQ(r.text, stores + row.expected + "\nret 0:i\n--\n") << row.what;
        value = row.value == "(addr p g:i)" ? "&g" : "&g+3";
        EXPECT_NE(r.odb.find("\tEliminating single-use temp: _p = " + value + "\n\tAll uses of _p have been eliminated!\n"),
                  std::string::npos)
            << row.what << "\n" << r.odb;
    }
}

}  // namespace
