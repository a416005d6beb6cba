/*
 * Pins down how tokenize_command_file splits text into tokens and how it reports input that ends
 * too early. A table covers text that tokenizes cleanly, comparing status and tokens for each row.
 * Separate tests feed in unclosed comments and unclosed quotes and look at the status; for quotes
 * they also check the opening text that is kept, and pass it on to show_quote_start.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/kvpack/command_file.hpp"

namespace {

using kv::pack::CommandFileTokens;
using Tokens = std::vector<std::string>;

// Rows with a line comment come in pairs that differ in one blank: in "a ; to the end\nlib" the
// blank has already ended the token, while in "a; ...\nlib" the comment takes its newline along
// and the two halves join into "alib".
TEST(CommandFileTokens, Table) {
    struct Case {
        const char* text;
        Tokens tokens;
    } cases[] = {
        {"", {}},
        {"a lib x.obj", {"a", "lib", "x.obj"}},
        {"  -a\tlib.lib\r\n  x.obj\fy.obj\n", {"-a", "lib.lib", "x.obj", "y.obj"}},
        {"a /* comment */ lib", {"a", "lib"}},
        {"/* only */", {}},
        // A comment does not end the token.
        {"ab/* c */cd", {"abcd"}},
        {"a/**/b", {"ab"}},
        {"a /* * / */ b", {"a", "b"}},
        {"a ; to the end\nlib", {"a", "lib"}},
        {"a; the newline goes with it\nlib", {"alib"}},
        {"x#y\nz w", {"xz", "w"}},
        {"# whole line\nt lib", {"t", "lib"}},
        // '#' after a '-' in the token is part of it.
        {"-x#y z", {"-x#y", "z"}},
        {"a-#b", {"a-#b"}},
        {"/x/y", {"/x/y"}},
        {"*/", {"*/"}},
        // Quoted strings.
        {"\"two words\".obj lib", {"two words.obj", "lib"}},
        {"pre\"a b\"post", {"prea bpost"}},
        {"\"a#b;c/*d*/\"", {"a#b;c/*d*/"}},
        {"\"a\\\"b\" c", {"a\\\"b", "c"}},  // \" inside stays as two characters
        {"a\\\"b", {"a\"b"}},              // outside it becomes a quote
        {"a\\b c\\", {"a\\b", "c\\"}},
        {"tv lib.lib\n-q x.obj", {"tv", "lib.lib", "-q", "x.obj"}},
    };
    for (const auto& c : cases) {
        CommandFileTokens t = kv::pack::tokenize_command_file(c.text);
        EXPECT_EQ(t.status, CommandFileTokens::Status::Ok) << c.text;
        EXPECT_EQ(t.tokens, c.tokens) << c.text;
    }
}

TEST(CommandFileTokens, LongTokens) {
    // A fixed-size token buffer or a length cap would show up here as a cut or split token.
    std::string name(5000, 'n');
    auto t = kv::pack::tokenize_command_file("a lib " + name);
    EXPECT_EQ(t.tokens, (Tokens{"a", "lib", name}));
}

TEST(CommandFileTokens, UnterminatedComment) {
    for (const char* text : {"a lib /* never closed", "a /* * / *", "/*/"}) {
        auto t = kv::pack::tokenize_command_file(text);
        EXPECT_EQ(t.status, CommandFileTokens::Status::UnterminatedComment) << text;
    }
}

TEST(CommandFileTokens, UnterminatedQuoteKeepsThirtyCharacters) {
    auto t = kv::pack::tokenize_command_file(
        "a lib \"never\nclosed\tat all, and more text beyond thirty");
    EXPECT_EQ(t.status, CommandFileTokens::Status::UnterminatedQuote);
    // Thirty characters counting the opening quote, with the newline and the tab as one each.
    EXPECT_EQ(t.quote_start, "\"never\nclosed\tat all, and more");
    EXPECT_EQ(kv::pack::show_quote_start(t.quote_start), "\"never\\nclosed\\tat all, and more");

    t = kv::pack::tokenize_command_file("a \"x\\\"");  // the escaped quote does not close it
    EXPECT_EQ(t.status, CommandFileTokens::Status::UnterminatedQuote);
    // Text shorter than the limit is kept whole, here four characters.
    EXPECT_EQ(t.quote_start, "\"x\\\"");
}

}  // namespace
