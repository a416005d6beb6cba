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

// A shift of a variable by a constant is one shifted load; a bitwise
// operation with a constant loads the constant and combines the word.
TEST_F(ExprTest, ShiftAndBitwiseWithConstants) {
    GenSymbol* x = global("_x", T_INT);
    GenSymbol* u = global("_u", T_UINT);
    struct Case {
        int op;
        GenSymbol* s;
        long c;
        const char* text;
        int state;
    };
    const Case cases[] = {
        {SLL, x, 3, "\tLDPK\t_x\n\tLAC\t_x,3\n", op::ACC},
        {ANDB, u, 7, "Z1\n\tLACK\t7\n\tLDPK\t_u\n\tAND\t_u\n", op::ACCL},
        {ORB, u, 16, "Z1\n\tLACK\t16\n\tLDPK\t_u\n\tOR\t_u\n", op::ACCL},
        {XORB, x, 255, "Z1\n\tLACK\t255\n\tLDPK\t_x\n\tXOR\t_x\n", op::ACC},
    };
    for (const auto& c : cases) {
        ctx.data_page.clear();
        ctx.acc_owner = nullptr;
        ctx.regs[kAccRow].contents.clear();
        GenNode* n = new_node(ctx, c.op, name(c.s), icon(c.c, c.s->type), c.s->type);
        dispatch(ctx, n);
        EXPECT_EQ(lines(), c.text) << c.op;
        EXPECT_EQ(n->op, c.state) << c.op;
    }
}

// The four ways a field comes out of its word.
TEST_F(ExprTest, BitFieldExtraction) {
    GenSymbol* w = global("_w", T_INT);
    struct Case {
        std::uint32_t type;
        int width;
        int bit;
        bool under_test;
        const char* text;
        int state;
    };
    const Case cases[] = {
        // Signed 3 bits at bit 4: top bit to bit 15, the fields below it
        // cleared, through the scratch word back with the sign spread,
        // lowest bit at ACC bit 15 and nothing under it.
        {T_INT, 3, 4, false, "\tLDPK\t_w\n\tLAC\t_w,9\n\tANDK\t0e000H\nR0\nU\tSACL\t* \nG1\nU\tLAC\t* ,2\n", op::ACCH},
        // At bit 0 nothing lies below it: no mask.
        {T_INT, 6, 0, false, "\tLDPK\t_w\n\tLAC\t_w,10\nR0\nU\tSACL\t* \nG1\nU\tLAC\t* ,5\n", op::ACCH},
        {T_UINT, 4, 0, false, "\tLACK\t15\n\tLDPK\t_w\n\tAND\t_w\n", op::ACCL},
        {T_UINT, 4, 3, true, "\tLACK\t120\n\tLDPK\t_w\n\tAND\t_w\n", op::ACCL},
        {T_UINT, 4, 3, false, "\tLDPK\t_w\n\tLAC\t_w,12\n\tANDK\t0000fH,15\n", op::ACCH},
        {T_UINT, 1, 5, true, "\tLDPK\t_w\n\tBIT\t_w,10\n", op::BBNZ},
    };
    for (const auto& c : cases) {
        ctx.data_page.clear();
        ctx.tracked.arp = 1;
        ctx.tracked.sign = -1;
        GenNode* f = name(w);
        f->op = op::VARDATA;
        f->type = c.type;
        f->size_bits = c.width;
        f->bit_offset = c.bit;
        GenNode* parent = new_node(ctx, c.under_test ? EXCLAIM : UMINUS, f, nullptr, T_INT);
        load_bitfield(ctx, f);
        EXPECT_EQ(lines(), c.text) << c.width << " at " << c.bit;
        EXPECT_EQ(f->op, c.state);
        EXPECT_EQ(ctx.acc_owner == f, c.state != op::BBNZ);
        (void)parent;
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

// The register box shows what ACC holds by name, never by the tracker's own
// record: a = v leaves v and a in ACC; a constant shows as its value.
TEST_F(ExprTest, RegisterDumpNamesTrackedContents) {
    GenSymbol* a = global("_a", T_INT);
    GenSymbol* v = global("_v", T_INT);
    ctx.acc_owner = nullptr;
    dispatch(ctx, new_node(ctx, ASG, name(a), name(v), T_INT));
    lines();
    dump_registers(ctx);
    std::string s = lines();
    EXPECT_NE(s.find("C*  ACC      : VARIABLE: _a\nC*           : VARIABLE: _v\n"), std::string::npos) << s;
    EXPECT_EQ(s.find("VARDATA"), std::string::npos) << s;
    ctx.regs[kAccRow].contents.clear();
    track_acc_constant(ctx, 7);
    dump_registers(ctx);
    s = lines();
    EXPECT_NE(s.find("C*  ACC      : ICON: 7 \n"), std::string::npos) << s;
    EXPECT_EQ(content_dump_text(ctx.regs[kAccRow].contents.front()), "ICON: 7 ");
}

// x = *p++ with p in memory: p into an AR, the word through it, the step,
// and the stepped address back into p.
TEST_F(ExprTest, PostStepThroughPointerVariable) {
    GenSymbol* x = global("_x", T_INT);
    GenSymbol* p = global("_p", T_INT | (1u << 4));
    ctx.tracked.sign = 1;
    GenNode* inc = new_node(ctx, op::UMULTINC, name(p), nullptr, T_INT);
    inc->value = 1;
    dispatch(ctx, new_node(ctx, ASG, name(x), inc, T_INT));
    EXPECT_EQ(lines(), "\tLDPK\t_p\nK3\tLAR\tAR3,_p\nR3\nU\tLAC\t* \nM\tADRK\t1\nK3\tSAR\tAR3,_p\n"
                       "\tLDPK\t_x\n\tSACL\t_x\n");
    EXPECT_EQ(ctx.regs[3].uses, 0);
    EXPECT_EQ(ctx.errors, 0);
}

// A register that holds a constant address serves a nearby one with a step
// and is then not offered again in the expression.
TEST_F(ExprTest, ConstantAddressesShareARegister) {
    GenSymbol* x = global("_x", T_INT);
    auto read = [&](long address) {
        ctx.acc_owner = nullptr;
        GenNode* a = icon(address, T_INT | (1u << 4));
        dispatch(ctx, new_node(ctx, ASG, name(x), new_node(ctx, UMULT, a, nullptr, T_INT), T_INT));
    };
    ctx.tracked.sign = 1;
    read(100);
    EXPECT_EQ(lines(), "K3\tLARK\tAR3,100\nR3\nU\tLAC\t* \n\tLDPK\t_x\n\tSACL\t_x\n");
    read(103);
    EXPECT_EQ(lines(), "T3\tADRK\t3\nU\tLAC\t* \n\tSACL\t_x\n");
    EXPECT_NE(ctx.regs[3].flags & kOffsetPending, 0u);
    // Stepped, AR3 no longer counts as holding 100: it is loaded afresh.
    read(103);
    EXPECT_EQ(lines(), "K3\tLARK\tAR3,103\nU\tLAC\t* \n\tSACL\t_x\n");
    clear_offset_marks(ctx);
    EXPECT_EQ(ctx.regs[3].flags & kOffsetPending, 0u);
}

// Every push writes the word at AR1 and steps AR1 by one; the node is then
// STKVAL and the stack depth one word deeper.
TEST_F(ExprTest, PushForms) {
    GenSymbol* x = global("_x", T_INT);
    struct Case {
        int op;
        long offset;  // pending offset of a register value, word offset of a variable
        const char* text;
    };
    const Case cases[] = {
        {ICON, 0, "Z1\n\tLACK\t5\nU\tSACL\t* \nM\tADRK\t1\n"},
        {op::ACCL, 0, "U\tSACL\t* \nM\tADRK\t1\n"},
        {op::ACCL, 2, "\tADDK\t2\nU\tSACL\t* \nM\tADRK\t1\n"},
        {op::ACCH, 2, "\tADLK\t2,15\nU\tSACH\t* ,1\nM\tADRK\t1\n"},
        {op::PREG, 0, "U\tSPL\t* \nM\tADRK\t1\n"},
        {op::ARX, 0, "W3\tSAR\tAR3,* \nM\tADRK\t1\n"},
        {op::ARX, 2, "R3\nT3\tADRK\t2\nR1\nW3\tSAR\tAR3,* \nM\tADRK\t1\n"},
        {op::TMP, 0, "R0\nU\tLAC\t* \nR1\nU\tSACL\t* \nM\tADRK\t1\n"},
        {op::VARDATA, 2, "U\tBLKD\t_x+2,* \nM\tADRK\t1\n"},
    };
    for (const auto& c : cases) {
        ctx.tracked.arp = 1;
        ctx.fn.push_depth = 0;
        ctx.acc_owner = nullptr;
        GenNode* n = c.op == ICON ? icon(5) : name(x, c.offset);
        n->op = c.op;
        if (c.op == op::ARX) n->ar = alloc_ar(ctx, kKindExpression, -1);
        push_value(ctx, n);
        EXPECT_EQ(lines(), c.text) << c.op << " " << c.offset;
        EXPECT_EQ(n->op, op::STKVAL) << c.op;
        EXPECT_EQ(ctx.fn.push_depth, 1) << c.op;
        EXPECT_EQ(ctx.regs[3].uses, 0) << c.op;
    }
    GenNode* t = name(x);
    t->op = op::TREG;
    testing::internal::CaptureStdout();
    push_value(ctx, t);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Unable to push op TREG"), std::string::npos);
    EXPECT_EQ(ctx.errors, 1);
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
