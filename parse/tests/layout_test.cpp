// Struct, union and bit-field layouts and sizes as the declarations make
// them, read back from the symbol table after a parse.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "parse/context.hpp"
#include "parse/front_end.hpp"
#include "parse/lexer.hpp"
#include "parse/semantics.hpp"

using namespace kv::parse;

namespace {

// Offset and size are in bits. For an enumeration the offset column holds the constant's value
// instead, so B in { A, B } has 1.
struct Member {
    const char* name;
    long offset;
    std::uint32_t size;
};

struct LayoutCase {
    const char* source;  // declares tag t
    std::uint32_t size;
    std::vector<Member> members;
};

// Parses `source` and returns the tag named t (nullptr when missing).
class Parse {
public:
    // The whole parse runs in the constructor, so ctx and output are complete before find can be
    // called.
    explicit Parse(const std::string& source, bool kr = false) {
        ctx.opt.kr_mode = kr;
        ctx.source = std::tmpfile();
        std::fwrite(source.data(), 1, source.size(), ctx.source);
        std::rewind(ctx.source);
        ctx.source_name = "layout.c";
        ctx.pos = {"layout.c", 0};
        // The capture starts before the try block and ends after it, so that an EndRun cannot
        // leave it open; gtest allows one stdout capture at a time.
        testing::internal::CaptureStdout();
        try {
            init_front_end(ctx);
            if (parse_file(ctx)) end_of_file(ctx);
        } catch (const EndRun&) {
        }
        output = testing::internal::GetCapturedStdout();
    }
    const ParserSymbol* find(NameSpace ns, const char* name) {
        const ParserSymbol* s = ctx.sem->syms.lookup_in(ns, name, identifier_hash(name));
        // An entry that is not linked counts as not found, which gives callers a single null test.
        return s->linked ? s : nullptr;
    }
    ParserContext ctx;
    std::string output;
};

TEST(ParseLayout, MembersAndSizes) {
    // Fields do not cross a 16-bit word: after a:9 another 9 bits would reach 18, so b starts at
    // 16. In { int a:4; long l; int b:4; } the long starts at 16 and ends at 48, b follows there,
    // and the total of 52 is rounded up to 64.
    const LayoutCase cases[] = {
        {"struct t { char c; long l; };", 48, {{"c", 0, 16}, {"l", 16, 32}}},
        {"struct t { unsigned a:9; unsigned b:9; };", 32, {{"a", 0, 9}, {"b", 16, 9}}},
        {"struct t { int a:3; int :0; int b:3; };", 32, {{"a", 0, 3}, {"b", 16, 3}}},
        {"struct t { int a:8; int b:8; int c:1; };", 32, {{"a", 0, 8}, {"b", 8, 8}, {"c", 16, 1}}},
        {"struct t { int a:16; int b; };", 32, {{"a", 0, 16}, {"b", 16, 16}}},
        {"struct t { int a:4; long l; int b:4; };", 64, {{"a", 0, 4}, {"l", 16, 32}, {"b", 48, 4}}},
        {"union t { char c; long l; };", 32, {{"c", 0, 16}, {"l", 0, 32}}},
        {"union t { int a:3; int b:12; };", 16, {{"a", 0, 3}, {"b", 0, 12}}},
        {"struct t { int a[3]; char *p; double d; };", 96, {{"a", 0, 48}, {"p", 48, 16}, {"d", 64, 32}}},
        {"struct u { char c; long l; }; struct t { struct u x[3]; int k; };", 160, {{"x", 0, 144}, {"k", 144, 16}}},
        {"enum t { A, B };", 16, {{"A", 0, 16}, {"B", 1, 16}}},
    };
    for (const auto& c : cases) {
        Parse p(c.source);
        const ParserSymbol* tag = p.find(NS_TAG, "t");
        ASSERT_NE(tag, nullptr) << c.source;
        EXPECT_EQ(tag->type.size_bits, c.size) << c.source;
        // A long does not raise the alignment above 16, which is why { char c; long l; } has no
        // gap and takes 16 + 32 = 48 bits.
        EXPECT_EQ(tag->align, 16u) << c.source;
        std::size_t i = 0;
        for (const ParserSymbol* m = tag->members; m; m = m->next, ++i) {
            // Stops before the expected list is read past its end when the parse made too many
            // members; the count after the loop catches too few.
            ASSERT_LT(i, c.members.size()) << c.source;
            // Member names are stored with a leading '_', although the tag is looked up by its
            // plain name.
            EXPECT_EQ(m->name, std::string("_") + c.members[i].name) << c.source;
            EXPECT_EQ(m->value, c.members[i].offset) << c.source << " " << m->name;
            EXPECT_EQ(m->type.size_bits, c.members[i].size) << c.source << " " << m->name;
        }
        EXPECT_EQ(i, c.members.size()) << c.source;
        EXPECT_EQ(p.output, "") << c.source;
    }
}

// A type word has the basic type in its low four bits and above it two bits for each derivation,
// outermost first: 1 pointer, 2 function, 3 array. For int *x[3] that is 4 for int, then 3, then
// 1, or 0x74; int (*x)[8] swaps the two and gives 0xD4.
TEST(ParseLayout, ObjectSizesAndTypeWords) {
    struct Case {
        const char* source;  // declares x
        std::uint32_t type_word, size;
    } cases[] = {
        {"char x;", 2, 16},
        {"signed char x;", 1, 16},
        {"unsigned short x;", 13, 16},
        {"signed x;", 4, 16},
        {"unsigned long x;", 15, 32},
        {"long double x;", 11, 32},
        {"int *x[3];", 0x74, 48},
        {"int (*x)[8];", 0xD4, 16},
        {"int x[2][3];", 0xF4, 96},
        {"struct s { char c; long l; } x[3];", 0x38, 144},
        {"int (*x)(int);", 0x94, 16},
        {"typedef int A[4]; A x[2];", 0xF4, 128},
        {"typedef char *P; P *x;", 0x52, 16},
        {"int x[] ;", 0x34, 16},  // completed with one element at the end
    };
    for (const auto& c : cases) {
        Parse p(c.source);
        const ParserSymbol* x = p.find(NS_ORDINARY, "x");
        ASSERT_NE(x, nullptr) << c.source;
        EXPECT_EQ(x->type.type_word, c.type_word) << c.source;
        EXPECT_EQ(x->type.size_bits, c.size) << c.source;
    }
}

// K&R mode accepts the char fields without a message but stores them as int or unsigned, according
// to their sign.
TEST(ParseLayout, KrBitFieldsTakeAnyIntegralType) {
    Parse plain("struct t { char c:3; };");
    EXPECT_NE(plain.output.find("[F080] illegal type for bit field 'c'"), std::string::npos);
    Parse kr("struct t { char c:3; unsigned char u:2; };", true);
    EXPECT_EQ(kr.output, "");
    const ParserSymbol* tag = kr.find(NS_TAG, "t");
    ASSERT_NE(tag, nullptr);
    // Ends the test before the first member is followed through a null pointer.
    ASSERT_NE(tag->members, nullptr);
    EXPECT_EQ(tag->members->type.type_word, 4u);        // int
    EXPECT_EQ(tag->members->next->type.type_word, 14u);  // unsigned
}

}  // namespace
