// Unit tests of the operand side of kvemit and of the 16-bit handlers that
// feed the translation engine: operand texts, the multiply forms per
// target, the exchange of a subtraction whose right operand is in ACC, the
// loads under extension tracking and the end of the AR registers.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "codegen/core.hpp"
#include "codegen/expr.hpp"
#include "codegen/operator_table.hpp"
#include "parse/icode/icode.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {
namespace {

using namespace icode;

class ExprTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.tmp = std::tmpfile();
        ASSERT_NE(ctx.tmp, nullptr);
        ctx.fn.number = 1;
        ctx.tracked.arp = 1;
        reset_registers(ctx);
    }
    void TearDown() override {
        if (ctx.tmp) std::fclose(ctx.tmp);
    }
    void target(Target t) {
        ctx.opt.target = t;
        ctx.facts = &target_facts(t);
    }
    std::string lines() {
        std::fflush(ctx.tmp);
        long end = std::ftell(ctx.tmp);
        std::rewind(ctx.tmp);
        std::string s(static_cast<std::size_t>(end), '\0');
        EXPECT_EQ(std::fread(s.data(), 1, s.size(), ctx.tmp), s.size());
        std::rewind(ctx.tmp);
        return s;
    }
    GenSymbol* global(const char* name, std::uint32_t type) {
        auto s = std::make_unique<GenSymbol>();
        s->name = name;
        s->storage_class = C_EXT;
        s->type = type;
        s->size = 16;
        ctx.globals.push_back(std::move(s));
        return ctx.globals.back().get();
    }
    GenNode* name(GenSymbol* s, long offset = 0) {
        GenNode* n = new_node(ctx, NAME, nullptr, nullptr, s->type);
        n->symbol = s;
        n->offset = offset;
        return n;
    }
    GenNode* icon(long v, std::uint32_t type = T_INT) {
        GenNode* n = new_node(ctx, ICON, nullptr, nullptr, type);
        n->value = v;
        return n;
    }
    EmitContext ctx;
};

TEST_F(ExprTest, StaticOperandTexts) {
    GenSymbol* x = global("_x", T_INT);
    struct Case {
        long offset;
        const char* text;
    };
    const Case cases[] = {{0, "_x"}, {3, "_x+3"}, {-1, "_x+65535"}};
    for (const auto& c : cases) {
        GenNode* n = name(x, c.offset);
        n->op = op::VARDATA;
        EXPECT_EQ(gen_var(ctx, n), c.text) << c.offset;
    }
}

// MPYK takes a 13-bit signed constant; beyond it version 70 has MPY with
// an immediate, the others store the constant to the scratch word first.
TEST_F(ExprTest, MultiplyByConstantPerTarget) {
    struct Case {
        Target t;
        long c;
        const char* text;
    };
    const Case cases[] = {
        {Target::V45, 4095, "\tLDPK\t_x\n\tLT\t_x\n\tMPYK\t4095\n"},
        {Target::V4xx, -4096, "\tLDPK\t_x\n\tLT\t_x\n\tMPYK\t-4096\n"},
        {Target::V70, 4097, "\tLDPK\t_x\n\tLT\t_x\n\tMPY\t#4097\n"},
        {Target::V70, 4096, "\tLDPK\t_x\n\tLT\t_x\n\tMPY\t#4096\n"},
        {Target::V45, 4097, "\tLDPK\t_x\n\tLT\t_x\nR0\nZ1\n\tLACK\t4097\n\tSACL\t*\nU\tMPY\t*\n"},
        {Target::V4xx, 4096, "\tLDPK\t_x\n\tLT\t_x\nR0\nZ1\n\tLACK\t4096\n\tSACL\t*\nU\tMPY\t*\n"},
    };
    GenSymbol* x = global("_x", T_INT);
    for (const auto& c : cases) {
        target(c.t);
        ctx.data_page.clear();
        ctx.tracked.arp = 1;
        GenNode* m = new_node(ctx, MULT, name(x), icon(c.c), T_INT);
        dispatch(ctx, m);
        EXPECT_EQ(lines(), c.text) << c.c;
        EXPECT_EQ(m->op, op::PREG);
        EXPECT_EQ(ctx.errors, 0);
    }
}

// a - (b + 1): the right side is generated first and stays in ACC (its
// signed load sets the mode); the operands are exchanged by negating it,
// and a is added.
TEST_F(ExprTest, SubtractionFromAccumulatorNegates) {
    GenSymbol* a = global("_a", T_INT);
    GenSymbol* b = global("_b", T_INT);
    GenNode* sum = new_node(ctx, PLUS, name(b), icon(1), T_INT);
    GenNode* d = new_node(ctx, MINUS, name(a), sum, T_INT);
    dispatch(ctx, d);
    std::string s = lines();
    EXPECT_EQ(s.substr(0, 20), "G1\n\tLDPK\t_b\n\tLAC\t_b\n") << s;
    const std::string tail = "\tNEG\n\tLDPK\t_a\n\tADD\t_a\n";
    ASSERT_GE(s.size(), tail.size());
    EXPECT_EQ(s.substr(s.size() - tail.size()), tail) << s;
    EXPECT_TRUE(d->op == op::ACC || d->op == op::ACCL);
}

// With extension tracking an unsigned operand is loaded with ZALS and no
// mode line; two signed operands in a row set the mode once.
TEST_F(ExprTest, LoadsUnderExtensionTracking) {
    GenSymbol* u = global("_u", T_UINT);
    GenSymbol* a = global("_a", T_INT);
    GenSymbol* b = global("_b", T_INT);
    ctx.tracked.sign = -1;
    push_extension_tracking(ctx, true);
    GenNode* s1 = new_node(ctx, PLUS, name(u), icon(1, T_UINT), T_UINT);
    dispatch(ctx, s1);
    std::string first = lines();
    EXPECT_NE(first.find("\tZALS\t_u\n"), std::string::npos) << first;
    EXPECT_EQ(first.find("G"), std::string::npos) << first;
    // Reading the lines back rewinds the file: the next read has the new ones.
    GenNode* s2 = new_node(ctx, PLUS, name(a), name(b), T_INT);
    ctx.acc_owner = nullptr;
    dispatch(ctx, s2);
    std::string second = lines();
    EXPECT_NE(second.find("G1\n"), std::string::npos) << second;
    EXPECT_EQ(second.find("G1\n"), second.rfind("G1\n")) << second;
    EXPECT_EQ(second.find("G0\n"), std::string::npos) << second;
    // Of two equal operands the right one is loaded.
    EXPECT_NE(second.find("\tLAC\t_b\n"), std::string::npos) << second;
    EXPECT_NE(second.find("\tADD\t_a\n"), std::string::npos) << second;
    pop_extension_tracking(ctx);
    EXPECT_FALSE(ctx.ext_tracking);
}

// ACC remembers the word it loaded or stored across statements: a second
// read of a variable is not loaded again, unless it is volatile or a store
// (to it, or through a pointer) came between.
TEST_F(ExprTest, AccumulatorRemembersVariableWords) {
    GenSymbol* a = global("_a", T_INT);
    GenSymbol* b = global("_b", T_INT);
    GenSymbol* v = global("_v", T_INT);
    GenSymbol* p = global("_p", T_INT | (1u << 4));
    auto copy = [&](GenSymbol* to, GenSymbol* from, bool is_volatile) {
        GenNode* src = name(from);
        if (is_volatile) src->qual = static_cast<std::uint8_t>(Q_VOLATILE);
        ctx.acc_owner = nullptr;
        dispatch(ctx, new_node(ctx, ASG, name(to), src, T_INT));
    };
    auto count = [](const std::string& s, const std::string& what) {
        int n = 0;
        for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
        return n;
    };
    struct Case {
        bool is_volatile;
        bool store_between;
        bool through_pointer;
        int loads;
    };
    const Case cases[] = {
        {false, false, false, 1},
        {true, false, false, 2},
        {false, true, false, 1},  // v = 7 leaves 7 in ACC, which is v
        {false, true, true, 2},
    };
    for (const auto& c : cases) {
        ctx.regs[kAccRow].contents.clear();
        copy(a, v, c.is_volatile);
        if (c.store_between) {
            ctx.acc_owner = nullptr;
            GenNode* dest = c.through_pointer ? new_node(ctx, UMULT, name(p), nullptr, T_INT) : name(v);
            dispatch(ctx, new_node(ctx, ASG, dest, icon(7), T_INT));
        }
        copy(b, v, c.is_volatile);
        std::string s = lines();
        EXPECT_EQ(count(s, "\tLAC\t_v\n"), c.loads) << s;
        EXPECT_EQ(count(s, "\tSACL\t_b\n"), 1) << s;
        ctx.regs[3].uses = ctx.regs[4].uses = 0;
    }
}

// AR3-AR7 all held: an address that needs one more ends the run as an error.
TEST_F(ExprTest, NoRegisterLeftEndsTheRun) {
    GenSymbol* x = global("_x", T_INT);
    for (int want : {3, 4, 5, 6, 7}) EXPECT_EQ(alloc_ar(ctx, kKindExpression, -1), want);
    GenNode* n = name(x);
    n->op = op::VARADDR;
    testing::internal::CaptureStdout();
    try {
        load_varaddr(ctx, n);
        ADD_FAILURE() << "no end of run";
    } catch (const FinishRun& f) {
        EXPECT_TRUE(f.errors);
        EXPECT_EQ(f.status, 1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n>> EXPRESSION TOO COMPLEX : line 0\n");
}

}  // namespace
}  // namespace kv::codegen
