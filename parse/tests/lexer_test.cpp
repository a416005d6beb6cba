/*
 * Checks the way from source bytes to preprocessing tokens, with number typing, escapes, joined
 * lines, trigraphs and the keyword table. Tests that need a lexer write their text to a temporary
 * file and read it by logical lines, comparing each token as number and spelling. Lexer and
 * context share the source position, so the lines of one fixture must be read in order.
 * Diagnostics go to stdout and are captured around the read that should print them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "parse/context.hpp"
#include "parse/lexer.hpp"

using namespace kv::parse;

namespace {

// A lexer over a source text held in a temporary file.
struct LexFixture {
    ParserContext ctx;
    // Declared after ctx because it is built from it; members are initialized in the order of
    // declaration.
    Lexer lex{ctx};
    std::FILE* f;
    explicit LexFixture(const std::string& source) {
        f = std::tmpfile();
        std::fwrite(source.data(), 1, source.size(), f);
        std::rewind(f);
        lex.set_input(f);
        ctx.pos = {"t.c", 0};
    }
    ~LexFixture() { std::fclose(f); }

    // Every token of the next logical line as "number:spelling".
    std::vector<std::string> line() {
        std::vector<std::string> out;
        // The end of input gives one "<eof>" entry, which keeps it apart from a blank line, whose
        // result is empty.
        if (!lex.read_logical_line(false)) return {"<eof>"};
        for (;;) {
            // next_token returns an index into tokens(), not the token itself.
            const PpToken& t = lex.tokens()[lex.next_token()];
            if (t.number == TK_EOL) break;
            // The spelling is copied, so the result does not depend on the lexer's text after this
            // call.
            out.push_back(std::to_string(t.number) + ":" + std::string(lex.spelling(t)));
        }
        return out;
    }
};

using V = std::vector<std::string>;

}  // namespace

TEST(ParseLexer, NumberTyping) {
    struct Case { const char* text; std::uint16_t token; std::uint32_t value; };
    // Int has 16 bits and long 32. A plain decimal number skips unsigned int, so 32768 and 65535
    // are long, while hexadecimal 0x8000 becomes unsigned. A suffix sets the lower bound only:
    // 40000u fits in unsigned, 70000U needs unsigned long. Malformed numbers keep the value read
    // before the bad part, as 12 for 12ab.
    const Case cases[] = {
        {"0", TK_ICON, 0},           {"32767", TK_ICON, 32767},     {"32768", TK_LCON, 32768},
        {"65535", TK_LCON, 65535},   {"2147483647", TK_LCON, 0x7FFFFFFF},
        {"2147483648", TK_ULCON, 0x80000000u}, {"0x7fff", TK_ICON, 0x7FFF}, {"0x8000", TK_UCON, 0x8000},
        {"0177777", TK_UCON, 0xFFFF}, {"0x10000", TK_LCON, 0x10000}, {"0xFFFFFFFF", TK_ULCON, 0xFFFFFFFFu},
        {"40000u", TK_UCON, 40000},  {"70000U", TK_ULCON, 70000},  {"10L", TK_LCON, 10},
        {"0x80000000l", TK_ULCON, 0x80000000u}, {"5UL", TK_ULCON, 5}, {"5lu", TK_ULCON, 5},
        {"1e10", TK_DCON, 0},        {"1.5f", TK_FCON, 0},         {".5", TK_DCON, 0},
        {"2.L", TK_LDCON, 0},        {"1E-3", TK_DCON, 0},         {"1.2.3", TK_PPNUM, 0},
        {"0x1.5", TK_PPNUM, 0},      {"08", TK_PPNUM, 0},          {"0x", TK_PPNUM, 0},
        {"12ab", TK_PPNUM, 12},      {"1e", TK_PPNUM, 0},          {"5LL", TK_PPNUM, 5},
        {"5uu", TK_PPNUM, 5},
    };
    for (const auto& c : cases) {
        NumberScan n = classify_number(c.text);
        EXPECT_EQ(n.token, c.token) << c.text;
        EXPECT_EQ(n.value, c.value) << c.text;
        EXPECT_FALSE(n.overflow) << c.text;
    }
    // 4294967296 is 2 to the power 32, the first value that no longer fits; the number one below
    // it must pass.
    EXPECT_TRUE(classify_number("4294967296").overflow);
    EXPECT_TRUE(classify_number("0x100000000").overflow);
    EXPECT_FALSE(classify_number("4294967295").overflow);
}

TEST(ParseLexer, CharacterConstantsAndEscapes) {
    struct Case { std::string text; std::uint16_t token; std::uint32_t value; std::string out; };
    // A character constant holds 16 bits: '\777' gives 511 silently, and '\x12345' keeps 0x2345
    // with a warning. In a string 0x100 is already too large. With several characters the last one
    // gives the value, so 'ab' is 'b'.
    const Case cases[] = {
        {"'a'", TK_CCON, 'a', ""},
        {"'ab'", TK_CCON, 'b', ""},
        {"'\\x41'", TK_CCON, 65, ""},
        {"'\\777'", TK_CCON, 511, ""},
        {"'\\0'", TK_CCON, 0, ""},
        {"'\\''", TK_CCON, '\'', ""},
        {"'\\n'", TK_CCON, 10, ""},
        {"L'\\t'", TK_WCON, 9, ""},
        {"'\\x12345'", TK_CCON, 0x2345, "\"t.c\", line 1: [W018] overflow in hex or octal escape sequence\n"},
        {"'\\q'", TK_CCON, 'q', "\"t.c\", line 1: [W017] undefined escape sequence '\\q'\n"},
        {"'\\xg'", TK_CCON, 'g', "\"t.c\", line 1: [W017] undefined escape sequence '\\x'\n"},
        {"\"a\\x100\"", TK_SCON, 0, "\"t.c\", line 1: [W018] overflow in hex or octal escape sequence\n"},
        {"\"a\\\"b\"", TK_SCON, 0, ""},
        {"L\"w\"", TK_SCON, 0, ""},
    };
    for (const auto& c : cases) {
        LexFixture fx(c.text + "\n");
        testing::internal::CaptureStdout();
        V toks = fx.line();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.text;
        ASSERT_EQ(toks.size(), 1u) << c.text;
        // The spelling stays as written, with quotes and escapes; only the value is decoded.
        EXPECT_EQ(toks[0], std::to_string(c.token) + ":" + c.text);
        EXPECT_EQ(fx.lex.tokens()[0].value, c.value) << c.text;
    }
    // No escape warnings in K&R mode.
    LexFixture kr("'\\q'\n");
    // The option must be set before the first line is read, since escapes are checked during the
    // read.
    kr.ctx.opt.kr_mode = true;
    testing::internal::CaptureStdout();
    kr.line();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ParseLexer, OperatorsAndPunctuators) {
    // The longest operator wins without any blanks to help: "###" splits into "##" and "#", and
    // "...<<=" into "..." and "<<=". The backslash stands before a blank, so it does not join
    // lines. Marks such as '(' (40) and '@' (64) have their character code as token number, but
    // '#' is 3 and '/' is 136.
    LexFixture fx("a+=b->c...<<=>>=&&||###@$`\\ x.y 1.5 += ++ -- -= / /= %= ^ != == = < > <= >= ( ) [ ] ; , { } ~ ? :\n");
    V want{"5:a", "129:+=", "5:b", "161:->", "5:c", "162:...", "155:<<=", "151:>>=", "142:&&", "145:||",
           "4:##", "3:#", "64:@", "36:$", "96:`", "92:\\", "5:x", "160:.", "5:y", "12:1.5", "129:+=",
           "130:++", "133:--", "132:-=", "136:/", "137:/=", "139:%=", "146:^", "159:!=", "157:==",
           "156:=", "152:<", "148:>", "153:<=", "149:>=", "40:(", "41:)", "91:[", "93:]", "59:;", "44:,",
           "123:{", "125:}", "126:~", "63:?", "58::"};
    EXPECT_EQ(fx.line(), want);
}

TEST(ParseLexer, CommentsContinuationsAndLines) {
    LexFixture fx("a//b\na/**/b\nx /* two\nlines */ y\nj\\\noin\r\nlast");
    EXPECT_EQ(fx.line(), (V{"5:a"}));
    EXPECT_EQ(fx.line(), (V{"5:a", "5:b"}));
    EXPECT_EQ(fx.line(), (V{"5:x", "5:y"}));
    EXPECT_EQ(fx.ctx.pos.line, 4);
    EXPECT_EQ(fx.line(), (V{"5:join"}));
    EXPECT_EQ(fx.ctx.pos.line, 6);
    EXPECT_EQ(fx.line(), (V{"5:last"}));
    EXPECT_EQ(fx.ctx.pos.line, 7);
    EXPECT_EQ(fx.line(), (V{"<eof>"}));

    LexFixture open("a\nb /* never\nclosed\n");
    open.line();
    testing::internal::CaptureStdout();
    EXPECT_EQ(open.line(), (V{"5:b"}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\"t.c\", line 3: [W019] unclosed comment starting on line 2\n");
}

TEST(ParseLexer, Trigraphs) {
    // The backslashes between the question marks keep the C++ compiler from replacing the
    // trigraphs itself.
    LexFixture plain("?\?=x ?\?( ?\?!\n");
    EXPECT_EQ(plain.line(), (V{"63:?", "63:?", "156:=", "5:x", "63:?", "63:?", "40:(", "63:?", "63:?", "158:!"}));
    LexFixture tri("?\?=x ?\?( ?\?! ?\?a\n");
    tri.ctx.opt.trigraphs = true;
    EXPECT_EQ(tri.line(), (V{"3:#", "5:x", "91:[", "143:|", "63:?", "63:?", "5:a"}));
}

TEST(ParseLexer, BadInput) {
    // An illegal character is reported and skipped; an unclosed literal ends
    // at the line's end.
    LexFixture fx(std::string("a\x01 b\n\"open\n'c\n"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(fx.line(), (V{"5:a", "5:b"}));
    EXPECT_EQ(fx.line(), (V{"14:\"open"}));
    EXPECT_EQ(fx.line(), (V{"15:'c"}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\"t.c\", line 1: [W016] illegal source character: 0x01\n"
              "\"t.c\", line 2: [E020] unclosed string or character constant\n"
              "\"t.c\", line 3: [E020] unclosed string or character constant\n");
}

TEST(ParseLexer, CharacterClasses) {
    // Letters, digits and '_' make names; bytes above 0x7f are no letters
    // (illegal, reported and skipped); \f, \v, \t and \r separate tokens.
    LexFixture fx(std::string("caf\xe9 x_9\fy\vz\tw\rv 9a.b\n\x80\n"));
    testing::internal::CaptureStdout();
    // An illegal byte ends the name before it, as in caf. A number takes letters and dots with it,
    // so 9a.b is one token.
    EXPECT_EQ(fx.line(), (V{"5:caf", "5:x_9", "5:y", "5:z", "5:w", "5:v", "17:9a.b"}));
    // A line holding nothing but an illegal byte is a blank line, not the end of input.
    EXPECT_EQ(fx.line(), V{});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\"t.c\", line 1: [W016] illegal source character: 0xe9\n"
              "\"t.c\", line 2: [W016] illegal source character: 0x80\n");
}

TEST(ParseLexer, LimitsOfTheLine) {
    // An over-long line is reported, its rest skipped, the file read on.
    LexFixture fx(std::string(20000, 'x') + " y\nnext\n");
    testing::internal::CaptureStdout();
    V first = fx.line();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\"t.c\", line 1: [I005] source line too long\n");
    ASSERT_EQ(first.size(), 1u);
    // The 2 counts the "5:" in front. The name fills the buffer but for one character, and the y
    // behind it is lost with the rest of the line.
    EXPECT_EQ(first[0].size(), 2 + kTextBufferSize - 1);
    EXPECT_EQ(fx.line(), (V{"5:next"}));

    // 1024 token slots, the end of line included.
    std::string many;
    for (int i = 0; i < 1100; ++i) many += "a ";
    LexFixture lots(many + "\n");
    testing::internal::CaptureStdout();
    V toks = lots.line();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\"t.c\", line 1: [I005] source line too long\n");
    // The end-of-line token takes the last slot, and line() leaves it out.
    EXPECT_EQ(toks.size(), kTokenSlots - 1);
    EXPECT_EQ(lots.lex.tokens().size(), kTokenSlots);
}

TEST(ParseLexer, KeywordsAndHash) {
    struct Case { const char* name; std::uint16_t token; };
    const Case cases[] = {{"int", TK_INT},          {"ioport", TK_CREGISTER}, {"interrupt", TK_INTERRUPT},
                          {"_va_argref", TK_ARGREF}, {"asm", TK_ASM},          {"inline", TK_INLINE},
                          {"while", TK_WHILE},       {"auto", TK_AUTO},        {"do", TK_DO},
                          {"integer", TK_NAME},      {"i", TK_NAME},           {"_va_argrefx", TK_NAME},
                          {"Int", TK_NAME},          {"far", TK_NAME},         {"", TK_NAME}};
    for (const auto& c : cases) EXPECT_EQ(find_keyword(c.name), c.token) << c.name;
    // The table must be strictly ascending, which also rules out duplicates; a new keyword has to
    // go in at its place.
    for (std::size_t i = 1; i < kKeywords.size(); ++i) EXPECT_LT(kKeywords[i - 1].name, kKeywords[i].name);
    // Every keyword is found; a name of the same length, first and last
    // letter as a keyword is still a name.
    for (const auto& k : kKeywords) {
        EXPECT_EQ(find_keyword(k.name), k.token) << k.name;
        std::string near(k.name);
        // A two-letter keyword has no inner letter to change. For "int" the index is 1, which
        // gives "iQt".
        if (near.size() >= 3) {
            near[near.size() / 2] = 'Q';
            EXPECT_EQ(find_keyword(near), TK_NAME) << near;
        }
        std::string upper(k.name);
        // This arithmetic needs the keyword to end in a lower-case letter: "int" becomes "inT".
        upper.back() = static_cast<char>(upper.back() - 'a' + 'A');
        EXPECT_EQ(find_keyword(upper), TK_NAME) << upper;
    }
    const char* const near_names[] = {"ift", "dp", "ad", "caae", "whilf", "volatilee", "_va_argreg", "Do"};
    for (const char* n : near_names) EXPECT_EQ(find_keyword(n), TK_NAME) << n;
    EXPECT_EQ(identifier_hash("a"), 97u);
    // Earlier characters weigh four times the next one: 98 + 388 = 486, still below the modulus
    // 2011.
    EXPECT_EQ(identifier_hash("ab"), (98u + 4 * 97u) % 2011);
}

TEST(ParseLexer, AppendedLinesShareTheBuffer) {
    // Lines appended behind a full buffer are reported, never written past it.
    std::string src;
    for (int i = 0; i < 12; ++i) src += std::string(2000, 'a') + "\n";
    LexFixture fx(src);
    testing::internal::CaptureStdout();
    // The argument false starts a new line; true, used below, appends behind the text already
    // there.
    ASSERT_TRUE(fx.lex.read_logical_line(false));
    int appended = 0;
    while (fx.lex.read_logical_line(true)) ++appended;
    std::string out = testing::internal::GetCapturedStdout();
    // Lines that no longer fit are still consumed, so the 11 after the first are all counted.
    EXPECT_EQ(appended, 11);
    EXPECT_LT(fx.lex.text().size(), kTextBufferSize);
    EXPECT_NE(out.find("[I005] source line too long"), std::string::npos);
}
