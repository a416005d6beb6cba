// The call scan of one function at level 3, on blocks written as text.
//
// Symbols by letter: f the function scanned (external, returning int), h
// and e external functions, t an interrupt function, g a global int, k a
// const global int, s a static local, x a local, v a volatile local, p a
// local pointer; z, w and a are the library's exit, strlen and abs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "optimize/callscan.hpp"
#include "optimize/fold.hpp"
#include "optimize/tests/tree_text.hpp"

namespace kv::refine {
namespace {

using namespace kv::icode;
using testing::parse_tree;

// Used both as the type word of the function symbols and as the mark by which tree() finds the
// NAME nodes it has to retype.
constexpr std::uint16_t kFn = 0x24;  // function returning int

struct Fixture {
    Context ctx;
    // The defaults scan an ordinary function f with the library table on; a test passes another
    // library value or another name for f to change just that.
    explicit Fixture(int library = 2, const char* self = "_f") {
        ctx.functions = FunctionTable(3, library);
        // One symbol for each character code, so a letter in the tree text is its own symbol id: f
        // is 102 and sits at index 101.
        ctx.symbols.resize(128);
        for (std::size_t k = 0; k < ctx.symbols.size(); ++k) {
            Symbol& s = ctx.symbols[k];
            s.id = static_cast<std::uint32_t>(k + 1);
            // Letters not set up below remain plain int automatics at level 2, which is how x
            // serves as a local without an entry of its own.
            s.level = 2;
            s.rec.storage_class = icode::C_AUTO;
            s.rec.stype = icode::T_INT;
            s.rec.name = std::string("_") + static_cast<char>(k + 1);
        }
        // Overrides the defaults of one letter. Without a name the symbol keeps its underscore and
        // letter; the returned reference lets a call add a qualifier in the same line.
        auto set = [&](char letter, std::uint8_t cls, int level, std::uint32_t stype = icode::T_INT,
                       const char* name = nullptr) -> Symbol& {
            Symbol& s = ctx.symbols[static_cast<unsigned char>(letter) - 1];
            s.rec.storage_class = cls;
            s.level = level;
            s.rec.stype = stype;
            if (name) s.rec.name = name;
            return s;
        };
        set('f', icode::C_EXT, 0, kFn, self);
        set('h', icode::C_EXTREF, 0, kFn);
        set('e', icode::C_EXTREF, 0, kFn);
        set('t', icode::C_EXT, 0, kFn).rec.scqual = icode::SCQ_interrupt;
        set('z', icode::C_EXTREF, 0, kFn, "_exit");
        set('w', icode::C_EXTREF, 0, kFn, "_strlen");
        set('a', icode::C_EXTREF, 0, kFn, "_abs");
        set('g', icode::C_EXT, 0);
        set('k', icode::C_EXT, 0).rec.squal = icode::Q_CONST;
        set('s', icode::C_STAT, 2);
        set('v', icode::C_AUTO, 2).rec.squal = icode::Q_VOLATILE;
        set('p', icode::C_AUTO, 2, 0x14);
        // The scanned function is the symbol of letter f even when it bears another name, such as
        // _main.
        ctx.fn.symbol = &ctx.symbols['f' - 1];
    }

    // NAMEs of function symbols take the function type, as the reader gives them.
    TreePtr tree(const std::string& text) {
        // The text writes a function as h:i, so its NAME is parsed with type int; the walk below
        // corrects the nodes whose symbol has the function type.
        TreePtr t = parse_tree(text);
        std::vector<Tree*> stack{t.get()};
        while (!stack.empty()) {
            Tree* x = stack.back();
            stack.pop_back();
            // Children are pushed without a test, so the null ones of leaves and unary nodes are
            // dropped here.
            if (!x) continue;
            if (x->node.op == icode::NAME && ctx.symbols[x->node.value - 1].rec.stype == kFn)
                x->node.type = kFn;
            stack.push_back(x->left.get());
            stack.push_back(x->right.get());
        }
        return t;
    }

    // Blocks in chain order.
    FlowGraph graph(const std::vector<std::vector<std::string>>& blocks) {
        // The list must hold at least one block, because the entry is taken from the front of the
        // layout.
        FlowGraph g;
        Block* prev = nullptr;
        for (const auto& texts : blocks) {
            auto b = std::make_unique<Block>();
            for (const std::string& t : texts) {
                Stmt s;
                s.tree = tree(t);
                b->stmts.push_back(std::move(s));
            }
            // Numbers run from 1 in chain order; the layout has not yet received this block, hence
            // the added one.
            b->dfn = static_cast<int>(g.layout.size()) + 1;
            if (prev) prev->next = b.get();
            prev = b.get();
            g.layout.push_back(std::move(b));
        }
        g.entry = g.layout.front().get();
        g.count = static_cast<int>(g.layout.size());
        return g;
    }

    // Scans the blocks as the body of f and returns its record. The record belongs to
    // ctx.functions, so it outlives the graph, whose trees are freed before the return. It is
    // looked up without the leading underscore of the symbol name, and the scan must have made it,
    // since the result of find is dereferenced.
    FunctionRecord& scan(const std::vector<std::vector<std::string>>& blocks) {
        FlowGraph g = graph(blocks);
        scan_function_calls(ctx, g);
        for (auto& b : g.layout)
            for (Stmt& s : b->stmts) free_tree(std::move(s.tree));
        return *ctx.functions.find(ctx.fn.symbol->rec.name.substr(1));
    }

    // Makes the record if there is none yet, so a test can ask about a function the scan did not
    // enter. Names are given without the underscore.
    FunctionRecord& record(const char* name) { return ctx.functions.find_or_make(name); }
    std::uint16_t scqual(char letter) { return ctx.symbols[static_cast<unsigned char>(letter) - 1].rec.scqual; }
};

// A return without a value. Its operand names the function itself, which must not count as taking
// the address of f.
const std::string kRet = "(ureturn v f:i)";
// The flags that remain set when nothing in the body contradicts them. Masking with them keeps
// facts such as FUN_is_defined out of the comparison.
constexpr std::uint32_t kThree = FUN_no_ind_asg | FUN_no_global_asg | FUN_is_pure_fun;

struct EffectRow {
    const char* what;
    std::vector<std::string> stmts;
    // A read of g costs only the pure flag, an assignment to g also costs FUN_no_global_asg, and a
    // store through p costs FUN_no_ind_asg and the pure flag. An unknown callee may do all of
    // this, so it leaves 0.
    std::uint32_t kept;  // of the three assumptions
};

TEST(CallScan, WhatAFunctionMayAssignOrRead) {
    const EffectRow rows[] = {
        {"locals only", {"(= i x:i (+ i x:i 1:i))"}, kThree},
        {"a const global read", {"(= i x:i k:i)"}, kThree},
        {"a global read", {"(= i x:i g:i)"}, FUN_no_ind_asg | FUN_no_global_asg},
        {"a volatile local read", {"(= i x:i v:i)"}, FUN_no_ind_asg | FUN_no_global_asg},
        {"a global assigned", {"(= i g:i 1:i)"}, FUN_no_ind_asg},
        {"a global incremented", {"(++ i g:i 1:i)"}, FUN_no_ind_asg},
        {"a static local assigned", {"(+= i s:i 2:i)"}, FUN_no_ind_asg | FUN_no_global_asg},
        {"a store through a pointer", {"(= i (u* i p:p) 1:i)"}, FUN_no_global_asg},
        {"a read through a pointer", {"(= i x:i (u* i p:p))"}, FUN_no_ind_asg | FUN_no_global_asg},
        {"an element of a global array stored", {"(= i (u* i (+ p (addr p g:i) 2:i)) 1:i)"}, FUN_no_ind_asg},
        {"a call of a function not seen", {"(call i (addr p h:i) 1:i)"}, 0},
        {"a call through a pointer", {"(call i p:p 1:i)"}, 0},
        {"a call of abs", {"(= i x:i (call i (addr p a:i) x:i))"}, kThree},
    };
    for (const EffectRow& row : rows) {
        // Each row needs its own fixture, since the facts are kept in the function table and the
        // symbols and would carry over.
        Fixture fx;
        std::vector<std::string> stmts = row.stmts;
        stmts.push_back(kRet);
        FunctionRecord& f = fx.scan({stmts});
        EXPECT_EQ(f.flags & kThree, row.kept) << row.what;
    }
}

TEST(CallScan, StrlenIsKnownOnlyWithTheLibraryTable) {
    for (int library : {2, 0}) {
        Fixture fx(library);
        // The same call is scanned both times. Without the table strlen is like any function not
        // seen, and all three flags go.
        FunctionRecord& f = fx.scan({{"(= i x:i (call i (addr p w:i) p:p))", kRet}});
        // strlen assigns nothing, but does not make its caller pure.
        std::uint32_t want = library == 2 ? FUN_no_ind_asg | FUN_no_global_asg : 0;
        EXPECT_EQ(f.flags & kThree, want) << "-h" << library;
    }
}

TEST(CallScan, CallRecords) {
    Fixture fx;
    // The call of e is an argument of the first call of h, so one statement yields two call
    // records, and h is called again in the second.
    FunctionRecord& f = fx.scan({{"(call i (addr p h:i) (call i (addr p e:i) 1:i))",
                                  "(call i (addr p h:i) 2:i)", kRet}});
    FunctionRecord& h = fx.record("h");
    FunctionRecord& e = fx.record("e");
    // The two sites of h share one entry, while call_count counts both. The outer call comes
    // before the one in its argument, so h precedes e.
    ASSERT_EQ(f.callees.size(), 2u);
    EXPECT_EQ(f.callees[0], &h);
    EXPECT_EQ(f.callees[1], &e);
    EXPECT_EQ(h.call_count, 2);
    EXPECT_EQ(e.call_count, 1);
    EXPECT_TRUE(h.flags & FUN_is_called);
    // The value of the call used as an argument is needed; the statement's is not.
    EXPECT_TRUE(e.flags & FUN_value_needed);
    EXPECT_FALSE(h.flags & FUN_value_needed);
    EXPECT_TRUE(f.flags & FUN_is_defined);
    EXPECT_TRUE(f.flags & FUN_is_extern);
    EXPECT_FALSE(f.flags & FUN_is_cg_root);
    // An exact comparison: calling h and e by name does not set FILE_calls_outside, although
    // neither is defined here.
    EXPECT_EQ(fx.ctx.functions.file_facts, FILE_defines_extern);
    ASSERT_EQ(fx.ctx.functions.defined.size(), 1u);
    EXPECT_EQ(fx.ctx.functions.defined[0], &f);
}

// The target of the call is unknown, so the function gets both the indirect and the outside flag,
// and the file is marked as well.
TEST(CallScan, CallThroughAPointerCallsTheOutside) {
    Fixture fx;
    FunctionRecord& f = fx.scan({{"(= i x:i (call i p:p 1:i))", kRet}});
    EXPECT_EQ(f.flags & (FUN_calls_INDIRECT | FUN_calls_OUTSIDE), FUN_calls_INDIRECT | FUN_calls_OUTSIDE);
    EXPECT_TRUE(fx.ctx.functions.file_facts & FILE_calls_outside);
    ASSERT_EQ(f.callees.size(), 1u);
    EXPECT_EQ(f.callees[0]->name, " ? ");
}

TEST(CallScan, AddressesOfFunctions) {
    Fixture fx;
    fx.scan({{"(= p p:p (addr p h:i))", "(= p p:p (addr p t:i))", kRet}});
    EXPECT_TRUE(fx.record("h").flags & FUN_is_anonymous);
    EXPECT_TRUE(fx.record("t").flags & FUN_is_interrupt);
    // The address of an interrupt function is not entered like that of h: t gets its own flag and
    // stays out of address_taken, which therefore has one element.
    EXPECT_FALSE(fx.record("t").flags & FUN_is_anonymous);
    ASSERT_EQ(fx.ctx.functions.address_taken.size(), 1u);
    EXPECT_EQ(fx.ctx.functions.address_taken[0], &fx.record("h"));
}

TEST(CallScan, AddressesBeforePropagation) {
    // A function named outside the callee of a call has its address taken
    // (h, stored in a pointer; e, passed as an argument); the callee of a
    // call by name (a) and the function named by its own return (f) do not.
    Fixture fx;
    // The address of e lies under a conversion inside the argument, so the search has to go below
    // the top of each argument.
    FlowGraph g = fx.graph({{"(= p p:p (addr p h:i))", "(call i (addr p a:i) (conv i (addr p e:i)))",
                             "(return i f:i 1:i)"}});
    // Runs without scan_function_calls, so the flags tested below can come from this step alone.
    note_function_addresses(fx.ctx, g);
    EXPECT_TRUE(fx.record("h").flags & FUN_is_anonymous);
    EXPECT_TRUE(fx.record("e").flags & FUN_is_anonymous);
    EXPECT_FALSE(fx.record("abs").flags & FUN_is_anonymous);
    EXPECT_FALSE(fx.record("f").flags & FUN_is_anonymous);
    // The order matters as well: h is met in the first statement, e in the second.
    std::vector<FunctionRecord*> want{&fx.record("h"), &fx.record("e")};
    EXPECT_EQ(fx.ctx.functions.address_taken, want);
    for (Stmt& s : g.entry->stmts) free_tree(std::move(s.tree));
}

// The call of exit stands in the first block in both rounds. With a second block the flag must
// stay off, even though that block adds no more than a return.
TEST(CallScan, NeverReturnsThroughExitOnlyInOneBlock) {
    for (int blocks : {1, 2}) {
        Fixture fx;
        std::vector<std::vector<std::string>> body{{"(call i (addr p z:i) 1:i)", kRet}};
        if (blocks == 2) body.push_back({kRet});
        FunctionRecord& f = fx.scan(body);
        // The masked flag is turned into a bool first, because its bit value would not compare
        // equal to true.
        EXPECT_EQ((f.flags & FUN_never_returns) != 0, blocks == 1) << blocks << " blocks";
        EXPECT_EQ((f.flags & FUN_has_1_BB) != 0, blocks == 1) << blocks << " blocks";
    }
}

TEST(CallScan, MainIsARoot) {
    Fixture fx(2, "_main");
    FunctionRecord& f = fx.scan({{kRet}});
    EXPECT_TRUE(f.flags & FUN_is_cg_root);
    // Exactly these three facts: being main adds the first two to what any external definition
    // gives.
    EXPECT_EQ(fx.ctx.functions.file_facts, FILE_defines_main | FILE_has_entry | FILE_defines_extern);
}

TEST(CallScan, ReferenceBitsOfGlobals) {
    Fixture fx;
    fx.scan({{"(= i x:i k:i)", "(= i g:i 1:i)", "(= p p:p (addr p s:i))", kRet}});
    // k is merely read, while the assignment to g adds the written bit to the referenced one.
    EXPECT_EQ(fx.scqual('k'), CQ_REFERENCED);
    EXPECT_EQ(fx.scqual('g'), CQ_REFERENCED | CQ_WRITTEN);
    EXPECT_EQ(fx.scqual('s'), 0);  // a local static is no file-level variable
    // A new fixture is needed because g already carries CQ_WRITTEN in the first one, which would
    // spoil the exact comparison below.
    Fixture fy;
    fy.scan({{"(= p p:p (addr p g:i))", kRet}});
    EXPECT_EQ(fy.scqual('g'), CQ_REFERENCED | CQ_ALIASED);
}

// One statement and the size expected for a function made of it alone.
struct SizeRow {
    const char* what;
    std::string stmt;
    int size;
};

TEST(CallScan, Size) {
    const SizeRow rows[] = {
        // The return (1), the sum (1), a local whose address is not taken (0), 1 (1).
        {"local", "(return i f:i (+ i x:i 1:i))", 3},
        {"global", "(return i f:i (+ i g:i 1:i))", 4},
        // The read (1), &g + 2 (0), &g (1), g (1), 2 (1).
        {"element of a global", "(return i f:i (u* i (+ p (addr p g:i) 2:i)))", 5},
        {"conversions and commas", "(return i f:i (, i (pconv p x:i) 1:i))", 2},
    };
    // The global row is one larger than the local row because g counts 1 where x counts 0. In the
    // last row only the return and the constant count, 1 each; the comma, the conversion and x add
    // nothing, which gives 2.
    for (const SizeRow& row : rows) {
        Fixture fx;
        EXPECT_EQ(fx.scan({{row.stmt}}).size, row.size) << row.what;
    }
}

// A comment statement must leave the result as if it were absent, while assembler text may do
// anything: it clears all three flags and forbids inlining.
TEST(CallScan, AsmTextAndComments) {
    for (std::uint8_t kind : {icode::kComment, icode::kAsmText}) {
        Fixture fx;
        FlowGraph g = fx.graph({{"(= i x:i 1:i)", kRet}});
        Stmt a;
        // Both rounds use the same ASM node, so the kind of the statement is all that tells them
        // apart. It is a field of Stmt, which the tree text cannot express, so the statement is
        // put in by hand.
        a.tree = make_node(ASM, 0);
        a.kind = kind;
        g.entry->stmts.insert(g.entry->stmts.begin(), std::move(a));
        scan_function_calls(fx.ctx, g);
        FunctionRecord& f = fx.record("f");
        bool text = kind == icode::kAsmText;
        EXPECT_EQ(f.flags & kThree, text ? 0u : kThree);
        EXPECT_EQ((f.flags & FUN_cannot_inline) != 0, text);
        // The graph was not made through scan(), so the test frees the trees itself.
        for (Stmt& s : g.entry->stmts) free_tree(std::move(s.tree));
    }
}

TEST(CallScan, ArgumentFactsThatReadMemoryUnderSwitch6) {
    // The value is read again on the callee's entry: a global (g) or a
    // read through a pointer is kept only when no other argument of the
    // call has an effect; a const global (k) and a global's address always.
    struct Row {
        const char* what;
        std::string first, second;
        // Whether the first argument stays a usable fact; the second is there just to have an
        // effect or none.
        bool kept;
    } rows[] = {
        {"a global, a constant beside it", "g:i", "1:i", true},
        {"a global, a call beside it", "g:i", "(call i (addr p e:i) 1:i)", false},
        {"a read through a pointer, a call beside it", "(u* i p:p)", "(call i (addr p e:i) 1:i)", false},
        {"a const global, a call beside it", "k:i", "(call i (addr p e:i) 1:i)", true},
        {"an address, a call beside it", "(conv i (addr p g:i))", "(call i (addr p e:i) 1:i)", true},
    };
    for (const Row& r : rows) {
        Fixture fx;
        // Has to be set before the scan, which is where the argument facts are collected.
        fx.ctx.opt.switches[6] = true;
        fx.scan({{"(call i (addr p h:i) (list i " + r.first + " " + r.second + "))", kRet}});
        FunctionRecord& h = fx.record("h");
        // Ends the test on a wrong count, before the facts are indexed.
        ASSERT_EQ(h.arg_facts.size(), 2u) << r.what;
        EXPECT_EQ(!h.arg_facts[0].varying, r.kept) << r.what;
    }
}

TEST(CallScan, ArgumentFactsUnderSwitch6) {
    Fixture fx;
    fx.ctx.opt.switches[6] = true;
    // The two sites agree on 1 for the first argument, so that fact survives. The second argument
    // is g at one site and x at the other, so it is varying.
    fx.scan({{"(call i (addr p h:i) (list i 1:i g:i))", "(call i (addr p h:i) (list i 1:i x:i))", kRet}});
    FunctionRecord& h = fx.record("h");
    EXPECT_EQ(h.arg_count, 2);
    ASSERT_EQ(h.arg_facts.size(), 2u);
    EXPECT_FALSE(h.arg_facts[0].varying);
    // scan() has already freed the statements, so this value must be a tree of the record's own
    // and not a pointer into the call.
    ASSERT_TRUE(h.arg_facts[0].value);
    EXPECT_EQ(icon_value(h.arg_facts[0].value->node), 1);
    EXPECT_TRUE(h.arg_facts[1].varying);
    // A site with another count ends the analysis for the callee.
    fx.scan({{"(call i (addr p h:i) 3:i)", kRet}});
    // h was recorded with two arguments and is now called with one. The count becomes 255, the
    // facts gathered so far are dropped, and the flag tested below is set.
    EXPECT_EQ(h.arg_count, 255);
    EXPECT_TRUE(h.arg_facts.empty());
    EXPECT_TRUE(h.flags & FUN_cannot_beta);
}

}  // namespace
}  // namespace kv::refine
