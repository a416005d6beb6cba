/*
 * Checks the linker's reading stages from the bottom up: numbers and tokens, the grammar's
 * numbering, expressions, the symbol table and the intake of object files. Many tests are tables
 * of cases, and a case that needs a LinkContext gets a new one, so symbols, assignments and the
 * highest message severity don't carry over to the next. That severity, 0 for a clean run, is what
 * the tests compare where errors matter. The two fuzz tests at the end feed random or damaged
 * input to parsing and loading, and accept either a normal return or a ProgramExit with status 1.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "common/alloc.hpp"
#include "link/archive_load.hpp"
#include "link/input.hpp"

#include "link/cmdfile.hpp"
#include "link/context.hpp"
#include "link/expr.hpp"
#include "link/scanner.hpp"
#include "link/symbols.hpp"
#include "link/tokens.hpp"
#include "parse/lalr/lalr.hpp"

namespace {

using namespace kv::link;

TEST(ScanNumber, Forms) {
    // used is how many characters the number took. "0791" is octal up to the 9, giving 7 from 2
    // characters, while "08" has no octal digit after its zero and is read as decimal 8. "0xg"
    // yields only the leading 0. Values wrap at 32 bits: 4294967296 becomes 0, with its 10
    // characters used.
    struct Case {
        const char* text;
        std::uint32_t value;
        std::size_t used;
    } cases[] = {
        {"0x1F", 31, 4},  {"1Fh", 31, 3},   {"037", 31, 3},   {"37q", 31, 3},
        {"31", 31, 2},    {"08", 8, 2},     {"0791", 7, 2},   {"12ab", 12, 2},
        {"0", 0, 1},      {"0xg", 0, 1},    {"0X1F", 0, 1},   {"1fq", 1, 1},
        {"777Q", 511, 4}, {"019", 1, 2},    {"10H", 16, 3},   {"0x", 0, 1},
        {"4294967296", 0, 10}, {"0x100000001", 1, 11}, {"4294967295", 0xFFFFFFFF, 10},
    };
    for (const auto& c : cases) {
        auto n = scan_number_text(c.text);
        ASSERT_TRUE(n) << c.text;
        EXPECT_EQ(n->value, c.value) << c.text;
        EXPECT_EQ(n->used, c.used) << c.text;
    }
    // Without a leading digit there is no number and the result is empty, even for "abc", whose
    // letters are hexadecimal digits. A sign isn't part of a number; the scanner hands out the
    // minus as T_MINUS.
    EXPECT_FALSE(scan_number_text("abc"));
    EXPECT_FALSE(scan_number_text(""));
    EXPECT_FALSE(scan_number_text("-1"));
}

struct Tok {
    int tok;
    std::string text;  // NAME text, or the number for LONGINT
    // Defaults to 1 so that the tables name a line only for tokens after a newline; operator==
    // compares it too.
    int line = 1;
    bool operator==(const Tok&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Tok& t) {
    return os << "{" << t.tok << ",'" << t.text << "'," << t.line << "}";
}

// Collects the tokens up to T_END, which is left out. errors receives the highest message
// severity, not a count. state is set before the first token: 1 turns words such as len, o and
// fill into keywords, 0 leaves them names.
std::vector<Tok> scan(const std::string& text, int state, int* errors = nullptr) {
    LinkContext ctx;
    Scanner s(ctx, text);
    s.state = state;
    std::vector<Tok> out;
    TokenValue v;
    for (int t; (t = s.next(v)) != T_END;) {
        std::string x = t == T_NAME ? v.text : t == T_LONGINT ? std::to_string(v.num) : "";
        out.push_back({t, x, v.line});
    }
    if (errors) *errors = ctx.messages.highest;
    return out;
}

TEST(Scanner, Tokens) {
    // Blanks decide whether / and : belong to a name: "x/2" is one NAME but "x / 2" is three
    // tokens, and "a:b" stays whole while "a: b" splits. Quotes turn a keyword such as MEMORY into
    // a plain name.
    struct Case {
        const char* text;
        int state;
        std::vector<Tok> tokens;
    } cases[] = {
        {"a/b.obj", 0, {{T_NAME, "a/b.obj"}}},
        {"x / 2", 0, {{T_NAME, "x"}, {T_DIV, ""}, {T_LONGINT, "2"}}},
        {"x/2", 0, {{T_NAME, "x/2"}}},
        {"PROG: o", 0, {{T_NAME, "PROG"}, {T_COLON, ""}, {T_NAME, "o"}}},
        {"PROG: o", 1, {{T_NAME, "PROG"}, {T_COLON, ""}, {T_ORG, ""}}},
        {"len l length LENGTH f o org origin ORIGIN", 0,
         {{T_NAME, "len"}, {T_NAME, "l"}, {T_NAME, "length"}, {T_NAME, "LENGTH"}, {T_NAME, "f"},
          {T_NAME, "o"}, {T_NAME, "org"}, {T_NAME, "origin"}, {T_NAME, "ORIGIN"}}},
        {"len l length LENGTH f fill FILL o org origin ORIGIN", 1,
         {{T_LEN, ""}, {T_LEN, ""}, {T_LEN, ""}, {T_LEN, ""}, {T_MFILL, ""}, {T_MFILL, ""},
          {T_MFILL, ""}, {T_ORG, ""}, {T_ORG, ""}, {T_ORG, ""}, {T_ORG, ""}}},
        {"\"MEMORY\" MEMORY Memory", 0, {{T_NAME, "MEMORY"}, {T_MEMORY, ""}, {T_NAME, "Memory"}}},
        {"\"a b\"c \"open", 0, {{T_NAME, "a b"}, {T_NAME, "c"}, {T_NAME, "open"}}},
        {"12ab 0791", 0, {{T_LONGINT, "12"}, {T_NAME, "ab"}, {T_LONGINT, "7"}, {T_LONGINT, "91"}}},
        {". .text .=", 0, {{T_DOT, ""}, {T_NAME, ".text"}, {T_DOT, ""}, {T_EQ, ""}}},
        {"a:b a: b :x", 0,
         {{T_NAME, "a:b"}, {T_NAME, "a"}, {T_COLON, ""}, {T_NAME, "b"}, {T_NAME, ":x"}}},
        {"$fill[1]\\x_y", 0, {{T_NAME, "$fill[1]\\x_y"}}},
        {"<= << < >= >> > == = != ! && & || | ~ %", 0,
         {{T_LE, ""}, {T_LSHIFT, ""}, {T_LT, ""}, {T_GE, ""}, {T_RSHIFT, ""}, {T_GT, ""},
          {T_EQEQ, ""}, {T_EQ, ""}, {T_NE, ""}, {T_NOT, ""}, {T_ANDAND, ""}, {T_AND, ""},
          {T_OROR, ""}, {T_OR, ""}, {T_BNOT, ""}, {T_PCT, ""}}},
        {"+= -= *= /= + - * ( ) { } ; ,", 0,
         {{T_PLUSEQ, ""}, {T_MINUSEQ, ""}, {T_MULTEQ, ""}, {T_DIVEQ, ""}, {T_PLUS, ""},
          {T_MINUS, ""}, {T_MULT, ""}, {T_LPAREN, ""}, {T_RPAREN, ""}, {T_LBRACE, ""},
          {T_RBRACE, ""}, {T_SEMICOL, ""}, {T_COMMA, ""}}},
        {"x /* one */ y /* two\n three */ z\n\tw", 0,
         {{T_NAME, "x"}, {T_NAME, "y"}, {T_NAME, "z", 2}, {T_NAME, "w", 3}}},
        {"-o prog.out", 0, {{T_MINUS, ""}, {T_NAME, "o"}, {T_NAME, "prog.out"}}},
        {"GROUP UNION SECTIONS align ALIGN Align type TYPE", 0,
         {{T_GROUP, ""}, {T_UNION, ""}, {T_SECTIONS, ""}, {T_ALIGN, ""}, {T_ALIGN, ""},
          {T_NAME, "Align"}, {T_STYPE, ""}, {T_STYPE, ""}}},
        {"a\0b\nc", 0, {{T_NAME, "a"}, {T_NAME, "c", 2}}},
        {"x\r\ny", 0, {{T_NAME, "x"}, {T_NAME, "y", 2}}},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        if (text == "a") text = std::string("a\0b\nc", 5);
        int errors = 0;
        EXPECT_EQ(scan(text, c.state, &errors), c.tokens) << c.text;
        EXPECT_EQ(errors, 0) << c.text;
    }
}

TEST(Scanner, IllegalCharacterIsSkippedWithAnError) {
    int errors = 0;
    auto toks = scan("a @ b", 0, &errors);
    EXPECT_EQ(toks, (std::vector<Tok>{{T_NAME, "a"}, {T_NAME, "b"}}));
    EXPECT_EQ(errors, 1);
}

TEST(Scanner, VeryLongLinesAreReadWhole) {
    std::string name(5000, 'n');
    std::string junk(3000, '@');
    int errors = 0;
    auto toks = scan(name + " " + junk + " x", 0, &errors);
    // The 3000 illegal characters produce no token, so only the 5000-letter name and the final x
    // remain.
    ASSERT_EQ(toks.size(), 2u);
    EXPECT_EQ(toks[0].text, name);
    EXPECT_EQ(toks[1].text, "x");
}

// The token names of the grammar agree with the scanner's numbers.
TEST(Grammar, TokenNumbers) {
    struct Case {
        int tok;
        const char* name;
    } cases[] = {{T_NAME, "NAME"}, {T_LONGINT, "LONGINT"}, {T_MFILL, "MFILL"}, {T_DIVEQ, "DIVEQ"},
                 {T_UMINUS, "UMINUS"}, {T_PASS, "PASS"}, {T_ATTR, "ATTR"}, {T_SEMICOL, "SEMICOL"}};
    for (const auto& c : cases) EXPECT_EQ(kv::lalr::token_name(kGrammarTables, c.tok), c.name);
    // Rules are addressed by number, so adding or moving one in the grammar shifts these
    // expectations. A number past the last rule, 161, gives a fixed text.
    EXPECT_EQ(kv::lalr::rule_text(kGrammarTables, 1), "wholefile : cmds");
    EXPECT_EQ(kv::lalr::rule_text(kGrammarTables, 114), "assnment : ename assnop expr exend");
    EXPECT_EQ(kv::lalr::rule_text(kGrammarTables, 154), "flagstmt : MINUS filename");
    EXPECT_EQ(kv::lalr::rule_text(kGrammarTables, 160), "opt_eq : /* empty */");
    EXPECT_EQ(kv::lalr::rule_text(kGrammarTables, 161), "term : PHY LPAREN expr RPAREN");
    EXPECT_EQ(kv::lalr::rule_text(kGrammarTables, 162), "-no such reduction-");
}

// value is compared only when errors is 0; the other cases check the severity alone.
struct Value {
    const char* text;
    std::int32_t value;
    int errors;  // highest severity after the run
};

TEST(Expressions, GlobalValues) {
    // Arithmetic is 32-bit and wraps: 0x7fffffff + 1 is INT32_MIN, and INT32_MIN / -1 gives
    // INT32_MIN again. A shift by 33 acts as a shift by 1, hence 1 << 33 is 2. Division truncates
    // toward zero, so -7 / 2 is -3. Comparisons don't chain, which makes 1 < 2 < 3 an error, and
    // outside a section neither . nor ALIGN has a location to work from.
    const Value cases[] = {
        {"x = 0x100 + 2 * 3;", 262, 0},
        {"x = 1 < 2 && 3;", 1, 0},
        {"x = -8 >> 1;", -4, 0},
        {"x = 1 << 33;", 2, 0},
        {"x = 5 - 3 - 1;", 1, 0},
        {"x = 2 + 3 * 4 - 6 / 2;", 11, 0},
        {"x = 1 | 6 & 3;", 3, 0},
        {"x = 0 || 0 && 1;", 0, 0},
        {"x = 1 || 0 && 0;", 1, 0},
        {"x = 7 % 3 * 2;", 2, 0},
        {"x = -7 / 2;", -3, 0},
        {"x = ~0;", -1, 0},
        {"x = !5 + !0;", 1, 0},
        {"x = (1 + 2) * 3;", 9, 0},
        {"x = 3 == 3;", 1, 0},
        {"x = 3 != 3;", 0, 0},
        {"x = 2 >= 3;", 0, 0},
        {"x = 2 <= 3;", 1, 0},
        {"x = 0x7fffffff + 1;", INT32_MIN, 0},
        {"x = (0 - 0x7fffffff - 1) / -1;", INT32_MIN, 0},
        {"x = (0 - 0x7fffffff - 1) % -1;", 0, 0},
        {"x = 7 / 0;", 0, 1},
        {"x = 7 % 0;", 0, 1},
        {"x = 5; x += 2;", 7, 0},
        {"x = 5; x -= 2;", 3, 0},
        {"x = 5; x *= 2;", 10, 0},
        {"x = 9; x /= 2;", 4, 0},
        {"x = 4; y = x + 1; x = y * 2;", 10, 0},
        {"x = ALIGN(16);", 0, 1},
        {"x = .;", 0, 1},
        {"x = y;", 0, 1},
        {"x = PHY(y);", 0, 1},
        {"x = 1 < 2 < 3;", 0, 1},
    };
    for (const auto& c : cases) {
        LinkContext ctx;
        // Parsing records the assignments and do_global_assignments performs them in the order
        // written. So x = 4; y = x + 1; x = y * 2 ends with 10, as y takes 5 from the first x.
        parse_command_text(ctx, c.text, "t.cmd");
        do_global_assignments(ctx);
        GlobalSymbol* x = ctx.symbols.lookup("x");
        if (c.errors == 0) {
            ASSERT_TRUE(x) << c.text;
            EXPECT_EQ(x->final_value, c.value) << c.text;
            // -1 is the COFF section number of an absolute symbol, one that belongs to no section.
            EXPECT_EQ(x->sym.scnum, -1) << c.text;
        }
        EXPECT_EQ(ctx.messages.highest, c.errors) << c.text;
    }
}

// Inside a section the location counter is known: ALIGN rounds it up,
// DOT is its value, and PHY is refused there.
TEST(Expressions, SectionContext) {
    // ALIGN(16) takes 0x105 up to the next multiple, 0x110, and leaves 0x110 itself where it is.
    struct Case {
        const char* text;
        std::int32_t dot;
        std::int32_t value;
        int errors;
    } cases[] = {
        {". = ALIGN(16);", 0x105, 0x110, 0},
        {". = ALIGN(16);", 0x110, 0x110, 0},
        {". = . + 4;", 0x105, 0x109, 0},
        {"x = PHY(x);", 0, 0, 1},
    };
    for (const auto& c : cases) {
        LinkContext ctx;
        parse_command_text(ctx, c.text, "t.cmd");
        ASSERT_EQ(ctx.assignments.size(), 1u) << c.text;
        EvalState st;
        st.dot = c.dot;
        // The root of the tree is the assignment and its right child the expression. Evaluating
        // that child directly lets the test supply the location counter through st.
        std::int32_t v = cmd_evaluate(ctx, ctx.assignments[0].tree->right, st);
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(ctx.messages.highest, c.errors) << c.text;
    }
}

// Trees as deep as the input is long are evaluated, copied and given
// their location counters without recursion: spines to the left (as the
// grammar builds sums), to the right and through unary operators, far
// deeper than any stack would hold by recursion.
TEST(Expressions, DeepTrees) {
    constexpr int kDepth = 300000;
    // Expected results follow from the depth of 300000. The sum has one leaf more than inner
    // nodes, 300001. The nested subtraction alternates 0, 1, 0, 1 as levels are added and, the
    // depth being even, ends at 1. Pairs of unary minus or ~ cancel, so an even depth gives back
    // the leaf's 1.
    struct Case {
        const char* what;
        int op;  // of each inner node
        bool left_spine;
        std::int32_t value;
    } cases[] = {
        {"1+1+...+1", T_PLUS, true, kDepth + 1},
        {"1-(1-(...-(1)))", T_MINUS, false, (kDepth + 1) % 2},
        {"-(-(...(1)))", T_UMINUS, true, kDepth % 2 ? -1 : 1},
        {"~~...~1", T_BNOT, true, kDepth % 2 ? -2 : 1},
    };
    for (const auto& c : cases) {
        LinkContext ctx;
        CmdExpr* t = cmd_constant_node(ctx, 1);
        // Each round puts the tree so far under a new root, so the building itself needs no
        // recursion either.
        for (int i = 0; i < kDepth; ++i) {
            if (c.op == T_UMINUS || c.op == T_BNOT) t = cmd_make_node(ctx, c.op, t, nullptr);
            else if (c.left_spine) t = cmd_make_node(ctx, c.op, t, cmd_constant_node(ctx, 1));
            else t = cmd_make_node(ctx, c.op, cmd_constant_node(ctx, 1), t);
        }
        EvalState st;
        EXPECT_EQ(cmd_evaluate(ctx, t, st), c.value) << c.what;
        EvalState st2;
        EXPECT_EQ(cmd_evaluate(ctx, cmd_copy_tree(ctx, t), st2), c.value) << c.what;
        EXPECT_EQ(ctx.messages.highest, 0) << c.what;
    }
}

TEST(SymbolTable, HashAndNames) {
    EXPECT_EQ(linker_hash(""), 0u);
    EXPECT_EQ(linker_hash("_main"), 873u);  // 1069860 % 1021
    // Characters count as signed values: the byte 0xff is -1, which is 4294967295 in 32 bits and
    // leaves 107 modulo 1021. Taken as unsigned it would give 255, another chain.
    EXPECT_EQ(linker_hash("\xff"), (4294967295u) % 1021);
    LinkContext ctx;
    // The last three names agree in their first 8 characters, the length a COFF symbol entry holds
    // in place. Comparing only those 8 would merge them and bring the count below 4.
    for (const char* n : {"abcdefg", "abcdefgh", "abcdefghi", "abcdefgh2"}) {
        SymbolImage s;
        s.name = n;
        makesym(ctx, s, nullptr);
    }
    EXPECT_EQ(ctx.symbols.count(), 4u);
    for (const char* n : {"abcdefg", "abcdefgh", "abcdefghi", "abcdefgh2"}) {
        ASSERT_TRUE(ctx.symbols.lookup(n)) << n;
        EXPECT_EQ(ctx.symbols.lookup(n)->sym.name, n);
    }
    EXPECT_FALSE(ctx.symbols.lookup("abcdef"));
}

// Relocations that name a global move to its reference list; those that
// name a static in a section become references between the sections.
// Names that fall into one hash chain: "ab" (97 * 10 + 98 = 1068),
// "bX" (98 * 10 + 88), "cN" and "dD" all give 1068 % 1021 = 47. The chain
// keeps them oldest first, and the index beside it finds each one itself,
// however many share the chain.
TEST(SymbolTable, CollidingNamesKeepTheirChain) {
    const char* names[] = {"cN", "bX", "ab", "dD"};
    for (const char* n : names) EXPECT_EQ(linker_hash(n), 47u) << n;
    LinkContext ctx;
    std::int32_t value = 0;
    for (const char* n : names) {
        SymbolImage s;
        s.name = n;
        // Distinct values, 1 to 4 in order of entry, let the loop below tell that a lookup
        // returned this name's record and not a neighbour's.
        s.value = ++value;
        s.scnum = -1;
        makesym(ctx, s, nullptr);
    }
    const auto& chain = ctx.symbols.chain(47);
    ASSERT_EQ(chain.size(), 4u);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        EXPECT_EQ(chain[i]->sym.name, names[i]);
        GlobalSymbol* g = ctx.symbols.lookup(names[i]);
        ASSERT_TRUE(g) << names[i];
        EXPECT_EQ(g, chain[i]) << names[i];
        EXPECT_EQ(g->sym.value, static_cast<std::int32_t>(i + 1)) << names[i];
    }
    // Another name of the chain, not entered; entering one again adds no record.
    EXPECT_EQ(linker_hash("elb"), 47u);  // (101 * 10 + 108) * 10 + 98 = 11278
    EXPECT_FALSE(ctx.symbols.lookup("elb"));
    SymbolImage again;
    again.name = "bX";
    makesym(ctx, again, nullptr);
    EXPECT_EQ(ctx.symbols.count(), 4u);
    EXPECT_EQ(ctx.symbols.chain(47).size(), 4u);
}

// A section's references are kept once each, in the order first made,
// whether the list is short (searched) or long (a set beside it).
TEST(Intake, SectionReferencesOnceInOrder) {
    // The vector gets its full size here and must not grow later, as section_refs keeps pointers
    // to its elements.
    std::vector<InputSection> to(40);
    InputSection from;
    // 7 and 40 share no factor, so i * 7 % 40 reaches each section once per round, in the order 0,
    // 7, 14, 21, 28, 35, 2 and so on. The 80 calls of the later two rounds must add nothing.
    for (int round = 0; round < 3; ++round)
        for (std::size_t i = 0; i < to.size(); ++i) add_section_reference(from, to[(i * 7) % to.size()]);
    ASSERT_EQ(from.section_refs.size(), to.size());
    for (std::size_t i = 0; i < to.size(); ++i) EXPECT_EQ(from.section_refs[i], &to[(i * 7) % to.size()]) << i;
}

TEST(Intake, RelocationReferences) {
    namespace coff = kv::coff;
    coff::CoffObject obj;
    for (const char* name : {".text", ".data"}) {
        coff::CoffSection sec;
        coff::set_section_name(obj, sec, name);
        sec.header.s_size = 2;
        sec.data.assign(4, 0);
        obj.sections.push_back(sec);
    }
    // sec counts from 0 in obj.sections; index is a position in the symbol table filled further
    // down, 0 for _g and 1 for st.
    auto reloc = [&](int sec, std::uint32_t index) {
        coff::CoffRelocation r;
        r.r_symndx = index;
        r.r_type = coff::R_WORD16;
        obj.sections[sec].relocs.push_back(r);
    };
    reloc(0, 0);
    reloc(0, 1);
    reloc(0, 1);
    // 0xFFFFFFFF names no symbol here, so this relocation must leave no reference behind; the
    // check that sections[1] has none rests on it.
    reloc(1, 0xFFFFFFFF);
    // Section number 0 marks _g as undefined in this object, and 2 places st in .data, since COFF
    // numbers sections from 1.
    for (auto [name, scnum, sclass] : {std::tuple{"_g", 0, coff::C_EXT}, {"st", 2, coff::C_STAT}}) {
        coff::CoffSymbolEntry e;
        e.sym.n_scnum = static_cast<std::int16_t>(scnum);
        e.sym.n_sclass = sclass;
        e.sym.n_type = 4;
        coff::set_symbol_name(obj, e, name);
        obj.symbols.push_back(e);
    }
    coff::layout_object(obj);
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(coff::write_object(obj, bytes, error)) << error;

    LinkContext ctx;
    load_object(ctx, bytes, "a.obj", "");
    ASSERT_EQ(ctx.inputs.size(), 1u);
    InputFile& f = ctx.inputs.front();
    ASSERT_EQ(f.sections.size(), 2u);
    GlobalSymbol* g = ctx.symbols.lookup("_g");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->refs, (std::vector<InputSection*>{f.sections[0]}));
    // Two relocations in .text name st, yet they make a single reference to .data.
    EXPECT_EQ(f.sections[0]->section_refs, (std::vector<InputSection*>{f.sections[1]}));
    EXPECT_TRUE(f.sections[1]->section_refs.empty());
    EXPECT_TRUE(f.pending_refs.empty());
}

// Standard output goes to /dev/null while a fuzz run prints its messages,
// and the run works in a folder of its own: a fatal message removes the
// file of the output name, whatever a random "-o" made it.
class QuietStdout {
public:
    QuietStdout() {
        // mkdtemp writes the generated name over the X characters, so this must be a writable
        // array, not a pointer to a literal.
        char dir[] = "/tmp/link_fuzz_XXXXXX";
        // dir_ is set only when all three steps succeeded; left empty, it tells the destructor not
        // to touch any folder.
        if (mkdtemp(dir) && getcwd(cwd_, sizeof cwd_) && chdir(dir) == 0) dir_ = dir;
        // Text still buffered has to be written before descriptor 1 changes, or it would end up in
        // /dev/null.
        std::fflush(stdout);
        saved_ = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout() {
        // Flushing first sends what the run left in the buffer to /dev/null; after the dup2 it
        // would appear on the real output.
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        // The process leaves the folder before it is removed; if it can't get back, the folder
        // stays.
        if (!dir_.empty() && chdir(cwd_) == 0) std::filesystem::remove_all(dir_);
    }

private:
    int saved_;
    char cwd_[4096] = {};
    std::string dir_;
};

// Random command files from the language's own words: every run ends in
// a parse or a fatal message, never a crash (the test build runs under
// the sanitizers).
TEST(Fuzz, CommandLanguage) {
    const char* words[] = {
        "MEMORY", "SECTIONS", "GROUP", "UNION", "{", "}", "(", ")", ":", ";", ",", "=", "+=", "-=",
        "*=", "/=", "+", "-", "*", "/", "%", "<<", ">>", "<", ">", "<=", ">=", "==", "!=", "&", "|",
        "&&", "||", "!", "~", ".", "PAGE", "0", "1", "0x40", "017", "8h", "o", "l", "f", "org",
        "len", "fill", "attr", "(RW)", "RWX", "align", "block", "load", "run", "type", "DSECT",
        "COPY", "NOLOAD", "PASS", "PHY", "ALIGN", "x", "y", ".text", "\"q w\"", "\n", "\n",
        "/*", "*/", "-heap", "-stack", "-o", "-e", "-u", "-g", "-w", "-x", "-lzz_none", "@",
        "len", "4294967295", "-vs", "-q", "-c",
    };
    // A fixed seed gives the same 3000 texts in each run, so a failing round can be repeated.
    std::mt19937 rng(12345);
    QuietStdout quiet;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        int n = static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i) {
            text += words[rng() % std::size(words)];
            // One time in four no blank follows, which lets neighbours merge into other tokens: <
            // and < become <<.
            text += rng() % 4 == 0 ? "" : " ";
        }
        LinkContext ctx;
        try {
            parse_command_text(ctx, text, "fuzz.cmd");
            do_global_assignments(ctx);
        } catch (const kv::ProgramExit& e) {
            // A fatal message arrives as a ProgramExit; another type of exception isn't caught
            // here and fails the test.
            EXPECT_EQ(e.status, 1);
        }
    }
}

// A small valid object, then every byte of it changed at random: each
// result is read or refused with a message.
TEST(Fuzz, ObjectBytes) {
    namespace coff = kv::coff;
    coff::CoffObject obj;
    coff::CoffSection sec;
    // Longer than the 8 characters a COFF section header holds in place, as is the second symbol
    // name below, so the changed bytes can also hit the way long names are stored.
    coff::set_section_name(obj, sec, ".a_long_section");
    sec.header.s_size = 2;
    sec.data.assign(4, 0);
    coff::CoffRelocation r;
    r.r_symndx = 0;
    r.r_type = coff::R_WORD16;
    sec.relocs.push_back(r);
    obj.sections.push_back(sec);
    for (const char* name : {"_short", "_a_much_longer_name"}) {
        coff::CoffSymbolEntry e;
        e.sym.n_scnum = 1;
        e.sym.n_sclass = coff::C_EXT;
        e.sym.n_type = 0x24;
        e.aux.emplace_back();
        coff::set_symbol_name(obj, e, name);
        obj.symbols.push_back(e);
    }
    coff::layout_object(obj);
    std::vector<std::uint8_t> good;
    std::string error;
    ASSERT_TRUE(coff::write_object(obj, good, error)) << error;

    std::mt19937 rng(777);
    QuietStdout quiet;
    int read = 0;
    for (int round = 0; round < 4000; ++round) {
        // Each round starts from the good bytes, so damage doesn't build up: at most 4 bytes are
        // changed, and about one round in eight is also cut short, possibly to nothing.
        std::vector<std::uint8_t> bytes = good;
        int changes = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < changes; ++i) bytes[rng() % bytes.size()] = static_cast<std::uint8_t>(rng());
        if (rng() % 8 == 0) bytes.resize(rng() % bytes.size());
        LinkContext ctx;
        try {
            // The same kind of damaged bytes is offered under an object name and a command file
            // name in turn.
            load_input(ctx, round % 2 ? "fuzz.obj" : "fuzz.cmd", bytes);
            ++read;
        } catch (const kv::ProgramExit& e) {
            EXPECT_EQ(e.status, 1);
        }
    }
    // Without this the test would also pass if every damaged object were refused at once.
    EXPECT_GT(read, 0);
}

}  // namespace
