// The loop restructuring's hoisting of invariant arithmetic on small flow
// graphs written as text: what moves to the pre-header as X$ temporaries,
// what shares one, what stays, and the debug lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "optimize/dataflow.hpp"
#include "optimize/flow.hpp"
#include "optimize/fold.hpp"
#include "optimize/restructure.hpp"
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

// Symbols take the number of their letter. Locals x, y, c (int); k and m
// are const ints, n a const long, v a const volatile int, w a const int
// whose symbol is volatile; c is const too (a const automatic, set where
// the loop declares it). The others are int globals. Temporaries made by
// the pass come after 'z' and are shown by their names.
struct Graph {
    Context ctx;
    FlowGraph g;
    Graph() {
        ctx.opt.level = 2;
        ctx.fn.varstep_increment = true;
        for (std::uint32_t id = 1; id <= 'z'; ++id) {
            Symbol& s = ctx.symbols.emplace_back();
            s.id = id;
            s.rec.name = "_" + std::string(1, static_cast<char>(id));
            s.rec.storage_class = C_EXT;
            s.rec.stype = T_INT;
            s.rec.size = 16;
        }
        ctx.fn.symbol = &ctx.symbols['f' - 1];
        for (char c : {'x', 'y', 'c'}) {
            Symbol& s = ctx.symbols[static_cast<std::size_t>(c) - 1];
            s.rec.storage_class = C_AUTO;
            s.level = 2;
            ctx.fn.locals.push_back(&s);
        }
        ctx.symbols['n' - 1].rec.stype = T_LONG;
        ctx.symbols['n' - 1].rec.size = 32;
        ctx.symbols['w' - 1].rec.squal = Q_VOLATILE;
    }
    static void qualify(Tree* t) {
        std::vector<Tree*> stack{t};
        while (!stack.empty()) {
            Tree* n = stack.back();
            stack.pop_back();
            if (!n) continue;
            if (n->node.op == NAME) {
                char c = static_cast<char>(n->node.value);
                if (c == 'k' || c == 'm' || c == 'n' || c == 'c' || c == 'w') n->node.qual = Q_CONST;
                if (c == 'v') n->node.qual = Q_CONST | Q_VOLATILE;
            }
            stack.push_back(n->left.get());
            stack.push_back(n->right.get());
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
            qualify(st.tree.get());
            st.line = st.rline = line++;
            b.stmts.push_back(std::move(st));
        }
        if (!g.entry) g.entry = &b;
    }
    ~Graph() {
        for (auto& b : g.layout)
            for (Stmt& s : b->stmts) free_tree(std::move(s.tree));
    }
    // Every block's statements, a line each (the line number first, then
    // the tree), blocks ended by "--"; a temporary is shown by its name.
    std::string text() const {
        std::string out;
        for (const auto& b : g.layout) {
            for (const Stmt& s : b->stmts) {
                std::string t = s.tree->node.op == RETURN
                                    ? "ret " + kv::refine::testing::tree_text(s.tree->right.get())
                                    : kv::refine::testing::tree_text(s.tree.get());
                for (std::size_t i = 'z'; i < ctx.symbols.size(); ++i) {
                    std::string key(1, static_cast<char>(i + 1));
                    for (std::size_t at = t.find(key + ":"); at != std::string::npos; at = t.find(key + ":"))
                        t.replace(at, 1, ctx.symbols[i].rec.name);
                }
                out += std::to_string(s.line) + " " + t + "\n";
            }
            out += "--\n";
        }
        return out;
    }
    std::string run() {
        std::FILE* odb = std::tmpfile();
        if (!odb) return "no debug file";
        ctx.odb = odb;
        link_blocks(ctx, g);
        hoist_inserted_invariants(ctx, g);
        std::rewind(odb);
        std::string trace;
        char buf[512];
        while (std::fgets(buf, sizeof buf, odb)) trace += buf;
        std::fclose(odb);
        ctx.odb = nullptr;
        return trace;
    }
};

const char* const kBanner = "\n\n\t\t\t---------- ENTERING 'hoist_inserted_invariants()' -------\n";

// One loop of one block (label 2) behind the pre-header (label 1): the
// loop's statements are the row's, then the test back to 2.
TEST(HoistInvariants, ArithmeticOfConstantsAndConstVariablesMovesToThePreHeader) {
    struct Row {
        const char* what;
        std::vector<std::string> body;
        const char* pre;    // the pre-header's statements before its branch afterwards
        const char* loop;   // the loop's statements (before its test) afterwards
        const char* trace;  // after the banner
    };
    const Row rows[] = {
        {"a product of a const variable and a constant",
         {"(= i x:i (+ i x:i (* i k:i 4:i)))"},
         "0 (= i X$1:i (* i k:i 4:i))\n",
         "20 (= i x:i (+ i x:i X$1:i))\n",
         "\tHoisting expression to BB 1: k*4;\n"},
        {"the largest invariant tree goes, not its parts",
         {"(= i x:i (+ i x:i (- i (* i k:i 4:i) m:i)))"},
         "0 (= i X$1:i (- i (* i k:i 4:i) m:i))\n",
         "20 (= i x:i (+ i x:i X$1:i))\n",
         "\tHoisting expression to BB 1: k*4-m;\n"},
        {"equal trees share one temporary; right operands are visited first",
         {"(= i x:i (+ i (* i k:i 2:i) (* i y:i (neg i m:i))))", "(= i y:i (* i k:i 2:i))"},
         "0 (= i X$1:i (neg i m:i))\n0 (= i X$2:i (* i k:i 2:i))\n",
         "20 (= i x:i (+ i X$2:i (* i y:i X$1:i)))\n21 (= i y:i X$2:i)\n",
         "\tHoisting expression to BB 1: -m;\n\tHoisting expression to BB 1: k*2;\n"
         "\tHoisting expression to BB 1: k*2;\n"},
        {"a long expression keeps its type",
         {"(= i x:i (conv i (* l n:l 3:l)))"},
         "0 (= l X$1:l (* l n:l 3:l))\n",
         "20 (= i x:i (conv i X$1:l))\n",
         "\tHoisting expression to BB 1: n*3L;\n"},
        {"a variable that is not const, a division, a volatile object stay",
         {"(= i x:i (* i y:i 4:i))", "(= i x:i (/ i k:i 4:i))", "(= i x:i (* i v:i 2:i))",
          "(= i x:i (* i w:i 2:i))"},
         "", "20 (= i x:i (* i y:i 4:i))\n21 (= i x:i (/ i k:i 4:i))\n22 (= i x:i (* i v:i 2:i))\n"
         "23 (= i x:i (* i w:i 2:i))\n",
         ""},
        {"a const automatic the loop sets stays",
         {"(= i c:i y:i)", "(= i x:i (* i c:i 2:i))"},
         "", "20 (= i c:i y:i)\n21 (= i x:i (* i c:i 2:i))\n", ""},
        {"a bare const variable or constant is no arithmetic to hoist",
         {"(= i x:i k:i)", "(+= i x:i 3:i)"},
         "", "20 (= i x:i k:i)\n21 (+= i x:i 3:i)\n", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Graph t;
        t.add(1, {"(= i y:i 0:i)", branch(2)});
        std::vector<std::string> body = r.body;
        body.push_back(if_stmt("(< i y:i g:i)", 2, 3));
        t.add(2, body);
        t.add(3, {"ret x:i"});
        std::string trace = t.run();
        std::string loop_lines = r.loop;
        loop_lines += std::to_string(20 + r.body.size()) + " " + if_stmt("(< i y:i g:i)", 2, 3) + "\n";
        std::string want = std::string("10 (= i y:i 0:i)\n") + r.pre + "11 " + branch(2) + "\n--\n" +
                           loop_lines + "--\n30 ret x:i\n--\n";
        EXPECT_EQ(t.text(), want);
        EXPECT_EQ(trace, std::string(kBanner) + r.trace);
    }
}

TEST(HoistInvariants, NothingWithoutAVariableIncrementFromGcse) {
    Graph t;
    t.ctx.fn.varstep_increment = false;
    t.add(1, {branch(2)});
    t.add(2, {"(= i x:i (* i k:i 4:i))", if_stmt("(< i x:i g:i)", 2, 3)});
    t.add(3, {"ret x:i"});
    EXPECT_EQ(t.run(), "");
    EXPECT_EQ(t.text(),
              "10 " + branch(2) + "\n--\n20 (= i x:i (* i k:i 4:i))\n21 " + if_stmt("(< i x:i g:i)", 2, 3) +
                  "\n--\n30 ret x:i\n--\n");
}

// Nested loops: the outer loop (2 .. 4) is scanned whole, so an invariant
// of the inner loop (3) goes to the outer pre-header, and the scan goes on
// after the outer latch: a second loop (6) gets its own temporary even for
// an equal tree, in its own pre-header (5).
TEST(HoistInvariants, AnOuterLoopTakesItsInnerLoopsInvariants) {
    Graph t;
    t.add(1, {"(= i y:i 0:i)", branch(2)});
    t.add(2, {"(= i x:i 0:i)", branch(3)});
    t.add(3, {"(+= i x:i (* i k:i 2:i))", if_stmt("(< i x:i g:i)", 3, 4)});
    t.add(4, {"(+= i y:i (* i m:i 3:i))", if_stmt("(< i y:i g:i)", 2, 5)});
    t.add(5, {"(= i y:i 0:i)", branch(6)});
    t.add(6, {"(+= i y:i (* i k:i 2:i))", if_stmt("(< i y:i g:i)", 6, 7)});
    t.add(7, {"ret y:i"});
    std::string trace = t.run();
    EXPECT_EQ(trace, std::string(kBanner) +
                         "\tHoisting expression to BB 1: k*2;\n"
                         "\tHoisting expression to BB 1: m*3;\n"
                         "\tHoisting expression to BB 5: k*2;\n");
    EXPECT_EQ(t.text(), "10 (= i y:i 0:i)\n0 (= i X$1:i (* i k:i 2:i))\n0 (= i X$2:i (* i m:i 3:i))\n11 " +
                            branch(2) + "\n--\n20 (= i x:i 0:i)\n21 " + branch(3) + "\n--\n30 (+= i x:i X$1:i)\n31 " +
                            if_stmt("(< i x:i g:i)", 3, 4) + "\n--\n40 (+= i y:i X$2:i)\n41 " +
                            if_stmt("(< i y:i g:i)", 2, 5) + "\n--\n50 (= i y:i 0:i)\n0 (= i X$3:i (* i k:i 2:i))\n51 " +
                            branch(6) + "\n--\n60 (+= i y:i X$3:i)\n61 " + if_stmt("(< i y:i g:i)", 6, 7) +
                            "\n--\n70 ret y:i\n--\n");
}

// The value numbers of the analysis before the pass name tree nodes: the
// hoisted tree (now in the pre-header) and its equal copy (freed) lose theirs.
TEST(HoistInvariants, HoistedTreesLoseTheirValueNumbers) {
    Graph t;
    t.add(1, {branch(2)});
    t.add(2, {"(= i x:i (* i k:i 2:i))", "(= i y:i (+ i y:i (* i k:i 2:i)))", if_stmt("(< i y:i g:i)", 2, 3)});
    t.add(3, {"ret x:i"});
    auto df = std::make_shared<Dataflow>();
    int n = 0;
    for (const auto& b : t.g.layout)
        for (const Stmt& s : b->stmts) {
            std::vector<const Tree*> stack{s.tree.get()};
            while (!stack.empty()) {
                const Tree* x = stack.back();
                stack.pop_back();
                if (!x) continue;
                df->num.put(x, n++);
                stack.push_back(x->left.get());
                stack.push_back(x->right.get());
            }
        }
    t.ctx.fn.dataflow = df;
    t.run();
    // Two trees of three nodes each are gone from the table.
    EXPECT_EQ(df->num.size(), static_cast<std::size_t>(n - 6));
    const Tree* moved = t.g.layout[0]->stmts[0].tree->right.get();
    EXPECT_EQ(df->depnum(moved), -1);
}

// A loop entered at its head from two blocks is no proper loop: nothing moves.
TEST(HoistInvariants, ALoopWithTwoWaysInKeepsItsArithmetic) {
    Graph t;
    t.add(1, {if_stmt("(< i y:i g:i)", 2, 3)});
    t.add(2, {"(= i x:i 1:i)", branch(4)});
    t.add(3, {"(= i x:i 2:i)", branch(4)});
    t.add(4, {"(+= i x:i (* i k:i 2:i))", if_stmt("(< i x:i g:i)", 4, 5)});
    t.add(5, {"ret x:i"});
    EXPECT_EQ(t.run(), kBanner);
    EXPECT_NE(t.text().find("40 (+= i x:i (* i k:i 2:i))"), std::string::npos);
}

}  // namespace
