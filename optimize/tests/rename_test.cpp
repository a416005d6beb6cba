// The last global passes on small flow graphs written as text. Live-range
// renaming: which occurrences of a local end up naming one variable, the
// names of the new variables and the debug lines. Induction-variable
// merging: the variables whose uses take their one constant.
#include <gtest/gtest.h>

#include <cstdio>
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

}  // namespace
