// The colon forms of substitution symbols, line by line.
#include <gtest/gtest.h>

#include <string>

#include "asm/context.hpp"
#include "asm/directives.hpp"
#include "asm/substitution.hpp"

namespace kvasm {
namespace {

// Gives each test its own context with three symbols: plain text, a value that is itself a colon
// form, and one long enough to reach the length limit.
struct Fixture {
    AsmContext ctx;
    Fixture() {
        enter_directives(ctx);
        enter_builtins(ctx);
        reset_substs(ctx);
        assign_subst(ctx, "P", "abcde");
        assign_subst(ctx, "R", ":P(2,2):");
        assign_subst(ctx, "BIG", std::string(1000, 'x'));
    }
    // Taken by value because the expansion rewrites the line in place.
    std::string expand(std::string line) {
        expand_substitutions(ctx, line);
        return line;
    }
};

// Positions count from 1, so :P(2,3): takes "bcd" from "abcde", and a length past the end is cut,
// as :P(4,9): giving "de". A position outside the text or a zero length gives nothing. An unknown
// symbol, an unknown suffix or a missing closing colon leaves the text as written. R's value is
// expanded again, to "bc".
TEST(ColonForms, Table) {
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {" .word :P:", " .word abcde"},
        {":P(2,3):", "bcd"},
        {":P.L:", "5"},
        {":P.sl:", "5"},
        {":P.A:", "abcde"},
        {":P(9):", ""},
        {":P(2):", "b"},
        {":P(0,2):", ""},
        {":P(4,9):", "de"},
        {":P(2,0):", ""},
        {":P (2,3) :", "bcd"},
        {":P(1+1,4-1):", "bcd"},
        {"a:Q:b", "a:Q:b"},
        {":P.X:", ":P.X:"},
        {":P(2,3:", ":P(2,3:"},
        {":P", ":P"},
        {"::P:", ":abcde"},
        {":R:", "bc"},
        {"x:P::P:y", "xabcdeabcdey"},
    };
    Fixture f;
    for (const Case& c : cases) EXPECT_EQ(f.expand(c.in), c.out) << c.in;
}

// Ten forms of a line are replaced and the eleventh stays. In the BIG line the first form fits,
// but a second would bring the text to 2000 characters.
TEST(ColonForms, Limits) {
    Fixture f;
    std::string eleven;
    for (int i = 0; i < 11; ++i) eleven += ":P(1):";
    EXPECT_EQ(f.expand(eleven), std::string(10, 'a') + ":P(1):");
    // A result beyond 1024 characters leaves the form as written.
    EXPECT_EQ(f.expand(":BIG::BIG:"), std::string(1000, 'x') + ":BIG:");
}

TEST(SubstitutionSymbols, BoundEntriesShareTheirText) {
    Fixture f;
    auto& L = f.ctx.lang;
    InputFrame frame;
    frame.macro = true;
    L.frames.push_back(frame);
    L.frames.push_back(frame);
    // Looked up before the local P exists, since from then on the name P finds the local entry.
    SubstEntry* outer = find_subst(f.ctx, "P");
    ASSERT_TRUE(outer);
    ASSERT_TRUE(add_local_subst(f.ctx, "ARG", outer->text));
    ASSERT_TRUE(add_local_subst(f.ctx, "P", std::make_shared<std::string>("local")));
    EXPECT_EQ(*find_subst_text(f.ctx, "P"), "local");
    // ARG holds the same string object as the outer P, so this assignment changes both. The local
    // P has its own string and hides the change until the local entries are removed.
    assign_subst(f.ctx, "ARG", "changed");
    remove_local_substs(f.ctx);
    EXPECT_EQ(*find_subst_text(f.ctx, "P"), "changed");
    EXPECT_EQ(find_subst_text(f.ctx, "ARG"), nullptr);
    // A name already local to the expansion is refused.
    ASSERT_TRUE(add_local_subst(f.ctx, "V", std::make_shared<std::string>()));
    EXPECT_FALSE(add_local_subst(f.ctx, "V", std::make_shared<std::string>()));
}

}  // namespace
}  // namespace kvasm
