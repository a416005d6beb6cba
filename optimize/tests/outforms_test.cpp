// Output forms that move or make statements, on statement lists written as
// text: assignments merged into their next use, post-increments of register
// variables split off, and the counted-loop forms through output
// preparation and the block writer.
//
// Variables: x, y locals (candidates of merging), g a global, v a volatile
// local, i and j register variables sharing AR4, k one in AR5, r a global
// register variable, q an I/O port, m a loop counter "L$2" in AR6, n a
// loop counter "L$1" in memory, f the function.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "optimize/fold.hpp"
#include "optimize/outforms.hpp"
#include "optimize/tests/tree_text.hpp"
#include "parse/icode/block_reader.hpp"
#include "parse/icode/block_writer.hpp"

namespace kv::refine {
namespace {

using namespace kv::icode;
using testing::parse_tree;
using testing::tree_text;

// Builds a symbol table in which a variable is found by its character code: 'x' is 120, so it has
// id and index 120 and sits in slot 119. Letters not set up below stay plain int locals at level
// 2. The table gets its full size before any pointer into it is stored in ctx.fn.
Context make_context() {
    Context ctx;
    ctx.symbols.resize(128);
    for (std::size_t k = 0; k < ctx.symbols.size(); ++k) {
        Symbol& s = ctx.symbols[k];
        s.id = static_cast<std::uint32_t>(k + 1);
        s.index = static_cast<int>(k + 1);  // the output index is the letter
        s.level = 2;
        s.rec.storage_class = icode::C_AUTO;
        s.rec.stype = icode::T_INT;
        s.rec.name = std::string("_") + static_cast<char>(k + 1);
    }
    // Changes one letter's symbol in place. The level is not a parameter, so globals set it to 0
    // through the returned reference. The name stays as it was unless one is given; only the loop
    // counters need the "L$" form.
    auto set = [&](char letter, std::uint8_t cls, std::uint32_t offset, std::uint16_t scqual = 0,
                   std::uint32_t squal = 0, const char* name = nullptr) -> Symbol& {
        Symbol& s = ctx.symbols[static_cast<unsigned char>(letter) - 1];
        s.rec.storage_class = cls;
        s.rec.offset = offset;
        s.rec.scqual = scqual;
        s.rec.squal = squal;
        if (name) s.rec.name = name;
        return s;
    };
    set('g', icode::C_EXT, 0).level = 0;
    set('v', icode::C_AUTO, 0, 0, icode::Q_VOLATILE);
    set('i', icode::C_REG, 4);
    set('j', icode::C_REG, 4);
    set('k', icode::C_REG, 5);
    set('r', icode::C_EXTREF, 0, icode::SCQ_register).level = 0;
    set('q', icode::C_EXTREF, 0, icode::SCQ_cregister).level = 0;
    set('m', icode::C_REG, 6, 0, 0, "L$2");
    set('n', icode::C_AUTO, 0, 0, 0, "L$1");
    Symbol& f = set('f', icode::C_EXT, 0);
    f.level = 0;
    f.rec.stype = 0x24;  // function returning int
    ctx.fn.symbol = &f;
    // The globals g, r and q and the function itself are left out of the locals.
    for (char c : {'x', 'y', 'v', 'i', 'j', 'k', 'm', 'n'})
        ctx.fn.locals.push_back(&ctx.symbols[static_cast<unsigned char>(c) - 1]);
    return ctx;
}

// Turns letters into the candidate list for sink_assignments. Since a symbol's id is its character
// code, "yx" gives 120, 121: the result is in ascending order whatever the order of the letters.
std::vector<std::uint32_t> ids(const std::string& letters) {
    std::vector<std::uint32_t> out;
    for (char c : letters) out.push_back(static_cast<unsigned char>(c));
    std::sort(out.begin(), out.end());
    return out;
}

// Parses one statement per text and numbers the lines from 10 upward, so a test can tell from a
// line number which input statement it came from.
std::vector<Stmt> statements(const std::vector<std::string>& texts) {
    std::vector<Stmt> out;
    std::uint16_t line = 10;
    for (const std::string& t : texts) {
        Stmt s;
        s.tree = parse_tree(t);
        s.line = s.rline = line++;
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<std::string> texts(const std::vector<Stmt>& stmts) {
    std::vector<std::string> out;
    for (const Stmt& s : stmts) out.push_back(tree_text(s.tree.get()));
    return out;
}

// Hands each tree to free_tree. The statements stay in the list without their trees, so the texts
// must be compared before this call.
void release(std::vector<Stmt>& stmts) {
    for (Stmt& s : stmts) free_tree(std::move(s.tree));
}

// One table case: the statement list before the pass and the list expected after it, both in the
// prefix text of parse_tree. `what` appears in the message when the case fails.
struct ListRow {
    const char* what;
    std::vector<std::string> in;
    std::vector<std::string> out;
};

// An assignment may take the place of a later read, so x = 5; f(x) becomes f(x = 5). The rows show
// when this holds: the value depends on constants only, and the variable is read once, in the same
// type, at a place that is reached unconditionally.
TEST(MergeIntoNextUse, Table) {
    const std::string call_x = "(call i f:i x:i)";
    // Under && or in an arm of ?: a merged assignment would run on some paths only, so those rows
    // stay unchanged. i and j share AR4, so a read of j counts as a read of i: it allows the merge
    // when it is the one read and prevents it when i is read as well.
    const ListRow rows[] = {
        {"a constant moves into the call that reads it",
         {"(= i x:i 5:i)", call_x}, {"(call i f:i (= i x:i 5:i))"}},
        {"past statements that do not mention x",
         {"(= i x:i 5:i)", "(= i g:i 1:i)", call_x}, {"(= i g:i 1:i)", "(call i f:i (= i x:i 5:i))"}},
        {"two assignments into one statement",
         {"(= i x:i 5:i)", "(= i y:i 3:i)", "(= i g:i (* i x:i y:i))"},
         {"(= i g:i (* i (= i x:i 5:i) (= i y:i 3:i)))"}},
        {"a compound assignment of a constant",
         {"(+= i x:i 3:i)", call_x}, {"(call i f:i (+= i x:i 3:i))"}},
        {"a value computed from constants only",
         {"(= i x:i (- i 7:i 2:i))", call_x}, {"(call i f:i (= i x:i (- i 7:i 2:i)))"}},
        {"into the test that ends the block",
         {"(= i x:i 5:i)", "(if i (< i x:i g:i) (list i (label i 1) (label i 2)))"},
         {"(if i (< i (= i x:i 5:i) g:i) (list i (label i 1) (label i 2)))"}},
        {"a register variable read through another name in its register",
         {"(= i i:i 5:i)", "(= i g:i (* i j:i 3:i))"}, {"(= i g:i (* i (= i i:i 5:i) 3:i))"}},
        // Cases that keep both statements.
        {"two reads", {"(= i x:i 5:i)", "(call i f:i (list i x:i x:i))"},
         {"(= i x:i 5:i)", "(call i f:i (list i x:i x:i))"}},
        {"two reads through the shared register", {"(= i i:i 5:i)", "(= i g:i (+ i i:i j:i))"},
         {"(= i i:i 5:i)", "(= i g:i (+ i i:i j:i))"}},
        {"read under &&", {"(= i x:i 5:i)", "(&& i (!= i g:i 0:i) (!= i x:i 0:i))"},
         {"(= i x:i 5:i)", "(&& i (!= i g:i 0:i) (!= i x:i 0:i))"}},
        {"read in an arm of ?:", {"(= i x:i 5:i)", "(= i g:i (? i g:i (: i x:i 1:i)))"},
         {"(= i x:i 5:i)", "(= i g:i (? i g:i (: i x:i 1:i)))"}},
        {"x assigned again by a compound assignment", {"(= i x:i 5:i)", "(+= i x:i g:i)"},
         {"(= i x:i 5:i)", "(+= i x:i g:i)"}},
        {"read in another type", {"(= i x:i 5:i)", "(= u g:u x:u)"}, {"(= i x:i 5:i)", "(= u g:u x:u)"}},
        {"a value that reads a variable", {"(= i x:i g:i)", call_x}, {"(= i x:i g:i)", call_x}},
        {"a global is no candidate", {"(= i g:i 5:i)", "(call i f:i g:i)"},
         {"(= i g:i 5:i)", "(call i f:i g:i)"}},
        {"a volatile local is no candidate", {"(= i v:i 5:i)", "(call i f:i v:i)"},
         {"(= i v:i 5:i)", "(call i f:i v:i)"}},
        {"no later read", {"(= i x:i 5:i)", "(= i g:i 1:i)"}, {"(= i x:i 5:i)", "(= i g:i 1:i)"}},
        // x++; f(x) passes the stepped x: f(x++) would pass the old one.
        {"a post-increment statement", {"(++ i x:i 1:i)", call_x}, {"(++ i x:i 1:i)", call_x}},
        {"a loop counter's constant moves down to its first use instead",
         {"(= i n:i 10:i)", "(= i g:i 1:i)", "(= i y:i g:i)", "(-= i n:i 1:i)"},
         {"(= i g:i 1:i)", "(= i y:i g:i)", "(= i n:i 10:i)", "(-= i n:i 1:i)"}},
        {"and never past the block's closing jump",
         {"(= i n:i 10:i)", "(= i g:i 1:i)", "(branch i (label i 3))"},
         {"(= i g:i 1:i)", "(= i n:i 10:i)", "(branch i (label i 3))"}},
    };
    Context ctx = make_context();
    for (const ListRow& row : rows) {
        std::vector<Stmt> s = statements(row.in);
        // v is passed as a candidate although it is volatile, so its row checks that the pass
        // itself refuses it. g is not in the list, which is what its row depends on.
        sink_assignments(ctx, s, ids("xyvijkn"));
        EXPECT_EQ(texts(s), row.out) << row.what;
        release(s);
    }
}

TEST(MergeIntoNextUse, ReceivingStatementKeepsItsLines) {
    Context ctx = make_context();
    std::vector<Stmt> s = statements({"(= i x:i 5:i)", "(= i g:i 1:i)", "(call i f:i x:i)"});
    sink_assignments(ctx, s, ids("xy"));
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].line, 12);
    EXPECT_EQ(s[1].rline, 12);
    release(s);
}

// Puts an ASM node between the assignment and the call, once as a comment and once as assembler
// text. Past the comment the assignment merges and two statements remain; the assembler text keeps
// all three.
TEST(MergeIntoNextUse, AsmTextStopsTheSearchAndCommentsDoNot) {
    Context ctx = make_context();
    for (std::uint8_t kind : {icode::kComment, icode::kAsmText}) {
        std::vector<Stmt> s = statements({"(= i x:i 5:i)"});
        Stmt a;
        a.tree = make_node(ASM, 0);
        a.kind = kind;
        a.text = " nop";
        s.push_back(std::move(a));
        std::vector<Stmt> rest = statements({"(call i f:i x:i)"});
        // The call's statement is moved out of `rest`, so its tree is released once, through s.
        s.push_back(std::move(rest[0]));
        sink_assignments(ctx, s, ids("xy"));
        if (kind == icode::kComment) {
            ASSERT_EQ(s.size(), 2u);
            EXPECT_EQ(tree_text(s[1].tree.get()), "(call i f:i (= i x:i 5:i))");
        } else {
            EXPECT_EQ(s.size(), 3u);
        }
        release(s);
    }
}

// A post-increment yields the old value, so its step can follow as a statement of its own: g = i++
// + y becomes g = i + y; i += 1. This is right only if nothing else in the statement depends on
// the variable or its register, and if the step is reached unconditionally.
TEST(PostIncrementSplit, Table) {
    // Follows the tested statement in nearly all rows, because a block's last statement is not
    // split. It must come out unchanged.
    const std::string next = "(= i y:i 0:i)";
    // With two variables the step of the right one is written first: i++ + k++ gives k += 1 and
    // then i += 1. A call can reach the global register variable r but not the local i, so beside
    // a call only i is split.
    const ListRow rows[] = {
        {"z = i++ + y becomes z = i + y; i += 1",
         {"(= i g:i (+ i (++ i i:i 1:i) y:i))", next},
         {"(= i g:i (+ i i:i y:i))", "(+= i i:i 1:i)", next}},
        {"post-decrement by 2", {"(= i g:i (-- i k:i 2:i))", next}, {"(= i g:i k:i)", "(-= i k:i 2:i)", next}},
        {"a step by -1 is written as a decrement", {"(= i g:i (++ i i:i -1:i))", next},
         {"(= i g:i i:i)", "(-= i i:i 1:i)", next}},
        {"the increment as the whole statement", {"(++ i i:i 1:i)", next}, {"(+= i i:i 1:i)", next}},
        {"two register variables", {"(= i g:i (+ i (++ i i:i 1:i) (++ i k:i 1:i)))", next},
         {"(= i g:i (+ i i:i k:i))", "(+= i k:i 1:i)", "(+= i i:i 1:i)", next}},
        {"a local register variable beside a call", {"(call i f:i (++ i i:i 1:i))", next},
         {"(call i f:i i:i)", "(+= i i:i 1:i)", next}},
        {"a global register variable without a call", {"(= i g:i (++ i r:i 1:i))", next},
         {"(= i g:i r:i)", "(+= i r:i 1:i)", next}},
        // Cases left as they are.
        {"the block's last statement", {"(= i g:i (++ i i:i 1:i))"}, {"(= i g:i (++ i i:i 1:i))"}},
        {"a pointer", {"(= p g:p (++ p i:p 1:i))", next}, {"(= p g:p (++ p i:p 1:i))", next}},
        {"the variable read again", {"(= i g:i (+ i (++ i i:i 1:i) i:i))", next},
         {"(= i g:i (+ i (++ i i:i 1:i) i:i))", next}},
        {"another variable in the same register", {"(= i g:i (+ i (++ i i:i 1:i) j:i))", next},
         {"(= i g:i (+ i (++ i i:i 1:i) j:i))", next}},
        {"under ?:", {"(= i g:i (? i y:i (: i (++ i i:i 1:i) 0:i)))", next},
         {"(= i g:i (? i y:i (: i (++ i i:i 1:i) 0:i)))", next}},
        {"beside &&", {"(= i g:i (+ i (++ i i:i 1:i) (&& i y:i g:i)))", next},
         {"(= i g:i (+ i (++ i i:i 1:i) (&& i y:i g:i)))", next}},
        {"beside a comma", {"(= i g:i (, i y:i (++ i i:i 1:i)))", next},
         {"(= i g:i (, i y:i (++ i i:i 1:i)))", next}},
        {"a global register variable beside a call", {"(call i f:i (++ i r:i 1:i))", next},
         {"(call i f:i (++ i r:i 1:i))", next}},
        {"a variable in memory", {"(= i g:i (++ i x:i 1:i))", next}, {"(= i g:i (++ i x:i 1:i))", next}},
        {"an I/O port", {"(= i g:i (++ i q:i 1:i))", next}, {"(= i g:i (++ i q:i 1:i))", next}},
        {"a step that is not a constant", {"(= i g:i (++ i i:i y:i))", next},
         {"(= i g:i (++ i i:i y:i))", next}},
    };
    Context ctx = make_context();
    for (const ListRow& row : rows) {
        std::vector<Stmt> s = statements(row.in);
        // No candidate list is passed here: which variables qualify must follow from the symbols
        // in ctx, such as register class or I/O port.
        split_post_increments(ctx, s);
        EXPECT_EQ(texts(s), row.out) << row.what;
        release(s);
    }
}

TEST(PostIncrementSplit, NewStatementTakesTheLines) {
    Context ctx = make_context();
    std::vector<Stmt> s = statements({"(= i g:i (++ i i:i 1:i))", "(= i y:i 0:i)"});
    split_post_increments(ctx, s);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[1].line, 10);
    EXPECT_EQ(s[1].rline, 10);
    release(s);
}

// LOOP and ENDLOOP carry the header's number in `value`.
TreePtr loop_tree(const std::string& text, std::uint32_t header) {
    // The text form gives these nodes no header number, so it is filled in after parsing. The walk
    // keeps its own stack, and its order does not matter because each node is handled alone.
    TreePtr t = parse_tree(text);
    std::vector<Tree*> stack{t.get()};
    while (!stack.empty()) {
        Tree* x = stack.back();
        stack.pop_back();
        // Children are pushed without a check, so the missing operands of leaves and unary nodes
        // end here.
        if (!x) continue;
        // INITLOOP is left out: it is replaced by its assignment and needs no pairing.
        if (x->node.op == LOOP || x->node.op == ENDLOOP) x->node.value = header;
        stack.push_back(x->left.get());
        stack.push_back(x->right.get());
    }
    return t;
}

// INITLOOP lowers the counter once before the loop, which is why the end tests against -1 and not
// 0. A counter of 5 enters the loop as 4; the loop ends make it 3, 2, 1, 0 and then -1, which
// stops after 5 passes.
TEST(LoopForms, StatementsOfACountedLoop) {
    // Header number 3 in a function of 4 blocks: the pairing key is 3 + 2 * 4.
    const ListRow rows[] = {
        {"LOOP over a register counter gets its label", {"(loop i m:i)"}, {"(loop i m:i (label i 11))"}},
        {"LOOP over a counter in memory goes", {"(loop i n:i)", "(= i g:i 1:i)"}, {"(= i g:i 1:i)"}},
        {"the loop's end over a register counter",
         {"(if i (endloop i (= i m:i (+ i m:i -1:i))) (list i (label i 1) (label i 2)))"},
         {"(if i (endloop i (= i m:i (+ i m:i -1:i)) (label i 11)) (list i (label i 1) (label i 2)))"}},
        {"the loop's end over a counter in memory tests it against -1",
         {"(if i (endloop i (= i n:i (+ i n:i -1:i))) (list i (label i 1) (label i 2)))"},
         {"(if i (!= i (= i n:i (+ i n:i -1:i)) -1:i) (list i (label i 1) (label i 2)))"}},
        {"INITLOOP becomes its assignment", {"(initloop i m:i (= i m:i (+ i m:i -1:i)))"},
         {"(= i m:i (+ i m:i -1:i))"}},
    };
    Context ctx = make_context();
    for (const ListRow& row : rows) {
        std::vector<Stmt> s;
        for (const std::string& t : row.in) {
            Stmt st;
            // All rows use header 3, also those whose counter is in memory and whose result holds
            // no label.
            st.tree = loop_tree(t, 3);
            s.push_back(std::move(st));
        }
        // The 4 is the number of blocks, which enters the pairing key 3 + 2 * 4 = 11.
        prepare_loop_forms(ctx, s, 4);
        EXPECT_EQ(texts(s), row.out) << row.what;
        release(s);
    }
}

// Labels 11 and 12 stand for pairing keys at first. Numbering replaces them with final labels, and
// both ends of a pair must get the same one.
TEST(LoopForms, OneNumberPerPairAfterTheBlockLabels) {
    // Two loops met in order: head 1, end 1, head 2, end 2; numbering goes
    // newest first, so the second loop is numbered first.
    std::vector<Stmt> s;
    for (const char* t : {"(loop i m:i (label i 11))", "(endloop i m:i (label i 11))",
                          "(loop i k:i (label i 12))", "(endloop i k:i (label i 12))"}) {
        Stmt st;
        st.tree = parse_tree(t);
        s.push_back(std::move(st));
    }
    LoopLabelList loops;
    collect_loop_labels(s, loops);
    // The list holds one entry for each LOOP and each ENDLOOP, so two loops give four.
    ASSERT_EQ(loops.size(), 4u);
    // The counter holds the last label number already taken. Key 12 gets 5 and key 11 gets 6, and
    // the counter ends at 6, the last number given out.
    int counter = 4;
    number_loop_labels(loops, counter);
    EXPECT_EQ(counter, 6);
    EXPECT_EQ(texts(s), (std::vector<std::string>{"(loop i m:i (label i 6))", "(endloop i m:i (label i 6))",
                                                  "(loop i k:i (label i 5))", "(endloop i k:i (label i 5))"}));
    release(s);
}

// The test at a loop's end becomes two statements. ENDLOOP keeps just the counter and the pair's
// label, without the decrement, and a branch goes to the second target, 3. The first target, 2, is
// not written, since the way back is given by the pair's label 6.
TEST(LoopForms, LoopEndIsWrittenAsEndloopAndBranch) {
    Stmt s;
    s.tree = parse_tree("(if i (endloop i (-= i m:i 1:i) (label i 6)) (list i (label i 2) (label i 3)))");
    s.line = 7;
    s.rline = 2;
    std::vector<Stmt> out;
    ASSERT_TRUE(split_loop_end(s, out));
    EXPECT_EQ(texts(out), (std::vector<std::string>{"(endloop i m:i (label i 6))", "(branch i (label i 3))"}));
    // Both new statements carry the line numbers of the one they replace.
    for (const Stmt& o : out) {
        EXPECT_EQ(o.line, 7);
        EXPECT_EQ(o.rline, 2);
    }
    release(out);
    out.clear();
    // An ordinary test is refused: the function returns false, adds nothing to the list, and the
    // tree is still the caller's to free.
    Stmt plain;
    plain.tree = parse_tree("(if i x:i (list i (label i 2) (label i 3)))");
    EXPECT_FALSE(split_loop_end(plain, out));
    EXPECT_TRUE(out.empty());
    free_tree(std::move(plain.tree));
}

// The statements and labels a function's blocks are written as, one line
// each: "*N" for a label, the tree for a statement (NAMEs by their letter).
std::string node_text(const Tree* t) {
    if (!t) return "null";
    const icode::Node& n = t->node;
    // The index read back from the stream is the character code given in make_context, so 109
    // prints as "m". Types are left out of this form.
    if (n.op == NAME) return std::string(1, static_cast<char>(n.index));
    if (n.op == ICON) return std::to_string(icon_value(n));
    if (n.op == LABELREF) return "L" + std::to_string(n.value);
    std::string out = "(" + std::string(icode::opcode_name(n.op));
    if (t->left) out += " " + node_text(t->left.get());
    if (t->right) out += " " + node_text(t->right.get());
    return out + ")";
}

// Takes a function body through the whole output path and lists what the block writer wrote, read
// back from memory. A text "def N" stands for the definition of label N; the others are parsed as
// trees. The caller's context is filled in by the run, so each test makes its own.
std::vector<std::string> written(Context& ctx, std::vector<std::string> body) {
    for (const std::string& t : body) {
        Stmt s;
        if (t.rfind("def ", 0) == 0) {
            s.tree = make_node(LABELDEF, 0);
            s.tree->node.value = static_cast<std::uint32_t>(std::stoi(t.substr(4)));
        } else {
            // The loop head must be the second block of every body passed in, because its header
            // number is fixed at 2 here.
            s.tree = loop_tree(t, 2);
        }
        ctx.fn.stmts.push_back(std::move(s));
    }
    // New labels must start above the 1 and 2 that the bodies define themselves.
    ctx.fn.next_label = 10;
    icode::MemorySink sink;
    ctx.writer = std::make_unique<icode::BlockWriter>(&sink);
    FlowGraph g;
    // The order matters: the flow graph is built from the sequenced statements, preparation works
    // on that graph, and the writer then follows both.
    sequence_statements(ctx);
    build_cfg(ctx, g);
    prepare_output(ctx, g);
    write_blocks(ctx, g);
    EXPECT_TRUE(ctx.writer->finish());
    // The writer points to the local sink, while ctx outlives this function, so it is dropped
    // before the sink goes away.
    ctx.writer.reset();
    std::vector<std::string> out;
    icode::BlockReader in(sink.bytes);
    // No file header was put into the sink, so reading begins directly with a record. Each record
    // must be decoded in full to bring the reader to the next one.
    for (;;) {
        std::uint8_t kind = in.next_start();
        if (kind == icode::kEndOfStream) break;
        if (kind == icode::kLabel) {
            out.push_back("*" + std::to_string(icode::decode_label(in, kind).number));
        } else if (kind == icode::kStatement) {
            icode::decode_statement_head(in);
            out.push_back(node_text(icode::decode_tree(in).get()));
        } else if (kind == icode::kLiveRegs) {
            // Decoded only to get past it; live register records do not appear in the result.
            icode::decode_live_regs(in);
        } else if (kind == icode::kComment) {
            // The slash marks comment text, which keeps it apart from labels and trees in the
            // list.
            out.push_back("/" + icode::decode_text(in));
        } else {
            // An unknown record cannot be stepped over here, so reading stops after the failure is
            // noted.
            ADD_FAILURE() << "record kind " << static_cast<int>(kind);
            break;
        }
    }
    return out;
}

// Several forms meet here. m + -1 is written as MINUSASG m 1, g = g + i++ becomes two compound
// assignments, and x = 7 merges into g = x. The i++ can be split because the loop's end follows it
// in the same block.
TEST(LoopForms, CountedLoopThroughOutputAndWriter) {
    // m = 5; INITLOOP; head (label 1): LOOP; g = g + i++; the loop's end
    // back to the head or on to label 2: x = 7; g = x.
    const std::vector<std::string> body = {
        "(= i m:i 5:i)", "(initloop i m:i (= i m:i (+ i m:i -1:i)))", "def 1", "(loop i m:i)",
        "(= i g:i (+ i g:i (++ i i:i 1:i)))",
        "(if i (endloop i (= i m:i (+ i m:i -1:i))) (list i (label i 1) (label i 2)))", "def 2",
        "(= i x:i 7:i)", "(= i g:i x:i)"};
    Context ctx = make_context();
    // Blocks: entry, head, exit of the loop, function exit. The head is
    // entered forward (fall-through, not written) and backward (label 2);
    // the loop's exit is label 3 (a fall-through), the function's exit 4;
    // the loop pair takes 5.
    EXPECT_EQ(written(ctx, body),
              (std::vector<std::string>{"(ASG m 5)", "(MINUSASG m 1)", "*2", "(LOOP m L5)",
                                        "(PLUSASG g i)", "(PLUSASG i 1)", "(ENDLOOP m L5)",
                                        "(ASG g (ASG x 7))", "(URETURN f)"}));
}

// This body has no INITLOOP, as only the comments at the two ends of the loop are checked.
TEST(LoopForms, CommentOfALoopHeadIsItsLabel) {
    // With -s a loop head over a plain counter is shown as the label the
    // loop goes back to; its end as the test of the decremented counter.
    const std::vector<std::string> body = {
        "(= i m:i 5:i)", "def 1", "(loop i m:i)", "(= i g:i 1:i)",
        "(if i (endloop i (= i m:i (+ i m:i -1:i))) (list i (label i 1) (label i 2)))", "def 2"};
    Context ctx = make_context();
    // Must be set before the run, since the comments are written along with the statements.
    ctx.opt.comments = true;
    std::vector<std::string> out = written(ctx, body);
    // Labels as in the loop above: the pair takes 5. The counter is named
    // "L$2"; the statements carry line 0.
    auto at = std::find(out.begin(), out.end(), "(LOOP m L5)");
    ASSERT_NE(at, out.end());
    // A statement's comment is the record directly before it. Stepping back from LOOP stays within
    // the list because the assignment to m was written earlier.
    EXPECT_EQ(*(at - 1), "/***\t-----------------------g5:");
    auto end = std::find(out.begin(), out.end(), "(ENDLOOP m L5)");
    ASSERT_NE(end, out.end());
    EXPECT_EQ(*(end - 1), "/*** \t-----------------------    if ( --L$2 != -1 ) goto g5;");
}

// With its counter in memory the loop is written with an ordinary test. n goes from 5 to 4 before
// the head, then to 3, 2, 1, 0 and -1 at the ends. EQ gives 0 for the first four, which jumps back
// to label 2, and 1 for -1, which falls through after 5 passes.
TEST(LoopForms, CountedLoopOverACounterInMemory) {
    const std::vector<std::string> body = {
        "(= i n:i 5:i)", "(initloop i n:i (= i n:i (+ i n:i -1:i)))", "def 1", "(loop i n:i)",
        "(= i g:i (+ i g:i 1:i))",
        "(if i (endloop i (= i n:i (+ i n:i -1:i))) (list i (label i 1) (label i 2)))", "def 2"};
    Context ctx = make_context();
    // No LOOP; the end jumps back while the decremented counter is not -1
    // (CBRANCH jumps when its test is zero).
    EXPECT_EQ(written(ctx, body),
              (std::vector<std::string>{"(ASG n 5)", "(MINUSASG n 1)", "*2", "(PLUSASG g 1)",
                                        "(CBRANCH (EQ (MINUSASG n 1) -1) L2)", "(URETURN f)"}));
}

}  // namespace
}  // namespace kv::refine
