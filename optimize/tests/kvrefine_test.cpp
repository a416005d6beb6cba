// Unit tables for the pure cores of kvrefine.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "optimize/fold.hpp"
#include "optimize/options.hpp"

using namespace kv::refine;
using namespace kv::icode;

namespace {

constexpr std::uint16_t kLongT = T_LONG, kULongT = T_ULONG, kUIntT = T_UINT, kPtrInt = 0x14;

std::unique_ptr<Tree> bin(std::uint8_t op, std::uint16_t type, std::unique_ptr<Tree> a,
                          std::unique_ptr<Tree> b) {
    return make_node(op, type, std::move(a), std::move(b));
}

std::unique_ptr<Tree> name(std::uint16_t type) {
    auto t = make_node(NAME, type);
    t->node.value = 1;
    return t;
}

struct FoldRow {
    std::uint8_t op;
    std::uint16_t type;
    std::int64_t a, b;
    bool folds;
    std::int64_t result;  // as the ICON reads in `type` (relations: int)
};

// Results worked out in the target's 16-bit int and 32-bit long arithmetic.
const FoldRow kFoldRows[] = {
    {PLUS, T_INT, 32767, 1, true, -32768},
    {MINUS, T_INT, -32768, 1, true, 32767},
    {MULT, T_INT, 300, 300, true, 24464},        // 90000 mod 65536 = 24464
    {MULT, kLongT, 300, 300, true, 90000},
    {DIV, T_INT, -7, 2, true, -3},              // towards zero
    {MOD, T_INT, -7, 2, true, -1},
    {DIV, kUIntT, 0xFFFF, 2, true, 0x7FFF},
    {DIV, T_INT, 5, 0, false, 0},
    {MOD, T_INT, 5, 0, false, 0},
    {DIV, kLongT, INT32_MIN, -1, false, 0},     // overflows: stays for run time
    {MOD, kLongT, INT32_MIN, -1, false, 0},
    {DIV, kULongT, 0xFFFFFFFF, 16, true, 0x0FFFFFFF},
    {SLL, T_INT, 1, 15, true, -32768},
    {SLL, T_INT, 1, 16, false, 0},              // count out of range
    {SRL, T_INT, -16, 2, true, -4},             // arithmetic for signed
    {SRL, kUIntT, 0xFFF0, 2, true, 0x3FFC},     // logical for unsigned
    {SRL, kLongT, 1, -1, false, 0},
    {ANDB, T_INT, 0x0F0F, 0x00FF, true, 0x000F},
    {ORB, T_INT, 0x0F00, 0x00F0, true, 0x0FF0},
    {XORB, T_INT, 0x0FF0, 0x00FF, true, 0x0F0F},
    {LT, T_INT, -1, 0, true, 1},
    {GE, T_INT, -1, 0, true, 0},
    {EQ, T_INT, 4, 4, true, 1},
    {NEQ, T_INT, 4, 4, true, 0},
};

}  // namespace

TEST(Fold, BinaryConstantsInTargetArithmetic) {
    for (const FoldRow& r : kFoldRows) {
        SCOPED_TRACE("op " + std::to_string(r.op) + " " + std::to_string(r.a) + ", " + std::to_string(r.b));
        std::uint16_t operand = r.op >= EQ && r.op <= UGT ? T_INT : r.type;
        auto t = simplify(bin(r.op, r.type, make_icon(operand, r.a), make_icon(operand, r.b)));
        if (r.folds) {
            ASSERT_EQ(t->node.op, ICON);
            EXPECT_EQ(icon_value(t->node), r.result);
            EXPECT_EQ(t->node.type, r.type);
        } else {
            EXPECT_EQ(t->node.op, r.op);
        }
    }
}

TEST(Fold, UnsignedRelationsReadOperandsUnsigned) {
    // 0xFFFF as unsigned is above 1; as int it would be -1.
    auto t = simplify(bin(ULT, T_INT, make_icon(kUIntT, 0xFFFF), make_icon(kUIntT, 1)));
    ASSERT_EQ(t->node.op, ICON);
    EXPECT_EQ(icon_value(t->node), 0);
}

TEST(Fold, UnaryAndConversions) {
    struct Row { std::uint8_t op; std::uint16_t type, from; std::int64_t a, result; };
    const Row rows[] = {
        {UMINUS, T_INT, T_INT, -32768, -32768},
        {NOTB, T_INT, T_INT, 0, -1},
        {EXCLAIM, T_INT, T_INT, 0, 1},
        {EXCLAIM, T_INT, T_INT, 7, 0},
        {SCONV, T_INT, kLongT, 0x12345, 0x2345},   // long to int keeps the low word
        {SCONV, kLongT, T_INT, -2, -2},            // int to long extends the sign
        {SCONV, kULongT, kUIntT, 0xFFFF, 0xFFFF},
    };
    for (const Row& r : rows) {
        auto t = simplify(make_node(r.op, r.type, make_icon(r.from, r.a)));
        ASSERT_EQ(t->node.op, ICON);
        EXPECT_EQ(icon_value(t->node), r.result);
    }
}

TEST(Fold, FloatOperandsAndPointersStay) {
    auto f = make_node(FCON, T_FLOAT);
    f->node.text = "1.0";
    auto t = simplify(bin(PLUS, T_FLOAT, std::move(f), make_icon(T_INT, 1)));
    EXPECT_EQ(t->node.op, PLUS);
    // Identities keep the other operand only when the types agree.
    auto p = simplify(bin(PLUS, kPtrInt, name(kPtrInt), make_icon(T_INT, 0)));
    EXPECT_EQ(p->node.op, NAME);
    auto q = simplify(bin(PLUS, kLongT, name(T_INT), make_icon(kLongT, 0)));
    EXPECT_EQ(q->node.op, PLUS);
    auto m = simplify(bin(MULT, T_INT, name(T_INT), make_icon(T_INT, 1)));
    EXPECT_EQ(m->node.op, NAME);
}

TEST(Fold, NestedTreesFoldBottomUp) {
    // x * (3 + 4) - 2 * 3 becomes x * 7 - 6, kept as x * 7 + (-6).
    auto t = simplify(bin(MINUS, T_INT,
                          bin(MULT, T_INT, name(T_INT),
                              bin(PLUS, T_INT, make_icon(T_INT, 3), make_icon(T_INT, 4))),
                          bin(MULT, T_INT, make_icon(T_INT, 2), make_icon(T_INT, 3))));
    ASSERT_EQ(t->node.op, PLUS);
    ASSERT_EQ(t->left->node.op, MULT);
    EXPECT_EQ(icon_value(t->left->right->node), 7);
    EXPECT_EQ(icon_value(t->right->node), -6);
    // The output form writes the subtraction again.
    t = unsimplify(std::move(t));
    ASSERT_EQ(t->node.op, MINUS);
    EXPECT_EQ(icon_value(t->right->node), 6);
}

TEST(Fold, DeepTreesNeedNoRecursion) {
    // A left spine of 200000 additions of 1 to a variable.
    auto t = name(T_INT);
    for (int i = 0; i < 200000; ++i) t = bin(PLUS, T_INT, std::move(t), make_icon(T_INT, 1));
    t = simplify(std::move(t));
    EXPECT_EQ(t->node.op, PLUS);
    free_tree(std::move(t));
}

TEST(NegateTest, InvertsRelationsAndDropsNots) {
    struct Row { std::uint8_t op, inverse; };
    const Row rows[] = {{EQ, NEQ}, {NEQ, EQ}, {LT, GE}, {GE, LT}, {LE, GT}, {GT, LE},
                        {ULT, UGE}, {UGE, ULT}, {ULE, UGT}, {UGT, ULE}};
    for (const Row& r : rows) {
        auto t = negate_test(bin(r.op, T_INT, name(T_INT), name(T_INT)));
        EXPECT_EQ(t->node.op, r.inverse);
    }
    // x != 0 inverted is !x; !x inverted is x; a constant is folded.
    auto a = negate_test(bin(NEQ, T_INT, name(T_INT), make_icon(T_INT, 0)));
    ASSERT_EQ(a->node.op, EXCLAIM);
    EXPECT_EQ(a->left->node.op, NAME);
    auto b = negate_test(make_node(EXCLAIM, T_INT, name(T_INT)));
    EXPECT_EQ(b->node.op, NAME);
    auto c = negate_test(make_icon(T_INT, 5));
    ASSERT_EQ(c->node.op, ICON);
    EXPECT_EQ(icon_value(c->node), 0);
    // Any other value is compared with zero.
    auto d = negate_test(name(T_INT));
    ASSERT_EQ(d->node.op, EQ);
    EXPECT_EQ(d->left->node.op, NAME);
    EXPECT_EQ(icon_value(d->right->node), 0);
    // The not of an integer relation is simplified to its inverse.
    auto y = name(T_INT);
    y->node.value = 2;
    auto e = simplify(make_node(EXCLAIM, T_INT, bin(LT, T_INT, name(T_INT), std::move(y))));
    EXPECT_EQ(e->node.op, GE);
    // Over one variable the relation is decided: !(x < x) is 1.
    auto f = simplify(make_node(EXCLAIM, T_INT, bin(LT, T_INT, name(T_INT), name(T_INT))));
    ASSERT_EQ(f->node.op, ICON);
    EXPECT_EQ(icon_value(f->node), 1);
}

TEST(Options, Table) {
    struct Row {
        std::vector<std::string> args;
        int level, library, info, mode;
        bool quiet, comments;
        std::string warnings;
    };
    const Row rows[] = {
        {{}, 1, 2, 0, -1, false, false, ""},
        {{"-o"}, 2, 2, 0, -1, false, false, ""},
        {{"-o3qs"}, 3, 2, 0, -1, true, true, ""},
        {{"-O0"}, 0, 2, 0, -1, false, false, ""},
        {{"-o9"}, 2, 2, 0, -1, false, false, "\n>>>> Warning: unrecognized option: '-9'\n\n"},
        {{"-h"}, 1, 1, 0, -1, false, false, ""},
        {{"-h0", "-n2"}, 1, 0, 2, -1, false, false, ""},
        {{"-p2"}, 1, 2, 0, 2, false, false, ""},
        {{"-p7"}, 1, 2, 0, 0, false, false, ""},
        {{"-qt9", "-s"}, 1, 2, 0, -1, true, true, "\n>>>> Warning: unrecognized option: '-t9'\n\n"},
        {{"-gAR5"}, 1, 2, 0, -1, false, false, "\n>>>> Warning: unrecognized option: '-gAR5'\n\n"},
        {{"-i5q"}, 1, 2, 0, -1, false, false, ""},  // -i takes the rest
    };
    for (const Row& r : rows) {
        std::string w;
        Options o = parse_options(r.args, w);
        EXPECT_EQ(o.level, r.level);
        EXPECT_EQ(o.library_level, r.library);
        EXPECT_EQ(o.info_level, r.info);
        EXPECT_EQ(o.program_mode, r.mode);
        EXPECT_EQ(o.quiet, r.quiet);
        EXPECT_EQ(o.comments, r.comments);
        EXPECT_EQ(w, r.warnings);
    }
    std::string w;
    Options o = parse_options({"-#", "-x3", "-#v", "a", "b"}, w);
    EXPECT_EQ(o.debug, 2);
    EXPECT_TRUE(o.switches[3]);
    EXPECT_TRUE(o.all_volatile);
    EXPECT_FALSE(o.garbage);
    EXPECT_TRUE(parse_options({"a", "b", "c"}, w).garbage);
    EXPECT_FALSE(parse_options({"-x3"}, w).switches[3]);  // only after -#
}

TEST(Options, VersionClass) {
    struct Row { const char* v; int cls; const char* warning; };
    const Row rows[] = {
        {"", 45, ""}, {"4xx", 45, ""}, {"4XX", 45, ""}, {"45", 45, ""}, {"46", 45, ""},
        {"70", 70, ""}, {"79", 70, ""},
        {"33", 45, "\n>>>> Warning: unrecognized option: '-v33'\n\n"},
        {"x", 45, "\n>>>> Warning: unrecognized option: '-vx'\n\n"},
    };
    for (const Row& r : rows) {
        std::string w;
        EXPECT_EQ(version_class(r.v, w), r.cls) << r.v;
        EXPECT_EQ(w, r.warning) << r.v;
    }
}

TEST(Unsimplify, OutputForms) {
    struct Row {
        std::unique_ptr<Tree> in;
        std::uint8_t op;          // root opcode afterwards
        std::int64_t right;       // its right ICON, when it keeps one
        bool has_right;
    };
    auto x = [] { return name(T_INT); };
    Row rows[] = {
        {bin(MULT, T_INT, x(), make_icon(T_INT, 8)), SLL, 3, true},
        {bin(MULT, T_INT, x(), make_icon(T_INT, 1024)), SLL, 10, true},
        {bin(MULT, T_INT, x(), make_icon(T_INT, 4)), MULT, 4, true},   // x * 2, x * 4 stay
        {bin(MULT, T_INT, x(), make_icon(T_INT, 12)), MULT, 12, true},
        {bin(PLUS, T_INT, x(), make_icon(T_INT, -5)), MINUS, 5, true},
        {bin(PLUS, T_INT, x(), make_icon(T_INT, -32768)), PLUS, -32768, true},  // -c overflows
        {bin(MINUS, T_INT, x(), make_icon(T_INT, -3)), PLUS, 3, true},
        {bin(PLUSASG, T_INT, x(), make_icon(T_INT, -1)), MINUSASG, 1, true},
        {bin(XORB, T_INT, x(), make_icon(T_INT, -1)), NOTB, 0, false},
        {bin(XORB, T_INT, x(), make_icon(T_INT, 0x7FFF)), XORB, 0x7FFF, true},
        {bin(XORB, kLongT, name(kLongT), make_icon(kLongT, 0xFFFF)), XORB, 0xFFFF, true},
    };
    for (Row& r : rows) {
        auto t = unsimplify(std::move(r.in));
        EXPECT_EQ(t->node.op, r.op);
        ASSERT_EQ(t->right != nullptr, r.has_right);
        if (r.has_right) EXPECT_EQ(icon_value(t->right->node), r.right);
    }
    // A conversion to the operand's own type disappears; another stays.
    auto same = unsimplify(make_node(SCONV, T_INT, name(T_INT)));
    EXPECT_EQ(same->node.op, NAME);
    auto other = unsimplify(make_node(SCONV, kLongT, name(T_INT)));
    EXPECT_EQ(other->node.op, SCONV);
}

// Negation moved into the operand, worked out in 16-bit two's complement.
TEST(Unsimplify, NegationMovesIntoTheOperand) {
    auto a = [] { return name(T_INT); };
    auto b = [] {
        auto t = name(T_INT);
        t->node.index = 2;
        return t;
    };
    // -(a * 3) is a * -3.
    auto t = unsimplify(make_node(UMINUS, T_INT, bin(MULT, T_INT, a(), make_icon(T_INT, 3))));
    ASSERT_EQ(t->node.op, MULT);
    EXPECT_EQ(icon_value(t->right->node), -3);
    // -(a * -32768) stays: the negated constant does not exist in int.
    t = unsimplify(make_node(UMINUS, T_INT, bin(MULT, T_INT, a(), make_icon(T_INT, -32768))));
    EXPECT_EQ(t->node.op, UMINUS);
    // -(a - b) is b - a.
    t = unsimplify(make_node(UMINUS, T_INT, bin(MINUS, T_INT, a(), b())));
    ASSERT_EQ(t->node.op, MINUS);
    EXPECT_EQ(t->left->node.index, 2);
    EXPECT_EQ(t->right->node.index, 0);
    // -((a - b) * b) is (b - a) * b.
    t = unsimplify(make_node(UMINUS, T_INT, bin(MULT, T_INT, bin(MINUS, T_INT, a(), b()), b())));
    ASSERT_EQ(t->node.op, MULT);
    ASSERT_EQ(t->left->node.op, MINUS);
    EXPECT_EQ(t->left->left->node.index, 2);
    EXPECT_EQ(t->left->right->node.index, 0);
    // -(a - b) in floating point stays (the sign of a zero difference).
    t = unsimplify(make_node(UMINUS, T_FLOAT, bin(MINUS, T_FLOAT, name(T_FLOAT), name(T_FLOAT))));
    EXPECT_EQ(t->node.op, UMINUS);
}

TEST(Unsimplify, ConstantAddressPlusConstant) {
    // (int *) 0x800 + 5 is the address 0x805; (int *) 0xFFFE + 3 wraps to 1.
    const std::int64_t rows[][3] = {{0x800, 5, 0x805}, {0xFFFE, 3, 1}, {0x10, -4, 0xC}};
    for (const auto& r : rows) {
        auto t = unsimplify(bin(PLUS, kPtrInt, make_node(PCONV, kPtrInt, make_icon(kUIntT, r[0])),
                                make_icon(T_INT, r[1])));
        ASSERT_EQ(t->node.op, PCONV);
        EXPECT_EQ(t->node.type, kPtrInt);
        ASSERT_TRUE(t->left && t->left->node.op == ICON);
        EXPECT_EQ(icon_value(t->left->node), r[2]);
    }
}

TEST(Unsimplify, StepAndUndoIsAPostStep) {
    struct Row {
        std::uint8_t outer, inner;
        std::uint16_t type;
        std::int64_t step, undo;
        std::uint8_t op;  // root opcode afterwards
    };
    const Row rows[] = {
        {PLUS, MINUSASG, T_INT, 1, 1, MINMIN},       // (a -= 1) + 1 is a--
        {MINUS, PLUSASG, T_INT, 2, 2, PLUSPLUS},     // (a += 2) - 2 is a++ by 2
        {MINUS, PLUSASG, kLongT, 70000, 70000, PLUSPLUS},
        {MINUS, PLUSASG, T_INT, 2, 3, MINUS},        // the steps differ: stays
        {PLUS, PLUSASG, T_INT, 1, 1, PLUS},          // no undo: stays
        {MINUS, PLUSASG, T_FLOAT, 1, 1, MINUS},      // floating steps need not cancel
    };
    for (const Row& r : rows) {
        auto inner = bin(r.inner, r.type, name(r.type), make_icon(r.type, r.step));
        if (r.type == T_FLOAT) inner->right = make_node(FCON, T_FLOAT);
        auto undo = r.type == T_FLOAT ? make_node(FCON, T_FLOAT) : make_icon(r.type, r.undo);
        auto t = unsimplify(bin(r.outer, r.type, std::move(inner), std::move(undo)));
        ASSERT_EQ(t->node.op, r.op);
        if (r.op == MINMIN || r.op == PLUSPLUS) {
            EXPECT_EQ(t->left->node.op, NAME);
            EXPECT_EQ(icon_value(t->right->node), r.step);
        }
    }
}

TEST(Unsimplify, MaskBeforeTheShift) {
    struct Row {
        std::uint8_t op;   // SLL or MULT
        std::uint16_t type;
        std::int64_t k, c;
        bool moves;
        std::uint32_t inner;  // the mask applied to a, as stored
    };
    const Row rows[] = {
        {SLL, T_INT, 2, 0x3C, true, 0x0F},
        {SLL, T_INT, 4, -16, true, 0x0FFF},          // 0xFFF0 >> 4
        {SLL, kUIntT, 3, 0x7FF8, true, 0x0FFF},
        {SLL, kLongT, 8, 0xFF00, true, 0xFF},
        {SLL, kLongT, 4, -1, true, 0x0FFFFFFF},      // only a's low 28 bits survive
        {SLL, T_INT, 16, 0x3C, false, 0},            // count out of range
        {MULT, T_INT, 4, 0x3C, true, 0x0F},
        {MULT, T_INT, 2, 0x3D, false, 0},            // not a multiple of 2
        {MULT, T_INT, 4, -4, false, 0},              // negative mask
        {MULT, T_INT, 3, 0x3C, false, 0},            // not a power of two
    };
    for (const Row& r : rows) {
        auto t = unsimplify(bin(ANDB, r.type, bin(r.op, r.type, name(r.type), make_icon(r.op == SLL ? T_INT : r.type, r.k)),
                                make_icon(r.type, r.c)));
        if (!r.moves) {
            EXPECT_EQ(t->node.op, ANDB) << r.k << " " << r.c;
            continue;
        }
        ASSERT_EQ(t->node.op, r.op) << r.k << " " << r.c;
        EXPECT_EQ(icon_value(t->right->node), r.k);
        ASSERT_EQ(t->left->node.op, ANDB);
        EXPECT_EQ(t->left->left->node.op, NAME);
        EXPECT_EQ(t->left->right->node.value, r.inner) << r.k << " " << r.c;
    }
}

TEST(Unsimplify, BitAssignmentConstantsTakeTheTargetType) {
    // l &= 0xFFF0 with an int constant: the constant read as int is -16,
    // which in long is 0xFFFFFFF0.
    auto t = unsimplify(bin(ANDBASG, kLongT, name(kLongT), make_icon(T_INT, 0xFFF0)));
    EXPECT_EQ(t->right->node.type, kLongT);
    EXPECT_EQ(t->right->node.value, 0xFFFFFFF0u);
    t = unsimplify(bin(ORBASG, T_INT, name(T_INT), make_icon(kULongT, 0x12345)));
    EXPECT_EQ(t->right->node.type, T_INT);
    EXPECT_EQ(t->right->node.value, 0x2345u);
}

TEST(Unsimplify, SwitchRangeAndCount) {
    struct Row {
        std::uint16_t type;
        std::vector<std::int64_t> cases;  // ascending, as the case list holds them
        bool with_default;
        std::uint32_t range;
        std::uint16_t count;
    };
    const Row rows[] = {
        {T_INT, {3, 5, 9}, true, 6, 3},
        {T_INT, {-2, 7}, false, 9, 2},
        {T_INT, {-32768, 32767}, true, 0xFFFF, 2},
        {kUIntT, {1, 0xFFFF}, false, 0xFFFE, 2},
        {kLongT, {-100000, 100000}, true, 200000, 2},
        {T_INT, {42}, true, 0, 1},
        {T_INT, {}, true, 0, 0},
    };
    for (const Row& r : rows) {
        std::vector<std::unique_ptr<Tree>> items;
        for (std::int64_t v : r.cases) {
            auto label = make_node(LABELREF, 0);
            items.push_back(bin(CASE, 0, make_icon(r.type, v), std::move(label)));
        }
        if (r.with_default) items.push_back(make_node(DEFAULT, 0, make_node(LABELREF, 0)));
        std::unique_ptr<Tree> list = std::move(items[0]);
        for (std::size_t i = 1; i < items.size(); ++i) list = bin(COMMA, 0, std::move(list), std::move(items[i]));
        auto sw = bin(SWITCH, r.type, name(r.type), std::move(list));
        sw->node.value = 12345;  // stale figures from before the rewrite
        sw->node.count = 99;
        sw = unsimplify(std::move(sw));
        EXPECT_EQ(sw->node.value, r.range) << r.cases.size();
        EXPECT_EQ(sw->node.count, r.count) << r.cases.size();
    }
}

TEST(FloatText, CanonicalForms) {
    struct Row { const char* in; const char* out; };
    const Row rows[] = {
        {"1.0", "+1.0"}, {"100", "+100.0"}, {"12345.6", "+12345.6"}, {"1e6", "+1.0e6"},
        {"0.005", "+0.005"}, {"0.0001", "+1.0e-4"}, {"-2.50E+00", "-2.5"}, {"0", "+0.0"},
        {"0.0", "+0.0"}, {"-0.0", "+0.0"}, {".5", "+0.5"}, {"3.", "+3.0"},
        {"123456", "+1.23456e5"}, {"10000", "+10000.0"}, {"0.001", "+0.001"},
        {"1.5e-2", "+0.015"}, {"2.5e3", "+2500.0"}, {"7e", "+7.0"}, {"1.25e-40", "+1.25e-40"},
        {"+9.99e37", "+9.99e37"},
    };
    for (const Row& r : rows) EXPECT_EQ(normalize_float_text(r.in), r.out) << r.in;
    // A long mantissa is kept whole.
    std::string digits = "1." + std::string(300, '3');
    EXPECT_EQ(normalize_float_text(digits), "+" + digits);
}

TEST(Fold, FloatingConstants) {
    auto fcon = [](const char* text, std::uint16_t type = T_FLOAT) {
        auto t = make_node(FCON, type);
        t->node.text = normalize_float_text(text);
        return t;
    };
    struct Row { std::uint8_t op; const char* a; const char* b; const char* result; };
    const Row rows[] = {
        {PLUS, "1.5", "2.25", "+3.75"},
        {MINUS, "1.0", "3.0", "-2.0"},
        {MULT, "1e3", "1e3", "+1.0e6"},
        {DIV, "1.0", "8.0", "+0.125"},
        {DIV, "1.0", "0.0", nullptr},          // stays
        {MULT, "1e300", "1e300", nullptr},     // not finite: stays
        // float and double are single on the target: a result beyond the
        // single range or below its normal values stays for the run time.
        {MULT, "1e38", "1e38", nullptr},
        {MULT, "1e30", "1e30", nullptr},
        {MINUS, "-3e38", "3e38", nullptr},
        {MULT, "1e-30", "1e-30", nullptr},
        {DIV, "1e-20", "1e30", nullptr},
        // Rounded to single: 2^24 + 1 is a tie, to the even 2^24; 1/3 is
        // 3EAAAAABh = 0.333333343267440796...
        {PLUS, "16777216.0", "1.0", "+1.6777216e7"},
        {DIV, "1.0", "3.0", "+0.333333343267441"},
        // The operands are singles too: 16777217 is 2^24, and 2^24 + 1
        // rounds to 2^24 again (in double the sum would be 2^24 + 2).
        {PLUS, "16777217.0", "1.0", "+1.6777216e7"},
        // A negative zero, which no constant text keeps, stays; +0 folds.
        {MULT, "-1.0", "0.0", nullptr},
        {MINUS, "1.5", "1.5", "+0.0"},
    };
    for (const Row& r : rows) {
        auto t = simplify(bin(r.op, T_FLOAT, fcon(r.a), fcon(r.b)));
        if (r.result) {
            ASSERT_EQ(t->node.op, FCON) << r.a << " " << r.b;
            EXPECT_EQ(t->node.text, r.result);
            EXPECT_EQ(t->node.type, T_FLOAT);
        } else {
            EXPECT_EQ(t->node.op, r.op) << r.a << " " << r.b;
        }
    }
    auto neg = simplify(make_node(UMINUS, T_FLOAT, fcon("2.5")));
    ASSERT_EQ(neg->node.op, FCON);
    EXPECT_EQ(neg->node.text, "-2.5");
    EXPECT_EQ(simplify(make_node(UMINUS, T_FLOAT, fcon("0.0")))->node.op, UMINUS);
    auto root = simplify(make_node(SQRT, T_FLOAT, fcon("-4.0")));
    EXPECT_EQ(root->node.op, SQRT);
    auto lt = simplify(bin(LT, T_INT, fcon("1.0"), fcon("2.0")));
    ASSERT_EQ(lt->node.op, ICON);
    EXPECT_EQ(icon_value(lt->node), 1);
    // Operands of two floating types, and long double, stay.
    EXPECT_EQ(simplify(bin(PLUS, T_FLOAT, fcon("1.0"), fcon("1.0", T_DOUBLE)))->node.op, PLUS);
    EXPECT_EQ(simplify(bin(PLUS, T_LDOUBLE, fcon("1.0", T_LDOUBLE), fcon("1.0", T_LDOUBLE)))->node.op, PLUS);
}
