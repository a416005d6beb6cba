// Unit tests of kvemit's pure pieces: the operator table, the constant and
// register emitters (their tagged lines), register allocation and names.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sstream>

#include "codegen/client.hpp"
#include "codegen/core.hpp"
#include "codegen/operator_table.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {
namespace {

TEST(OperatorTable, RowsOfTheIcodeTakeTheSharedArity) {
    for (int op = 0; op < icode::kOpcodeCount; ++op)
        EXPECT_EQ(operator_row(op).operands, icode::kOpcodeTable[static_cast<std::size_t>(op)].arity) << op;
}

TEST(OperatorTable, NamedRowsClassesAndHandlers) {
    struct Row {
        int op;
        const char* name;
        int op_class;
        int operands;
        Handler handler;
    };
    const Row rows[] = {
        {58, "ASG", -1, 2, Handler::Assign},
        {op::UMULTINC, "UMULTINC", -1, 1, Handler::Indirect},
        {6, "PLUS", -2, 2, Handler::Arith},
        {op::AND3, "AND3", -2, 2, Handler::Long32},
        {80, "EQ", -3, 2, Handler::Test},
        {op::LUGT, "LUGT", -3, 0, Handler::Error},
        {4, "ICON", -4, 0, Handler::Leaf},
        {1, "LABEL", -4, 0, Handler::Error},
        {104, "SCONV", -5, 1, Handler::Test},
        {117, "UXCALL", -6, 0, Handler::Call},
        {109, "CBRANCH", -7, 2, Handler::Test},
        {24, "OROR", -8, 2, Handler::Test},
        {99, "STARG", -9, 1, Handler::Struct},
        {57, "PCOMMA", 0, 2, Handler::Struct},
        {127, "TOIEEE", 0, 1, Handler::Error},
        {128, "FRIEEE", 0, 1, Handler::Error},
        {op::ARX, "ARX", 0, 0, Handler::Leaf},
        {op::ARIND, "ARIND", 0, 0, Handler::Error},
        {op::PORT, "PORT", 0, 0, Handler::Error},
    };
    for (const auto& r : rows) {
        const OperatorRow& row = operator_row(r.op);
        EXPECT_EQ(row.name, r.name) << r.op;
        EXPECT_EQ(row.op_class, r.op_class) << r.name;
        EXPECT_EQ(row.operands, r.operands) << r.name;
        EXPECT_EQ(row.handler, r.handler) << r.name;
    }
    // A spilled ARX or ARIND is raised past the table's named rows.
    EXPECT_EQ(op::ARX + op::kSpillStep, 194);
    EXPECT_EQ(op::ARIND + op::kSpillStep, 201);
}

TEST(OperatorTable, UnusedRowsAreBadnodes) {
    for (int op : {25, 97, 129, 160, 188, 199, 200, -1, 1000}) {
        EXPECT_EQ(operator_name(op), "BADNODE") << op;
        EXPECT_EQ(operator_row(op).handler, Handler::Error) << op;
    }
    EXPECT_EQ(operator_row(97).operands, 1);  // ARGREF keeps its subtree
}

TEST(SignificantBits, Table) {
    struct Case {
        std::int32_t v;
        int bits;
        bool is_long;
    };
    const Case cases[] = {
        {0, 0, false},        {1, 1, false},        {255, 8, false},
        {32767, 15, false},   {0x8000, 16, true},   {-32768, 16, true},
        {65535, 16, false},   {-1, 0, true},        {-2, 1, true},
        {74565, 17, false},   {0x40000000, 31, false},
        {static_cast<std::int32_t>(0x80000000u), 31, true},
    };
    for (const auto& c : cases) {
        SignificantBits sb = significant_bits(c.v);
        EXPECT_EQ(sb.bits, c.bits) << c.v;
        EXPECT_EQ(sb.is_long, c.is_long) << c.v;
    }
}

// A context whose temporary file is an anonymous file read back as text.
class EmitterTest : public ::testing::Test {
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
    std::string lines() {
        std::fflush(ctx.tmp);
        long end = std::ftell(ctx.tmp);
        std::rewind(ctx.tmp);
        std::string s(static_cast<std::size_t>(end), '\0');
        EXPECT_EQ(std::fread(s.data(), 1, s.size(), ctx.tmp), s.size());
        std::rewind(ctx.tmp);
        return s;
    }
    EmitContext ctx;
};

TEST_F(EmitterTest, ConstantLoads) {
    struct Case {
        std::int32_t v;
        bool wide;
        const char* text;
    };
    const Case cases[] = {
        {255, false, "Z1\n\tLACK\t255\n"},
        {32767, false, "Z1\n\tLACK\t32767\n"},
        {-1, false, "Z1\n\tLACK\t-1\n"},
        {0x8000, false, "Z1\n\tLALK\t1,15\n"},
        {65535, false, "Z1\n\tLACK\t65535\n"},
        {74565, false, "Z2\n\tLALK\t2,15\n\tORK\t9029\n"},
        // Where the upper half matters, an immediate with bit 15 set asks
        // for the sign mode of the value first.
        {-1, true, "Z2\nG1\n\tLACK\t-1\n"},
        {65535, true, "Z2\nG0\n\tLACK\t65535\n"},
        {255, true, "Z1\n\tLACK\t255\n"},
        {0x40000000, true, "Z2\nG0\n\tLALK\t32768,15\n"},
        {static_cast<std::int32_t>(0x80000001u), true, "Z4\nG1\n\tLALK\t-32768,15\n\tSFL\n\tORK\t1\n"},
        {static_cast<std::int32_t>(0xFFFF0000u), false, "Z1\n\tLALK\t65534,15\n"},
        {static_cast<std::int32_t>(0xFFFF0000u), true, "Z2\nG1\n\tLALK\t65534,15\n"},
    };
    for (const auto& c : cases) {
        load_constant(ctx, c.v, c.wide);
        EXPECT_EQ(lines(), c.text) << c.v;
    }
}

TEST_F(EmitterTest, ConstantAdds) {
    struct Case {
        std::int32_t v;
        bool subtract;
        const char* text;
    };
    const Case cases[] = {
        {0, false, ""},
        {5, false, "\tADDK\t5\n"},
        {-5, false, "\tSUBK\t5\n"},
        {5, true, "\tSUBK\t5\n"},
        {74565, false, "\tADDK\t9029\n\tADLK\t2,15\n"},
        {74565, true, "\tSUBK\t9029\n\tSBLK\t2,15\n"},
        {0x10000, false, "\tADLK\t2,15\n"},
    };
    for (const auto& c : cases) {
        if (c.subtract)
            subtract_constant(ctx, c.v, false);
        else
            add_constant(ctx, c.v, false);
        EXPECT_EQ(lines(), c.text) << c.v;
    }
}

TEST_F(EmitterTest, RegisterSteps) {
    struct Case {
        long n;
        int reg;
        const char* text;
    };
    const Case cases[] = {
        {0, 3, ""},
        {1, 3, "R3\nM\tADRK\t1\n"},
        {-2, 3, "R3\nT3\tSBRK\t2\n"},
        {600, 3, "R3\nT3\tADRK\t255\nT3\tADRK\t255\nT3\tADRK\t90\n"},
        {255, 4, "R4\nT4\tADRK\t255\n"},
        {256, 4, "R4\nT4\tADRK\t255\nM\tADRK\t1\n"},
        // Beyond 1275 words through AR0, saved in the word above the stack
        // top (the top may hold an operand just popped)...
        {1276, 3, "U\tMAR\t*+\nW0\tSAR\tAR0,*\nR3\nK0\tLRLK\tAR0,1276\nU\tMAR\t*0+\nR1\nU\tLAR\tAR0,*-\n"},
        // ...except for AR1 itself, which keeps stepping.
        {-1300, 1, "T1\tSBRK\t255\nT1\tSBRK\t255\nT1\tSBRK\t255\nT1\tSBRK\t255\nT1\tSBRK\t255\nT1\tSBRK\t25\n"},
        {7, -1, "\tADDK\t7\n"},
        {-7, -1, "\tSUBK\t7\n"},
        {3, -2, "\tADLK\t3,15\n"},
    };
    for (const auto& c : cases) {
        ctx.tracked.arp = 1;
        adjust_register(ctx, c.n, c.reg);
        EXPECT_EQ(lines(), c.text) << c.n << " " << c.reg;
    }
    EXPECT_EQ(ctx.fn.push_depth, -1300);
}

TEST_F(EmitterTest, PointingAr2) {
    struct Case {
        int from;
        int to;
        const char* text;
    };
    const Case cases[] = {
        {0, 3, "R2\nQ\t3\t2\nK2\tLARK\tAR2,3\nU\tMAR\t*0+\n"},
        {0, -3, "R2\nQ\t-3\t2\nK2\tLARK\tAR2,-3+LF1\nU\tMAR\t*0+\n"},
        {2, -3, "R2\nQ\t-3\t1\nT2\tSBRK\t5-LF1\n"},
        {2, 3, "R2\nQ\t3\t1\nM\tADRK\t1\n"},
        {3, 3, "R2\n"},
        {1, 301, "R2\nQ\t301\t2\nT2\tADRK\t255\nT2\tADRK\t45\n"},
        {1, 600, "R2\nQ\t600\t2\nK2\tLARK\tAR2,600\nU\tMAR\t*0+\n"},
    };
    for (const auto& c : cases) {
        ctx.tracked.arp = 1;
        ctx.tracked.ar2 = c.from;
        point_ar2(ctx, c.to);
        EXPECT_EQ(lines(), c.text) << c.from << " -> " << c.to;
        EXPECT_EQ(ctx.tracked.ar2, c.to);
    }
}

TEST_F(EmitterTest, ExpressionRegistersThenRegisterVariables) {
    // AR3-AR5, then AR6 and AR7, then none.
    for (int want : {3, 4, 5, 6, 7}) EXPECT_EQ(alloc_ar(ctx, kKindExpression, -1), want);
    EXPECT_EQ(alloc_ar(ctx, kKindExpression, -1), -1);
    EXPECT_TRUE(all_ars_busy(ctx));
    release_ar(ctx, 4);
    EXPECT_EQ(alloc_ar(ctx, kKindExpression, -1), 4);
    // A free register whose contents are known comes after empty ones.
    reset_registers(ctx);
    ctx.regs[3].contents.push_back("ICON: 5 ");
    EXPECT_EQ(alloc_ar(ctx, kKindExpression, -1), 4);
    EXPECT_EQ(alloc_ar(ctx, kKindExpression, -1), 5);
    EXPECT_EQ(alloc_ar(ctx, kKindExpression, -1), 3);
    // Register variables take AR6, AR7; the global register is kept out.
    reset_registers(ctx);
    global_register_option(ctx, "AR6");
    EXPECT_EQ(alloc_ar(ctx, kKindRegisterVariable, -1), 7);
    EXPECT_EQ(alloc_ar(ctx, kKindRegisterVariable, -1), -1);
    reset_registers(ctx);
    EXPECT_EQ(ctx.regs[6].uses, 1);  // survives the function's reset
    EXPECT_EQ(alloc_ar(ctx, kKindRegisterVariable, -1), 7);
}

TEST_F(EmitterTest, SharedRegisterIsCopiedThroughTmp) {
    GenNode n;
    n.op = op::ARX;
    n.ar = alloc_ar(ctx, kKindExpression, -1);  // AR3
    ctx.regs[3].uses = 2;                        // another node holds it too
    ctx.regs[3].contents.push_back("ADDRESS: _x");
    copy_shared_ar(ctx, &n);
    EXPECT_EQ(lines(), "R0\nW3\tSAR\tAR3,*\nu4\tLAR\tAR4,*\n");
    EXPECT_EQ(n.ar, 4);
    EXPECT_EQ(ctx.regs[3].uses, 1);
    EXPECT_EQ(ctx.regs[4].contents, ctx.regs[3].contents);
    EXPECT_TRUE(ctx.fn.ar0_used);
    // A register held once, or by an ARIND, stays.
    copy_shared_ar(ctx, &n);
    n.op = op::ARIND;
    ctx.regs[4].uses = 2;
    copy_shared_ar(ctx, &n);
    EXPECT_EQ(lines(), "");
}

TEST_F(EmitterTest, SpillAndReloadAroundACall) {
    // PLUS(ARIND in AR3 with offset 2, ARX in AR6) and a call node after it:
    // AR3 goes to a frame temporary, AR6 (a variable's register) stays.
    GenNode left, right, call, plus;
    left.op = op::ARIND;
    left.type = icode::T_INT;
    left.ar = alloc_ar(ctx, kKindExpression, -1);
    left.offset = 2;
    right.op = op::ARX;
    right.ar = 6;
    plus.op = icode::PLUS;
    plus.left = &left;
    plus.right = &right;
    call.op = icode::CALL;
    GenNode root;
    root.op = icode::PLUS;
    root.left = &plus;
    root.right = &call;
    ctx.fn.next_free = 3;
    spill_ars(ctx, &root, &call);
    EXPECT_EQ(lines(), "R2\nQ\t3\t2\nK2\tLARK\tAR2,3\nU\tMAR\t*0+\nW3\tSAR\tAR3,* \n");
    EXPECT_EQ(left.op, op::ARIND + op::kSpillStep);
    EXPECT_EQ(left.ar, -1);
    EXPECT_EQ(left.offset, 0);
    EXPECT_EQ(ctx.regs[3].uses, 0);
    EXPECT_EQ(right.op, op::ARX);
    EXPECT_EQ(ctx.fn.frame_size, 4);
    reload_ar(ctx, &left);
    EXPECT_EQ(lines(), "u3\tLAR\tAR3,* \n");  // AR2 already points there
    EXPECT_EQ(left.op, op::ARIND);
    EXPECT_EQ(left.ar, 3);
    EXPECT_EQ(left.offset, 2);
    EXPECT_EQ(left.owned, nullptr);
}

TEST_F(EmitterTest, AccumulatorBufferOnVersion70) {
    ctx.opt.target = Target::V70;
    ctx.facts = &target_facts(Target::V70);
    GenNode a, b;
    a.op = op::ACCL;
    a.offset = 3;
    ctx.acc_owner = &a;
    acc_to_accb(ctx, &a);
    EXPECT_EQ(lines(), "\tADDK\t3\n\tSACB\n");
    EXPECT_EQ(a.op, op::ACCB);
    EXPECT_EQ(ctx.accb_owner, &a);
    EXPECT_EQ(ctx.acc_owner, nullptr);
    // ACCB is taken: a second value cannot go there.
    b.op = op::ACCL;
    acc_to_accb(ctx, &b);
    EXPECT_EQ(lines(), "K*>> COMPILER ERROR: trouble in acc_to_accb\n");
    EXPECT_EQ(ctx.errors, 1);
    // Back into ACC while b owns it: reported unless forced.
    ctx.acc_owner = &b;
    accb_to_acc(ctx, &a, true);
    EXPECT_EQ(lines(), "\tLACB\n");
    EXPECT_EQ(a.op, op::ACCL);
    EXPECT_EQ(ctx.acc_owner, &a);
    EXPECT_EQ(ctx.accb_owner, nullptr);
    EXPECT_EQ(ctx.errors, 1);
    ctx.acc_owner = &b;
    accb_to_acc(ctx, &a, false);
    EXPECT_EQ(lines(), "K*>> COMPILER ERROR: trouble in accb_to_acc\n\tLACB\n");
    EXPECT_EQ(ctx.errors, 2);
}

// Clearing the upper half of the accumulator: a full 32-bit ACC value
// becomes ACCL; a value in the high half keeps only that word, and a
// marked signed one is shifted into place; any other state has no code.
TEST_F(EmitterTest, MaskingTheAccumulator) {
    struct Case {
        int op;
        std::uint32_t type;
        bool marked;
        bool answer;
        int after;
        const char* text;
    };
    const Case cases[] = {
        {op::ACC, icode::T_UINT, false, true, op::ACCL, "\tANDK\t0FFFFh\n"},
        {op::ACC, icode::T_INT, true, true, op::ACCL, "\tANDK\t0FFFFh\n"},
        {op::ACCH, icode::T_INT, false, true, op::ACCH, "\tANDK\t0FFFFh,15\n"},
        {op::ACCH, icode::T_INT, true, true, op::ACCH, "\tANDK\t0FFFFh,15\n\tSFL\n"},
        {op::ACCH, icode::T_LONG, true, true, op::ACCH, "\tANDK\t0FFFFh,15\n\tSFL\n"},
        {op::ACCH, icode::T_CHAR, true, true, op::ACCH, "\tANDK\t0FFFFh,15\n\tSFL\n"},
        {op::ACCH, icode::T_UINT, true, true, op::ACCH, "\tANDK\t0FFFFh,15\n"},
        {op::ACCH, icode::T_ULONG, true, true, op::ACCH, "\tANDK\t0FFFFh,15\n"},
        {op::ACCL, icode::T_UINT, true, false, op::ACCL, ""},
        {op::PREG, icode::T_INT, false, false, op::PREG, ""},
        {op::VARDATA, icode::T_INT, false, false, op::VARDATA, ""},
    };
    for (const auto& c : cases) {
        GenNode n;
        n.op = c.op;
        n.type = c.type;
        ctx.regs[kAccRow].contents = {"ICON: 5 "};
        EXPECT_EQ(mask_acc(ctx, &n, c.marked), c.answer) << c.op << " " << c.type;
        EXPECT_EQ(lines(), c.text) << c.op << " " << c.type;
        EXPECT_EQ(n.op, c.after) << c.op;
        // The accumulator's remembered contents go with any code.
        EXPECT_EQ(ctx.regs[kAccRow].contents.empty(), c.answer) << c.op;
    }
}

TEST_F(EmitterTest, NoAccumulatorBufferBefore70) {
    GenNode a;
    a.op = op::ACCL;
    acc_to_accb(ctx, &a);
    EXPECT_EQ(lines(), "K*>> COMPILER ERROR: trouble in acc_to_accb\n");
    EXPECT_EQ(a.op, op::ACCL);
}

TEST(Names, CNamesAndInterruptFunctions) {
    EXPECT_EQ(c_name("_main"), "main");
    EXPECT_EQ(c_name("_x$$12"), "x");
    EXPECT_EQ(c_name("I$$DIV"), "$$DIV");
    struct Case {
        const char* name;
        std::uint16_t scqual;
        bool interrupt;
    };
    const Case cases[] = {{"_c_int0", 0, true},   {"_c_int9", 0, true}, {"_c_int12", 0, false},
                          {"_c_inta", 0, false},  {"_c_int", 0, false}, {"_isr", 0x20, true},
                          {"_isr", 0, false}};
    for (const auto& c : cases) {
        GenSymbol s;
        s.name = c.name;
        s.scqual = c.scqual;
        EXPECT_EQ(is_interrupt_function(s), c.interrupt) << c.name;
    }
}

TEST(KnownRoutines, SortedAndFound) {
    for (const char* n : {"F$$ADD", "I$$DIV", "L$$SRU", "__inport10", "__outport9", "_abort", "_toupper"})
        EXPECT_TRUE(is_known_runtime_routine(n)) << n;
    for (const char* n : {"_main", "_f", "__inport16", "I$$SAVE", ""})
        EXPECT_FALSE(is_known_runtime_routine(n)) << n;
}

}  // namespace
}  // namespace kv::codegen

namespace kv::codegen {
namespace {

// The prologue and epilogue of one function through the post-pass, as they
// reach the assembly file.
struct FrameCase {
    Target target;
    bool lf;
    bool params;
    int frame_size;
    const char* text;
};

std::string read_all(std::FILE* f) {
    std::fflush(f);
    long end = std::ftell(f);
    std::rewind(f);
    std::string s(static_cast<std::size_t>(end), '\0');
    if (std::fread(s.data(), 1, s.size(), f) != s.size()) s.clear();
    std::rewind(f);
    return s;
}

std::string frame_lines(const FrameCase& c) {
    EmitContext ctx;
    ctx.opt.target = c.target;
    ctx.facts = &target_facts(c.target);
    ctx.tmp = std::tmpfile();
    ctx.out = std::tmpfile();
    CoreClient client(ctx);
    Labels labels(client);
    PostOptions po;
    po.target = c.target;
    PostPass post(po, labels, client);
    ctx.labels = &labels;
    ctx.post = &post;
    GenSymbol f;
    f.name = "_f";
    f.type = icode::T_INT;
    ctx.fn.symbol = &f;
    ctx.fn.number = 1;
    ctx.fn.lf = c.lf;
    ctx.fn.has_params = c.params;
    ctx.fn.frame_size = c.frame_size;
    reset_registers(ctx);
    labels.begin_function(1);
    ctx.tracked.arp = 1;
    write_tagged(ctx, "P\n");
    gen_epilogue(ctx, 0);
    write_tagged(ctx, "D\n");
    std::istringstream in(read_all(ctx.tmp));
    post.run(in);
    flush_output(ctx);
    std::string out = read_all(ctx.out);
    std::fclose(ctx.tmp);
    std::fclose(ctx.out);
    return out;
}

const char* const kBox =
    "******************************************************\n"
    "* FUNCTION DEF : _f\n"
    "******************************************************\n"
    "_f:\n";

TEST(Frames, EntryAndExitOrderPerTarget) {
    const FrameCase cases[] = {
        // The return address moved to the software stack: POPD before the
        // AR0 save, PSHD after the AR0 restore...
        {Target::V45, false, true, 1,
         "\nLF1\t.set\t0\n\n\tPOPD\t*+\n\tSAR\tAR0,*+\n\tSAR\tAR1,*\n\tLAR\tAR0,*+\nEPI0_1:\n"
         "\tSBRK\t2\n\tLAR\tAR0,*-\n\tPSHD\t*\n\tRET\n"},
        {Target::V4xx, false, false, 3,
         "\tPOPD\t*+\n\tSAR\tAR0,*+\n\tSAR\tAR1,*\n\tLARK\tAR0,3\n\tLAR\tAR0,*0+\nEPI0_1:\n"
         "\tSBRK\t4\n\tLAR\tAR0,*-\n\tPSHD\t*\n\tRET\n"},
        // ...and the other way round on 70, whose return takes the last
        // movable line into its delay slots.
        {Target::V70, false, true, 1,
         "\nLF1\t.set\t0\n\n\tSAR\tAR0,*+\n\tPOPD\t*+\n\tSAR\tAR1,*\n\tLAR\tAR0,*+\nEPI0_1:\n"
         "\tSBRK\t2\n\tPSHD\t*-\n\tRETD\n\tLAR\tAR0,*\n\tNOP\n***\tRET OCCURS\n"},
        // Without a frame only the return address moves.
        {Target::V45, false, false, 1, "\tPOPD\t*+\nEPI0_1:\n\tSBRK\t1\n\tPSHD\t*\n\tRET\n"},
        {Target::V70, false, false, 1, "\tPOPD\t*+\nEPI0_1:\n\tSBRK\t1\n\tPSHD\t* \n\tRET\n"},
        // LF 1: the return address stays on the hardware stack; both
        // one-word lines before the return fill its slots.
        {Target::V70, true, true, 1,
         "\nLF1\t.set\t1\n\n\tSAR\tAR0,*+\n\tSAR\tAR1,*\n\tLAR\tAR0,*+\nEPI0_1:\n"
         "\tRETD\n\tSBRK\t2\n\tLAR\tAR0,*\n***\tRET OCCURS\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frame_lines(c), std::string(kBox) + c.text)
            << static_cast<int>(c.target) << " lf " << c.lf << " size " << c.frame_size;
}

}  // namespace
}  // namespace kv::codegen
