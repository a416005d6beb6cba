// Unit tests of kvemit's data side: the page choice of ldpk_for over the
// layout, placement with its holes and fillers, const objects, the debug
// directive texts, the string pool's byte lines and float constant texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "codegen/core.hpp"
#include "codegen/data_layout.hpp"
#include "codegen/debug_directives.hpp"
#include "codegen/static_init.hpp"
#include "parse/icode/icode.hpp"

namespace kv::codegen {
namespace {

using namespace icode;

// A context whose temporary file can be read back.
struct Fixture {
    EmitContext ctx;
    std::vector<std::unique_ptr<GenSymbol>> symbols;
    // ldpk_for notes a page change in the call summary, and the first test reads it there, so the
    // summary is set up before any call.
    Fixture() {
        ctx.tmp = std::tmpfile();
        ctx.fn.summary = std::make_shared<CallSummary>();
    }
    ~Fixture() {
        if (ctx.tmp) std::fclose(ctx.tmp);
    }
    // The size is in bits, 16 to a word. Each symbol is held through its own unique_ptr, so the
    // returned pointer stays valid when the vector grows with later calls.
    GenSymbol* symbol(const std::string& name, int cls, std::uint32_t type, long bits, int block = 0) {
        auto s = std::make_unique<GenSymbol>();
        s->name = name;
        s->storage_class = cls;
        s->type = type;
        s->size = bits;
        s->block = block;
        symbols.push_back(std::move(s));
        return symbols.back().get();
    }
    // Places a defining variable as the prescan does and finds it again.
    GenSymbol* placed(const std::string& name, std::uint32_t type, long bits, const std::string& section = {}) {
        // set_page has to come before sym_def_page, which looks up the placement recorded for the
        // symbol and reports an error when it finds no entry for its section. Unlike
        // declare_storage, this route writes no text, so a test's first written() holds only what
        // the test itself caused.
        GenSymbol* s = symbol(name, C_EXT, type, bits);
        s->section = section;
        set_page(ctx, *s, false);
        sym_def_page(ctx, *s, false);
        return s;
    }
    // What was written to the temporary file since the last call.
    std::string written() {
        // Flushing first makes ftell and the later read cover everything the emitter has printed.
        // The text returned is the stretch from mark_ to the end of the file.
        std::fflush(ctx.tmp);
        long end = std::ftell(ctx.tmp);
        std::string text(static_cast<std::size_t>(end - mark_), '\0');
        // C requires a seek between writing and reading on one stream, and another before writing
        // resumes. The second one goes to the end so that new output is appended.
        std::fseek(ctx.tmp, mark_, SEEK_SET);
        if (!text.empty()) EXPECT_EQ(std::fread(text.data(), 1, text.size(), ctx.tmp), text.size());
        std::fseek(ctx.tmp, 0, SEEK_END);
        mark_ = end;
        return text;
    }

private:
    // File offset up to which text has already been handed out; it moves to the old end on each
    // call of written().
    long mark_ = 0;
};

constexpr std::uint32_t kInt = T_INT, kLong = T_LONG;
// The base type sits in the low four bits and each derivation takes two bits above it, so the
// first level is shifted by 4 and the next by 6.
constexpr std::uint32_t kIntArray = T_INT | (D_ARY << 4);

// The two ints take words 0 and 1 of the same 128-word page, so loading the page for _a serves _b
// too. The result tells whether a load was needed, and the page is remembered as the operand text
// last loaded.
TEST(LdpkFor, TwoIntsOfOnePageNeedOneLoad) {
    Fixture f;
    GenSymbol* a = f.placed("_a", kInt, 16);
    GenSymbol* b = f.placed("_b", kInt, 16);
    EXPECT_TRUE(ldpk_for(f.ctx, a, 0, 0, true));
    EXPECT_FALSE(ldpk_for(f.ctx, b, 0, 0, true));
    EXPECT_FALSE(ldpk_for(f.ctx, a, 0, 0, true));
    EXPECT_EQ(f.written(), "\tLDPK\t_a\n");
    EXPECT_EQ(f.ctx.data_page, "_a");
    EXPECT_TRUE(f.ctx.fn.summary->changes_page);
}

// The array covers words 0 to 149. Word 127 is the last of the first page, so it needs no load
// after word 0; word 130 lies on the second page, and 129 is then reached without another load.
TEST(LdpkFor, AnOffsetOnTheNextPageOfAnArray) {
    Fixture f;
    GenSymbol* t = f.placed("_t", kIntArray, 150 * 16);
    EXPECT_TRUE(ldpk_for(f.ctx, t, 0, 0, true));
    EXPECT_FALSE(ldpk_for(f.ctx, t, 127, 0, true));
    EXPECT_TRUE(ldpk_for(f.ctx, t, 130, 0, true));
    EXPECT_FALSE(ldpk_for(f.ctx, t, 129, 0, true));
    EXPECT_EQ(f.written(), "\tLDPK\t_t\n\tLDPK\t_t+130\n");
}

TEST(LdpkFor, AnExternalOfAnotherModuleAfterAnotherSymbol) {
    Fixture f;
    GenSymbol* a = f.placed("_a", kInt, 16);
    // Nothing is placed for _e, so its page is known only by the text last loaded. Loading _a in
    // between makes that text useless, and _e+2 loads because a page boundary could lie between
    // the two words.
    GenSymbol* e = f.symbol("_e", C_EXTREF, kInt, 16);
    sym_def_page(f.ctx, *e, false);  // not defined here: stays a reference
    EXPECT_EQ(e->storage_class, C_EXTREF);
    EXPECT_TRUE(ldpk_for(f.ctx, e, 0, 0, true));
    EXPECT_FALSE(ldpk_for(f.ctx, e, 0, 0, true));
    EXPECT_TRUE(ldpk_for(f.ctx, a, 0, 0, true));
    EXPECT_TRUE(ldpk_for(f.ctx, e, 0, 0, true));
    EXPECT_TRUE(ldpk_for(f.ctx, e, 2, 0, true));
    EXPECT_EQ(f.written(), "\tLDPK\t_e\n\tLDPK\t_a\n\tLDPK\t_e\n\tLDPK\t_e+2\n");
}

TEST(LdpkFor, ALongIsNeverReloadedForItsOtherWordUnlessMemberOrNoLayout) {
    Fixture f;
    // The symbol belongs to block 3. The calls below pass 3 or 4 as the fourth argument, and the
    // other word of the long is spared a load only when that block matches.
    GenSymbol* l = f.symbol("_l", C_EXTREF, kLong, 32, 3);
    EXPECT_TRUE(ldpk_for(f.ctx, l, 0, 3, true));
    EXPECT_FALSE(ldpk_for(f.ctx, l, 1, 3, true));
    EXPECT_TRUE(ldpk_for(f.ctx, l, 1, 4, true));  // another block's symbol
    EXPECT_TRUE(ldpk_for(f.ctx, l, 0, 4, true, true));  // a member access
    EXPECT_EQ(f.written(), "\tLDPK\t_l\n\tLDPK\t_l+1\n\tLDPK\t_l\n");
    f.ctx.opt.no_layout = true;
    EXPECT_TRUE(ldpk_for(f.ctx, l, 1, 4, true));
    EXPECT_EQ(f.written(), "\tLDPK\t_l+1\n");
}

// With no_layout set, neighbouring symbols can't be assumed to share a page, so only a repeat of
// the same symbol and offset is spared the load.
TEST(LdpkFor, WithoutLayoutEveryOtherSymbolOrOffsetLoads) {
    Fixture f;
    f.ctx.opt.no_layout = true;
    GenSymbol* a = f.symbol("_a", C_EXT, kInt, 16);
    GenSymbol* b = f.symbol("_b", C_EXT, kInt, 16);
    EXPECT_TRUE(ldpk_for(f.ctx, a, 0, 0, true));
    EXPECT_FALSE(ldpk_for(f.ctx, a, 0, 0, true));
    EXPECT_TRUE(ldpk_for(f.ctx, b, 0, 0, true));
    EXPECT_TRUE(ldpk_for(f.ctx, b, 1, 0, true));
    EXPECT_EQ(f.written(), "\tLDPK\t_a\n\tLDPK\t_b\n\tLDPK\t_b+1\n");
}

TEST(LdpkFor, PageZeroForgettingAndAskingWithoutWriting) {
    Fixture f;
    GenSymbol* a = f.placed("_a", kInt, 16);
    // A null symbol stands for page 0. It is loaded again by the second call although the page is
    // already recorded as 0.
    EXPECT_TRUE(ldpk_for(f.ctx, nullptr, 0, 0, true));
    EXPECT_EQ(f.ctx.data_page, "0");
    EXPECT_TRUE(ldpk_for(f.ctx, nullptr, 0, 0, true));
    EXPECT_TRUE(ldpk_for(f.ctx, a, 0, 0, false));  // asked only: nothing written or tracked
    EXPECT_EQ(f.ctx.data_page, "0");
    EXPECT_TRUE(ldpk_for(f.ctx, a, 0, 0, true));
    forget_page(f.ctx);  // a label reached from elsewhere, a call
    EXPECT_TRUE(ldpk_for(f.ctx, a, 0, 0, true));
    // A page the label table hands back as text is known again.
    f.ctx.data_page = "_a";
    // The text alone is enough for ldpk_for to recognise the page, so this call adds nothing and
    // the expected output ends with the two loads of _a around forget_page.
    EXPECT_FALSE(ldpk_for(f.ctx, a, 0, 0, true));
    EXPECT_EQ(f.written(), "\tLDPK\t0\n\tLDPK\t0\n\tLDPK\t_a\n\tLDPK\t_a\n");
}

// _big fills words 0 to 126, so a long placed next would take 127 and 128 and straddle two pages.
// It goes to 128 instead, word 127 is recorded as a hole, and _i follows at 130. That is why one
// load for _l also serves _i, while _big's word 126 is on the page before.
TEST(SetPage, ALongOnAPagesLastWordMovesToTheNextPage) {
    Fixture f;
    GenSymbol* big = f.symbol("_big", C_EXT, kIntArray, 127 * 16);
    GenSymbol* l = f.symbol("_l", C_EXT, kLong, 32);
    GenSymbol* i = f.symbol("_i", C_EXT, kInt, 16);
    declare_storage(f.ctx, *big);
    declare_storage(f.ctx, *l);
    declare_storage(f.ctx, *i);
    EXPECT_EQ(f.written(), "C\t.bss\t_big,127,1\nC\t.bss\t_l,2,1\nC\t.bss\t_i,1\n");
    EXPECT_EQ(f.ctx.data_state.placed["_l"].offset, 128);
    EXPECT_EQ(f.ctx.data_state.placed["_i"].offset, 130);  // the hole stays empty
    EXPECT_EQ(f.ctx.data_state.bss_holes, std::vector<long>{127});
    sym_def_page(f.ctx, *l, false);
    EXPECT_TRUE(ldpk_for(f.ctx, big, 126, 0, true));
    EXPECT_TRUE(ldpk_for(f.ctx, l, 0, 0, true));
    EXPECT_FALSE(ldpk_for(f.ctx, i, 0, 0, true));
}

TEST(SetPage, ANamedSectionGetsAFillerWordAndBlocksItsFirst) {
    Fixture f;
    GenSymbol* v = f.symbol("_v", C_EXT, kIntArray, 127 * 16);
    GenSymbol* w = f.symbol("_w", C_EXT, kLong, 32);
    GenSymbol* x = f.symbol("_x", C_EXT, kLong, 32);
    GenSymbol* b = f.symbol("_b", C_EXT, kInt, 16);
    v->section = w->section = x->section = "\"vars\"";
    for (GenSymbol* s : {v, w, b, x}) declare_storage(f.ctx, *s);
    // These lines start with a C directly before the label, so C_v declares _v.
    EXPECT_EQ(f.written(),
              "C_v\t.usect\t\"vars\",127,1\n"
              "CCHOLE$0\t.usect\t\"vars\",1\n"
              "C_w\t.usect\t\"vars\",2\n"
              "C\t.bss\t_b,1,1\n"
              "C_x\t.usect\t\"vars\",2\n");
    EXPECT_EQ(f.ctx.data_state.placed["_x"].offset, 130);
    EXPECT_TRUE(f.ctx.data_state.bss_holes.empty());
}

// _c asks for "vars" but is const, so it starts at offset 0 of another section. Had it been
// counted in "vars", _w would be at 201 instead of 1.
TEST(SetPage, ConstDataIsPlacedInConstWhateverItsSection) {
    Fixture f;
    GenSymbol* v = f.symbol("_v", C_EXT, kInt, 16);
    GenSymbol* c = f.symbol("_c", C_EXT, kIntArray, 200 * 16);
    GenSymbol* w = f.symbol("_w", C_EXT, kInt, 16);
    v->section = c->section = w->section = "\"vars\"";
    declare_storage(f.ctx, *v);
    set_page(f.ctx, *c, true);
    declare_storage(f.ctx, *w);
    EXPECT_EQ(f.written(), "C_v\t.usect\t\"vars\",1,1\nC_w\t.usect\t\"vars\",1\n");
    sym_def_page(f.ctx, *c, true);
    EXPECT_EQ(f.ctx.errors, 0);
    EXPECT_EQ(f.ctx.data_state.placed["_w"].offset, 1);
    EXPECT_EQ(f.ctx.data_state.placed["_c"].offset, 0);
    EXPECT_NE(f.ctx.data_state.placed["_c"].section, f.ctx.data_state.placed["_v"].section);
    EXPECT_TRUE(ldpk_for(f.ctx, v, 0, 0, true));
    EXPECT_TRUE(ldpk_for(f.ctx, c, 0, 0, true));
    // _w shares a page with _v, but the load for _c came between, so the page has to be loaded
    // again.
    EXPECT_TRUE(ldpk_for(f.ctx, w, 0, 0, true));
}

TEST(SetPage, WithoutLayoutNothingIsPlacedOrBlocked) {
    Fixture f;
    f.ctx.opt.no_layout = true;
    GenSymbol* l = f.symbol("_l", C_EXT, kLong, 32);
    declare_storage(f.ctx, *l);
    EXPECT_EQ(f.written(), "C\t.bss\t_l,2\n");
    EXPECT_TRUE(f.ctx.data_state.placed.empty());
}

TEST(SymDefPage, DefinedReferencesBecomeDefinitionsAndAMissingSectionIsAnError) {
    Fixture f;
    f.ctx.source_name = "\"m.c\"";
    f.placed("_a", kInt, 16);
    // A second symbol object with the same name: the definition is found by name, and the
    // reference takes over a defining class, C_EXTREF becoming C_EXT and, below, C_USTATIC
    // becoming C_STAT.
    GenSymbol* ref = f.symbol("_a", C_EXTREF, kInt, 16);
    sym_def_page(f.ctx, *ref, false);
    EXPECT_EQ(ref->storage_class, C_EXT);
    GenSymbol* us = f.symbol("_u", C_USTATIC, kInt, 16);
    f.placed("_u", kInt, 16);
    sym_def_page(f.ctx, *us, false);
    EXPECT_EQ(us->storage_class, C_STAT);
    GenSymbol* lost = f.symbol("_z", C_EXT, kInt, 16);
    // This symbol never went through set_page, so no entry exists for its section. The section
    // name carries its own quotes, which is why the message shows them doubled.
    lost->section = "\"none\"";
    testing::internal::CaptureStdout();
    sym_def_page(f.ctx, *lost, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              ">> \"m.c\": COMPILER ERROR: cannot find symbol section entry \"\"none\"\" in sym_def_page\n");
    EXPECT_EQ(f.ctx.errors, 1);
}

// Qualifier bits sit at the same shifts as the type levels they belong to. After the array levels
// are dropped, a remaining pointer level decides by its own const bit, otherwise the base type
// does. So int * const[] is const through the bit at shift 6, while const int *[] is not, since
// only what it points to is const.
TEST(ConstObject, ArrayLevelsRemovedThenPointerOrBase) {
    struct Row {
        std::uint32_t type, qual;
        bool is_const;
    };
    const Row rows[] = {
        {T_INT, Q_CONST, true},                              // const int
        {T_INT, 0, false},                                   // int
        {T_INT | D_ARY << 4, Q_CONST, true},                 // const int[]
        {T_INT | D_PTR << 4, Q_CONST, false},                // const int *
        {T_INT | D_PTR << 4, Q_CONST << 4, true},            // int * const
        {T_INT | D_ARY << 4 | D_PTR << 6, Q_CONST << 6, true},  // int * const[]
        {T_INT | D_ARY << 4 | D_PTR << 6, Q_CONST, false},   // const int *[]
        {T_INT | D_ARY << 4 | D_ARY << 6, Q_CONST, true},    // const int[][]
    };
    for (const Row& r : rows) EXPECT_EQ(is_const_object(r.type, r.qual), r.is_const) << r.type << " " << r.qual;
}

TEST(SymDirective, TextsByClass) {
    struct Row {
        const char* name;
        int cls;
        std::uint32_t type;
        long offset, size;
        std::vector<std::uint32_t> dims;
        const char* text;
    };
    // The third number of a .sym line is the type word: T_INT is 4 and an array level at shift 4
    // adds 48, giving 52; a second level adds 192, giving 244. Dimensions follow an empty tag
    // field, stop at the first zero ({2, 0, 3} gives 2) and end after four. An argument's offset
    // gets LF and the function number appended, a parameter copy's does not. A name is cut at $$
    // while its label stays whole, and a function's size is written as 0.
    const Row rows[] = {
        {"_a", C_EXT, T_INT | D_ARY << 4, 0, 160, {10}, "\nC\t.sym\t_a,_a,52,2,160,,10\n"},
        {"_a", C_ARG, T_INT, -3, 16, {}, "C\t.sym\t_a,-3+LF1,4,9,16\n"},
        {"_x$$3", C_STAT, T_INT, 0, 16, {}, "\nC\t.sym\t_x,_x$$3,4,3,16\n"},
        {"L$1", C_STAT, T_INT, 0, 16, {}, ""},
        {"_e", C_EXTREF, T_LONG, 0, 32, {}, "\nC\t.sym\t_e,0,5,2,32\n"},
        {"_f", C_EXT, T_INT | D_FCN << 4, 0, 16, {}, "\nC\t.sym\t_f,_f,36,2,0\n"},
        {"_n", C_AUTO, T_INT, 4, 16, {}, "C\t.sym\t_n,4,4,1,16\n"},
        {"_c", kCoveringClass, T_INT, 2, 16, {}, "C\t.sym\t_c,2,4,1,16\n"},
        {"_p", kParamCopyClass, T_INT, -3, 16, {}, "C\t.sym\t_p,-3,4,9,16\n"},
        {"_I", C_TPDEF, T_INT, 0, 16, {}, "C\t.sym\t_I,0,4,13,16\n"},
        {"_b", C_FIELD, T_UINT, 5, 4, {}, "C\t.member\t_b,5,14,18,4\n"},
        {"_m", C_MOS, T_INT | D_ARY << 4 | D_ARY << 6, 16, 96, {2, 0, 3}, "C\t.member\t_m,16,244,8,96,,2\n"},
        {"_g", C_EXT, T_INT | D_ARY << 4, 0, 16, {1, 2, 3, 4, 5}, "\nC\t.sym\t_g,_g,52,2,16,,1,2,3,4\n"},
        {"_T", C_STRTAG, T_STRUCT, 0, 48, {}, "\nC\t.stag\t_T,48\n"},
        {"_U", C_UNTAG, T_UNION, 0, 32, {}, "\nC\t.utag\t_U,32\n"},
        {"_E", C_ENTAG, T_ENUM, 0, 16, {}, "\nC\t.etag\t_E,16\n"},
        {".eos", C_EOS, T_STRUCT, 0, 48, {}, "C\t.eos\n"},
        {"_s", C_USTATIC, T_INT, 0, 16, {}, ""},
    };
    for (const Row& r : rows) {
        GenSymbol s;
        s.name = r.name;
        s.storage_class = r.cls;
        s.type = r.type;
        s.offset = r.offset;
        s.size = r.size;
        s.dims = r.dims;
        // Starting from true shows that the call itself clears the flag for symbols that are not
        // registers.
        bool reg = true;
        EXPECT_EQ(sym_directive_text(s, 1, "", reg), r.text) << r.name;
        EXPECT_FALSE(reg);
    }
    GenSymbol tag, t, label, r;
    tag.name = "_T";
    t.name = "_t";
    t.storage_class = C_EXT;
    t.type = T_STRUCT;
    t.size = 48;
    t.tag = &tag;
    bool reg = true;
    EXPECT_EQ(sym_directive_text(t, 1, "", reg), "\nC\t.sym\t_t,_t,8,2,48,_T\n");
    label.name = "_out";
    label.storage_class = C_LABEL;
    // A label's value is the text passed as third argument, here L7, rather than its own name.
    EXPECT_EQ(sym_directive_text(label, 2, "L7", reg), "\nC\t.sym\t_out,L7,0,6,0\n");
    r.name = "_r";
    r.storage_class = C_REG;
    // A register variable yields no text; the flag left true is what tells the caller why.
    EXPECT_EQ(sym_directive_text(r, 1, "", reg), "");
    EXPECT_TRUE(reg);
}

TEST(DebugDirective, LinesOnlyWhenTheyChangeAndNothingWithoutO) {
    Fixture f;
    debug_directive(f.ctx, kDebugLine, 3);
    EXPECT_EQ(f.written(), "");
    f.ctx.opt.debug_directives = true;
    // Set to a value no line has, so that the first 3 counts as a change whatever the earlier call
    // left behind.
    f.ctx.fn.last_line = -1;
    // The repeated 3 and the 0 write nothing. The last 3 is written again because only the latest
    // line is compared, and that is 4 by then.
    for (long line : {3, 3, 0, 4, 3}) debug_directive(f.ctx, kDebugLine, line);
    debug_directive(f.ctx, kDebugFuncBegin, 12);
    debug_directive(f.ctx, kDebugBlockBegin, 2);
    debug_directive(f.ctx, kDebugBlockEnd, 5);
    f.ctx.fn.frame_size = 2;
    // Register 6 marked as used becomes bit 6 of the mask in .endfunc, 40 in hexadecimal; the
    // frame size of 2 follows it.
    f.ctx.regs[6].flags = kUsedInFunction;
    debug_directive(f.ctx, kDebugFuncEnd, 20);
    EXPECT_EQ(f.written(),
              "C\t.line\t3\nC\t.line\t4\nC\t.line\t3\n\nC\t.func\t12\nC\t.block\t2\nC\t.endblock\t5\n"
              "\nC\t.endfunc\t20,000000040H,2\n");
}

TEST(StringPool, SameBytesShareAnEntry) {
    EmitContext ctx;
    // The explicit length keeps the zero bytes, which a plain C string would lose. Entries match
    // on all their bytes, so "ab" with one zero and with two are different strings.
    EXPECT_EQ(string_pool_index(ctx, std::string("ab\0", 3)), 0);
    EXPECT_EQ(string_pool_index(ctx, std::string("a\0", 2)), 1);
    EXPECT_EQ(string_pool_index(ctx, std::string("ab\0", 3)), 0);
    EXPECT_EQ(string_pool_index(ctx, std::string("ab\0\0", 4)), 2);
}

// Printable runs are quoted and other bytes are written as numbers. A double quote becomes 34
// because it would end the quoted text. The run of 100 characters is split after 58, and the
// closing zero joins the line with the remaining 42.
TEST(StringPool, ByteLines) {
    struct Row {
        std::string bytes;
        std::string text;
    };
    const std::string x58(58, 'x'), x42(42, 'x');
    const Row rows[] = {
        {std::string("ab\0", 3), "\t.byte\t\"ab\",0\n"},
        {std::string("a\"b\0", 4), "\t.byte\t\"a\",34,\"b\",0\n"},
        {std::string("\t\n\0", 3), "\t.byte\t9,10,0\n"},
        {std::string("\0", 1), "\t.byte\t0\n"},
        {x58 + x42 + std::string("\0", 1), "\t.byte\t\"" + x58 + "\"\n\t.byte\t\"" + x42 + "\",0\n"},
    };
    for (const Row& r : rows) EXPECT_EQ(string_bytes_text(r.bytes), r.text);
}

// The result has one digit before the point, no trailing zeros, no plus sign and a lower-case e,
// and the point stays even with nothing after it. An exponent of zero is dropped: in 0.25e1 moving
// the point one place right lowers the exponent from 1 to 0, which leaves 2.5.
TEST(FloatText, Normalised) {
    const std::pair<const char*, const char*> rows[] = {
        {"123.45", "1.2345e2"}, {"0.0012", "1.2e-3"}, {"100", "1.e2"},
        {"1.50", "1.5"},        {"0.0", "0."},        {"-2.5e3", "-2.5e3"},
        {"+7", "7."},           {"1.0000000000000000e+02", "1.e2"},
        {"2.5E-1", "2.5e-1"},   {"0.25e1", "2.5"},
    };
    for (const auto& [in, out] : rows) EXPECT_EQ(normalize_float_text(in), out) << in;
}

}  // namespace
}  // namespace kv::codegen
