// The local passes on statement lists written as text: fast copy and
// constant propagation, combined stores, increment propagation; and the
// property test: seeded random straight-line blocks (locals, globals,
// loads and stores through pointers into a small memory) run through the
// passes must leave the same final state as the block as written.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "optimize/copyprop.hpp"
#include "optimize/fastcp.hpp"
#include "optimize/fold.hpp"
#include "optimize/incprop.hpp"
#include "optimize/lcse.hpp"
#include "optimize/ops.hpp"
#include "optimize/subrange.hpp"
#include "optimize/temps.hpp"
#include "optimize/tests/tree_text.hpp"

using namespace kv::refine;
using namespace kv::icode;

namespace {

// Trees as text, an access through a pointer written (deref TYPE ADDRESS).
void swap_op(Tree* t, std::uint8_t from, std::uint8_t to) {
    // Leaves and operators with one operand have null children, so the check here lets the walk go
    // down both sides of a node without asking how many operands its operator takes.
    if (!t) return;
    if (t->node.op == from) t->node.op = to;
    swap_op(t->left.get(), from, to);
    swap_op(t->right.get(), from, to);
}

// The search goes on behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty: an empty one is found at every position and the
// loop would not end.
std::string replace_all(std::string s, const std::string& a, const std::string& b) {
    for (std::size_t i = s.find(a); i != std::string::npos; i = s.find(a, i + b.size()))
        s.replace(i, a.size(), b);
    return s;
}

// The shared reader gets abs in place of deref, and the ABS nodes it builds are then turned into
// UMULT: "(deref i p:p)" is read as "(abs i p:p)" and ends as a UMULT over p. It follows that an
// abs written in a test's own text would become a pointer access as well, so rows cannot use that
// operator.
TreePtr parse_tree(const std::string& text) {
    TreePtr t = kv::refine::testing::parse_tree(replace_all(text, "(deref ", "(abs "));
    swap_op(t.get(), ABS, UMULT);
    return t;
}

// The inverse of parse_tree. The operators are swapped on a copy, because swap_op changes nodes in
// place and the statement must keep its UMULT nodes for the passes and the interpreters. The copy
// belongs to this function and goes back through free_tree before the text is returned.
std::string tree_text(const Tree* t) {
    TreePtr c = copy_tree(*t);
    swap_op(c.get(), UMULT, ABS);
    std::string s = kv::refine::testing::tree_text(c.get());
    free_tree(std::move(c));
    return replace_all(s, "(abs ", "(deref ");
}

// Symbols take the number of their letter: locals x, y, z, w (int), p, q
// (pointer to int), c (a const int); globals g, h (int), m (an int array
// of 8), v (a volatile int); parameter a (int). Temporaries come after 'z'.
constexpr std::uint32_t kPtr = 0x14;

// Holds one function's context and a flow graph that load fills with a single block. A test loads
// statements, runs a pass on ctx and g, and compares texts() with the expected list. The passes
// edit trees, symbols and the list of locals in place, so a fixture serves one run of a pass,
// unless a test wants the state carried on.
struct Fixture {
    Context ctx;
    FlowGraph g;
    Fixture() {
        ctx.opt.level = 1;
        // Ids start at 1 and symbol n sits at index n - 1, which is why lookups by letter subtract
        // one. The table ends with 'z', id 122, so the first temporary a pass makes gets id 123,
        // which is the character '{'. That is the name it has in the expected texts.
        for (std::uint32_t id = 1; id <= 'z'; ++id) {
            Symbol& s = ctx.symbols.emplace_back();
            s.id = id;
            s.rec.name = "_" + std::string(1, static_cast<char>(id));
        }
        // Level 2 marks a local of the function, 1 a parameter and 0 a global. Sizes are in bits,
        // 16 for one word. The symbols must all exist before this runs, as the list of locals
        // keeps pointers to them.
        auto set = [&](char c, std::uint8_t cls, std::uint32_t type, int level) {
            Symbol& s = ctx.symbols[static_cast<std::size_t>(c) - 1];
            s.rec.storage_class = cls;
            s.rec.stype = type;
            s.rec.size = 16;
            s.level = level;
            // Parameters and globals stay out of this list, so a pass that walks the locals sees
            // x, y, z, w, c, p and q here.
            if (level == 2) ctx.fn.locals.push_back(&s);
        };
        for (char c : {'x', 'y', 'z', 'w', 'c'}) set(c, C_AUTO, T_INT, 2);
        for (char c : {'p', 'q'}) set(c, C_AUTO, kPtr, 2);
        for (char c : {'g', 'h', 'v'}) set(c, C_EXT, T_INT, 0);
        set('m', C_EXT, 0x34, 0);
        set('a', C_ARG, T_INT, 1);
        // The qualifier on c is what separates two of the FastCP rows: a copy of c may stand for c
        // itself, while the same statements with the plain local z stay as they are.
        ctx.symbols['c' - 1].rec.squal = Q_CONST;
        ctx.symbols['v' - 1].rec.squal = Q_VOLATILE;
    }
    // One block holding the statements.
    void load(const std::vector<std::string>& texts) {
        // Builds the block from the texts in order and numbers the statements from 1. It is meant
        // to be called once for a fixture: a second call would append another block and move the
        // entry to it, while the count stays 1.
        auto b = std::make_unique<Block>();
        std::uint16_t line = 1;
        for (const std::string& t : texts) {
            Stmt s;
            s.tree = parse_tree(t);
            // The text form has no way to write a qualifier, so the volatile mark is put on the
            // nodes after parsing and before a pass sees them.
            mark_volatile(s.tree.get());
            s.line = s.rline = line++;
            b->stmts.push_back(std::move(s));
        }
        // The raw pointer must be taken before the move on the next line, which leaves b empty.
        g.entry = b.get();
        g.layout.push_back(std::move(b));
        g.count = 1;
    }
    // The qualifier on the symbol alone does not reach the tree, so each NAME node of v gets it
    // too. Other nodes keep what the parser gave them.
    void mark_volatile(Tree* t) {
        if (!t) return;
        if (t->node.op == NAME && t->node.value == 'v') t->node.qual = Q_VOLATILE;
        mark_volatile(t->left.get());
        mark_volatile(t->right.get());
    }
    // Reads the entry block alone, which is the whole function after load. Tests that build
    // several blocks need their own way to print them.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Stmt& s : g.entry->stmts) out.push_back(tree_text(s.tree.get()));
        return out;
    }
    // The trees are handed back through free_tree, one statement at a time, for the blocks still
    // in the layout when the test ends.
    ~Fixture() {
        for (auto& b : g.layout)
            for (Stmt& s : b->stmts) free_tree(std::move(s.tree));
    }
};

// One case: a description printed on failure, the statements to load and the statements expected
// after the pass. The comparison is on exact text, so the order of operands counts: where a pass
// puts a constant on the right, the row has to say "(+ i x:i 5:i)" even if the input had it on the
// left.
struct Row {
    const char* what;
    std::vector<std::string> in;
    std::vector<std::string> out;
};

// Without the combining of stores, so each row shows propagation alone.
TEST(FastCP, ReplacesUsesByKnownValues) {
    // Values are folded as soon as they are in place: with x = 5 the sum x + 1 is expected as 6,
    // and in the chain x + y becomes 9 + 9 = 18 before y changes to 1. An operator-assignment with
    // a known left side is rewritten as a plain assignment (4 + 3 gives x = 7), which then feeds
    // the next use. The rows whose output equals their input guard the other direction, where a
    // value must not be carried.
    const Row rows[] = {
        {"one assignment: its value everywhere",
         {"(= i x:i 5:i)", "(= i y:i (+ i x:i 1:i))"},
         {"(= i x:i 5:i)", "(= i y:i 6:i)"}},
        {"two assignments: each value inside the stretch",
         {"(= i x:i 5:i)", "(= i y:i x:i)", "(= i x:i 6:i)", "(= i z:i (+ i g:i x:i))"},
         {"(= i x:i 5:i)", "(= i y:i 5:i)", "(= i x:i 6:i)", "(= i z:i (+ i g:i 6:i))"}},
        {"address taken: never replaced",
         {"(= i x:i 5:i)", "(= p p:p (addr p x:i))", "(= i y:i x:i)"},
         {"(= i x:i 5:i)", "(= p p:p (addr p x:i))", "(= i y:i x:i)"}},
        {"a store made only under a test forgets the value",
         {"(= i x:i 5:i)", "(? i y:i (: i (= i x:i 6:i) 0:i))", "(= i z:i x:i)"},
         {"(= i x:i 5:i)", "(? i y:i (: i (= i x:i 6:i) 0:i))", "(= i z:i x:i)"}},
        {"an operator-assignment of a known value becomes a known value",
         {"(= i x:i 4:i)", "(+= i x:i 3:i)", "(= i y:i x:i)"},
         {"(= i x:i 4:i)", "(= i x:i 7:i)", "(= i y:i 7:i)"}},
        {"an operator-assignment of an unknown value stays",
         {"(= i x:i g:i)", "(+= i x:i 3:i)", "(= i y:i x:i)"},
         {"(= i x:i g:i)", "(+= i x:i 3:i)", "(= i y:i x:i)"}},
        {"an increment forgets the value",
         {"(= i x:i 4:i)", "(++ i x:i 1:i)", "(= i y:i x:i)"},
         {"(= i x:i 4:i)", "(++ i x:i 1:i)", "(= i y:i x:i)"}},
        {"a pointer step is left for increment propagation",
         {"(= p p:p (addr p m:i))", "(= p p:p (+ p p:p 1:i))", "(= i y:i (deref i p:p))"},
         {"(= p p:p (addr p m:i))", "(= p p:p (+ p p:p 1:i))", "(= i y:i (deref i p:p))"}},
        {"globals and their stores are left alone",
         {"(= i g:i 5:i)", "(= i y:i g:i)"},
         {"(= i g:i 5:i)", "(= i y:i g:i)"}},
        {"a const local set once in the entry block stands for a copy",
         {"(= i c:i g:i)", "(= i x:i c:i)", "(= i y:i (+ i x:i 1:i))"},
         {"(= i c:i g:i)", "(= i x:i c:i)", "(= i y:i (+ i c:i 1:i))"}},
        {"a plain local copied is not a constant",
         {"(= i z:i g:i)", "(= i x:i z:i)", "(= i y:i x:i)"},
         {"(= i z:i g:i)", "(= i x:i z:i)", "(= i y:i x:i)"}},
        {"a statement left without effect goes",
         {"(= i x:i 5:i)", "(+ i x:i 1:i)", "(= i g:i x:i)"},
         {"(= i x:i 5:i)", "(= i g:i 5:i)"}},
        {"a chain gives both targets the value",
         {"(= i x:i (= i y:i 9:i))", "(= i z:i (+ i x:i y:i))", "(= i y:i 1:i)", "(= i w:i y:i)"},
         {"(= i x:i (= i y:i 9:i))", "(= i z:i 18:i)", "(= i y:i 1:i)", "(= i w:i 1:i)"}},
    };
    for (const Row& r : rows) {
        // A new fixture for each row, since the pass rewrites the trees and the symbol table it is
        // given.
        Fixture f;
        f.load(r.in);
        fast_cp_rounds(f.ctx, f.g, 4, false);
        EXPECT_EQ(f.texts(), r.out) << r.what;
    }
}

// Runs the pass twice on the same statements. At level 0 the list must come back untouched; at
// level 1 the messages written to the trace file and the list of locals are checked.
TEST(FastCP, NothingAtLevelZeroAndUnreferencedLocalsLeave) {
    Fixture f;
    f.ctx.opt.level = 0;
    f.load({"(= i x:i 5:i)", "(= i y:i x:i)"});
    fast_cp(f.ctx, f.g, 4, true);
    EXPECT_EQ(f.texts(), (std::vector<std::string>{"(= i x:i 5:i)", "(= i y:i x:i)"}));
    // Counted after the run at level 0 and before the one at level 1. The fixture starts with
    // seven locals, so five leaving means x and y remain.
    std::size_t before = f.ctx.fn.locals.size();
    f.ctx.opt.level = 1;
    // The pass writes its trace to this stream. A temporary file is used so that it can be rewound
    // and read back as one string; if it cannot be opened the assertion below stops the test
    // before the pass runs.
    f.ctx.odb = std::tmpfile();
    ASSERT_NE(f.ctx.odb, nullptr);
    fast_cp(f.ctx, f.g, 4, true);
    std::rewind(f.ctx.odb);
    std::string trace;
    for (int ch; (ch = std::fgetc(f.ctx.odb)) != EOF;) trace += static_cast<char>(ch);
    std::fclose(f.ctx.odb);
    // The stream is closed by now, so the context must not keep a pointer that a later write could
    // use.
    f.ctx.odb = nullptr;
    EXPECT_NE(trace.find("\tNo references in the function for '_z'\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("\n\tGlobally constant assignment: _x = 5\n"), std::string::npos) << trace;
    // The opposite check: x is assigned and read, so a message that it has no references would
    // mean the counting is wrong.
    EXPECT_EQ(trace.find("No references in the function for '_x'"), std::string::npos) << trace;
    // z, w, c, p and q are named nowhere: they leave the locals.
    EXPECT_EQ(f.ctx.fn.locals.size(), before - 5);
    // The count alone would also fit if the wrong five had gone; this makes sure the two left are
    // the ones the statements name.
    for (const Symbol* s : f.ctx.fn.locals) EXPECT_TRUE(s->rec.name == "_x" || s->rec.name == "_y");
}

TEST(FastCP, ConstantTestsBecomeBranches) {
    // if (x) with x known: the arm it cannot take goes.
    Fixture f;
    // Three blocks are built by hand, because load makes just one: the test, the arm for x nonzero
    // (label 1) and the arm for x zero (label 2).
    auto b = std::make_unique<Block>();
    auto t1 = std::make_unique<Block>();
    auto t2 = std::make_unique<Block>();
    t1->labels = {1};
    t2->labels = {2};
    // The if statement names its targets by label number, so each number has to lead to the block
    // that carries it, in agreement with the labels set on the blocks above.
    f.g.label_block[1] = t1.get();
    f.g.label_block[2] = t2.get();
    Stmt s1;
    s1.tree = parse_tree("(= i x:i 0:i)");
    Stmt s2;
    s2.tree = parse_tree("(if i x:i (list i (label i 1) (label i 2)))");
    b->stmts.push_back(std::move(s1));
    b->stmts.push_back(std::move(s2));
    // Both arms end in a return, so neither runs into the other: with the test decided, the arm
    // for label 1 has no other way in.
    for (Block* t : {t1.get(), t2.get()}) {
        Stmt r;
        r.tree = make_node(URETURN, 0);
        t->stmts.push_back(std::move(r));
    }
    // Kept for comparison only. The pass may remove and destroy this block, so after the call the
    // pointer must not be followed.
    const Block* then_arm = t1.get();
    f.g.entry = b.get();
    f.g.layout.push_back(std::move(b));
    f.g.layout.push_back(std::move(t1));
    f.g.layout.push_back(std::move(t2));
    // Linking comes after the layout and the label table are complete. The loop at the end follows
    // the next pointers, which nothing in this test sets itself.
    link_blocks(f.ctx, f.g);
    fast_cp_rounds(f.ctx, f.g, 4, false);
    // The arm taken when x is nonzero cannot be reached; no test is left.
    for (const Block* c = f.g.entry; c; c = c->next) {
        // With x = 0 the branch to label 1 cannot be taken, so the chain from the entry must
        // neither contain that arm nor any IF.
        EXPECT_NE(c, then_arm);
        for (const Stmt& s : c->stmts) EXPECT_NE(s.tree->node.op, IF);
    }
}

TEST(CombineStores, MergesOnlyWhatNothingElseReads) {
    // Two stores to the same place may become one if nothing between them can see the first.
    // Constants of one operator fold, 3 + 4 = 7 and 1 | 4 | 8 = 13; a value that is read back goes
    // through the temporary '{', so memory is written once. When the second value also reads
    // through q, or reads a global while the store went through p, both names may mean one word:
    // without the first store that read would find the old contents, so the pair stays.
    const Row rows[] = {
        {"constants of one operator fold",
         {"(+= i g:i 3:i)", "(+= i g:i 4:i)"},
         {"(+= i g:i 7:i)"}},
        {"three in a row fold into one",
         {"(|= i g:i 1:i)", "(|= i g:i 4:i)", "(|= i g:i 8:i)"},
         {"(|= i g:i 13:i)"}},
        {"a store read back goes through a temporary",
         {"(= i (deref i p:p) y:i)", "(= i (deref i p:p) (+ i (deref i p:p) z:i))"},
         {"(= i {:i y:i)", "(= i (deref i p:p) (+ i {:i z:i))"}},
        {"another pointer may reach the object",
         {"(= i (deref i p:p) y:i)", "(= i (deref i p:p) (+ i (deref i p:p) (deref i q:p)))"},
         {"(= i (deref i p:p) y:i)", "(= i (deref i p:p) (+ i (deref i p:p) (deref i q:p)))"}},
        {"a pointer may reach the global",
         {"(= i g:i y:i)", "(= i g:i (+ i g:i (deref i p:p)))"},
         {"(= i g:i y:i)", "(= i g:i (+ i g:i (deref i p:p)))"}},
        {"another global may be the object the pointer reaches",
         {"(= i (deref i p:p) y:i)", "(= i (deref i p:p) (+ i (deref i p:p) h:i))"},
         {"(= i (deref i p:p) y:i)", "(= i (deref i p:p) (+ i (deref i p:p) h:i))"}},
        {"the next word through one base is another object",
         {"(= i (deref i p:p) y:i)",
          "(= i (deref i p:p) (+ i (deref i p:p) (deref i (+ p p:p 1:i))))"},
         {"(= i {:i y:i)", "(= i (deref i p:p) (+ i (deref i (+ p p:p 1:i)) {:i))"}},
        {"stores to a local automatic are left to propagation",
         {"(+= i x:i 3:i)", "(+= i x:i 4:i)"},
         {"(+= i x:i 3:i)", "(+= i x:i 4:i)"}},
        {"two stores to volatile memory stay two",
         {"(+= i v:i 3:i)", "(+= i v:i 4:i)"},
         {"(+= i v:i 3:i)", "(+= i v:i 4:i)"}},
        {"a call in either value keeps both",
         {"(= i g:i 1:i)", "(= i g:i (+ i g:i (call i (addr i a:i))))"},
         {"(= i g:i 1:i)", "(= i g:i (+ i g:i (call i (addr i a:i))))"}},
    };
    for (const Row& r : rows) {
        // A fresh symbol table for each row keeps the number of the first temporary the same, so
        // the expected texts can name it '{' every time.
        Fixture f;
        f.load(r.in);
        combine_asgs_to_memory(f.ctx, f.g);
        EXPECT_EQ(f.texts(), r.out) << r.what;
    }
}

TEST(IncrementPropagation, StepsMoveIntoOneFittingAccess) {
    // Read before the step, p becomes the operand of ++ or --, which yields the old address; read
    // after the step, the whole assignment p = p + 1 moves into the access and yields the new one.
    // Offsets can turn one form into the other: p + 1 before the step is the stepped pointer, p -
    // 1 after it is the old one. When a statement both reads and stores through p, the value is
    // first put in a temporary, so that a single access carries the step. A value with two reads
    // of p moves there whole.
    const Row rows[] = {
        {"a load before the step takes it after the access",
         {"(= i x:i (deref i p:p))", "(= p p:p (+ p p:p 1:i))"},
         {"(= i x:i (deref i (++ p p:p 1:i)))"}},
        {"a load after the step takes the step first",
         {"(= p p:p (+ p p:p 1:i))", "(= i x:i (deref i p:p))"},
         {"(= i x:i (deref i (= p p:p (+ p p:p 1:i))))"}},
        {"a downward step",
         {"(= i x:i (deref i p:p))", "(= p p:p (+ p p:p -1:i))"},
         {"(= i x:i (deref i (-- p p:p 1:i)))"}},
        {"a step written as a subtraction",
         {"(= i x:i (deref i p:p))", "(= p p:p (- p p:p 1:i))"},
         {"(= i x:i (deref i (-- p p:p 1:i)))"}},
        {"statements without p in between",
         {"(= i x:i (deref i p:p))", "(= i y:i 3:i)", "(= p p:p (+ p p:p 1:i))"},
         {"(= i x:i (deref i (++ p p:p 1:i)))", "(= i y:i 3:i)"}},
        {"the next word read before the step is the stepped pointer",
         {"(= i x:i (deref i (+ p p:p 1:i)))", "(= p p:p (+ p p:p 1:i))"},
         {"(= i x:i (deref i (= p p:p (+ p p:p 1:i))))"}},
        {"the old word read after the step is a post-step",
         {"(= p p:p (+ p p:p 1:i))", "(= i x:i (deref i (+ p p:p -1:i)))"},
         {"(= i x:i (deref i (++ p p:p 1:i)))"}},
        {"two reads of p: nothing moves",
         {"(= i x:i (+ i (deref i p:p) (deref i p:p)))", "(= p p:p (+ p p:p 1:i))"},
         {"(= i x:i (+ i (deref i p:p) (deref i p:p)))", "(= p p:p (+ p p:p 1:i))"}},
        {"p read otherwise: nothing moves",
         {"(= i x:i (deref i p:p))", "(= p q:p p:p)", "(= p p:p (+ p p:p 1:i))"},
         {"(= i x:i (deref i p:p))", "(= p q:p p:p)", "(= p p:p (+ p p:p 1:i))"}},
        {"an access that may not be made cannot carry the step",
         {"(= i x:i (? i y:i (: i (deref i p:p) 0:i)))", "(= p p:p (+ p p:p 1:i))"},
         {"(= i x:i (? i y:i (: i (deref i p:p) 0:i)))", "(= p p:p (+ p p:p 1:i))"}},
        {"a step of two words does not fit an int",
         {"(= i x:i (deref i p:p))", "(= p p:p (+ p p:p 2:i))"},
         {"(= i x:i (deref i p:p))", "(= p p:p (+ p p:p 2:i))"}},
        {"a store through p takes the step too",
         {"(= i (deref i p:p) y:i)", "(= p p:p (+ p p:p 1:i))"},
         {"(= i (deref i (++ p p:p 1:i)) y:i)"}},
        {"a read and a store through p before the step: the value goes first",
         {"(= i (deref i p:p) (+ i (deref i p:p) 1:i))", "(= p p:p (+ p p:p 1:i))"},
         {"(= i {:i (+ i (deref i p:p) 1:i))", "(= i (deref i (++ p p:p 1:i)) {:i)"}},
        {"a read and a store through p after the step: the store comes after",
         {"(= p p:p (+ p p:p 1:i))", "(= i (deref i p:p) (+ i (deref i p:p) 1:i))"},
         {"(= i {:i (+ i (deref i (= p p:p (+ p p:p 1:i))) 1:i))", "(= i (deref i p:p) {:i)"}},
        {"a value that reads p twice cannot be cut",
         {"(= i (deref i p:p) (+ i (deref i p:p) (deref i p:p)))", "(= p p:p (+ p p:p 1:i))"},
         {"(= i {:i (+ i (deref i p:p) (deref i p:p)))", "(= i (deref i (++ p p:p 1:i)) {:i)"}},
        {"a pointer whose address is taken stays",
         {"(= p q:p (addr p p:p))", "(= i x:i (deref i p:p))", "(= p p:p (+ p p:p 1:i))"},
         {"(= p q:p (addr p p:p))", "(= i x:i (deref i p:p))", "(= p p:p (+ p p:p 1:i))"}},
    };
    for (const Row& r : rows) {
        // The rows with a temporary expect it as '{', so here too each row needs a symbol table of
        // its own.
        Fixture f;
        f.load(r.in);
        propagate_increments(f.ctx, f.g);
        EXPECT_EQ(f.texts(), r.out) << r.what;
    }
}

TEST(SubrangeStores, StoredConstantsReachLaterLoads) {
    // The stores themselves stay, as memory must hold the value after the block; what changes is
    // the later load. With g = 5 the sum g + x becomes x + 5, and with g = 5 and h = 6 the sum g +
    // h folds to 11. A store to m[x] ends what is known of m[2], because x may be 2. For g = 5
    // followed by g += 3 the second store becomes g = 8.
    const Row rows[] = {
        {"a global's constant reaches a later load",
         {"(= i g:i 5:i)", "(= i y:i (+ i g:i x:i))"},
         {"(= i g:i 5:i)", "(= i y:i (+ i x:i 5:i))"}},
        {"an element at a constant offset",
         {"(= i (deref i (+ p (addr p m:i) 2:i)) 7:i)", "(= i y:i (deref i (+ p (addr p m:i) 2:i)))"},
         {"(= i (deref i (+ p (addr p m:i) 2:i)) 7:i)", "(= i y:i 7:i)"}},
        {"a store through a pointer may change it",
         {"(= i g:i 5:i)", "(= i (deref i p:p) 1:i)", "(= i y:i g:i)"},
         {"(= i g:i 5:i)", "(= i (deref i p:p) 1:i)", "(= i y:i g:i)"}},
        {"a call may change it",
         {"(= i g:i 5:i)", "(call i (addr i a:i))", "(= i y:i g:i)"},
         {"(= i g:i 5:i)", "(call i (addr i a:i))", "(= i y:i g:i)"}},
        {"a store to another global does not",
         {"(= i g:i 5:i)", "(= i h:i 6:i)", "(= i y:i (+ i g:i h:i))"},
         {"(= i g:i 5:i)", "(= i h:i 6:i)", "(= i y:i 11:i)"}},
        {"another element of the array may be the same one",
         {"(= i (deref i (+ p (addr p m:i) 2:i)) 7:i)", "(= i (deref i (+ p (addr p m:i) x:i)) 1:i)",
          "(= i y:i (deref i (+ p (addr p m:i) 2:i)))"},
         {"(= i (deref i (+ p (addr p m:i) 2:i)) 7:i)", "(= i (deref i (+ p (addr p m:i) x:i)) 1:i)",
          "(= i y:i (deref i (+ p (addr p m:i) 2:i)))"}},
        {"a store made only under a test is not taken",
         {"(? i x:i (: i (= i g:i 5:i) 0:i))", "(= i y:i g:i)"},
         {"(? i x:i (: i (= i g:i 5:i) 0:i))", "(= i y:i g:i)"}},
        {"a volatile object is read again",
         {"(= i v:i 5:i)", "(= i y:i v:i)"},
         {"(= i v:i 5:i)", "(= i y:i v:i)"}},
        {"an operator-assignment of a known value becomes a constant store",
         {"(= i g:i 5:i)", "(+= i g:i 3:i)", "(= i y:i g:i)"},
         {"(= i g:i 5:i)", "(= i g:i 8:i)", "(= i y:i 8:i)"}},
    };
    for (const Row& r : rows) {
        Fixture f;
        f.load(r.in);
        lcse_subrange_assignments(f.ctx, f.g);
        EXPECT_EQ(f.texts(), r.out) << r.what;
    }
}

TEST(SubrangeStores, StoresOverwrittenBeforeAnyReadGo) {
    // A store may go only if a later store certainly covers it and nothing between can read it:
    // not a load of g, not a load through p, which may point to g, and not a call. The last store
    // to g stays in each row, since g can be read after the block. Where g is read into y, the
    // first store to y is itself overwritten unread and yet expected to stay: this pass leaves the
    // plain local alone.
    const Row rows[] = {
        {"two stores to a global: the first goes",
         {"(= i g:i 1:i)", "(= i g:i 2:i)", "(= i y:i 0:i)"},
         {"(= i g:i 2:i)", "(= i y:i 0:i)"}},
        {"a read between keeps it",
         {"(= i g:i 1:i)", "(= i y:i g:i)", "(= i g:i 2:i)", "(= i y:i 0:i)"},
         {"(= i g:i 1:i)", "(= i y:i g:i)", "(= i g:i 2:i)", "(= i y:i 0:i)"}},
        {"a call between keeps it",
         {"(= i g:i 1:i)", "(call i (addr i a:i))", "(= i g:i 2:i)", "(= i y:i 0:i)"},
         {"(= i g:i 1:i)", "(call i (addr i a:i))", "(= i g:i 2:i)", "(= i y:i 0:i)"}},
        {"a load through a pointer between keeps it",
         {"(= i g:i 1:i)", "(= i y:i (deref i p:p))", "(= i g:i 2:i)", "(= i y:i 0:i)"},
         {"(= i g:i 1:i)", "(= i y:i (deref i p:p))", "(= i g:i 2:i)", "(= i y:i 0:i)"}},
        {"the second store reads the first value",
         {"(= i g:i 1:i)", "(= i g:i (+ i g:i 1:i))", "(= i y:i 0:i)"},
         {"(= i g:i 1:i)", "(= i g:i (+ i g:i 1:i))", "(= i y:i 0:i)"}},
        {"a second store only under a test keeps the first",
         {"(= i g:i 1:i)", "(? i x:i (: i (= i g:i 2:i) 0:i))", "(= i y:i 0:i)"},
         {"(= i g:i 1:i)", "(? i x:i (: i (= i g:i 2:i) 0:i))", "(= i y:i 0:i)"}},
        {"volatile stores all stay",
         {"(= i v:i 1:i)", "(= i v:i 2:i)", "(= i y:i 0:i)"},
         {"(= i v:i 1:i)", "(= i v:i 2:i)", "(= i y:i 0:i)"}},
        {"a store to another global between",
         {"(= i g:i 1:i)", "(= i h:i 3:i)", "(= i g:i 2:i)", "(= i y:i 0:i)"},
         {"(= i h:i 3:i)", "(= i g:i 2:i)", "(= i y:i 0:i)"}},
    };
    for (const Row& r : rows) {
        Fixture f;
        f.load(r.in);
        elim_dead_subrange_assigns(f.ctx, f.g);
        EXPECT_EQ(f.texts(), r.out) << r.what;
    }
}

TEST(LocalCommonSubexpressions, OneTemporaryForARepeatedValue) {
    // The value is computed into a temporary in front of its first use, and both uses read that.
    // In the row where x is stored after being read, x = x * y + 2 still sees the old x and can
    // take the temporary, while the third statement has the new x and must multiply again. A
    // product under a test may not be evaluated at all, so it does not count as a second use, and
    // a plain sum of two variables costs too little to be saved.
    const Row rows[] = {
        {"a product used twice",
         {"(= i z:i (+ i (* i x:i y:i) 1:i))", "(= i w:i (+ i (* i x:i y:i) 2:i))"},
         {"(= i {:i (* i x:i y:i))", "(= i z:i (+ i {:i 1:i))", "(= i w:i (+ i {:i 2:i))"}},
        {"a store to an operand between ends the search",
         {"(= i z:i (+ i (* i x:i y:i) 1:i))", "(= i x:i 3:i)", "(= i w:i (+ i (* i x:i y:i) 2:i))"},
         {"(= i z:i (+ i (* i x:i y:i) 1:i))", "(= i x:i 3:i)", "(= i w:i (+ i (* i x:i y:i) 2:i))"}},
        {"the first statement changes an operand",
         {"(= i x:i (+ i (* i x:i y:i) 1:i))", "(= i w:i (+ i (* i x:i y:i) 2:i))"},
         {"(= i x:i (+ i (* i x:i y:i) 1:i))", "(= i w:i (+ i (* i x:i y:i) 2:i))"}},
        {"the later statement may store its operand after reading it",
         {"(= i z:i (* i x:i y:i))", "(= i x:i (+ i (* i x:i y:i) 2:i))", "(= i w:i (* i x:i y:i))"},
         {"(= i {:i (* i x:i y:i))", "(= i z:i {:i)", "(= i x:i (+ i {:i 2:i))",
          "(= i w:i (* i x:i y:i))"}},
        {"a global operand and a call between",
         {"(= i z:i (* i g:i y:i))", "(call i (addr i a:i))", "(= i w:i (* i g:i y:i))"},
         {"(= i z:i (* i g:i y:i))", "(call i (addr i a:i))", "(= i w:i (* i g:i y:i))"}},
        {"a global operand and a store through a pointer between",
         {"(= i z:i (* i g:i y:i))", "(= i (deref i p:p) 0:i)", "(= i w:i (* i g:i y:i))"},
         {"(= i z:i (* i g:i y:i))", "(= i (deref i p:p) 0:i)", "(= i w:i (* i g:i y:i))"}},
        {"a use only under a test is not counted",
         {"(= i z:i (* i x:i y:i))", "(= i w:i (? i g:i (: i (* i x:i y:i) 0:i)))"},
         {"(= i z:i (* i x:i y:i))", "(= i w:i (? i g:i (: i (* i x:i y:i) 0:i)))"}},
        {"a sum of two variables is not worth a temporary",
         {"(= i z:i (+ i x:i y:i))", "(= i w:i (+ i x:i y:i))"},
         {"(= i z:i (+ i x:i y:i))", "(= i w:i (+ i x:i y:i))"}},
    };
    for (const Row& r : rows) {
        Fixture f;
        f.load(r.in);
        lcse(f.ctx, f.g);
        EXPECT_EQ(f.texts(), r.out) << r.what;
    }
}

TEST(FastCP, ALongConstantMadeFloatIsRoundedAsAtRunTime) {
    // 2^24 + 1 lies halfway between two singles: the even one, 2^24, is
    // taken; 2^24 + 3 goes up to 2^24 + 4; 40000 unsigned stays positive.
    struct {
        // The integer constant, its type before the conversion and the exact value the folded
        // constant must have. The type matters for 40000: in 16 signed bits the same pattern would
        // be -25536.
        std::int64_t value;
        std::uint16_t type;
        double want;
    } rows[] = {{16777217, T_LONG, 16777216.0}, {16777219, T_LONG, 16777220.0},
                {-16777217, T_LONG, -16777216.0}, {40000, T_UINT, 40000.0}, {-7, T_INT, -7.0}};
    for (const auto& r : rows) {
        // simplify takes the tree over and returns the one to use from then on, so only the result
        // is freed.
        TreePtr t = simplify(make_node(SCONV, T_FLOAT, make_icon(r.type, r.value)));
        ASSERT_EQ(t->node.op, FCON) << r.value;
        // A floating constant carries its value as text. It is read back as a double and compared
        // exactly, which is possible since every expected value here is an integer that a double
        // holds without rounding.
        EXPECT_EQ(std::strtod(t->node.text.c_str(), nullptr), r.want) << t->node.text.get();
        free_tree(std::move(t));
    }
    // An argument's conversion stays, over the rounded constant.
    TreePtr a = simplify(make_node(ACONV, T_FLOAT, make_icon(T_LONG, 16777217)));
    // The two assertions come before the text is read because each of them makes the next access
    // valid: first the conversion node must still be there, then its operand must be a floating
    // constant.
    ASSERT_EQ(a->node.op, ACONV);
    ASSERT_EQ(a->left->node.op, FCON);
    EXPECT_EQ(std::strtod(a->left->node.text.c_str(), nullptr), 16777216.0);
    free_tree(std::move(a));
}

TEST(Copyprop, OneValueFromEveryAssignment) {
    // The first rule asks whether all assignments of a local in the function give the same value;
    // if so, every use may take it, even after a store under a test. If they differ, a use can
    // still take the value of the assignment before it in the region, as with 5 and then 6. An
    // operator-assignment rules the local out, even when it adds 0. In the literal "abc" index 1
    // is 'b', 98, and index 0 is 'a', 97; index 4 lies behind the closing zero at index 3, so that
    // load stays.
    const Row rows[] = {
        {"the same constant from two assignments",
         {"(= i x:i 5:i)", "(= i y:i (+ i x:i g:i))", "(= i x:i 5:i)", "(= i z:i x:i)"},
         {"(= i x:i 5:i)", "(= i y:i (+ i g:i 5:i))", "(= i x:i 5:i)", "(= i z:i 5:i)"}},
        {"two different constants: no global one, each use takes the one before it in the region",
         {"(= i x:i 5:i)", "(= i y:i x:i)", "(= i x:i 6:i)", "(= i z:i x:i)"},
         {"(= i x:i 5:i)", "(= i y:i 5:i)", "(= i x:i 6:i)", "(= i z:i 6:i)"}},
        {"a copy of a globally constant local resolves to its constant",
         {"(= i y:i 3:i)", "(= i x:i y:i)", "(= i z:i (+ i x:i g:i))"},
         {"(= i y:i 3:i)", "(= i x:i 3:i)", "(= i z:i (+ i g:i 3:i))"}},
        {"a copy of a local that changes: no global constant, the copy within the region",
         {"(= i y:i g:i)", "(= i x:i y:i)", "(= i z:i x:i)"},
         {"(= i y:i g:i)", "(= i x:i y:i)", "(= i z:i y:i)"}},
        {"an operator-assignment makes the local no candidate",
         {"(= i x:i 5:i)", "(+= i x:i 0:i)", "(= i z:i x:i)"},
         {"(= i x:i 5:i)", "(+= i x:i 0:i)", "(= i z:i x:i)"}},
        {"a local whose address is taken stays",
         {"(= i x:i 5:i)", "(= p p:p (addr p x:i))", "(= i z:i x:i)"},
         {"(= i x:i 5:i)", "(= p p:p (addr p x:i))", "(= i z:i x:i)"}},
        {"a character of a string literal at a constant index",
         {"(= i y:i (deref i (+ p \"abc\":p 1:i)))", "(= i z:i (deref i \"abc\":p))",
          "(= i w:i (deref i (+ p \"abc\":p 4:i)))"},
         {"(= i y:i 98:i)", "(= i z:i 97:i)", "(= i w:i (deref i (+ p \"abc\":p 4:i)))"}},
        {"a store made only under a test still gives the one value",
         {"(= i x:i 5:i)", "(? i g:i (: i (= i x:i 5:i) 0:i))", "(= i z:i x:i)"},
         {"(= i x:i 5:i)", "(? i g:i (: i (= i x:i 5:i) 0:i))", "(= i z:i 5:i)"}},
    };
    for (const Row& r : rows) {
        // Propagation alone is wanted here, so the rounds are called directly and the assignments
        // whose uses were all replaced remain in the expected lists.
        Fixture f;
        f.load(r.in);
        copyprop_rounds(f.ctx, f.g);
        EXPECT_EQ(f.texts(), r.out) << r.what;
    }
}

// ---- the property test ----

// Memory: g at 0, h at 40, m[0..31] at 2..33; pointers are word
// addresses. An access anywhere else leaves its object: C does not define
// the block, which is skipped. Locals live apart, as no address of one is
// taken.
struct Undefined {};

// Runs statement trees on a small machine of 16-bit words, so that a block can be compared before
// and after a pass by what it does. eval gives the value of an expression and carries out its
// effects; where turns the left side of an assignment into a Loc, and load and store work on that.
// An address outside the objects ends the run with Undefined.
struct Machine {
    std::array<std::uint16_t, 41> mem{};
    // Keyed by symbol id, so the temporaries a pass adds need no preparation: the first store
    // makes their entry. A local read before any store counts as 0.
    std::map<std::uint32_t, std::uint16_t> locals;

    // Anything that is neither g nor h gets the base of m, so callers have to be sure that the id
    // is a global one.
    static int address_of(std::uint32_t id) { return id == 'g' ? 0 : id == 'h' ? 40 : 2; }
    static bool is_global(std::uint32_t id) { return id == 'g' || id == 'h' || id == 'm'; }
    // Addresses 1 and 34 to 39 belong to no object and are refused, as is everything above 40. A
    // pointer stepped below zero wraps to 65535 and is caught by the same test.
    static int checked(std::uint16_t a) {
        if (a == 0 || a == 40 || (a >= 2 && a <= 33)) return a;
        throw Undefined{};
    }

    // Either a local, found by id, or a checked address in mem. The unused one of the two fields
    // is 0.
    struct Loc {
        bool local = false;
        std::uint32_t id = 0;
        int addr = 0;
    };
    // Finding a place may have effects: the address under a UMULT can itself contain p++ or p = p
    // + 1. Each access must therefore call this exactly once and keep the result, also when it
    // both reads and writes.
    Loc where(const Tree* t) {
        if (t->node.op == NAME) {
            if (is_global(t->node.value)) return {false, 0, address_of(t->node.value)};
            return {true, t->node.value, 0};
        }
        if (t->node.op == UMULT) return {false, 0, checked(eval(t->left.get()))};
        throw std::runtime_error("not a place: " + tree_text(t));
    }
    std::uint16_t load(const Loc& l) { return l.local ? locals[l.id] : mem[static_cast<std::size_t>(l.addr)]; }
    void store(const Loc& l, std::uint16_t v) {
        if (l.local) locals[l.id] = v;
        else mem[static_cast<std::size_t>(l.addr)] = v;
    }
    // The plain operator and its assignment form share a case, so that an assignment rewritten by
    // a pass computes exactly what the operator-assignment did. An operator not listed raises a
    // runtime_error, which the property test does not catch, unlike Undefined.
    static std::uint16_t apply(std::uint8_t op, std::uint16_t a, std::uint16_t b) {
        switch (op) {
            case PLUS: case PLUSASG: return static_cast<std::uint16_t>(a + b);
            case MINUS: case MINUSASG: return static_cast<std::uint16_t>(a - b);
            case MULT: case MULTASG: return static_cast<std::uint16_t>(a * b);
            case ANDB: case ANDBASG: return a & b;
            case ORB: case ORBASG: return a | b;
            case XORB: case XORBASG: return a ^ b;
            default: throw std::runtime_error("operator");
        }
    }
    // Values are passed as bare 16-bit patterns; only the comparisons decide whether to read them
    // as signed. Operands are evaluated in a fixed order, which matters as soon as a pass has
    // moved a pointer step into one of them.
    std::uint16_t eval(const Tree* t) {
        const Node& n = t->node;
        switch (n.op) {
            // A negative constant becomes its 16-bit pattern, -1 is 65535, and adding it to a
            // pointer wraps round to one word less.
            case ICON: return static_cast<std::uint16_t>(n.value);
            case NAME: case UMULT: return load(where(t));
            case UAND: return static_cast<std::uint16_t>(address_of(t->left->node.value));
            // All values are one word wide in this machine, so a conversion changes nothing.
            case SCONV: case PCONV: return eval(t->left.get());
            case UMINUS: return static_cast<std::uint16_t>(-eval(t->left.get()));
            case NOTB: return static_cast<std::uint16_t>(~eval(t->left.get()));
            case PLUS: case MINUS: case MULT: case ANDB: case ORB: case XORB: {
                // The left operand is evaluated in a statement of its own: C++ does not fix the
                // order in which the arguments of a call are evaluated, and either operand may
                // have effects.
                std::uint16_t a = eval(t->left.get());
                return apply(n.op, a, eval(t->right.get()));
            }
            case ASG: {
                // The value comes before the place. In a store whose address contains p++, the
                // right side therefore still sees p as it was before the step.
                std::uint16_t v = eval(t->right.get());
                store(where(t->left.get()), v);
                return v;
            }
            case PLUSASG: case MINUSASG: case MULTASG: case ANDBASG: case ORBASG: case XORBASG: {
                std::uint16_t v = eval(t->right.get());
                // The place is found once and used for both the load and the store. Calling where
                // again would carry out a step inside the address twice.
                Loc l = where(t->left.get());
                std::uint16_t r = apply(n.op, load(l), v);
                store(l, r);
                return r;
            }
            // Yields the value before the step, which is what lets a load through p++ read the old
            // address. The store has already happened by the time the caller uses the result.
            case PLUSPLUS: case MINMIN: {
                Loc l = where(t->left.get());
                std::uint16_t old = load(l);
                std::uint16_t k = eval(t->right.get());
                store(l, static_cast<std::uint16_t>(n.op == PLUSPLUS ? old + k : old - k));
                return old;
            }
            case EQ: case NEQ: case LT: case LE: case GT: case GE: {
                // The patterns are read as signed here: 65535 is -1 and less than 1. The unsigned
                // comparisons below use them as they are, where 65535 is greater than 1.
                auto a = static_cast<std::int16_t>(eval(t->left.get()));
                auto b = static_cast<std::int16_t>(eval(t->right.get()));
                bool r = n.op == EQ ? a == b : n.op == NEQ ? a != b : n.op == LT ? a < b
                       : n.op == LE ? a <= b : n.op == GT ? a > b : a >= b;
                return r ? 1 : 0;
            }
            case ULT: case ULE: case UGT: case UGE: {
                std::uint16_t a = eval(t->left.get());
                std::uint16_t b = eval(t->right.get());
                bool r = n.op == ULT ? a < b : n.op == ULE ? a <= b : n.op == UGT ? a > b : a >= b;
                return r ? 1 : 0;
            }
            case EXCLAIM: return eval(t->left.get()) == 0 ? 1 : 0;
            // The short circuit of the C++ operator does the work: when the left side decides, the
            // right one is not evaluated and its stores do not happen.
            case ANDAND: return eval(t->left.get()) && eval(t->right.get()) ? 1 : 0;
            case OROR: return eval(t->left.get()) || eval(t->right.get()) ? 1 : 0;
            // The arguments are not evaluated and the result is 0; the effect is on memory, g + 1
            // and h + 2. A pass that carried the value of a global across a call, or dropped a
            // store the call depends on, thus ends in a different state.
            case CALL:
                // The one function the blocks call changes both globals.
                mem[0] = static_cast<std::uint16_t>(mem[0] + 1);
                mem[40] = static_cast<std::uint16_t>(mem[40] + 2);
                return 0;
            // The right child is the pair of arms. Only the chosen one is run, so a store in the
            // other has no effect, as the rows about stores under a test assume.
            case QUEST:
                return eval(t->left.get()) ? eval(t->right->left.get()) : eval(t->right->right.get());
            case COMMAOP:
                eval(t->left.get());
                return eval(t->right.get());
            default:
                throw std::runtime_error("cannot run " + tree_text(t));
        }
    }
};

// Writes random statements as text, ready for Fixture::load. The choices lean toward what the
// passes look for: few names, small constants, repeated expressions and accesses that may or may
// not meet in memory.
struct Generator {
    std::mt19937 rng;
    explicit Generator(unsigned seed) : rng(seed) {}
    // Gives 0 to n - 1, so n must be at least 1. The seed fixes the block for one compiler and
    // library; the standard leaves open how a distribution uses the generator, so the same seed
    // may mean another block elsewhere.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    std::string local() { return std::string(1, "xyzw"[pick(4)]) + ":i"; }
    std::string global() { return std::string(1, "gh"[pick(2)]) + ":i"; }
    std::string pointer() { return std::string(1, "pq"[pick(2)]) + ":p"; }
    // From -2 to 4: a small range makes equal constants and zeros frequent.
    std::string number() { return std::to_string(pick(7) - 2) + ":i"; }
    // Through a pointer, through a pointer with an offset of -1 to 1, or at a fixed place among
    // m[0] to m[3]. The mix gives pairs of accesses that surely differ, surely agree or cannot be
    // told apart.
    std::string access() {
        switch (pick(3)) {
            case 0: return "(deref i " + pointer() + ")";
            case 1: return "(deref i (+ p " + pointer() + " " + std::to_string(pick(3) - 1) + ":i))";
            default: return "(deref i (+ p (addr p m:i) " + std::to_string(pick(4)) + ":i))";
        }
    }
    std::vector<std::string> seen;  // values met before: the same ones come back
    std::string value(int depth) {
        // About one value in three repeats an earlier text, which gives the common subexpressions.
        // The depth asked for is not compared, so a value stored at depth 2 may be returned for
        // depth 1 and the trees can grow deeper than the argument says.
        if (depth > 0 && !seen.empty() && pick(3) == 0) return seen[static_cast<std::size_t>(pick(static_cast<int>(seen.size())))];
        std::string v = fresh_value(depth);
        if (depth > 0) seen.push_back(v);
        return v;
    }
    // At depth 0 only the four leaves can be chosen, which ends the recursion; above that two of
    // six choices build an operator over two values one level lower.
    std::string fresh_value(int depth) {
        int k = pick(depth > 0 ? 6 : 4);
        switch (k) {
            case 0: return number();
            case 1: return local();
            case 2: return global();
            case 3: return access();
            default: {
                const char* ops[] = {"+", "-", "*", "&", "|", "^"};
                return std::string("(") + ops[pick(6)] + " i " + value(depth - 1) + " " +
                       value(depth - 1) + ")";
            }
        }
    }
    std::string place() {
        switch (pick(3)) {
            case 0: return local();
            case 1: return global();
            default: return access();
        }
    }
    std::string statement() {
        const char* opasg[] = {"+=", "-=", "*=", "&=", "|=", "^="};
        // Two of the eleven numbers share the general assignment, and 8, which has no case of its
        // own, falls to the copy of one local to another at the end.
        switch (pick(11)) {
            case 9: return "(call i (addr i a:i))";
            case 10: return "(? i " + local() + " (: i (= i " + place() + " " + value(1) + ") 0:i))";
            case 0: case 1: return "(= i " + place() + " " + value(2) + ")";
            case 2: return "(= i " + local() + " " + number() + ")";
            case 3: return std::string("(") + opasg[pick(6)] + " i " + place() + " " + number() + ")";
            case 4: {
                // The place is drawn once and written twice, so the statement reads the very
                // object it stores, the shape that combining stores and the dead-store pass must
                // treat with care.
                std::string l = place();
                return "(= i " + l + " (+ i " + l + " " + value(1) + "))";
            }
            case 5: {
                std::string p = pointer();
                return "(= p " + p + " (+ p " + p + " " + (pick(2) ? "1:i" : "-1:i") + "))";
            }
            case 6: return "(= i " + local() + " " + access() + ")";
            case 7: return "(? i " + local() + " (: i (= i " + local() + " " + value(1) + ") 0:i))";
            default: return "(= i " + local() + " " + local() + ")";
        }
    }
    // Sets the pointers first, because the values given to the locals may already load through
    // them, then the four locals in order, then 3 to 12 random statements.
    std::vector<std::string> block() {
        std::vector<std::string> out;
        // Every local is set before it is read.
        // A pointer to g or h, or into the middle of m.
        for (char c : {'p', 'q'})
            out.push_back(std::string("(= p ") + c + ":p " +
                          (pick(3) ? "(+ p (addr p m:i) " + std::to_string(14 + pick(4)) + ":i)"
                                   : std::string(pick(2) ? "(addr p g:i)" : "(addr p h:i)")) +
                          ")");
        // The locals assigned so far, in the order of the loop. It is still without the one being
        // set, so x can read no local, y only x, and so on.
        const char* set = "";
        for (char c : {'x', 'y', 'z', 'w'}) {
            std::string v = pick(2) ? number() : value(1);
            // Only the locals set so far may be read.
            bool early = false;
            // Looks for the text "d:i" of any local not yet set. One hit is enough to replace the
            // whole value by a number; the rejected text stays in seen and may come back later,
            // when all locals have values.
            for (char d : {'x', 'y', 'z', 'w'})
                if (std::string(set).find(d) == std::string::npos &&
                    v.find(std::string(1, d) + ":i") != std::string::npos)
                    early = true;
            if (early) v = number();
            out.push_back(std::string("(= i ") + c + ":i " + v + ")");
            set = c == 'x' ? "x" : c == 'y' ? "xy" : c == 'z' ? "xyz" : "xyzw";
        }
        // At most 12 statements, each moving a pointer by one word at most. A pointer that starts
        // at m[14] to m[17], addresses 16 to 19, stays within 4 and 31, and with an offset of one
        // within 3 and 32, inside m. Only pointers that start at g or h can leave their object.
        int n = 3 + pick(10);
        for (int i = 0; i < n; ++i) out.push_back(statement());
        return out;
    }
};

// What has to be equal after a pass: all of memory and the named locals.
struct State {
    std::array<std::uint16_t, 41> mem;
    std::map<std::uint32_t, std::uint16_t> locals;
    bool operator==(const State&) const = default;
};

// Executes the block on a new machine whose memory is filled from the seed. The original and the
// rewritten block must be run with the same seed, or they would start from different memory.
State run_block(const Block& b, unsigned seed) {
    Machine m;
    std::mt19937 init(seed);
    for (auto& w : m.mem) w = static_cast<std::uint16_t>(init() & 0xFF);
    for (const Stmt& s : b.stmts) m.eval(s.tree.get());
    State st{m.mem, {}};
    // Only the named locals are copied out. The temporaries a pass has added exist in one of the
    // two runs alone and would make equal blocks look different.
    for (char c : {'x', 'y', 'z', 'w', 'p', 'q'}) st.locals[static_cast<std::uint32_t>(c)] = m.locals[static_cast<std::uint32_t>(c)];
    return st;
}

TEST(LocalPassesProperty, RandomBlocksKeepTheirFinalState) {
    // The order of these names matters when reading a failure, as the message prints the number: 0
    // is the combining of stores alone, 7 is the sequence.
    enum Pipeline { combine, fastcp, forward, dead, copies, common, increments, all };
    int run = 0;
    for (unsigned seed = 1; seed <= 2500; ++seed) {
        Generator gen(seed);
        std::vector<std::string> block = gen.block();
        Fixture ref;
        ref.load(block);
        State want;
        // The block as written runs first. If it leaves its objects there is no defined result to
        // compare with, and the seed is skipped without being counted.
        try {
            want = run_block(*ref.g.entry, seed);
        } catch (const Undefined&) {
            continue;
        }
        ++run;
        // Each pass is first tried alone, so that a failure points to it, and then in sequence,
        // where one pass works on what the others have left.
        for (Pipeline p : {combine, fastcp, forward, dead, copies, common, increments, all}) {
            Fixture f;
            f.load(block);
            // The combining of stores runs only by itself; the sequence does not include it.
            if (p == combine) combine_asgs_to_memory(f.ctx, f.g);
            // The locals stay live past the block: the rounds alone.
            if (p == fastcp || p == all) fast_cp_rounds(f.ctx, f.g, 4, true);
            if (p == forward || p == all) lcse_subrange_assignments(f.ctx, f.g);
            if (p == dead || p == all) elim_dead_subrange_assigns(f.ctx, f.g);
            if (p == copies || p == all) copyprop_rounds(f.ctx, f.g);
            if (p == common || p == all) lcse(f.ctx, f.g);
            if (p == increments || p == all) propagate_increments(f.ctx, f.g);
            State got;
            // The original stayed inside its objects, so a rewritten block that does not has
            // failed, and there is no final state to compare.
            bool left_object = false;
            try {
                got = run_block(*f.g.entry, seed);
            } catch (const Undefined&) {
                left_object = true;
            }
            if (!left_object && got == want) continue;
            std::string text;
            for (const std::string& s : block) text += "  " + s + "\n";
            text += "became\n";
            for (const std::string& s : f.texts()) text += "  " + s + "\n";
            // Prints the block before and after the pass with the seed, enough to repeat the case
            // as a row of one of the tables above. The test stops at the first failure.
            ADD_FAILURE() << "seed " << seed << " pipeline " << p << "\n" << text;
            return;
        }
    }
    // Most blocks stay inside their objects.
    EXPECT_GT(run, 1000);
}

// ---- the property test over more kinds of access ----
//
// The blocks also read and store through a character pointer r and a long
// pointer k, members e and f of a global structure s, and a volatile
// global v (every access of it is logged: none may be dropped, added or
// reordered); the one function called changes g, h and s.e. The block
// ends by storing every local into m[24..31], so the full passes (with
// their dead-assignment steps) may treat the locals as dead afterwards.
// Memory: g at 0, m[0..31] at 2..33, s at 34..35, v at 36, h at 40.

struct Machine2 {
    // The same idea as Machine, but values carry types: they are held in 64 bits and cut to the
    // node's type whenever they are read, computed or stored. Longs take two words, members of s
    // are reached through ctx, and accesses to v are recorded in order.
    std::array<std::uint16_t, 41> mem{};
    std::map<std::uint32_t, std::int64_t> locals;
    std::vector<std::pair<char, std::int64_t>> log;  // the volatile accesses
    // Needed to find the offset of a member, so it has to be set before a statement with a STDOT
    // is run.
    Context* ctx = nullptr;

    // Brings a value into the range of its type, with its sign: 40000 stays 40000 as T_UINT and
    // becomes -25536 as T_INT. Types not named here, characters among them, are treated as one
    // signed 16-bit word.
    static std::int64_t wrap(std::uint16_t type, std::int64_t v) {
        if (is_pointer(type) || type == T_UINT) return v & 0xFFFF;
        if (type == T_LONG) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        if (type == T_ULONG) return v & 0xFFFFFFFF;
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
    }
    static int words(std::uint16_t type) { return type == T_LONG || type == T_ULONG ? 2 : 1; }
    static int address_of(std::uint32_t id) {
        switch (id) {
            case 'g': return 0;
            case 'h': return 40;
            case 's': return 34;
            case 'v': return 36;
            default: return 2;  // m
        }
    }
    static bool is_global(std::uint32_t id) {
        return id == 'g' || id == 'h' || id == 'm' || id == 's' || id == 'v';
    }
    // The object holding [a, a + n): an access across objects is undefined.
    static void checked(std::int64_t a, int n) {
        // Both ends must lie in one object. A long at address 33 would need words 33 and 34, which
        // belong to m and s, so it is undefined although both words exist.
        auto in = [&](int lo, int hi) { return a >= lo && a + n - 1 <= hi; };
        if (in(0, 0) || in(2, 33) || in(34, 35) || in(36, 36) || in(40, 40)) return;
        throw Undefined{};
    }
    std::int64_t load_at(std::int64_t a, std::uint16_t type) {
        checked(a, words(type));
        std::int64_t v = mem[static_cast<std::size_t>(a)];
        // A long has its low word at the lower address and its high word behind it; store_at must
        // keep the same order, as ints and longs overlap in m.
        if (words(type) == 2) v |= static_cast<std::int64_t>(mem[static_cast<std::size_t>(a) + 1]) << 16;
        v = wrap(type, v);
        // Testing the first address is enough: v is a single word, and checked refuses a long that
        // starts at 35 and would reach into it. An access through a pointer is recorded like one
        // by name.
        if (a == 36) log.push_back({'r', v});
        return v;
    }
    // The whole range is checked before anything is written. The log gets the value cut to its
    // type, so that it compares equal to what a load would record.
    void store_at(std::int64_t a, std::uint16_t type, std::int64_t v) {
        checked(a, words(type));
        mem[static_cast<std::size_t>(a)] = static_cast<std::uint16_t>(v & 0xFFFF);
        if (words(type) == 2) mem[static_cast<std::size_t>(a) + 1] = static_cast<std::uint16_t>((v >> 16) & 0xFFFF);
        if (a == 36) log.push_back({'w', wrap(type, v)});
    }
    // A place: a local (id) or a memory address.
    struct Loc {
        bool local = false;
        std::uint32_t id = 0;
        std::int64_t addr = 0;
    };
    // Unlike in Machine the address is not checked yet, because the number of words is known only
    // to the load or store that follows.
    Loc where(const Tree* t) {
        switch (t->node.op) {
            case NAME:
                if (is_global(t->node.value)) return {false, 0, address_of(t->node.value)};
                return {true, t->node.value, 0};
            case UMULT: return {false, 0, eval(t->left.get())};
            case STDOT: {
                // The right child names the member. Its offset is in bits, 16 to the word: f, at
                // bit 16 of s, is at address 34 + 1 = 35.
                const Symbol& m = ctx->symbols[t->right->node.value - 1];
                Loc base = where(t->left.get());
                return {false, 0, base.addr + m.rec.offset / 16};
            }
            default: throw std::runtime_error("not a place: " + tree_text(t));
        }
    }
    std::int64_t load(const Loc& l, std::uint16_t type) {
        if (l.local) return wrap(type, locals[l.id]);
        return load_at(l.addr, type);
    }
    void store(const Loc& l, std::uint16_t type, std::int64_t v) {
        if (l.local) locals[l.id] = wrap(type, v);
        else store_at(l.addr, type, v);
    }
    // Computes in 64 bits without cutting; the callers pass the result through wrap with the type
    // of the node.
    static std::int64_t apply(std::uint8_t op, std::int64_t a, std::int64_t b) {
        switch (op) {
            case PLUS: case PLUSASG: return a + b;
            case MINUS: case MINUSASG: return a - b;
            case MULT: case MULTASG: return a * b;
            case ANDB: case ANDBASG: return a & b;
            case ORB: case ORBASG: return a | b;
            case XORB: case XORBASG: return a ^ b;
            default: throw std::runtime_error("operator");
        }
    }
    std::int64_t eval(const Tree* t) {
        const Node& n = t->node;
        switch (n.op) {
            case ICON: return wrap(n.type, icon_value(n));
            case NAME: case UMULT: case STDOT: return load(where(t), n.type);
            case UAND: return address_of(t->left->node.value);
            // Here a conversion does change the value: the long 98304 made an int keeps the low 16
            // bits and becomes -32768.
            case SCONV: case PCONV: return wrap(n.type, eval(t->left.get()));
            case UMINUS: return wrap(n.type, -eval(t->left.get()));
            case NOTB: return wrap(n.type, ~eval(t->left.get()));
            case PLUS: case MINUS: case MULT: case ANDB: case ORB: case XORB: {
                std::int64_t a = eval(t->left.get());
                return wrap(n.type, apply(n.op, a, eval(t->right.get())));
            }
            case EQ: case NEQ: case LT: case LE: case GT: case GE:
            // Signed and unsigned comparisons can share their code, because wrap has already given
            // each operand the sign of its type: the same pattern arrives as -1 from an int and as
            // 65535 from an unsigned.
            case ULT: case ULE: case UGT: case UGE: {
                std::int64_t a = eval(t->left.get());
                std::int64_t b = eval(t->right.get());
                bool r = false;
                switch (n.op) {
                    case EQ: r = a == b; break;
                    case NEQ: r = a != b; break;
                    case LT: case ULT: r = a < b; break;
                    case LE: case ULE: r = a <= b; break;
                    case GT: case UGT: r = a > b; break;
                    default: r = a >= b; break;
                }
                return r ? 1 : 0;
            }
            case EXCLAIM: return eval(t->left.get()) == 0 ? 1 : 0;
            case ANDAND: return eval(t->left.get()) && eval(t->right.get()) ? 1 : 0;
            case OROR: return eval(t->left.get()) || eval(t->right.get()) ? 1 : 0;
            case ASG: {
                std::int64_t v = wrap(n.type, eval(t->right.get()));
                store(where(t->left.get()), n.type, v);
                return v;
            }
            // The right side, then the place, then the load, then the store. With v on the left
            // the log gets a read followed by a write, so a pass that turns this into a plain
            // store is noticed.
            case PLUSASG: case MINUSASG: case MULTASG: case ANDBASG: case ORBASG: case XORBASG: {
                std::int64_t v = eval(t->right.get());
                Loc l = where(t->left.get());
                std::int64_t r = wrap(n.type, apply(n.op, load(l, n.type), v));
                store(l, n.type, r);
                return r;
            }
            case PLUSPLUS: case MINMIN: {
                Loc l = where(t->left.get());
                std::int64_t old = load(l, n.type);
                std::int64_t k = eval(t->right.get());
                store(l, n.type, n.op == PLUSPLUS ? old + k : old - k);
                return old;
            }
            // Adds to g, h and the word of e, but not to f, so a value kept for f could survive a
            // call here while one kept for e could not. The changes go straight to memory and
            // leave no entry in the log.
            case CALL:
                mem[0] = static_cast<std::uint16_t>(mem[0] + 1);
                mem[40] = static_cast<std::uint16_t>(mem[40] + 2);
                mem[34] = static_cast<std::uint16_t>(mem[34] + 3);
                return 0;
            case QUEST:
                return eval(t->left.get()) ? eval(t->right->left.get()) : eval(t->right->right.get());
            case COMMAOP:
                eval(t->left.get());
                return eval(t->right.get());
            default:
                throw std::runtime_error("cannot run " + tree_text(t));
        }
    }
};

// Leaves r and k are a character and a long pointer; sums over them and
// their stores take their type.
void type_pointers(Tree* t) {
    if (!t) return;
    // The children come first: a sum can take over its left operand's type only after that operand
    // has been corrected.
    type_pointers(t->left.get());
    type_pointers(t->right.get());
    Node& n = t->node;
    if (n.op == NAME && n.value == 'r') n.type = 0x12;
    if (n.op == NAME && n.value == 'k') n.type = 0x15;
    // The text form knows one pointer type, 0x14, which is put right here. A sum over the address
    // of m keeps it, as its left side is neither r nor k, while the assignment of that sum to r
    // takes the type of r.
    if ((n.op == PLUS || n.op == MINUS || n.op == ASG) && n.type == 0x14 && t->left &&
        (t->left->node.type == 0x12 || t->left->node.type == 0x15))
        n.type = t->left->node.type;
    // An access records the width in bits of what it reaches, which has to follow from its own
    // type now that not all accesses are one int wide. Types without a width of their own count as
    // 16.
    if (n.op == UMULT) n.value = static_cast<std::uint32_t>(type_bits(n.type) > 0 ? type_bits(n.type) : 16);
}

// Adds the symbols that the wider tests use to those of Fixture: the pointers r and k, the
// structure s with its members, and a symbol for the function itself. Statements should come in
// through load2, which also corrects the pointer types.
struct Fixture2 : Fixture {
    Fixture2() {
        auto set = [&](char c, std::uint8_t cls, std::uint32_t type, std::uint32_t size, int level) {
            Symbol& s = ctx.symbols[static_cast<std::size_t>(c) - 1];
            s.rec.storage_class = cls;
            s.rec.stype = type;
            s.rec.size = size;
            s.level = level;
            if (level == 2) ctx.fn.locals.push_back(&s);
        };
        set('r', C_AUTO, 0x12, 16, 2);
        set('k', C_AUTO, 0x15, 16, 2);
        set('s', C_EXT, T_STRUCT, 32, 0);
        set('e', C_MOS, T_INT, 16, 0);
        set('f', C_MOS, T_INT, 16, 0);
        // The second member starts one word into s. The ranges of e and f therefore touch but do
        // not overlap, which the tests of bit ranges depend on.
        ctx.symbols['f' - 1].rec.offset = 16;
        // The function being compiled (the live-variable sets ask at calls).
        Symbol& fn = ctx.symbols['n' - 1];
        fn.rec.storage_class = C_EXT;
        fn.rec.stype = 0x24;
        ctx.fn.symbol = &fn;
    }
    // load parses the texts and marks v; the types are corrected afterwards on the finished trees,
    // before a pass or the interpreter sees them.
    void load2(const std::vector<std::string>& texts) {
        load(texts);
        for (Stmt& s : g.entry->stmts) type_pointers(s.tree.get());
    }
};

// Extends the random blocks by the new kinds of access and mixes them with the old statements, so
// that ints, characters and longs meet in the same part of m.
struct Generator2 : Generator {
    using Generator::Generator;
    std::string member() { return std::string("(. i s:s ") + (pick(2) ? "e:i" : "f:i") + ")"; }
    std::string char_access() {
        return pick(2) ? "(deref c r:p)" : "(deref c (+ p r:p " + std::to_string(pick(3) - 1) + ":i))";
    }
    std::string low_m() { return "(deref i (+ p (addr p m:i) " + std::to_string(pick(4)) + ":i))"; }
    // Through k, or at a constant place of m overlapping the ints there.
    std::string long_access() {
        // A long at m[0] to m[2] covers that word and the next, so it can overlap two of the ints
        // m[0] to m[3] that the other accesses use.
        return pick(2) ? "(deref l k:p)" : "(deref l (+ p (addr p m:i) " + std::to_string(pick(3)) + ":i))";
    }
    // Half of the choices fall back to the older values. Everything that is not an int is
    // converted to one, so the result can stand wherever an int is expected.
    std::string value2(int depth) {
        switch (pick(8)) {
            case 0: return member();
            case 1: return "(conv i " + char_access() + ")";
            case 2: return "(conv i " + long_access() + ")";
            case 3: return "v:i";
            default: return value(depth);
        }
    }
    std::string statement2() {
        // Twelve of the sixteen numbers make the new statements; the other four hand over to the
        // base generator.
        switch (pick(16)) {
            case 0: return "(= i " + member() + " " + value2(1) + ")";
            case 1: return "(= i " + local() + " " + member() + ")";
            case 2: return "(= c " + char_access() + " (conv c " + value2(1) + "))";
            case 3: return "(= i " + local() + " (conv i " + char_access() + "))";
            case 4: return "(= l " + long_access() + " (conv l " + value2(1) + "))";
            case 5: return "(= i " + local() + " (+ i (conv i " + long_access() + ") " + value2(0) + "))";
            case 6: return "(= p r:p (+ p r:p " + std::string(pick(2) ? "1:i" : "-1:i") + "))";
            // Two words at a time, one long, the step that an access through k can take over.
            case 7: return "(= p k:p (+ p k:p " + std::string(pick(2) ? "2:i" : "-2:i") + "))";
            case 8: return "(= i v:i " + value2(1) + ")";
            case 9: return "(+= i " + member() + " " + number() + ")";
            case 10: return "(= i " + low_m() + " " + value2(0) + ")";
            case 11: return "(= i " + local() + " " + low_m() + ")";
            default: return statement();
        }
    }
    std::vector<std::string> block2() {
        // The new pointers are inserted in front of a finished block, whose own statements do not
        // use them; the statements added below do.
        std::vector<std::string> out = block();
        // The pointers of the new kinds point into m (a long at an even
        // place so that it and its neighbours stay inside m).
        out.insert(out.begin(), "(= p k:p (+ p (addr p m:i) " + std::to_string(12 + 2 * pick(3)) + ":i))");
        out.insert(out.begin(), pick(4) ? "(= p r:p (+ p (addr p m:i) " + std::to_string(13 + pick(5)) + ":i))"
                                        : std::string(pick(2) ? "(= p r:p (addr p g:i))" : "(= p r:p (addr p h:i))"));
        int n = 4 + pick(10);
        for (int i = 0; i < n; ++i) out.push_back(statement2());
        // Each of the eight locals gets a fixed place, x at m[24] up to k at m[31]. An error in
        // any of them thus shows in memory, and these stores are also what keeps the last
        // assignments of the locals alive.
        int at = 24;
        for (char c : {'x', 'y', 'z', 'w'})
            out.push_back("(= i (deref i (+ p (addr p m:i) " + std::to_string(at++) + ":i)) " + c + ":i)");
        for (char c : {'p', 'q', 'r', 'k'})
            out.push_back("(= i (deref i (+ p (addr p m:i) " + std::to_string(at++) + ":i)) (conv i " + c + ":p))");
        return out;
    }
};

// Memory and the sequence of volatile accesses. The locals are left out: their values are in m by
// the end of the block, and a pass may have removed assignments to them.
struct State2 {
    std::array<std::uint16_t, 41> mem;
    std::vector<std::pair<char, std::int64_t>> log;
    bool operator==(const State2&) const = default;
};

// Takes the whole fixture rather than a block, as the machine needs the symbols to find members.
// Memory starts from the seed, so both runs of a comparison need the same one.
State2 run_block2(Fixture& f, unsigned seed) {
    Machine2 m;
    m.ctx = &f.ctx;
    std::mt19937 init(seed);
    for (auto& w : m.mem) w = static_cast<std::uint16_t>(init() & 0xFF);
    for (const Stmt& s : f.g.entry->stmts) m.eval(s.tree.get());
    return {m.mem, m.log};
}

TEST(LocalPassesProperty, CharLongMemberAndVolatileAccessesKeepTheirFinalState) {
    enum Pipeline { fastcp, forward, dead, copies, common, increments, all };
    int run = 0;
    for (unsigned seed = 1; seed <= 1500; ++seed) {
        Generator2 gen(seed);
        std::vector<std::string> block = gen.block2();
        Fixture2 ref;
        ref.load2(block);
        State2 want;
        try {
            want = run_block2(ref, seed);
        } catch (const Undefined&) {
            continue;
        }
        ++run;
        for (Pipeline p : {fastcp, forward, dead, copies, common, increments, all}) {
            Fixture2 f;
            f.load2(block);
            // The complete passes are called here, not only their rounds as in the first property
            // test, so their removal of dead assignments is tried as well. That is valid because
            // the block stores the locals before it ends.
            if (p == fastcp || p == all) fast_cp(f.ctx, f.g, 4, true);
            if (p == forward || p == all) lcse_subrange_assignments(f.ctx, f.g);
            if (p == dead || p == all) elim_dead_subrange_assigns(f.ctx, f.g);
            if (p == copies || p == all) copyprop(f.ctx, f.g);
            if (p == common || p == all) lcse(f.ctx, f.g);
            if (p == increments || p == all) propagate_increments(f.ctx, f.g);
            State2 got;
            bool left_object = false;
            try {
                got = run_block2(f, seed);
            } catch (const Undefined&) {
                left_object = true;
            }
            // Equal memory is not enough: the log has to agree entry by entry, so a pass that read
            // v once instead of twice fails even if the final values are the same.
            if (!left_object && got == want) continue;
            std::string text;
            for (const std::string& s : block) text += "  " + s + "\n";
            text += "became\n";
            for (const std::string& s : f.texts()) text += "  " + s + "\n";
            ADD_FAILURE() << "seed " << seed << " pipeline " << p << "\n" << text;
            return;
        }
    }
    EXPECT_GT(run, 500);
}

// Members of the structure s (e at bit 0, f at bit 16) and places of the
// array m have bit ranges: a store ends only what overlaps it.
TEST(SubrangeStores, RangesOfMembersAndStoredValuesInTemporaries) {
    // A long at m[0] covers bits 0 to 31 of the array. The int m[1] is bits 16 to 31 and loses its
    // known value; m[2] begins at bit 32 and keeps it. In the first row the value is not a
    // constant, so the store stays and its result is also assigned to the temporary, which the
    // later read then uses.
    const Row forward[] = {
        {"a value that is no constant is kept in Y$n for the later read",
         {"(= i (. i s:s e:i) (+ i x:i y:i))", "(= i z:i (. i s:s e:i))"},
         {"(= i {:i (= i (. i s:s e:i) (+ i x:i y:i)))", "(= i z:i {:i)"}},
        {"a store to the other member leaves the value",
         {"(= i (. i s:s e:i) 1:i)", "(= i (. i s:s f:i) 2:i)", "(= i z:i (. i s:s e:i))"},
         {"(= i (. i s:s e:i) 1:i)", "(= i (. i s:s f:i) 2:i)", "(= i z:i 1:i)"}},
        {"a long stored over two ints ends the value of the second",
         {"(= i (deref i (+ p (addr p m:i) 1:i)) 5:i)", "(= l (deref l (addr p m:i)) 7:l)",
          "(= i z:i (deref i (+ p (addr p m:i) 1:i)))"},
         {"(= i (deref i (+ p (addr p m:i) 1:i)) 5:i)", "(= l (deref l (addr p m:i)) 7:l)",
          "(= i z:i (deref i (+ p (addr p m:i) 1:i)))"}},
        {"a long stored below them leaves the int after it",
         {"(= i (deref i (+ p (addr p m:i) 2:i)) 5:i)", "(= l (deref l (addr p m:i)) 7:l)",
          "(= i z:i (deref i (+ p (addr p m:i) 2:i)))"},
         {"(= i (deref i (+ p (addr p m:i) 2:i)) 5:i)", "(= l (deref l (addr p m:i)) 7:l)",
          "(= i z:i 5:i)"}},
        {"a call ends what a global holds",
         {"(= i (. i s:s e:i) (+ i x:i y:i))", "(call i (addr i a:i))", "(= i z:i (. i s:s e:i))"},
         {"(= i (. i s:s e:i) (+ i x:i y:i))", "(call i (addr i a:i))", "(= i z:i (. i s:s e:i))"}},
    };
    for (const Row& r : forward) {
        Fixture2 f;
        f.load2(r.in);
        lcse_subrange_assignments(f.ctx, f.g);
        EXPECT_EQ(f.texts(), r.out) << r.what;
    }
    // A store is dead only if its whole range is overwritten. The long at m[0] covers both ints,
    // so both stores go; in the last row the int replaces just the high word of the long, whose
    // low word is still needed. Reading an int at the address of s touches the word of e and so
    // keeps the first store, while reading f does not.
    const Row dead[] = {
        {"a store to the other member between: the first store is still overwritten",
         {"(= i (. i s:s e:i) 1:i)", "(= i (. i s:s f:i) 3:i)", "(= i (. i s:s e:i) 2:i)", "(= i y:i 0:i)"},
         {"(= i (. i s:s f:i) 3:i)", "(= i (. i s:s e:i) 2:i)", "(= i y:i 0:i)"}},
        {"a read of the other member between: the same",
         {"(= i (. i s:s e:i) 1:i)", "(= i y:i (. i s:s f:i))", "(= i (. i s:s e:i) 2:i)", "(= i y:i 0:i)"},
         {"(= i y:i (. i s:s f:i))", "(= i (. i s:s e:i) 2:i)", "(= i y:i 0:i)"}},
        {"a read of the whole structure between keeps it",
         {"(= i (. i s:s e:i) 1:i)", "(= i y:i (deref i (addr p s:s)))", "(= i (. i s:s e:i) 2:i)",
          "(= i y:i 0:i)"},
         {"(= i (. i s:s e:i) 1:i)", "(= i y:i (deref i (addr p s:s)))", "(= i (. i s:s e:i) 2:i)",
          "(= i y:i 0:i)"}},
        {"two ints overwritten by one long",
         {"(= i (deref i (+ p (addr p m:i) 1:i)) 5:i)", "(= i (deref i (addr p m:i)) 6:i)",
          "(= l (deref l (addr p m:i)) 7:l)", "(= i y:i 0:i)"},
         {"(= l (deref l (addr p m:i)) 7:l)", "(= i y:i 0:i)"}},
        {"a long only half overwritten stays",
         {"(= l (deref l (addr p m:i)) 7:l)", "(= i (deref i (+ p (addr p m:i) 1:i)) 5:i)", "(= i y:i 0:i)"},
         {"(= l (deref l (addr p m:i)) 7:l)", "(= i (deref i (+ p (addr p m:i) 1:i)) 5:i)", "(= i y:i 0:i)"}},
    };
    for (const Row& r : dead) {
        Fixture2 f;
        f.load2(r.in);
        elim_dead_subrange_assigns(f.ctx, f.g);
        EXPECT_EQ(f.texts(), r.out) << r.what;
    }
}

// A loop of one block whose step of p ends it and whose first access
// through p starts it: the access steps first, the block before the loop
// steps back once (p = p - 1, before its jump) and the exit steps once;
// the read of p + 2 after the access sees the same address as before.
TEST(IncrementPropagation, AStepGoesAroundTheBackEdgeOfALoop) {
    Fixture2 f;
    auto pre = std::make_unique<Block>();
    auto loop = std::make_unique<Block>();
    auto out = std::make_unique<Block>();
    loop->labels = {1};
    out->labels = {2};
    f.g.label_block[1] = loop.get();
    f.g.label_block[2] = out.get();
    // Parses straight into a block, without the volatile marks and pointer types that load and
    // load2 add. The statements below name neither v, r nor k, so nothing is lost.
    auto put = [](Block& b, const char* text) {
        Stmt s;
        s.tree = parse_tree(text);
        b.stmts.push_back(std::move(s));
    };
    put(*pre, "(= i y:i 0:i)");
    put(*pre, "(branch i (label i 1))");
    put(*loop, "(= i y:i (+ i y:i (deref i p:p)))");
    put(*loop, "(= i z:i (deref i (+ p p:p 2:i)))");
    // Say p is P before the loop. As written, round i, counted from 0, reads P + i and P + i + 2,
    // then steps. After the pass p enters as P - 1, the first access steps it to P + i and the
    // second still reads P + i + 2. After n rounds p is P + n - 1 in place of P + n, which the
    // step at the exit makes good.
    put(*loop, "(= p p:p (+ p p:p 1:i))");
    put(*loop, "(if i (!= i g:i 0:i) (list i (label i 1) (label i 2)))");
    put(*out, "(return i n:i (+ i (+ i y:i z:i) (deref i p:p)))");
    // The blocks move into the layout below, which empties the owning pointers; these raw ones are
    // used to look at the blocks after the pass.
    Block* b0 = pre.get();
    Block* b1 = loop.get();
    Block* b2 = out.get();
    f.g.entry = b0;
    f.g.layout.push_back(std::move(pre));
    f.g.layout.push_back(std::move(loop));
    f.g.layout.push_back(std::move(out));
    // The pass has to see the edge from the loop back to itself and the ways in and out, so the
    // blocks are linked before it runs.
    link_blocks(f.ctx, f.g);
    propagate_increments(f.ctx, f.g);
    // Fixture::texts shows the entry block only, and here all three blocks have to be checked.
    auto texts = [](const Block* b) {
        std::vector<std::string> v;
        for (const Stmt& s : b->stmts) v.push_back(tree_text(s.tree.get()));
        return v;
    };
    // The step back must stand in front of the branch; behind it, it would not be executed.
    EXPECT_EQ(texts(b0), (std::vector<std::string>{"(= i y:i 0:i)", "(= p p:p (- p p:p 1:i))",
                                                   "(branch i (label i 1))"}));
    EXPECT_EQ(texts(b1), (std::vector<std::string>{
                             "(= i y:i (+ i y:i (deref i (= p p:p (+ p p:p 1:i)))))",
                             "(= i z:i (deref i (+ p p:p 2:i)))",
                             "(if i (!= i g:i 0:i) (list i (label i 1) (label i 2)))"}));
    // The exit's step is then itself taken by the exit's access.
    EXPECT_EQ(texts(b2), (std::vector<std::string>{
                             "(return i n:i (+ i (+ i y:i z:i) (deref i (= p p:p (+ p p:p 1:i)))))"}));
}

}  // namespace
