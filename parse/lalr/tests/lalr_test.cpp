/*
 * Runs the table-driven parser over token lists held in memory and checks statement values, error
 * reports, trace lines and the stack limit. ExprRun does a whole parse in its constructor: its
 * hooks feed the tokens, compute with the grammar's rules and store what happened in its members,
 * which the tests then compare. The token and rule numbers used here have to agree with those in
 * kExprTables, so a change to the grammar's order means changing both.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse/lalr/lalr.hpp"

namespace kv::lalr::test {
// The parser keeps a reference to its tables, so they have to outlive each Parser built on them.
extern const Tables kExprTables;
}

namespace {

using kv::lalr::Parser;
using kv::lalr::test::kExprTables;

// Tokens of tests/expr.y.
enum Tok { NUM = 1, PLUS, MINUS, MULT, LP, RP, SEMI };

struct Tk {
    int tok;
    // The default lets tokens without a value be written as {PLUS}.
    long value = 0;
};

// Parses a token list with the expression grammar; each statement's value
// is collected, the trace and the error texts recorded.
struct ExprRun {
    std::vector<long> stmts;
    std::vector<std::string> errors;
    std::vector<std::string> trace;
    // parse() returns 0 or 1, so -1 can't be mistaken for a result.
    int status = -1;
    int nerrs = 0;

    // The hooks capture the local position and the input by reference. That works because the
    // parser lives only inside this constructor; just the recorded results remain afterwards.
    ExprRun(std::vector<Tk> input, std::size_t depth = 512, bool tracing = false) {
        std::size_t pos = 0;
        Parser<long>::Hooks h;
        h.lex = [&](long& v) {
            // 0 is the end of input, and it is given again on each further call.
            if (pos >= input.size()) return 0;
            v = input[pos].value;
            return input[pos++].tok;
        };
        // Rules without a case keep the preset result. Rule 9, "expr : NUM", relies on this: its
        // $$ is already $1.
        h.action = [&](int rule, Parser<long>& p) {
            switch (rule) {
            case 3: stmts.push_back(p.rhs(1)); break;
            // Marks a statement that was closed through error recovery, so that its place shows in
            // stmts.
            case 4: stmts.push_back(-999); break;
            case 5: p.result() = p.rhs(1) + p.rhs(3); break;
            case 6: p.result() = p.rhs(1) - p.rhs(3); break;
            case 7: p.result() = p.rhs(1) * p.rhs(3); break;
            case 8: p.result() = p.rhs(2); break;
            case 10: p.result() = -p.rhs(2); break;
            }
        };
        h.error = [&](const char* s) { errors.push_back(s); };
        Parser<long> p(kExprTables, h, depth);
        // A sink also sends each push through push() instead of the inline path of push_fast(), so
        // traced and untraced runs cover different code.
        if (tracing) p.trace = [&](std::string_view s) { trace.emplace_back(s); };
        status = p.parse();
        nerrs = p.error_count();
    }
};

Tk n(long v) { return {NUM, v}; }

// The expected values tell the groupings apart: 8-3-2 gives 3 from the left but 7 from the right,
// and 1+2*3 gives 7 rather than 9. In the last case a minus that took in the whole sum would give
// -7 instead of -5.
TEST(LalrDriver, PrecedenceAndAssociativity) {
    struct Case {
        const char* what;
        std::vector<Tk> in;
        long value;
    } cases[] = {
        {"mult binds tighter", {n(1), {PLUS}, n(2), {MULT}, n(3), {SEMI}}, 7},
        {"left assoc minus", {n(8), {MINUS}, n(3), {MINUS}, n(2), {SEMI}}, 3},
        {"parens", {{LP}, n(1), {PLUS}, n(2), {RP}, {MULT}, n(3), {SEMI}}, 9},
        {"unary minus as mult", {{MINUS}, n(2), {MULT}, n(3), {PLUS}, n(1), {SEMI}}, -5},
    };
    for (const auto& c : cases) {
        ExprRun r(c.in);
        EXPECT_EQ(r.status, 0) << c.what;
        ASSERT_EQ(r.stmts.size(), 1u) << c.what;
        EXPECT_EQ(r.stmts[0], c.value) << c.what;
        EXPECT_TRUE(r.errors.empty()) << c.what;
    }
}

// State numbers aside, the trace of `NUM ;`: reductions happen in states
// with a single reduction without reading a token.
TEST(LalrDriver, TraceOfOneStatement) {
    ExprRun r({n(4), {SEMI}}, 512, true);
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> expected = {
        "State 0, token -none-\n",
        "Reduce by (2) \"list : /* empty */\"\n",
        "State 1, token -none-\n",  // the final state
        "Received token NUM\n",
        "State *, token -none-\n",
        "Reduce by (9) \"expr : NUM\"\n",
        "State *, token -none-\n",
        "Received token SEMI\n",
        "State *, token -none-\n",
        "Reduce by (3) \"stmt : expr SEMI\"\n",
        "State *, token -none-\n",
        "Reduce by (1) \"list : list stmt\"\n",
        "State 1, token -none-\n",
        "Received token end-of-file\n",
    };
    // The expected lines name state 1 outright, which holds only while it is the final state.
    ASSERT_EQ(kExprTables.final_state, 1);
    ASSERT_EQ(r.trace.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string& e = expected[i];
        auto star = e.find('*');
        // The text of rule 2 contains a '*' of its own, in its empty-side remark. The test for 'S'
        // keeps such "Reduce" lines out of the wildcard branch, so they are compared whole.
        if (star == std::string::npos || e[0] != 'S') {
            EXPECT_EQ(r.trace[i], e) << i;
        } else {
            EXPECT_EQ(r.trace[i].substr(0, 6), "State ") << i;
            // Skips the state number by comparing from the comma onwards.
            EXPECT_EQ(r.trace[i].substr(r.trace[i].find(',')), e.substr(star + 1)) << i;
        }
    }
}

// At the first ';' the stack holds state 0, the list, the expression and '+'. Popping the last two
// uncovers the list state, which can shift the error token; hence two pops.
TEST(LalrDriver, ErrorRecoveryPopsToErrorRule) {
    // 1 + ; 2 ;  -> error at ';', pop '+' and expr states, shift error, ';'
    ExprRun r({n(1), {PLUS}, {SEMI}, n(2), {SEMI}}, 512, true);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, std::vector<std::string>{"syntax error"});
    EXPECT_EQ(r.stmts, (std::vector<long>{-999, 2}));
    int pops = 0;
    for (const auto& l : r.trace)
        if (l.rfind("Error recovery pops state ", 0) == 0) ++pops;
    EXPECT_EQ(pops, 2);
}

// The first error sets the recovery count to 3. While no token has been shifted since, further
// misfits are discarded without a new report, so nerrs stays 1 however much junk follows. The end
// of input is traced as discarded too, just before parse() gives up with 1.
TEST(LalrDriver, ThreeTokenRecoveryReportsOnce) {
    struct Case {
        const char* what;
        std::vector<Tk> in;
        int status;
        std::vector<long> stmts;
        std::vector<std::string> discarded;
    } cases[] = {
        {"junk skipped to ';'", {{PLUS}, {PLUS}, n(1), {SEMI}, n(3), {SEMI}}, 0, {-999, 3},
         {"Error recovery discards token PLUS\n", "Error recovery discards token PLUS\n",
          "Error recovery discards token NUM\n"}},
        {"end of input while recovering", {{PLUS}}, 1, {},
         {"Error recovery discards token PLUS\n", "Error recovery discards token end-of-file\n"}},
        {"unknown token", {{100}, {SEMI}}, 0, {-999},
         {"Error recovery discards token -unknown-\n"}},
    };
    for (const auto& c : cases) {
        ExprRun r(c.in, 512, true);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.nerrs, 1) << c.what;
        EXPECT_EQ(r.errors, std::vector<std::string>{"syntax error"}) << c.what;
        EXPECT_EQ(r.stmts, c.stmts) << c.what;
        std::vector<std::string> discarded;
        for (const auto& l : r.trace)
            if (l.rfind("Error recovery discards", 0) == 0) discarded.push_back(l);
        EXPECT_EQ(discarded, c.discarded) << c.what;
    }
}

TEST(LalrDriver, ErrorAfterRecoveryIsReportedAgain) {
    // Three tokens shifted after the error end the recovery.
    ExprRun r({{PLUS}, {SEMI}, n(1), {SEMI}, {RP}, {SEMI}});
    EXPECT_EQ(r.status, 0);
    // The count falls from 3 to 0 over ';', 1 and ';', so the stray ')' is reported as a new
    // error.
    EXPECT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(r.stmts, (std::vector<long>{-999, 1, -999}));
}

// `( ... ( 1 ) ... ) ;` nested k deep needs k + 4 stack entries: state 0,
// the list, k '(' states, the expression and the ')'.
TEST(LalrDriver, StackOverflowAtTheLimit) {
    auto nested = [](int k) {
        std::vector<Tk> in(k, Tk{LP});
        in.push_back(n(5));
        for (int i = 0; i < k; ++i) in.push_back({RP});
        in.push_back({SEMI});
        return in;
    };
    struct Case {
        std::size_t depth;
        int k;
        bool overflow;
    } cases[] = {{512, 508, false}, {512, 509, true}, {150, 146, false}, {150, 147, true}};
    // A push is refused once the stack already holds `depth` entries. With depth 512, k = 508
    // needs exactly 512 and fits, while k = 509 needs 513.
    for (const auto& c : cases) {
        ExprRun r(nested(c.k), c.depth);
        if (c.overflow) {
            EXPECT_EQ(r.status, 1) << c.k;
            EXPECT_EQ(r.errors, std::vector<std::string>{"yacc stack overflow"}) << c.k;
        } else {
            EXPECT_EQ(r.status, 0) << c.k;
            EXPECT_EQ(r.stmts, std::vector<long>{5}) << c.k;
        }
    }
}

TEST(LalrDriver, NamesAndRuleTexts) {
    EXPECT_EQ(kv::lalr::token_name(kExprTables, 0), "end-of-file");
    EXPECT_EQ(kv::lalr::token_name(kExprTables, -1), "-none-");
    EXPECT_EQ(kv::lalr::token_name(kExprTables, SEMI), "SEMI");
    EXPECT_EQ(kv::lalr::token_name(kExprTables, 256), "error");
    // Since 256 has a name, 40 lies inside the table and gets its answer from a null entry.
    EXPECT_EQ(kv::lalr::token_name(kExprTables, 40), "-unknown-");
    EXPECT_EQ(kv::lalr::token_name(kExprTables, 100000), "-unknown-");
    EXPECT_EQ(kv::lalr::rule_text(kExprTables, 0), "-no such reduction-");
    EXPECT_EQ(kv::lalr::rule_text(kExprTables, 10), "expr : MINUS expr");
    // Rule 10 is the last one, so 11 tests the upper bound as 0 tests the lower.
    EXPECT_EQ(kv::lalr::rule_text(kExprTables, 11), "-no such reduction-");
}

}  // namespace
