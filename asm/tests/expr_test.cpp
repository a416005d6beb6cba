// The scanner's numbers and the expression evaluator, run in-process on a
// fresh assembler context in pass 2 (where messages are recorded).
#include <gtest/gtest.h>

#include <string>

#include "asm/context.hpp"
#include "asm/directives.hpp"
#include "asm/expr.hpp"
#include "asm/symbol_ops.hpp"

namespace kvasm {
namespace {

// A context in which the symbols are placed by hand, as if pass 1 had already run. The location
// counter stands at 3 in .text and lab at 5, so $-lab comes to -2.
struct Fixture {
    AsmContext ctx;
    Fixture() {
        enter_directives(ctx);
        enter_builtins(ctx);
        select_section(ctx, kKindText, ".text");
        select_section(ctx, kKindData, ".data");
        ctx.pass = 2;
        // lab: .text offset 5; dat: .data offset 0x12; ext: external.
        SymbolEntry* lab = ctx.syms.make("lab");
        lab->state = kStDefined;
        lab->value = 5;
        lab->section = ctx.sections.find(".text");
        SymbolEntry* lab2 = ctx.syms.make("lab2");
        lab2->state = kStDefined;
        lab2->value = 9;
        lab2->section = ctx.sections.find(".text");
        SymbolEntry* dat = ctx.syms.make("dat");
        dat->state = kStDefined;
        dat->value = 0x12;
        dat->section = ctx.sections.find(".data");
        SymbolEntry* ext = ctx.syms.make("ext");
        // With no section and a value of 0, ext contributes nothing but its symbol: ext-2 leaves
        // the constant -2.
        ext->state = kStGlobal | kStUndefined;
        SymbolEntry* k = ctx.syms.make("k");
        k->state = kStDefined;
        k->flags = kFlAbsolute;
        // The bits and the negative flag together stand for -1, so k+1 gives 0.
        k->value = 0xFFFFFFFF;
        k->negative = true;
        // The current section has to be .text before the counter is set, since $ is expected to
        // read 3 there.
        ctx.sections.current = ctx.sections.find(".text");
        ctx.cur().lc = 3;
    }
    // Evaluates `text`; returns the pending message code (0 when none).
    int eval(const std::string& text, ExprValue& v, int mode = kModeInt) {
        ctx.line = text;
        ctx.scan.start_line(" " + text);
        // The evaluator starts from the current token, so the first one is read beforehand.
        next_token(ctx);
        evaluate_expression(ctx, v, false, mode);
        // The code is taken before the reset. The reset lets one Fixture run many expressions:
        // after ext/0 leaves 0x0106, the next one must again report 0.
        int code = ctx.messages.pending() ? ctx.messages.pending_code() : 0;
        ctx.messages.reset_counts();
        return code;
    }
};

// The same 32 bits read differently by the sign flag: 0xFFFFFFFE is -2 with it and 4294967294
// without.
std::int64_t signed_of(const ExprValue& v) {
    return v.sign ? static_cast<std::int32_t>(v.v32) : static_cast<std::int64_t>(v.v32);
}

// The value is checked even where a message is expected, so a row also fixes what is left after an
// error: 3/0 reports 0x0106 and still gives 3.
struct ValueCase {
    const char* text;
    std::int64_t value;
    int message;
};

// Absolute values: numbers of every radix, characters, strings, operators
// with their three precedence levels, and folding errors.
const ValueCase kValues[] = {
    {"0FFh", 255, 0},
    {"377q", 255, 0},
    {"11111111b", 255, 0},
    {"255", 255, 0},
    {"0Bh", 11, 0},
    {"101B", 5, 0},
    {"09q", 1, 0x0c02},
    {"1a2", 192, 0x0c03},
    {"12a", 0, 0x0215},
    {"102b", 2, 0x0c00},
    {"12345678901234567890123456789012345678", 0xFFFFFFFF, 0},  // 38 digits: cut by the 32-bit conversion only
    {"123456789012345678901234567890123456789", 0xFFFFFFFF, 0x0b08},
    {"000000000000000000000000000000000000000Fh", 15, 0},
    {"100000000000000000000000000000000h", 0, 0x0b08},
    // The high bits of numbers just below and just above 60 bits, where
    // short numbers are read in 64 bits and longer ones in 128.
    {"123456789012345678>>32", 28744523, 0},
    {"1234567890123456789>>32", 287445236, 0},
    {"0FFFFFFFFFFFFFFFh>>32", 0x0FFFFFFF, 0},
    {"0FFFFFFFFFFFFFFFFh>>32", 0xFFFFFFFF, 0},
    {"77777777777777777777q>>32", 0x0FFFFFFF, 0},
    {"777777777777777777777q>>32", 0x7FFFFFFF, 0},
    {"111111111111111111111111111111111111111111111111111111111111b>>40", 0xFFFFF, 0},
    {"1111111111111111111111111111111111111111111111111111111111111b>>40", 0x1FFFFF, 0},
    {"'ab'", 0x6162, 0},
    {"'a'", 0x61, 0},
    {"''''", 0x27, 0},
    {"'abc'", 0x6162, 0x0205},
    {"\"AB\"", 0x4142, 0},
    {"1+2*3", 7, 0},
    {"1+2<<3", 17, 0},
    {"6&3+1", 3, 0},
    {"2|1&3", 3, 0},
    {"8-2-1", 5, 0},
    {"1<2+3", 1, 0},
    {"5=5", 1, 0},
    {"5==4", 0, 0},
    {"5<>5", 0, 0},
    {"5!=4", 1, 0},
    {"3>=4", 0, 0},
    {"3<=3", 1, 0},
    {"-1", -1, 0},
    {"~0", -1, 0},
    {"--5", 5, 0},
    {"+5", 5, 0},
    {"7/-2", -3, 0},
    {"-7%2", -1, 0},
    {"-16>>2", -4, 0},
    {"1<<31", 0x80000000, 0},
    {"3/0", 3, 0x0106},
    {"3%0", 3, 0x0106},
    {"(1+2)*3", 9, 0},
    {"[1,2]", 0x10002, 0},
    {"[12345h,2]", 0x23450002, 0x0011},
    {"k", -1, 0},
    {"k+1", 0, 0},
    {"lab2-lab", 4, 0},
    {"lab-lab2", -4, 0},
    {"lab<lab2", 1, 0},
    {"lab+2=lab2-2", 1, 0},
    {"$-lab", -2, 0},
};

// Shifts and & bind as tightly as *, so 1+2<<3 is 1 + 16 = 17 and 6&3+1 is 2 + 1 = 3. Division
// cuts towards zero, so 7/-2 is -3.
TEST(ExprValues, Table) {
    for (const ValueCase& c : kValues) {
        Fixture f;
        ExprValue v;
        int code = f.eval(c.text, v);
        EXPECT_EQ(code, c.message) << c.text;
        EXPECT_TRUE(v.absolute()) << c.text;
        // Both sides are cut to 32 bits, so -1 and 0xFFFFFFFF compare equal and the sign flag
        // itself is not tested here.
        EXPECT_EQ(signed_of(v) & 0xFFFFFFFF, c.value & 0xFFFFFFFF) << c.text;
    }
}

// A string keeps its first 16 characters, one per byte, right-aligned.
TEST(ExprValues, LongString) {
    Fixture f;
    ExprValue v;
    // The 17th letter, Q, is dropped without a message. The low 32 bits are then M, N, O and P (4D
    // 4E 4F 50), and A lands in byte 0, the most significant one.
    EXPECT_EQ(f.eval("\"ABCDEFGHIJKLMNOPQ\"", v), 0);
    EXPECT_EQ(wide_low32(v.value), 0x4D4E4F50u);
    EXPECT_EQ(v.value.bytes[0], 'A');
}

// Unlike ValueCase this holds no value: what an expression leaves behind after these errors is not
// checked.
struct ErrorCase {
    const char* text;
    int message;
};

// The same operator can pass or fail by its operands: lab<lab2 is a plain 1 in the value table
// because both lie in .text, while lab<ext has no common base and gives 0x0105.
TEST(ExprErrors, Table) {
    const ErrorCase cases[] = {
        {"(1+2", 0x0211},
        {"1+", 0x0102},
        {"", 0x0107},
        {"1 2", 0x0107},
        {"undefd+1", 0x0103},
        {"lab<ext", 0x0105},
        {"lab*dat<1", 0x0105},
        {"1.5*2", 0x010a},
        {"~1.5", 0x0504},
        {"1.0/0", 0x0501},
        {"1.5&1", 0x0500},
        {"lab+1.5", 0x0105},
        {"[1 2]", 0x0208},
        {"[1,2", 0x020f},
        {"*", 0x0102},
    };
    for (const ErrorCase& c : cases) {
        Fixture f;
        ExprValue v;
        EXPECT_EQ(f.eval(c.text, v), c.message) << c.text;
    }
}

// Relocatable values end as symbol (or section) plus constant.
TEST(ExprRelocatable, SymbolPlusConstant) {
    // One Fixture and one ExprValue serve all the evaluations, so each must also overwrite what
    // the one before left in v.
    Fixture f;
    ExprValue v;
    EXPECT_EQ(f.eval("lab+3-1", v), 0);
    EXPECT_EQ(v.kind, kValRelocatable);
    // The symbol's own offset is folded into the constant: 5 + 3 - 1 = 7.
    EXPECT_EQ(v.v32, 7u);
    EXPECT_EQ(v.section, f.ctx.sections.find(".text"));
    EXPECT_TRUE(v.relocs.empty());

    EXPECT_EQ(f.eval("2+dat", v), 0);
    EXPECT_EQ(v.v32, 0x14u);
    EXPECT_EQ(v.section, f.ctx.sections.find(".data"));

    EXPECT_EQ(f.eval("ext-2", v), 0);
    EXPECT_EQ(v.kind, kValExternal);
    EXPECT_EQ(signed_of(v), -2);
    EXPECT_TRUE(v.relocs.empty());

    EXPECT_EQ(f.eval("$", v), 0);
    EXPECT_EQ(v.kind, kValRelocatable);
    EXPECT_EQ(v.v32, 3u);
}

struct Rec {
    std::uint16_t type;
    std::uint32_t operand;
};

// Compares a relocation program step by step. An operand counts only for the constant pushes,
// which carry it in symndx; for other steps the 0 in the list is not compared.
void expect_program(const ExprValue& v, std::initializer_list<Rec> recs, const char* what) {
    // A size mismatch leaves this helper at once, so the loop cannot index past the end of relocs;
    // the calling test goes on.
    ASSERT_EQ(v.relocs.size(), recs.size()) << what;
    std::size_t i = 0;
    for (const Rec& r : recs) {
        EXPECT_EQ(v.relocs[i].type, r.type) << what << " #" << i;
        if (r.type == kRelopPushU || r.type == kRelopPushS || r.type == kRelopPushPc) {
            EXPECT_EQ(v.relocs[i].symndx, r.operand) << what << " #" << i;
        }
        ++i;
    }
}

// Values that are not symbol plus constant become postfix programs.
TEST(ExprRelocatable, Programs) {
    Fixture f;
    ExprValue v;
    // A symbol with a section is pushed as that section, marked by the extra bit, while ext is
    // pushed as a symbol.
    const std::uint16_t kPushSection = kRelopPushSym | kRelocSectionRef;
    EXPECT_EQ(f.eval("ext>>7&1FFh", v), 0);
    EXPECT_EQ(v.kind, kValExternal);
    expect_program(v, {{kRelopPushSym, 0}, {kRelopPushU, 7}, {kRelopShr, 0}, {kRelopPushU, 0x1FF},
                       {kRelopAnd, 0}}, "ext");
    EXPECT_EQ(v.relocs[0].symbol, f.ctx.syms.find("ext"));

    // The section push stands for the start of .data, so the offset 12h of dat is added before the
    // shift. The program for ext has no such step.
    EXPECT_EQ(f.eval("dat>>7&1FFh", v), 0);
    expect_program(v, {{kPushSection, 0}, {kRelopPushU, 0x12}, {kRelopAdd, 0}, {kRelopPushU, 7},
                       {kRelopShr, 0}, {kRelopPushU, 0x1FF}, {kRelopAnd, 0}}, "dat");
    EXPECT_EQ(v.relocs[0].section, f.ctx.sections.find(".data"));

    EXPECT_EQ(f.eval("lab-dat", v), 0);
    // (lab + 5) - (dat + 12h) reassociates to (lab - dat) - 0Dh.
    expect_program(v, {{kPushSection, 0}, {kPushSection, 0}, {kRelopSub, 0}, {kRelopPushU, 13},
                       {kRelopSub, 0}}, "difference");

    EXPECT_EQ(f.eval("-ext", v), 0);
    expect_program(v, {{kRelopPushSym, 0}, {kRelopNeg, 0}}, "negation");

    EXPECT_EQ(f.eval("~ext", v), 0);
    expect_program(v, {{kRelopPushSym, 0}, {kRelopNot, 0}}, "complement");

    // The two factors are folded into one push of 6.
    EXPECT_EQ(f.eval("ext*2*3", v), 0);
    expect_program(v, {{kRelopPushSym, 0}, {kRelopPushU, 6}, {kRelopMul, 0}}, "product");

    // A negative constant needs the signed push; 7 and 1FFh above use the unsigned one.
    EXPECT_EQ(f.eval("ext/-1", v), 0);
    expect_program(v, {{kRelopPushSym, 0}, {kRelopPushS, 0xFFFFFFFF}, {kRelopDiv, 0}}, "quotient");

    // Simplifications that leave a plain value.
    EXPECT_EQ(f.eval("ext*1", v), 0);
    EXPECT_TRUE(v.relocs.empty());
    EXPECT_EQ(f.eval("(ext|0)^0", v), 0);
    EXPECT_TRUE(v.relocs.empty());
    EXPECT_EQ(f.eval("ext<<0", v), 0);
    EXPECT_TRUE(v.relocs.empty());
    // The result is 0 whatever ext turns out to be, so the symbol drops out and the value is
    // absolute.
    EXPECT_EQ(f.eval("ext&0", v), 0);
    EXPECT_TRUE(v.absolute());
    EXPECT_EQ(f.eval("ext/0", v), 0x0106);

    // The smallest 128-bit constant has no positive negation: no endless
    // flipping between adding and subtracting it.
    EXPECT_EQ(f.eval("ext+(1<<127)", v), 0);
    // These cases check only that the evaluation ends and reports nothing.
    EXPECT_EQ(f.eval("ext-(1<<127)+(1<<127)", v), 0);
    EXPECT_EQ(f.eval("lab-(1<<127)", v), 0);
}

// Pass 1 records no program and notes forward references as unknown.
TEST(ExprPass1, ForwardReference) {
    Fixture f;
    // Overrides the pass 2 set by the Fixture. A missing name is then no error, whereas undefd+1
    // in pass 2 gives 0x0103.
    f.ctx.pass = 1;
    ExprValue v;
    EXPECT_EQ(f.eval("later+1", v), 0);
    EXPECT_FALSE(v.known);
    // In pass 2 this shift would need a program, as ext>>7 does above.
    EXPECT_EQ(f.eval("ext>>3", v), 0);
    EXPECT_TRUE(v.relocs.empty());
}

TEST(ExprFloat, Folding) {
    Fixture f;
    ExprValue v;
    // The mode decides: the same text gives 0x010a in the default integer mode.
    EXPECT_EQ(f.eval("1.5*2", v, kModeAny), 0);
    EXPECT_TRUE(v.floating());
    EXPECT_EQ(real_text(v.fvalue), "3.00e+00");
    // Float mode converts an integer constant.
    EXPECT_EQ(f.eval("3", v, kModeFloat), 0);
    EXPECT_TRUE(v.floating());
    EXPECT_EQ(real_text(v.fvalue), "3.00e+00");
    // A comparison of floating operands gives an integer, so the result is read from v32.
    EXPECT_EQ(f.eval("1.5<2", v, kModeAny), 0);
    EXPECT_EQ(v.v32, 1u);
    EXPECT_EQ(f.eval("-0.5", v, kModeAny), 0);
    EXPECT_EQ(real_text(v.fvalue), "-5.00e-01");
    // A relocatable symbol cannot become a floating value, so float mode refuses it.
    EXPECT_EQ(f.eval("lab", v, kModeFloat), 0x0100);
}

// A suffix outweighs a leading zero: 017 is octal 15, but 019d is decimal 19.
TEST(CommandLineConstant, Radixes) {
    struct C { const char* text; std::int64_t value; bool ok; };
    const C cases[] = {
        {"0x10", 16, true}, {"12q", 10, true}, {"9q", 0, false}, {"1Fh", 31, true},
        {"101b", 5, true}, {"019d", 19, true}, {"017", 15, true}, {"-5", -5, true},
        {"12z", 0, false},
    };
    for (const C& c : cases) {
        // The odd start value shows that a failed conversion writes 0 rather than leaving v alone.
        std::int64_t v = -99;
        char bad = 0;
        EXPECT_EQ(command_line_constant(c.text, v, bad), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

}  // namespace
}  // namespace kvasm
