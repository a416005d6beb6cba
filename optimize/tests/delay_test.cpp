// Assignments pulled out of their statements and moved down to their first
// use, the predecessor-order layout, and the allocation's test merge,
// recomputed temporaries and conflict report, on small graphs written as
// text. Letters a..e, x, y and p, q are locals of f (p and q pointers,
// l a long); g and c are globals; f is the function.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "optimize/deadasg.hpp"
#include "optimize/delay.hpp"
#include "optimize/fold.hpp"
#include "optimize/livevars.hpp"
#include "optimize/loops.hpp"
#include "optimize/regalloc.hpp"
#include "optimize/simpcfg.hpp"
#include "optimize/tests/tree_text.hpp"

namespace kv::refine {
namespace {

using testing::parse_tree;
using testing::tree_text;

// Holds the context and flow graph of one test and fills them from text. The usual order is to
// construct it, call add() once per block, call link_blocks, run the pass, and then compare
// text(), block() or chain() with the expected strings.
struct Fixture {
    Context ctx;
    FlowGraph g;

    // Symbols are indexed by character code, so one letter in a tree's text names one symbol. The
    // level goes to opt.level: the hoisting, delaying and layout tests take the default 1, the
    // allocation tests pass 0.
    explicit Fixture(int level = 1) {
        ctx.opt.level = level;
        // Far above the small labels the tests write, so a label numbered from here does not
        // collide with one of theirs.
        ctx.fn.next_label = 1000;
        // This must come before any address of a symbol is taken. fn.symbol and fn.locals below
        // point into this vector, and a later resize could leave them dangling.
        ctx.symbols.resize(128);
        for (std::size_t i = 0; i < ctx.symbols.size(); ++i) {
            Symbol& s = ctx.symbols[i];
            // The id is the character code itself: index 96 gives id 97, which is 'a'.
            // candidates() relies on this when it turns letters straight into ids.
            s.id = static_cast<std::uint32_t>(i + 1);
            s.rec.name = std::string("_") + static_cast<char>(i + 1);
            // External is the default, so a letter outside the list below, such as g, c, s, i or
            // n, acts as a global.
            s.rec.storage_class = icode::C_EXT;
        }
        ctx.fn.symbol = &sym('f');
        // This list and the one in candidates() hold the same nine letters. A local added to only
        // one of them would exist without being offered to the passes, or the reverse.
        for (char c : std::string("abdexypql")) {
            Symbol& s = sym(c);
            s.rec.storage_class = icode::C_AUTO;
            s.rec.stype = c == 'p' || c == 'q' ? 0x14 : c == 'l' ? icode::T_LONG : icode::T_INT;
            s.read_stype = s.rec.stype;
            s.rec.size = c == 'l' ? 32 : 16;
            s.level = 2;
            ctx.fn.locals.push_back(&s);
        }
    }
    // Trees are handed to free_tree one statement at a time, for the blocks that layout still owns
    // when the test ends.
    ~Fixture() {
        for (auto& b : g.layout)
            for (Stmt& s : b->stmts) free_tree(std::move(s.tree));
    }
    // Valid for codes 1 to 128 only; code 0 would wrap to a huge index. The cast to unsigned char
    // keeps a plain char that is signed from giving a negative one.
    Symbol& sym(char c) { return ctx.symbols[static_cast<unsigned char>(c) - 1]; }

    // A block with its label; "ret V" returns V.
    Block& add(int label, const std::vector<std::string>& stmts) {
        // Each block is a separate heap object, so the returned reference and the pointers in
        // label_block and entry stay valid while layout grows.
        g.layout.push_back(std::make_unique<Block>());
        Block& b = *g.layout.back();
        b.labels.push_back(label);
        g.label_block[label] = &b;
        for (const std::string& text : stmts) {
            Stmt st;
            // With a start position of 0, rfind can match only at the front, so this is a prefix
            // test. A return is built by hand with the function f on the left and the value on the
            // right; substr(4) drops the four characters of "ret ".
            if (text.rfind("ret ", 0) == 0)
                st.tree = make_node(icode::RETURN, icode::T_INT, parse_tree("f:i"), parse_tree(text.substr(4)));
            else
                st.tree = parse_tree(text);
            b.stmts.push_back(std::move(st));
        }
        // The first block added becomes the entry, so the order of the add() calls matters to each
        // test.
        if (!g.entry) g.entry = &b;
        return b;
    }
    // Prints a return in the same "ret V" form that add() reads, so input and expected strings
    // share one notation. Each statement ends with a newline, including the last.
    static std::string text(const Block& b) {
        std::string out;
        for (const Stmt& s : b.stmts) {
            if (s.tree && s.tree->node.op == icode::RETURN)
                out += "ret " + tree_text(s.tree->right.get()) + "\n";
            else
                out += tree_text(s.tree.get()) + "\n";
        }
        return out;
    }
    // Looks the block up by label and not by position, so the result does not depend on how a pass
    // reorders the chain. at() throws for a label that was not added.
    std::string block(int label) const { return text(*g.label_block.at(label)); }
    // Follows the next pointers from the entry and not the order of layout, so it is meaningful
    // only after link_blocks. A space follows each number, the last one too, which is why the
    // expected strings end in a space.
    std::string chain() const {
        std::string out;
        for (const Block* b = g.entry; b; b = b->next) out += std::to_string(b->labels.front()) + " ";
        return out;
    }
    std::vector<std::uint32_t> candidates() const {
        std::vector<std::uint32_t> ids;
        for (char c : std::string("abdelpqxy")) ids.push_back(static_cast<std::uint32_t>(c));
        return ids;
    }
};

std::string branch(int label) { return "(branch i (label i " + std::to_string(label) + "))"; }
// The label taken when the test is nonzero comes first in the list, the one for zero second.
std::string if_stmt(const std::string& test, int nonzero, int zero) {
    return "(if i " + test + " (list i (label i " + std::to_string(nonzero) + ") (label i " +
           std::to_string(zero) + ")))";
}

// ---------------------------------------------------------------- hoisting

struct HoistRow {
    const char* what;
    const char* stmt;      // followed by the block's return
    // Leaves out the closing return, which the test appends itself. Null also means that the pass
    // must report no change.
    const char* expected;  // the statements before the return; null: unchanged
};

// An assignment taken out leaves its variable in its place and goes in front, since the statement
// uses the new value. A step such as x++ goes behind, since the statement uses the old one. The
// unchanged rows cover operands that may not be evaluated, globals, and values that are stored,
// passed or tested against 0 directly.
TEST(HoistNestedAssignments, OutOfOperatorsWithoutEffects) {
    const HoistRow rows[] = {
        {"an assignment whose value a sum uses goes in front",
         "(= i y:i (+ i (= i x:i c:i) 1:i))", "(= i x:i c:i)\n(= i y:i (+ i x:i 1:i))\n"},
        {"a compound assignment the same way, inner ones first",
         "(= i y:i (* i (+= i x:i (+ i (= i a:i c:i) 1:i)) 3:i))",
         "(= i a:i c:i)\n(+= i x:i (+ i a:i 1:i))\n(= i y:i (* i x:i 3:i))\n"},
        {"the value of a store stored again stays", "(= i y:i (= i x:i c:i))", nullptr},
        {"a global's assignment stays", "(= i y:i (+ i (= i g:i c:i) 1:i))", nullptr},
        {"the right operand of && may not be evaluated", "(= i y:i (&& i c:i (= i x:i 1:i)))", nullptr},
        {"an arm of ?: may not be evaluated", "(= i y:i (? i c:i (: i (= i x:i 1:i) 2:i)))", nullptr},
        {"a test of the stored value against 0 keeps it", "(= i y:i (!= i (= i x:i c:i) 0:i))", nullptr},
        {"the first part of a comma goes in front",
         "(= i y:i (, i (call i (addr i g:i) 0:i) c:i))", "(call i (addr i g:i) 0:i)\n(= i y:i c:i)\n"},
        {"x++ used by an indirection: the old value, then the step",
         "(= i (deref i (++ p p:p 2:i)) 0:i)", "(= i (deref i p:p) 0:i)\n(+= p p:p 2:i)\n"},
        {"a[i++] = 0: a[i] = 0, then i += 1",
         "(= i (deref i (+ p (addr p g:i) (<< i (++ i x:i 1:i) 1:i))) 0:i)",
         "(= i (deref i (+ p (addr p g:i) (<< i x:i 1:i))) 0:i)\n(+= i x:i 1:i)\n"},
        {"x-- used by a sum", "(= i y:i (+ i (-- i x:i 1:i) c:i))", "(= i y:i (+ i x:i c:i))\n(-= i x:i 1:i)\n"},
        {"x++ whose value is stored stays", "(= i y:i (++ i x:i 1:i))", nullptr},
        {"x++ as a call's argument stays", "(call i (addr i g:i) (++ i x:i 1:i))", nullptr},
        {"the step of a global stays", "(= i y:i (+ i (++ i g:i 1:i) c:i))", nullptr},
    };
    for (const HoistRow& row : rows) {
        Fixture t;
        // The return keeps the row's statement from being the last of the block, so there is a
        // place behind it for a step. The test after this one covers the other case.
        Block& b = t.add(1, {row.stmt, "ret y:i"});
        std::string before = Fixture::text(b);
        bool changed = hoist_nested_assignments(t.ctx, b, t.candidates());
        std::string expected = row.expected ? std::string(row.expected) + "ret y:i\n" : before;
        EXPECT_EQ(Fixture::text(b), expected) << row.what;
        // The return value is checked apart from the text, so a pass that rewrites without
        // reporting it, or reports a change it did not make, fails.
        EXPECT_EQ(changed, row.expected != nullptr) << row.what;
    }
}

// The step of p would have to go behind the statement that uses the old value, but that statement
// is the jump that ends the block, and code behind it would not be reached.
TEST(HoistNestedAssignments, TheBlocksLastStatementKeepsItsStep) {
    Fixture t;
    Block& b = t.add(1, {if_stmt("(< i (deref i (++ p p:p 2:i)) 5:i)", 1, 1)});
    hoist_nested_assignments(t.ctx, b, t.candidates());
    EXPECT_EQ(Fixture::text(b), if_stmt("(< i (deref i (++ p p:p 2:i)) 5:i)", 1, 1) + "\n");
}

TEST(DeadAssignments, TheHoistRunsOnlyWhenAsked) {
    for (bool hoist : {false, true}) {
        Fixture t;
        // The return reads both x and y, so neither assignment is dead and any difference in the
        // text comes from the hoist flag alone.
        t.add(1, {"(= i y:i (+ i (= i x:i c:i) 1:i))", "ret (+ i x:i y:i)"});
        link_blocks(t.ctx, t.g);
        elim_dead_assigns(t.ctx, t.g, false, hoist);
        EXPECT_EQ(t.block(1), hoist ? "(= i x:i c:i)\n(= i y:i (+ i x:i 1:i))\nret (+ i x:i y:i)\n"
                                    : "(= i y:i (+ i (= i x:i c:i) 1:i))\nret (+ i x:i y:i)\n");
    }
}

// ---------------------------------------------------------------- delaying

struct DelayRow {
    const char* what;
    std::vector<std::pair<int, std::vector<std::string>>> blocks;
    const char* chain;                                   // the order of the fixture
    // A block not listed here must keep its text, so a row also fails when an assignment turns up
    // in a block it does not name.
    std::vector<std::pair<int, const char*>> expected;  // blocks that change
};

// The rows fix how far an assignment may sink: past blocks that do not refer to the variable, to a
// point that still runs before each use. In the second row the loop body reads x, so x = 5 stops
// at the end of block 1; moved into block 2 it would run again on each turn.
TEST(DelayAssignments, ConstantsMoveDownToTheirFirstUse) {
    const DelayRow rows[] = {
        {"past a loop that does not refer to x",
         {{1, {"(= i x:i 5:i)", "(= i a:i 0:i)", branch(2)}},
          {2, {"(+= i a:i 1:i)", if_stmt("(< i a:i c:i)", 2, 3)}},
          {3, {"ret (+ i x:i a:i)"}}},
         "1 2 3 ",
         {{1, "(= i a:i 0:i)\n(branch i (label i 2))\n"}, {3, "(= i x:i 5:i)\nret (+ i x:i a:i)\n"}}},
        {"a loop that reads x: x goes only to the end of its block",
         {{1, {"(= i x:i 5:i)", "(= i a:i 0:i)", branch(2)}},
          {2, {"(+= i a:i x:i)", if_stmt("(< i a:i c:i)", 2, 3)}},
          {3, {"ret (+ i x:i a:i)"}}},
         "1 2 3 ",
         {{1, "(= i a:i 0:i)\n(= i x:i 5:i)\n(branch i (label i 2))\n"}}},
        {"past two arms that meet again",
         {{1, {"(= i x:i 5:i)", if_stmt("c:i", 2, 3)}},
          {2, {"(= i y:i 1:i)", branch(4)}},
          {3, {"(= i y:i 2:i)", branch(4)}},
          {4, {"ret (+ i x:i y:i)"}}},
         "1 2 3 4 ",
         {{1, "(if i c:i (list i (label i 2) (label i 3)))\n"}, {4, "(= i x:i 5:i)\nret (+ i x:i y:i)\n"}}},
        {"into the one successor that reads x",
         {{1, {"(= p p:p (addr p g:i))", "(= i y:i c:i)", if_stmt("y:i", 2, 3)}},
          {2, {"ret (deref i p:p)"}},
          {3, {"ret y:i"}}},
         "1 3 2 ",
         {{1, "(= i y:i c:i)\n(if i y:i (list i (label i 2) (label i 3)))\n"},
          {2, "(= p p:p (addr p g:i))\nret (deref i p:p)\n"}}},
        {"within the block, in front of the first statement that reads x",
         {{1, {"(= i x:i 5:i)", "(= i y:i c:i)", "(= i a:i (call i (addr i g:i) 0:i))", "ret (+ i x:i y:i)"}}},
         "1 ",
         {{1, "(= i y:i c:i)\n(= i a:i (call i (addr i g:i) 0:i))\n(= i x:i 5:i)\nret (+ i x:i y:i)\n"}}},
        {"a value that reads a variable stays; a constant moves past a statement without x, not past "
         "the last one when nothing after it reads x",
         {{1, {"(= i x:i c:i)", "(= i y:i 1:i)", "(= i a:i 2:i)", "ret (+ i x:i y:i)"}}},
         "1 ",
         {{1, "(= i x:i c:i)\n(= i a:i 2:i)\n(= i y:i 1:i)\nret (+ i x:i y:i)\n"}}},
    };
    for (const DelayRow& row : rows) {
        Fixture t;
        for (const auto& [label, stmts] : row.blocks) t.add(label, stmts);
        link_blocks(t.ctx, t.g);
        // Confirms the order link_blocks gave before the pass runs, so a failure here is not taken
        // for one of the delay. The expected chains match a reverse postorder with the nonzero
        // successor visited first: from 1 to 2 or 3, the search finishes 2, then 3, then 1, giving
        // "1 3 2 ".
        ASSERT_EQ(t.chain(), row.chain) << row.what;
        // Taken after linking, so the comparison shows only what delay_assignments does.
        std::vector<std::string> before;
        for (const auto& [label, stmts] : row.blocks) before.push_back(t.block(label));
        // Liveness is computed on the linked graph with the assignments still in their first
        // places; the pass gets it as input, so this call has to come first.
        LiveVars lv = find_live_variables(t.ctx, t.g, 1);
        delay_assignments(t.ctx, t.g, lv, t.candidates());
        std::size_t i = 0;
        for (const auto& [label, stmts] : row.blocks) {
            // Starts from the old text and is replaced only if the row lists this label. The index
            // i advances once per block, in step with the loop that filled before.
            std::string want = before[i++];
            for (const auto& [l, text] : row.expected)
                if (l == label) want = text;
            EXPECT_EQ(t.block(label), want) << row.what << ", block " << label;
        }
    }
}

// ---------------------------------------------------------------- layout

TEST(PredecessorOrderLayout, EachBlockAfterThePredecessorsFoundFirst) {
    for (int sw : {0, 2}) {
        Fixture t;
        // For sw 0 this stores false in switch 0 and leaves switch 2 as the fixture made it; for
        // sw 2 it turns switch 2 on, which selects the predecessor order.
        t.ctx.opt.switches[sw] = sw != 0;
        t.add(1, {if_stmt("c:i", 2, 5)});
        t.add(2, {if_stmt("g:i", 3, 4)});
        t.add(3, {branch(5)});
        t.add(4, {"ret 0:i"});
        t.add(5, {"ret 1:i"});
        link_blocks(t.ctx, t.g);
        ASSERT_EQ(t.chain(), "1 2 4 3 5 ");
        rotate_loops(t.ctx, t.g);
        // The search starts from the returns (5, then 4): 5's predecessors
        // 1 and 3, 3's predecessor 2; then 4.
        EXPECT_EQ(t.chain(), sw == 2 ? "1 2 3 5 4 " : "1 2 4 3 5 ");
        // The numbers must run 1, 2, 3 and so on along the new chain, so a reordering that kept
        // the old numbers would fail.
        int n = 0;
        for (const Block* b = t.g.entry; b; b = b->next) EXPECT_EQ(b->dfn, ++n);
    }
}

TEST(EmptyLoops, TheTraceNamesTheLoopThatGoes) {
    // for (i = 0; i < n; i++); entered with its test true: the loop block
    // (number 2) goes, and no block jumps back any more.
    Fixture t;
    // Both the debug level and the open file are set before simpcfg runs, since the trace is what
    // this test reads.
    t.ctx.opt.debug = 1;
    t.ctx.odb = std::tmpfile();
    ASSERT_NE(t.ctx.odb, nullptr);
    // Neither i nor n is among the fixture's locals, so both have external storage class here.
    t.add(1, {"(= i i:i 0:i)", if_stmt("(< i i:i n:i)", 2, 3)});
    t.add(2, {"(++ i i:i 1:i)", if_stmt("(< i i:i n:i)", 2, 3)});
    t.add(3, {"ret i:i"});
    link_blocks(t.ctx, t.g);
    simpcfg(t.ctx, t.g, 0);
    // A stream that was written must be flushed or repositioned before it is read; the rewind also
    // moves back to the start.
    std::fflush(t.ctx.odb);
    std::rewind(t.ctx.odb);
    std::string odb;
    char buf[256];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, t.ctx.odb)) > 0) odb.append(buf, n);
    std::fclose(t.ctx.odb);
    // Cleared after closing so that nothing later can write through the stale handle.
    t.ctx.odb = nullptr;
    EXPECT_NE(odb.find("\t\tThe loop [2] is essentially empty.\n"), std::string::npos) << odb;
    // Blocks are numbered along the chain, so an edge to an equal or lower number is a jump back.
    // A block that jumps to itself has equal numbers and fails as well.
    for (const Block* b = t.g.entry; b; b = b->next)
        for (const Block* s : b->succs) EXPECT_GT(s->dfn, b->dfn);
}

// ---------------------------------------------------------------- allocation

TEST(RegisterAllocation, TheTestTakesTheAssignmentBeforeIt) {
    struct Row {
        const char* what;
        const char* assign;
        const char* test;
        // When this is set, the assignment has moved into the test and must no longer stand as a
        // statement of its own.
        const char* expected_test;  // null: unchanged, the assignment stays
    };
    const Row rows[] = {
        {"x related to a constant", "(= i x:i (call i (addr i g:i) 0:i))", "(< i x:i 5:i)",
         "(< i (= i x:i (call i (addr i g:i) 0:i)) 5:i)"},
        {"x itself, by a compound store", "(-= i x:i c:i)", "x:i", "(-= i x:i c:i)"},
        {"x against another variable", "(= i x:i (call i (addr i g:i) 0:i))", "(< i x:i y:i)", nullptr},
        {"another variable tested", "(= i x:i c:i)", "(< i y:i 5:i)", nullptr},
    };
    for (const Row& row : rows) {
        Fixture t(0);
        // Block 2 reads both x and y, so both stay live after the test, and the assignment to x
        // cannot simply vanish as dead.
        t.add(1, {"(= i y:i c:i)", row.assign, if_stmt(row.test, 2, 3)});
        t.add(2, {"ret (+ i x:i y:i)"});
        t.add(3, {"ret 0:i"});
        link_blocks(t.ctx, t.g);
        allocate_regs(t.ctx, t.g);
        // For the second row the test x becomes the whole of (-= i x:i c:i), because the value of
        // the compound store is the new x.
        std::string want = row.expected_test
                               ? "(= i y:i c:i)\n" + if_stmt(row.expected_test, 2, 3) + "\n"
                               : "(= i y:i c:i)\n" + std::string(row.assign) + "\n" + if_stmt(row.test, 2, 3) + "\n";
        // Names of locals in registers print as before.
        EXPECT_EQ(t.block(1), want) << row.what;
    }
}

// If all stores to l give the same constant, each read can be replaced by that constant, the
// stores go, and l needs no storage. One store of another value, or a step, means that a read is
// no longer known to give 70000.
TEST(RegisterAllocation, AVariableHoldingOneConstantIsNotStored) {
    struct Row {
        const char* what;
        std::vector<std::string> stmts;
        const char* expected;  // null: unchanged, l stays in the frame
    };
    const Row rows[] = {
        {"a long assigned one constant twice: every use is the constant",
         {"(= l l:l 70000:l)", "(= l g:l (+ l l:l g:l))", "(= l l:l 70000:l)", "ret (conv i l:l)"},
         "(= l g:l (+ l 70000:l g:l))\nret (conv i 70000:l)\n"},
        {"assigned two different constants: stored",
         {"(= l l:l 70000:l)", "(= l g:l (+ l l:l g:l))", "(= l l:l 5:l)", "ret (conv i l:l)"},
         nullptr},
        {"stepped: stored",
         {"(= l l:l 70000:l)", "(+= l l:l 1:l)", "ret (conv i l:l)"},
         nullptr},
        {"assigned a variable: stored", {"(= l l:l g:l)", "ret (conv i l:l)"}, nullptr},
    };
    for (const Row& row : rows) {
        Fixture t(0);
        t.add(1, row.stmts);
        link_blocks(t.ctx, t.g);
        std::string before = t.block(1);
        allocate_regs(t.ctx, t.g);
        EXPECT_EQ(t.block(1), row.expected ? row.expected : before) << row.what;
        bool in_frame = false;
        // Compares addresses and not names, which works because frame_order points at the
        // fixture's own symbols.
        for (const Symbol* s : t.ctx.fn.frame_order) in_frame |= s == &t.sym('l');
        // Ties the text to the frame: l has a slot exactly in the rows where its stores remain.
        EXPECT_EQ(in_frame, row.expected == nullptr) << row.what;
    }
}

TEST(RegisterAllocation, AnAddressIsRecomputedWhereNoRegisterIsLeft) {
    // AR6 and AR7 are reserved and p is live across a call, so AR5 cannot
    // hold it either: each use takes the address again.
    Fixture t(0);
    t.ctx.opt.global_regs = {"AR6", "AR7"};
    // The call stands between the store of p and both of its uses, which makes p live across it.
    // The address of g does not change, so taking it again at each use gives the same value, and
    // the store to p can go.
    t.add(1, {"(= p p:p (addr p g:i))", "(call i (addr i g:i) 0:i)", "(= i (deref i p:p) 1:i)",
              "ret (deref i p:p)"});
    link_blocks(t.ctx, t.g);
    allocate_regs(t.ctx, t.g);
    EXPECT_EQ(t.block(1), "(call i (addr i g:i) 0:i)\n(= i (deref i (addr p g:i)) 1:i)\nret (deref i (addr p g:i))\n");
}

TEST(RegisterAllocation, FrameSlotsAreSharedByVariablesOfOneType) {
    // a and b (ints) are never live at once, nor are they live with p (a
    // pointer); none may be in a register (each is used in a sum stored in
    // a global), so all three need frame storage: a and b share one slot,
    // p keeps its own.
    Fixture t(0);
    // Each variable is read for the last time before the next one is stored, so their live ranges
    // follow one another without overlap.
    t.add(1, {"(= i a:i c:i)", "(= i g:i (+ i a:i 1:i))", "(= i b:i c:i)", "(= i g:i (+ i b:i 2:i))",
              "(= p p:p c:p)", "(= i g:i (deref i (+ p p:p 2:i)))", "ret 0:i"});
    link_blocks(t.ctx, t.g);
    allocate_regs(t.ctx, t.g);
    // These count how often each symbol appears in frame_order. Variables that share a slot are
    // represented there by just one of them.
    int a = 0, b = 0, p = 0;
    for (const Symbol* s : t.ctx.fn.frame_order) {
        a += s == &t.sym('a');
        b += s == &t.sym('b');
        p += s == &t.sym('p');
        EXPECT_EQ(s->rec.storage_class, icode::C_AUTO) << s->rec.name;
    }
    // Either a or b may stand for the shared slot, so the test asks only for exactly one of the
    // two.
    EXPECT_EQ(a + b, 1);
    EXPECT_EQ(p, 1);
    std::vector<std::string> want = {"*  ---  a shares AUTO storage with b", "*  ---  b shares AUTO storage with a"};
    ASSERT_EQ(t.ctx.fn.frame_notes.size(), 1u);
    // The note names first the variable that is in frame_order, so the expected string depends on
    // which one was kept. It prints the name without the leading underscore that the symbol's
    // record has.
    EXPECT_EQ(t.ctx.fn.frame_notes[0], want[a ? 0 : 1]);
}

// Reads the whole file from the start whatever the current position is, and leaves closing it to
// the caller. The handle must not be null.
std::string read_all(std::FILE* f) {
    std::string out;
    std::rewind(f);
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    return out;
}

// The 80 in the report is 40 for the constant stored plus the 40 for the use as an argument. Level
// 1 gives a summary line for each variable; level 2 adds the lines that list its partners.
TEST(RegisterAllocation, TheConflictReport) {
    // a and b hold constants (cost 40 each, 1 for the read and 39 for being
    // a call's argument) and are live at once: one conflict each, no
    // preference.
    for (int level : {1, 2}) {
        Fixture t(0);
        t.ctx.opt.debug = level;
        t.ctx.odb = std::tmpfile();
        ASSERT_NE(t.ctx.odb, nullptr);
        t.add(1, {"(= i a:i 1:i)", "(= i b:i 2:i)", "(call i (addr i g:i) (list i a:i b:i))", "ret 0:i"});
        link_blocks(t.ctx, t.g);
        allocate_regs(t.ctx, t.g);
        std::string odb = read_all(t.ctx.odb);
        std::fclose(t.ctx.odb);
        t.ctx.odb = nullptr;
        std::size_t head = odb.find("\n\t----Storage conflict information---\n");
        std::size_t packing = odb.find("\n\t----Storage packing information---\n");
        // Both positions must be valid before the subtraction below, or the cut would be
        // meaningless.
        ASSERT_NE(head, std::string::npos) << odb;
        ASSERT_NE(packing, std::string::npos) << odb;
        EXPECT_LT(head, packing);
        // Cut off at the packing section, so a line there cannot satisfy a check meant for the
        // conflict section.
        std::string report = odb.substr(head, packing - head);
        for (const char* name : {"'_a'", "'_b'"}) {
            EXPECT_NE(report.find(std::string(name) + "\t(COST=80)\thas 1 conflicts and 0 preferences\n"),
                      std::string::npos)
                << report;
            bool listed = report.find(std::string(name) + "\t(COST=80) conflicts with (") != std::string::npos;
            // An equality and not a plain expectation: at level 1 the list of partners must be
            // absent, at level 2 it must be there.
            EXPECT_EQ(listed, level >= 2) << report;
        }
    }
}

// The debug file of one allocation of the fixture's blocks.
std::string allocation_trace(Fixture& t, int level) {
    // Links the blocks itself, so callers only add them. If no temporary file can be made the
    // result is empty, and the caller's search for its text then fails.
    t.ctx.opt.debug = level;
    t.ctx.odb = std::tmpfile();
    if (!t.ctx.odb) return "";
    link_blocks(t.ctx, t.g);
    allocate_regs(t.ctx, t.g);
    std::string odb = read_all(t.ctx.odb);
    std::fclose(t.ctx.odb);
    t.ctx.odb = nullptr;
    return odb;
}

TEST(RegisterAllocation, AReferenceInALoopCounts241) {
    // a = 0 outside the loop: 40 for a constant stored; the read of a in
    // the loop of one block: 240 * 1 + 1.
    Fixture t(0);
    t.add(1, {"(= i a:i 0:i)", branch(2)});
    // Block 2 is its own successor on the nonzero side, which makes it a loop of one block.
    t.add(2, {"(= i g:i a:i)", if_stmt("c:i", 2, 3)});
    t.add(3, {"ret 0:i"});
    std::string odb = allocation_trace(t, 1);
    // 281 is the 40 for the constant stored outside the loop plus 241 for the read inside it.
    EXPECT_NE(odb.find("'_a'\t(COST=281)\thas 0 conflicts and 0 preferences\n"), std::string::npos) << odb;
}

TEST(RegisterAllocation, AStoreInsideAnExpressionInterferesWithWhatTheExpressionReads) {
    // p = q inside g = *(p = q) + *e: p may not share a register with e,
    // which the same statement reads; q, copied into p and not read
    // afterwards, prefers p.
    Fixture t(0);
    // The fixture makes e an int; it is given the pointer type in both fields, as the constructor
    // does for p and q, before any tree that uses it is parsed.
    t.sym('e').rec.stype = t.sym('e').read_stype = 0x14;
    // The last read of p, in the statement after the sum, keeps p live beyond the store inside the
    // expression, while q is read for the last time there.
    t.add(1, {"(= p q:p c:p)", "(= p e:p c:p)",
              "(= i g:i (+ i (deref i (= p p:p q:p)) (deref i e:p)))", "(= i g:i (deref i p:p))", "ret 0:i"});
    // Level 2 is needed because the summary lines of level 1 do not name the partners.
    std::string odb = allocation_trace(t, 2);
    std::size_t head = odb.find("----Storage conflict information---");
    ASSERT_NE(head, std::string::npos) << odb;
    std::string report = odb.substr(head);
    // Goes through each report line that starts with the quoted name and its cost, and accepts one
    // that has both the wanted kind of list and the other variable. A variable can have several
    // such lines, so a line that does not match only moves the search on.
    auto has = [&](const std::string& who, const std::string& what, const std::string& other) {
        std::size_t at = 0;
        while ((at = report.find("'" + who + "'\t(COST=", at)) != std::string::npos) {
            std::size_t end = report.find('\n', at);
            std::string line = report.substr(at, end - at);
            if (line.find(") " + what + " with (") != std::string::npos &&
                line.find("'" + other + "'") != std::string::npos)
                return true;
            // Continues from the end of the line. If the last line has no newline, end is npos,
            // and the next find gives npos and ends the loop.
            at = end;
        }
        return false;
    };
    EXPECT_TRUE(has("_p", "conflicts", "_e")) << report;
    EXPECT_TRUE(has("_e", "conflicts", "_p")) << report;
    EXPECT_FALSE(has("_p", "conflicts", "_q")) << report;
    EXPECT_TRUE(has("_p", "preferences", "_q")) << report;
}

TEST(RegisterAllocation, ABigStructureCopyUnderOptionBKeepsWhatLivesAcrossItOutOfAR5) {
    // p is live across a copy of 64 bits from a global structure: the
    // code generator copies a static source without AR5, unless -b asks
    // for the copy loop, which uses it. p costs (30 + 30 + 1) * 3 / 2, enough
    // for AR6 as well.
    for (bool b : {false, true}) {
        Fixture t(0);
        t.ctx.opt.big_copies = b;
        // Parsed as an ordinary assignment between two globals and then turned into a structure
        // copy by setting the operator and the size in bits on the node.
        auto copy = parse_tree("(= s g:s c:s)");
        copy->node.op = icode::STASG;
        copy->node.value = 64;
        Block& blk = t.add(1, {"(= p p:p c:p)", "ret (+ i (deref i p:p) (deref i p:p))"});
        Stmt st;
        st.tree = std::move(copy);
        // Placed between the store of p and the return that reads it, which is what makes p live
        // across the copy.
        blk.stmts.insert(blk.stmts.begin() + 1, std::move(st));
        link_blocks(t.ctx, t.g);
        allocate_regs(t.ctx, t.g);
        EXPECT_EQ(t.sym('p').rec.storage_class, icode::C_REG) << b;
        // For a variable in a register, offset holds the register's number: 5 for AR5 when the
        // copy leaves it free, 6 for AR6 when the copy loop needs it.
        EXPECT_EQ(t.sym('p').rec.offset, b ? 6u : 5u) << b;
    }
}

// The trace line with the count shows whether the ordering ran. The third variable is d because c
// is a global in this fixture.
TEST(RegisterAllocation, TheFrameIsOrderedFromThreeVariablesOn) {
    // Ints live at once (so no two share a slot), each in a form no
    // register takes: two stay in the order given, three are ordered.
    struct Row {
        std::vector<std::string> stmts;
        bool ordered;
    };
    const Row rows[] = {
        {{"(= i a:i c:i)", "(= i b:i c:i)", "(= i g:i (+ i (+ i a:i b:i) 1:i))", "ret 0:i"}, false},
        {{"(= i a:i c:i)", "(= i b:i c:i)", "(= i d:i c:i)", "(= i g:i (+ i (+ i (+ i a:i b:i) d:i) 1:i))",
          "ret 0:i"},
         true},
    };
    for (const Row& row : rows) {
        Fixture t(0);
        t.add(1, row.stmts);
        std::string odb = allocation_trace(t, 1);
        bool traced = odb.find("\n\tFunction '_f' has 3 vars to be optimized on the stack.\n") != std::string::npos;
        EXPECT_EQ(traced, row.ordered) << odb;
        // Searches without the count, so the two-variable row also fails if the message appears
        // with another number in it.
        EXPECT_EQ(odb.find("vars to be optimized on the stack") != std::string::npos, row.ordered) << odb;
    }
}

}  // namespace
}  // namespace kv::refine
