// The infix printer on hand-built trees: texts worked out from C syntax.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "optimize/flow.hpp"
#include "optimize/fold.hpp"
#include "optimize/printer.hpp"

using namespace kv::refine;
using namespace kv::icode;

namespace {

using T = std::unique_ptr<Tree>;

// Names: value 1 = _x, 2 = _y, 3 = _i, 4 = _f (a function), 5 = t$1,
// 6 = _a, 7 = _b, 8 = _p, 9 = _r, 10 = _c.
std::string name_for(const Node& n) {
    static const std::map<std::uint32_t, std::string> names = {
        {1, "_x"}, {2, "_y"}, {3, "_i"}, {4, "_f"}, {5, "T$1"},
        {6, "_a"}, {7, "_b"}, {8, "_p"}, {9, "_r"}, {10, "_c"}};
    auto it = names.find(n.value);
    return it == names.end() ? "?" : it->second;
}

T nm(std::uint32_t id, std::uint16_t type = T_INT) {
    auto t = make_node(NAME, type);
    t->node.value = id;
    return t;
}
T ic(std::int64_t v, std::uint16_t type = T_INT) { return make_icon(type, v); }
T op(std::uint8_t o, T a, T b = nullptr, std::uint16_t type = T_INT) {
    return make_node(o, type, std::move(a), std::move(b));
}
T lab(std::uint32_t n) {
    auto t = make_node(LABELREF, 0);
    t->node.value = n;
    return t;
}

std::string text(const T& t) { return tree2infix(*t, name_for); }

}  // namespace

TEST(Printer, ExpressionsAndPrecedence) {
    struct Row { T tree; std::string want; };
    Row rows[] = {
        {op(MULT, op(PLUS, nm(1), nm(2)), nm(3)), "(x+y)*i;"},
        {op(PLUS, nm(1), op(MULT, nm(2), nm(3))), "x+y*i;"},
        {op(MINUS, nm(1), op(MINUS, nm(2), nm(3))), "x-(y-i);"},
        {op(MINUS, op(MINUS, nm(1), nm(2)), nm(3)), "x-y-i;"},
        {op(ASG, nm(1), op(ASG, nm(2), ic(0))), "x = y = 0;"},
        {op(PLUS, nm(3), ic(-1)), "i-1;"},
        {op(PLUSASG, nm(3), ic(1)), "++i;"},
        {op(PLUSASG, nm(3), ic(2)), "i += 2;"},
        {op(PLUSASG, nm(1, 0x14), ic(16)), "++x;"},
        {op(PLUSPLUS, nm(3), ic(1)), "i++;"},
        {op(ANDB, nm(1), ic(16)), "x&0x10;"},
        {op(ANDB, nm(1), ic(3)), "x&3;"},
        // A constant compared with the mask of a bitwise operation is hexadecimal too.
        {op(EQ, op(ANDB, nm(1), ic(16)), ic(16)), "(x&0x10) == 0x10;"},
        {op(NEQ, op(ANDB, nm(1), ic(3)), ic(3)), "(x&3) != 0x3;"},
        {op(UGT, op(ORB, nm(1, T_UINT), ic(5, T_UINT), T_UINT), ic(5, T_UINT)), "(x|5u) > 0x5u;"},
        {op(EQ, op(ANDB, nm(1), ic(16)), ic(0)), "(x&0x10) == 0;"},
        {op(LT, op(ANDB, nm(1), ic(16)), ic(16)), "(x&0x10) < 16;"},
        {op(EQ, op(ASG, nm(1), op(ANDB, nm(2), ic(12))), ic(12)), "(x = y&0xc) == 0xc;"},
        {op(CBRANCH, op(NEQ, op(ANDB, nm(1), ic(16)), ic(16)), lab(3), 0), "if ( (x&0x10) == 0x10 ) goto g3;"},
        {op(ASG, nm(1, T_UINT), ic(65535, T_UINT), T_UINT), "x = 0xffffu;"},
        {op(ASG, nm(1, T_LONG), ic(-5, T_LONG), T_LONG), "x = (-5L);"},
        {op(EXCLAIM, op(ANDAND, nm(1), nm(2))), "!(x && y);"},
        {op(SCONV, nm(1), nullptr, T_LONG), "(long)x;"},
        {op(PCONV, ic(0), nullptr, 0x14), "NULL;"},
        {op(ASG, nm(5), nm(1)), "T$1 = x;"},
        // A temporary shows the conversion of a value of another width or kind.
        {op(ASG, nm(5, T_LONG), nm(1), T_LONG), "T$1 = (long)x;"},
        {op(ASG, nm(5, T_FLOAT), op(PLUS, nm(1), nm(2)), T_FLOAT), "T$1 = (float)(x+y);"},
        {op(ASG, nm(5, T_UINT), nm(1), T_UINT), "T$1 = x;"},
        {op(ASG, nm(5, T_LONG), op(SCONV, nm(1), nullptr, T_LONG), T_LONG), "T$1 = (long)x;"},
        {op(ASG, nm(2, T_LONG), nm(1), T_LONG), "y = x;"},
        {op(RETURN, nm(4, 0x24), nm(1)), "return x;"},
        {op(URETURN, nm(4, 0x24)), "return;"},
        {op(UCALL, op(UAND, nm(4, 0x24), nullptr, 0x64)), "f();"},
        {op(CALL, op(UAND, nm(4, 0x24), nullptr, 0x64), op(COMMA, nm(1), nm(2))), "f(x, y);"},
        {op(UMULT, op(PLUS, nm(1, 0x14), nm(3), 0x14)), "x[i];"},  // a pointer is a base
    };
    for (Row& r : rows) EXPECT_EQ(text(r.tree), r.want);
}

TEST(Printer, Branches) {
    struct Row { T tree; std::string want; };
    Row rows[] = {
        {op(CBRANCH, op(LT, nm(1), nm(2)), lab(5), 0), "if ( x >= y ) goto g5;"},
        {op(CBRANCH, op(EXCLAIM, nm(1)), lab(2), 0), "if ( x ) goto g2;"},
        {op(CBRANCH, op(EQ, nm(1), ic(0)), lab(2), 0), "if ( x ) goto g2;"},
        {op(CBRANCH, nm(1), lab(3), 0), "if ( !x ) goto g3;"},
        {op(BRANCH, lab(7), nullptr, 0), "goto g7;"},
        {op(ENDLOOP, nm(3), lab(4), 0), "if ( --i != -1 ) goto g4;"},
        // Before output the counter's decrement is the operand, under an IF.
        {op(ENDLOOP, op(ASG, nm(3), op(MINUS, nm(3), ic(1))), lab(4), 0), "if ( --i != -1 ) goto g4;"},
        {op(154, op(ENDLOOP, op(ASG, nm(3), op(MINUS, nm(3), ic(1))), nullptr, 0), op(COMMA, lab(4), lab(6)), 0),
         "if ( --i != -1 ) goto g4; else goto g6;"},
        {op(LOOP, nm(3), lab(4), 0), "LOOP(i):"},
    };
    for (Row& r : rows) EXPECT_EQ(text(r.tree), r.want);
}

TEST(Printer, CommentLinesAndCuts) {
    T t = op(ASG, nm(1), ic(1));
    EXPECT_EQ(stmt_comment_line(*t, 12, name_for), "*** 12\t-----------------------    x = 1;");
    EXPECT_EQ(stmt_comment_line(*t, 0, name_for), "*** \t-----------------------    x = 1;");
    EXPECT_EQ(stmt_comment_line(*t, 1234, name_for), "** 1234\t-----------------------    x = 1;");
    EXPECT_EQ(label_comment_line(5), "***\t-----------------------g5:");
    // A long sum is cut after 200 characters with "...".
    T sum = nm(1);
    for (int i = 0; i < 100; ++i) sum = op(PLUS, std::move(sum), nm(2));
    std::string s = text(sum);
    EXPECT_EQ(s.substr(s.size() - 4), "...;");
    EXPECT_LE(s.size(), 210u);
    free_tree(std::move(sum));
}

TEST(Printer, ConstantsTypesNames) {
    EXPECT_EQ(string_constant_text(std::string("a\"b\\\n\x01", 6)), "\"a\\\"b\\\\\\n\\001\"");
    EXPECT_EQ(string_constant_text(std::string("x\0", 2)), "\"x\\0\"");
    EXPECT_EQ(string_constant_text(std::string(300, 'a')).substr(198), std::string(3, 'a') + "...\"");
    EXPECT_EQ(type_string(T_INT), "(int)");
    EXPECT_EQ(type_string(0x14), "(int *)");
    EXPECT_EQ(type_string(0x1C), "(unsigned char *)");
    EXPECT_EQ(type_string(0x24), "(int ())");
    EXPECT_EQ(display_name("_count$3", false), "count");
    EXPECT_EQ(display_name("T$1", false), "T$1");
    EXPECT_EQ(display_name("T$1", true), "T");
    EXPECT_EQ(display_name("_odd_", true), "_odd_");
    EXPECT_EQ(opname(PLUS), "+       ");
    EXPECT_EQ(opname(ULE), "ULE");
    EXPECT_EQ(opname(200), " ?NODE? ");
    EXPECT_EQ(opname(150), " ?ILLOP?");
}

// Array elements and addresses of elements in the subscript form. Type words:
// int a[] 0x34, long a[] 0x35, int b[3][4] 0xF4, int * 0x14, long * 0x15.
TEST(Printer, Subscripts) {
    auto addr = [](std::uint32_t id, std::uint16_t type) { return op(UAND, nm(id, type), nullptr, 0x14); };
    auto pm = [](T x, std::int64_t bits) { return op(PMCONV, std::move(x), ic(bits)); };
    struct Row { T tree; std::string want; };
    Row rows[] = {
        {op(ASG, nm(1), op(UMULT, op(PLUS, addr(6, 0x34), nm(3), 0x14))), "x = a[i];"},
        {op(ASG, nm(8, 0x14), op(PLUS, addr(6, 0x34), ic(2), 0x14), 0x14), "p = &a[2];"},
        {op(UMULT, op(PLUS, addr(6, 0x35), pm(nm(3), 32), 0x15), nullptr, T_LONG), "a[i];"},
        {op(UMULT, op(PLUS, op(PLUS, addr(7, 0xF4), pm(nm(9), 64), 0x14), pm(nm(10), 16), 0x14)),
         "b[0][4*r+c];"},
        {op(UMULT, op(PLUS, nm(8, 0x15), pm(nm(3), 16), 0x15)), "((int *)p)[i];"},
        // Whole elements of two words: constants and products counted in elements.
        {op(UMULT, op(PLUS, addr(6, 0x35), ic(6), 0x15), nullptr, T_LONG), "a[3];"},
        {op(UMULT, op(PLUS, addr(6, 0x35), op(MULT, nm(3), ic(2)), 0x15), nullptr, T_LONG), "a[i];"},
        {op(UMULT, op(PLUS, addr(6, 0x35), op(MULT, nm(3), ic(4)), 0x15), nullptr, T_LONG), "a[2*i];"},
        // Signs: a difference, a negative constant, an empty index.
        {op(UMULT, op(MINUS, addr(6, 0x34), nm(3), 0x14)), "a[-i];"},
        {op(UMULT, op(PLUS, op(PLUS, addr(6, 0x34), nm(3), 0x14), ic(-1), 0x14)), "a[i-1];"},
        {op(UMULT, addr(6, 0x34)), "a[0];"},
        {op(UMULT, op(PLUS, nm(8, 0x14), nm(3), 0x14)), "p[i];"},
        {op(UMULT, nm(8, 0x14), nm(3)), "p[i];"},
        // An element as the index of another, followed by a term.
        {op(UMULT, op(PLUS, op(PLUS, addr(6, 0x34), op(UMULT, op(PLUS, addr(6, 0x34), nm(3), 0x14)), 0x14),
                      ic(1), 0x14)),
         "a[a[i]+1];"},
        // No subscript: three words of a two-word element, two bases, a
        // pointer stepped along itself.
        {op(UMULT, op(PLUS, addr(6, 0x35), ic(3), 0x15), nullptr, T_LONG), "*(&a+3);"},
        {op(UMULT, op(PLUS, nm(8, 0x14), nm(2, 0x14), 0x14)), "*(p+y);"},
        {op(ASG, nm(8, 0x14), op(PLUS, nm(8, 0x14), ic(2), 0x14), 0x14), "p = p+2;"},
    };
    for (Row& r : rows) EXPECT_EQ(text(r.tree), r.want);
}

// Three blocks in chain order 1, 2, 3: the jump of block 1 to block 2 (label
// 7) is left out, the jump of block 2 back to block 1 (label 6) is listed.
TEST(Printer, BlockListing) {
    Block b1, b2, b3;
    b1.dfn = 1; b2.dfn = 2; b3.dfn = 3;
    b1.next = &b2; b2.next = &b3;
    b1.labels = {6}; b2.labels = {7}; b3.labels = {8};
    auto stmt = [](T t) { Stmt s; s.tree = std::move(t); return s; };
    b1.stmts.push_back(stmt(op(ASG, nm(1), ic(1))));
    b1.stmts.push_back(stmt(op(BRANCH, lab(7), nullptr, 0)));
    b2.stmts.push_back(stmt(op(PLUSASG, nm(3), ic(1))));
    b2.stmts.push_back(stmt(op(BRANCH, lab(6), nullptr, 0)));
    b3.stmts.push_back(stmt(op(URETURN, nm(4, 0x24))));
    EXPECT_EQ(list_block_statements(&b1, &b3, name_for),
              "\t    BB 1:  g1\n\t    BB 1:   \tx = 1;\n"
              "\t    BB 2:  g2\n\t    BB 2:   \t++i;\n\t    BB 2:   \tgoto g6;\n"
              "\t    BB 3:  g3\n\t    BB 3:   \treturn;\n");
    // One block alone.
    EXPECT_EQ(list_block_statements(&b3, &b3, name_for), "\t    BB 3:  g3\n\t    BB 3:   \treturn;\n");
    // A last block that is not on the chain: the listing stops after the
    // first block numbered above it.
    Block other;
    other.dfn = 1;
    EXPECT_EQ(list_block_statements(&b2, &other, name_for),
              "\t    BB 2:  g2\n\t    BB 2:   \t++i;\n\t    BB 2:   \tgoto g6;\n");
}
