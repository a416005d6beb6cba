// The debug dumps of trees and statement lists, on trees written as text.
// x is a local at level 2 ("_x"), v a volatile one ("_v"), g a global
// ("_g"), s a structure tag ("_S" at level 0).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "optimize/dumps.hpp"
#include "optimize/fold.hpp"
#include "optimize/tests/tree_text.hpp"

namespace kv::refine {
namespace {

using namespace kv::icode;
using testing::parse_tree;

Context make_context() {
    Context ctx;
    ctx.symbols.resize(128);
    for (std::size_t k = 0; k < ctx.symbols.size(); ++k) {
        Symbol& s = ctx.symbols[k];
        s.id = static_cast<std::uint32_t>(k + 1);
        s.level = 2;
        s.rec.name = std::string("_") + static_cast<char>(k + 1);
    }
    ctx.symbols['g' - 1].level = 0;
    ctx.symbols['s' - 1].level = 0;
    ctx.symbols['s' - 1].rec.name = "_S";
    return ctx;
}

// The fixed head of a node's line: name, depnum, size, type word and type.
std::string head(const char* name8, long size, const char* type_hex, const char* type) {
    return std::string("   ") + name8 + " depnum:0\t nsize:" + (size < 10 ? " " : "") + std::to_string(size) +
           "  type:" + type_hex + "\t" + type + "\t";
}

struct DumpRow {
    const char* what;
    std::string tree;
    std::string expected;
};

TEST(DumpTree, OneLinePerNodeInPrefixOrder) {
    const std::string i = "(int)";
    const DumpRow rows[] = {
        {"assignment of a constant", "(= i x:i 5:i)",
         head("=       ", 0, "0x4", "(int)") + "\n" + head("NAME    ", 0, "0x4", "(int)") + "level:2 _x\n" +
             head("ICON    ", 0, "0x4", "(int)") + "5\n"},
        {"a negative long and an unsigned constant", "(+ l (conv l 65535:u) -3:l)",
         head("+       ", 0, "0x5", "(long)") + "\n" + head("SCONV   ", 0, "0x5", "(long)") + "\n" +
             head("ICON    ", 0, "0xe", "(unsigned)") + "0xffffu\n" + head("ICON    ", 0, "0x5", "(long)") +
             "(-3L)\n"},
        {"a float constant", "(= f x:f 1.5:f)",
         head("=       ", 0, "0x6", "(float)") + "\n" + head("NAME    ", 0, "0x6", "(float)") + "level:2 _x\n" +
             head("FCON    ", 0, "0x6", "(float)") + "1.5F\n"},
        {"a global and a pointer", "(= p x:p (addr p g:i))",
         head("=       ", 0, "0x14", "(int *)") + "\n" + head("NAME    ", 0, "0x14", "(int *)") +
             "level:2 _x\n" + head("U&      ", 0, "0x14", "(int *)") + "\n" +
             head("NAME    ", 0, "0x4", "(int)") + "level:0 _g\n"},
    };
    Context ctx = make_context();
    for (const DumpRow& row : rows) {
        TreePtr t = parse_tree(row.tree);
        EXPECT_EQ(dump_tree_text(ctx, t.get()), row.expected) << row.what;
        free_tree(std::move(t));
    }
}

TEST(DumpTree, FieldsOfParticularNodes) {
    Context ctx = make_context();
    // A volatile name shows its qualifier; a read of 32 bits its size; a
    // read with two operands is named U*2.
    TreePtr v = parse_tree("(= i x:i v:i)");
    v->right->node.qual = icode::Q_VOLATILE;
    EXPECT_EQ(dump_tree_text(ctx, v->right.get()),
              head("NAME    ", 0, "0x4", "(int)") + "qual:0x2  level:2 _v\n");
    free_tree(std::move(v));
    auto read = make_node(icode::UMULT, icode::T_LONG, parse_tree("x:p"));
    read->node.value = 32;
    read->node.qual = icode::Q_CONST;
    EXPECT_EQ(dump_tree_text(ctx, read.get()),
              head("U*      ", 32, "0x5", "(long)") + "qual:0x1  \n" + head("NAME    ", 0, "0x14", "(int *)") +
                  "level:2 _x\n");
    read->right = parse_tree("2:i");
    read->node.qual = 0;
    EXPECT_EQ(dump_tree_text(ctx, read.get()).substr(0, 12), "   U*2      ");
    free_tree(std::move(read));
    // A switch: its range and case count; a case: its value and label.
    auto sw = make_node(icode::SWITCH, icode::T_INT, parse_tree("x:i"),
                        make_node(icode::CASE, icode::T_INT, parse_tree("3:i"), parse_tree("(label i 7)")));
    sw->node.value = 6;
    sw->node.count = 3;
    EXPECT_EQ(dump_tree_text(ctx, sw.get()),
              head("SWITCH  ", 3, "0x4", "(int)") + "6\n" + head("NAME    ", 0, "0x4", "(int)") + "level:2 _x\n" +
                  head("CASE    ", 0, "0x4", "(int)") + "ca:3  la:7\n" + head("ICON    ", 0, "0x4", "(int)") +
                  "3\n" + head("LABELREF", 0, "0x4", "(int)") + "7\n");
    free_tree(std::move(sw));
    // A structure copy names its tag; a call by name its name.
    auto copy = make_node(icode::STASG, 0x8, parse_tree("x:i"), parse_tree("g:i"));
    copy->node.value = 's';
    EXPECT_EQ(dump_tree_text(ctx, copy.get()).substr(0, head("STASG   ", 0, "0x8", "(struct)").size() + 11),
              head("STASG   ", 0, "0x8", "(struct)") + "level:0 _S\n");
    free_tree(std::move(copy));
    auto x = make_node(icode::UXCALL, icode::T_INT);
    x->node.text = "_sqrt";
    EXPECT_EQ(dump_tree_text(ctx, x.get()), head("UXCALL  ", 0, "0x4", "(int)") + "_sqrt\n");
    free_tree(std::move(x));
}

TEST(DumpTree, LabelsWithTheirBlock) {
    Context ctx = make_context();
    FlowGraph g;
    g.layout.push_back(std::make_unique<Block>());
    Block* b = g.layout.back().get();
    b->uon = 4;
    b->dfn = 2;
    g.label_block[9] = b;
    TreePtr t = parse_tree("(branch i (label i 9))");
    EXPECT_EQ(dump_tree_text(ctx, t.get(), &g),
              head("BRANCH  ", 0, "0x4", "(int)") + "\n" + head("LABELREF", 0, "0x4", "(int)") +
                  "9   uon=4, dfn=2\n");
    free_tree(std::move(t));
}

TEST(DumpTree, IllegalTrees) {
    Context ctx = make_context();
    EXPECT_EQ(dump_tree_text(ctx, nullptr), "   >>>>>>>>>> ILLEGAL TREE: (nil) <<<<<<<<<<<<\n");
    // The dump stops at an illegal node: nothing of its operands or of the
    // right operand of the node above it follows.
    auto bad = make_node(icode::PLUS, icode::T_INT, make_node(150, icode::T_INT, parse_tree("x:i")),
                         parse_tree("1:i"));
    EXPECT_EQ(dump_tree_text(ctx, bad.get()),
              head("+       ", 0, "0x4", "(int)") + "\n" + head(" ?ILLOP?", 0, "0x4", "(int)") +
                  " <<<<<<<<<<<< ILLEGAL TREE!!\n");
    free_tree(std::move(bad));
    // A duplicate of a common subexpression shows only its first operand.
    auto dupe = make_node(151, icode::T_INT, parse_tree("x:i"), parse_tree("g:i"));
    EXPECT_EQ(dump_tree_text(ctx, dupe.get()),
              head("CSE_DUPE", 0, "0x4", "(int)") + "\n" + head("NAME    ", 0, "0x4", "(int)") + "level:2 _x\n");
    free_tree(std::move(dupe));
}

TEST(DumpStmts, NumberedWithLinesTextAndDump) {
    Context ctx = make_context();
    std::vector<Stmt> stmts;
    Stmt a;
    a.tree = parse_tree("(= i x:i 5:i)");
    a.line = 12;
    a.rline = 3;
    stmts.push_back(std::move(a));
    Stmt l;
    l.tree = make_node(LABELDEF, 0);
    l.tree->node.value = 4;
    l.line = 13;
    l.rline = 4;
    stmts.push_back(std::move(l));
    EXPECT_EQ(dump_stmts_text(ctx, stmts),
              "\n::::: tree 1 ::::: (12,3)\nx = 5;\n" + head("=       ", 0, "0x4", "(int)") + "\n" +
                  head("NAME    ", 0, "0x4", "(int)") + "level:2 _x\n" + head("ICON    ", 0, "0x4", "(int)") +
                  "5\n" + "\n::::: tree 2 ::::: (13,4)\n\n     LABEL DEFINITION: INDEX = 4\n");
    for (Stmt& s : stmts) free_tree(std::move(s.tree));
    // Without a debug file nothing is written and nothing fails.
    TreePtr t = parse_tree("x:i");
    dump_tree(ctx, t.get());
    free_tree(std::move(t));
}

}  // namespace
}  // namespace kv::refine
