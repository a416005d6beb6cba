#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "parse/context.hpp"
#include "parse/diag.hpp"
#include "parse/driver.hpp"
#include "parse/front_end.hpp"
#include "parse/icode/icode.hpp"
#include "parse/icode/opcode_table.hpp"
#include "parse/memory.hpp"
#include "parse/options.hpp"
#include "parse/pragma_table.hpp"
#include "parse/pragmas.hpp"
#include "parse/target.hpp"
#include "parse/type_text.hpp"

using namespace kv::parse;
namespace ic = kv::icode;

namespace {

// Flushes first, so that text still in the stream's buffer is seen, and then reads from the start
// whatever the current position.
std::string read_file(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    // An int, not a char, so that a byte 0xff is not taken for the end of the file.
    int c;
    while ((c = std::fgetc(f)) != EOF) s += static_cast<char>(c);
    return s;
}

void options(ParserContext& ctx, const std::vector<std::string>& args) { process_arguments(ctx, args); }

// The rule that the icode trace puts after marks such as %BF and %EL, with its newline.
std::string dashes() { return std::string(72, '-') + "\n"; }

}  // namespace

TEST(ParseDiag, LineFormat) {
    struct Case { int severity; int number; std::initializer_list<DiagArg> args; std::string want; };
    // Message numbers are padded to three digits. The arguments are given as text, int, char and
    // long: 7 prints as 0x07, 'q' as the letter itself and -5L in decimal.
    const Case cases[] = {
        {kError, 108, {"x"}, "\"a.c\", line 12: [E108] 'x' undefined\n"},
        {kWarning, 16, {7}, "\"a.c\", line 12: [W016] illegal source character: 0x07\n"},
        {kWarning, 17, {'q'}, "\"a.c\", line 12: [W017] undefined escape sequence '\\q'\n"},
        {kFatal, 161, {-5L}, "\"a.c\", line 12: [F161] duplicate case in switch: -5\n"},
        {kLimit, 5, {}, "\"a.c\", line 12: [I005] source line too long\n"},
        {kFatal, 97, {"p"}, "\"a.c\", line 12: [F097] redundant declaration of protoype parameter 'p'\n"},
        {kFatal, 69, {"port", "port10"}, "\"a.c\", line 12: [F069] unrecognized port name 'port10'\n"},
    };
    for (const auto& c : cases) {
        ParserContext ctx;
        ctx.pos = {"a.c", 12};
        testing::internal::CaptureStdout();
        diag(ctx, c.severity, c.number, c.args);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.want);
    }
}

TEST(ParseDiag, Thresholds) {
    // For each option set: printed and counted, per severity -1..3.
    struct Case { std::vector<std::string> opts; const char* printed; const char* counted; };
    // The first place in a pattern stands for severity -1 and the last for 3. "--ppp" hides both
    // kinds of warning, and "---cc" still prints severity 1 but no longer counts it. The default
    // equals -w1, and a plain -w goes down one step from there and then stays.
    const Case cases[] = {
        {{}, "-pppp", "--ccc"},
        {{"-w"}, "--ppp", "--ccc"},
        {{"-w0"}, "--ppp", "--ccc"},
        {{"-w1"}, "-pppp", "--ccc"},
        {{"-w2"}, "ppppp", "--ccc"},
        {{"-w1", "-w"}, "--ppp", "--ccc"},
        {{"-wq"}, "-pppp", "--ccc"},  // another letter leaves it unchanged
        {{"-e"}, "-pppp", "---cc"},
        {{"-e", "-e", "-e"}, "-pppp", "---cc"},   // errors above E stay errors
        {{"-w", "-w", "-w"}, "--ppp", "--ccc"},    // errors stay visible
        {{"-ww"}, "-pppp", "--ccc"},               // -w takes the rest of its argument
        {{"-w0", "-e"}, "--ppp", "---cc"},
        {{"-ee", "-w", "-w"}, "--ppp", "---cc"},
    };
    for (const auto& c : cases) {
        std::string got_p, got_c;
        for (int sev = -1; sev <= 3; ++sev) {
            // The context is new for each severity, because ctx.errors would otherwise still be
            // set from the one before.
            ParserContext ctx;
            options(ctx, c.opts);
            ctx.pos = {"a.c", 1};
            testing::internal::CaptureStdout();
            diag(ctx, sev, 1, {"x"});
            std::string out = testing::internal::GetCapturedStdout();
            got_p += out.empty() ? '-' : 'p';
            got_c += ctx.errors ? 'c' : '-';
            if (!out.empty()) {
                // Adding 1 moves -1..3 to the places 0..4: both warning kinds print W, then come
                // E, F and I. The -e options change the counting but not the letter.
                char letter = "WWEFI"[sev + 1];
                EXPECT_NE(out.find(std::string("[") + letter + "001]"), std::string::npos) << out;
            }
        }
        std::string name;
        for (const auto& o : c.opts) name += o + " ";
        EXPECT_EQ(got_p, c.printed) << name;
        EXPECT_EQ(got_c, c.counted) << name;
    }
}

TEST(ParseDiag, ThirtiethErrorEndsTheRun) {
    ParserContext ctx;
    ctx.pos = {"a.c", 3};
    ctx.err = std::tmpfile();
    testing::internal::CaptureStdout();
    // Stops one error short of the limit, to show that the 29th does not throw.
    for (int i = 0; i < 29; ++i) diag(ctx, kFatal, 2);
    EXPECT_EQ(ctx.errors, 29);
    EXPECT_THROW(diag(ctx, kFatal, 2), EndRun);
    std::string out = testing::internal::GetCapturedStdout();
    std::string line = "\"a.c\", line 3: [F002] can't recover from syntax error - aborting\n";
    std::string want;
    // The call that throws prints its own message first, so 30 lines come before the closing
    // notice.
    for (int i = 0; i < 30; ++i) want += line;
    EXPECT_EQ(out, want + ">> Too many errors, aborting\n");
    // The listing opens with an empty line and has another one before the notice; stdout has
    // neither.
    EXPECT_EQ(read_file(ctx.err), "\n" + want + "\n>> Too many errors, aborting\n");
}

TEST(ParseDiag, ErrorListingPerSourceFile) {
    ParserContext ctx;
    options(ctx, {"-p"});
    ctx.err = std::tmpfile();
    ctx.source_name = "a.c";
    // The position lies in an include file, yet the heading in the listing must name the source
    // file, a.c.
    ctx.pos = {"inc.h", 2};
    testing::internal::CaptureStdout();
    diag(ctx, kWarning, 35, {"M"});
    diag(ctx, kWarning, 35, {"N"});
    ctx.source_name = "b.c";
    ctx.pos = {"b.c", 4};
    // Done by hand here for the change of source file: with the count at 0, the next message that
    // is printed writes a new heading.
    ctx.printed_this_file = 0;
    diag(ctx, kMinorWarning, 142);  // not printed: no separator either
    diag(ctx, kError, 20);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(read_file(ctx.err),
              "\n[a.c]\n"
              "\"inc.h\", line 2: [W035] redefinition of macro 'M'\n"
              "\"inc.h\", line 2: [W035] redefinition of macro 'N'\n"
              "\n[b.c]\n"
              "\"b.c\", line 4: [E020] unclosed string or character constant\n");
    EXPECT_TRUE(ctx.listing_written);
    // The two warnings and the hidden minor one do not count; only the unclosed string does.
    EXPECT_EQ(ctx.errors, 1);
}

TEST(ParseDiag, EarlierDeclarationNote) {
    struct Case { bool program; EarlierDecl where; std::string note; };
    // The fields are the line, the include file and the source file of the earlier declaration. An
    // include file is named when there is one. The source file is named only when it differs from
    // the current one, as first.c does from cur.c, and it moves into brackets when an include file
    // is named too.
    const Case cases[] = {
        {false, {7, "", "cur.c"}, "     <earlier declaration: line 7>\n"},
        {false, {7, "x.h", "cur.c"}, "     <earlier declaration: line 7 of \"x.h\">\n"},
        {true, {7, "", "cur.c"}, "     <earlier declaration: line 7>\n"},
        {true, {9, "", "first.c"}, "     <earlier declaration: line 9 of \"first.c\">\n"},
        {true, {9, "x.h", "first.c"}, "     <earlier declaration: line 9 of \"x.h\" [first.c]>\n"},
    };
    for (const auto& c : cases) {
        ParserContext ctx;
        ctx.opt.program_mode = c.program;
        ctx.source_name = "cur.c";
        ctx.pos = {"cur.c", 20};
        testing::internal::CaptureStdout();
        diag_earlier(ctx, kError, c.where, 84, {"v"});
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "\"cur.c\", line 20: [E084] redeclaration of 'v'\n" + c.note);
    }
}

TEST(ParseDiag, SyntaxErrorHook) {
    ParserContext ctx;
    ctx.pos = {"a.c", 5};
    testing::internal::CaptureStdout();
    // The symbol has 60 characters and the message keeps the first 50.
    yyerror(ctx, "syntax error", std::string(60, 'n'));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\"a.c\", line 5: [F001] syntax error at or near symbol '" + std::string(50, 'n') + "'\n");
    testing::internal::CaptureStdout();
    // A parser message other than a plain syntax error is a limit error and ends the run at once,
    // after it has been printed.
    EXPECT_THROW(yyerror(ctx, "yacc stack overflow", "x"), EndRun);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\"a.c\", line 5: [I003] yacc stack overflow\n");
    // Both calls count, also the one that threw.
    EXPECT_EQ(ctx.errors, 2);
}

TEST(ParseMemory, IntConstants) {
    struct Case { long value; std::uint32_t type; std::uint32_t size; };
    // The rows stand on both sides of the 16-bit limits: 32767 and -32768 stay int, while 32768
    // and -32769 become a 32-bit long.
    const Case cases[] = {{0, ic::T_INT, 16},        {32767, ic::T_INT, 16},  {-32768, ic::T_INT, 16},
                          {32768, ic::T_LONG, 32},   {-32769, ic::T_LONG, 32}, {70000, ic::T_LONG, 32}};
    ParserContext ctx;
    for (const auto& c : cases) {
        ExprNode* n = make_int_constant(ctx, c.value);
        EXPECT_EQ(n->op, ic::ICON);
        EXPECT_EQ(n->value, c.value);
        EXPECT_EQ(n->type.type_word, c.type) << c.value;
        EXPECT_EQ(n->type.size_bits, c.size) << c.value;
        // Every node is given back, so that the count after the loop must be 0.
        free_expr_node(ctx, n);
    }
    EXPECT_EQ(ctx.pool.in_use(), 0);
}

TEST(ParseMemory, PoolAndLeakCheck) {
    ParserContext ctx;
    ctx.pos.line = 7;
    std::vector<ExprNode*> nodes;
    // A block holds 250 nodes, so the last of these 251 opens a second one, and each block is
    // accounted with 13000 bytes.
    for (int i = 0; i < 251; ++i) nodes.push_back(new_expr_node(ctx, ic::ICON, nullptr, nullptr));
    EXPECT_EQ(ctx.pool.blocks(), 2);
    EXPECT_EQ(ctx.memory.total(MemCategory::expr), 2 * 13000);
    ctx.pos.line = 9;
    ExprNode* parent = new_expr_node(ctx, ic::PLUS, nodes[0], nodes[1]);
    EXPECT_EQ(parent->line, 7);  // the left child's line
    ExprNode* lone = new_expr_node(ctx, ic::UMINUS, nullptr, nodes[2]);
    EXPECT_EQ(lone->line, 9);
    // Freeing a parent gives back that node alone; its children are freed one by one in the loop
    // below.
    free_expr_node(ctx, parent);
    free_expr_node(ctx, lone);
    for (ExprNode* n : nodes) free_expr_node(ctx, n);
    testing::internal::CaptureStdout();
    check_node_pool(ctx);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // Freed nodes are reused: no third block.
    ExprNode* a = new_expr_node(ctx, ic::NAME, nullptr, nullptr);
    ExprNode* b = new_expr_node(ctx, ic::ICON, nullptr, nullptr);
    EXPECT_EQ(ctx.pool.blocks(), 2);
    testing::internal::CaptureStdout();
    check_node_pool(ctx);
    std::string out = testing::internal::GetCapturedStdout();
    // Op 2 is NAME and 4 is ICON. Only the end of the report is compared, so the test does not
    // depend on which slots were used again.
    EXPECT_NE(out.find("NOT FREE (op=2, line=9)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("NOT FREE (op=4, line=9)\n"), std::string::npos) << out;
    // The check frees the nodes it reports, so a and b must not be used from here on.
    EXPECT_EQ(ctx.pool.in_use(), 0);
    (void)a;
    (void)b;

    // After an error the leaks are freed silently.
    new_expr_node(ctx, ic::ICON, nullptr, nullptr);
    ctx.errors = 1;
    testing::internal::CaptureStdout();
    check_node_pool(ctx);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ctx.pool.in_use(), 0);

    // A node in use that lost its operator cannot be found.
    ExprNode* lost = new_expr_node(ctx, ic::ICON, nullptr, nullptr);
    // The search takes op 0 for a free slot. The pool still counts one node in use while the
    // search finds none, and that difference of 1 is what gets printed.
    lost->op = 0;
    testing::internal::CaptureStdout();
    check_node_pool(ctx);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "INCOMPLETE NODE FREE LIST (1)\n");
}

TEST(ParseMemory, NodeIndexWithinItsBlock) {
    ParserContext ctx;
    std::vector<ExprNode*> nodes;
    // Numbers start again at 0 in each block of 250: node 252 is the third of the second block and
    // is reported as NODE 2, while node 3 in the first keeps its number.
    for (int i = 0; i < 253; ++i) nodes.push_back(new_expr_node(ctx, ic::ICON, nullptr, nullptr));
    for (int i = 0; i < 253; ++i)
        if (i != 3 && i != 252) free_expr_node(ctx, nodes[i]);
    testing::internal::CaptureStdout();
    check_node_pool(ctx);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "NODE 3 NOT FREE (op=4, line=0)\nNODE 2 NOT FREE (op=4, line=0)\n");
}

TEST(ParseMemory, ExhaustedMemoryEndsTheRun) {
    for (bool stats : {false, true}) {
        ParserContext ctx;
        ctx.opt.trace_memory = stats;
        ctx.pos = {"a.c", 4};
        // One allocation still succeeds and the next one fails, so the copy of the string is the
        // call that throws.
        ctx.memory.fail_after(1);
        void* ok = parser_alloc(ctx, MemCategory::text, 10);
        EXPECT_NE(ok, nullptr);
        testing::internal::CaptureStdout();
        EXPECT_THROW(parser_strdup(ctx, "abc"), EndRun);
        std::string want = "\"a.c\", line 4: [I004] out of memory - aborting\n";
        // With memory tracing on, a line with category and size comes before the diagnostic; "abc"
        // needs 4 bytes with its terminator.
        if (stats) want = "alloc failed for text : 4\n" + want;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), want);
        EXPECT_EQ(ctx.errors, 1);
        // The refused request is counted as well: 10 + 4.
        EXPECT_EQ(ctx.memory.total(MemCategory::text), 14);
    }
    ParserContext ctx;
    // Nothing succeeds now, so the first node fails when the pool asks for its first block.
    ctx.memory.fail_after(0);
    testing::internal::CaptureStdout();
    EXPECT_THROW(new_expr_node(ctx, ic::ICON, nullptr, nullptr), EndRun);
    testing::internal::GetCapturedStdout();
}

TEST(ParseMemory, BlockHeaderAndStatistics) {
    ParserContext ctx;
    auto* data = static_cast<std::uint32_t*>(parser_alloc_block(ctx, MemCategory::sym, 40));
    // Three 32-bit words lie in front of the data, the first of them holding the size asked for.
    // The address handed out is therefore not the start of the allocation.
    EXPECT_EQ(data[-3], 40u);
    EXPECT_EQ(data[-2], 0u);
    EXPECT_EQ(data[-1], 0u);
    void* p = parser_alloc(ctx, MemCategory::dim, 8);
    // A reallocation adds its full new size and takes nothing off, so dim shows 8 + 16 = 24. The
    // block counts with its 12 header bytes, 40 + 12 = 52, and the sum is 76.
    parser_realloc(ctx, MemCategory::dim, p, 16);
    EXPECT_EQ(ctx.memory.statistics(),
              "\nallocation statistics:\n"
              "   ibuf : 0\n   text : 0\n   tok  : 0\n   expr : 0\n   str  : 0\n   incl : 0\n"
              "   mdef : 0\n   mtok : 0\n   mtxt : 0\n   sym  : 52\n   dim  : 24\n   case : 0\n"
              "   SUM  : 76\n");
}

TEST(ParseOptions, SourceLimit) {
    ParserContext ctx;
    // The name "first" and the 2000 that follow make 2001 sources, one too many; out.if and -p do
    // not count. The last name, s1999, is refused, which leaves s1998 in the last place.
    std::vector<std::string> args{"first", "out.if", "-p"};
    for (int i = 0; i < 2000; ++i) args.push_back("s" + std::to_string(i));
    testing::internal::CaptureStdout();
    options(ctx, args);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ">> too many source files (2000 max)\n");
    // Must hold before the elements 0 and 1999 are read.
    ASSERT_EQ(ctx.sources.size(), 2000u);
    EXPECT_EQ(ctx.sources[0], "first");
    EXPECT_EQ(ctx.sources[1999], "s1998");
    EXPECT_EQ(ctx.icode_name, "out.if");
}

TEST(ParseOptions, Letters) {
    ParserContext ctx;
    // Letters can be strung together, and some take the rest of their argument as a value: -dA=1
    // stores "A=1" as written. File names are sorted by extension, and f.ignored, with one that is
    // not known, is dropped.
    options(ctx, {"-qkg", "-dA=1", "-DB:x", "-uC", "-Iinc", "-x0", "-tFp", "--is", "-LnoF", "-x", "a.c",
                  "b.if", "c.pp", "d.pro", "e.err", "f.ignored", "-qv70x"});
    const Options& o = ctx.opt;
    // Counted up by each q, once in -qkg and once in -qv70x.
    EXPECT_EQ(o.quiet, 2);
    EXPECT_TRUE(o.kr_mode && o.trigraphs && o.no_builtins && o.inline_expansion);
    EXPECT_TRUE(o.relaxed_prototypes && o.relaxed_pointers);
    EXPECT_TRUE(o.trace_icode && o.trace_scopes && !o.trace_memory && !o.trace_parser);
    EXPECT_TRUE(o.pp_listing && o.no_line_directives && o.preprocess_only && o.prototypes);
    EXPECT_EQ(o.defines, (std::vector<std::string>{"A=1", "B:x"}));
    EXPECT_EQ(o.undefines, std::vector<std::string>{"C"});
    EXPECT_EQ(o.includes, std::vector<std::string>{"inc"});
    EXPECT_EQ(ctx.sources, std::vector<std::string>{"a.c"});
    EXPECT_EQ(ctx.icode_name, "b.if");
    EXPECT_EQ(ctx.pp_name, "c.pp");
    EXPECT_EQ(ctx.pro_name, "d.pro");
    EXPECT_EQ(ctx.err_name, "e.err");
    EXPECT_EQ(ctx.target.version, 70);
}

TEST(ParseOptions, TargetVersions) {
    struct Case { const char* arg; int version; };
    // A number is brought to the version of its family, so 46 becomes 45 and 79 becomes 70, but 30
    // stays as given and a word gives 0. In -mv70 the v is not read as an option and the default
    // 45 remains, whereas -y lets the reading go on to v70.
    const Case cases[] = {{"-v45", 45}, {"-v46", 45}, {"-v70", 70}, {"-v75", 70}, {"-v79", 70},
                          {"-v4xx", TargetState::kTargetGeneration}, {"-v4XX", TargetState::kTargetGeneration},
                          {"-v30", 30}, {"-vfoo", 0}, {"-v70x", 70}, {"-mv70", 45}, {"-yv70", 70}};
    for (const auto& c : cases) {
        ParserContext ctx;
        options(ctx, {c.arg});
        EXPECT_EQ(ctx.target.version, c.version) << c.arg;
    }
}

namespace {

struct WriterFixture {
    ParserContext ctx;
    std::string path;
    // Uses a real file because several tests look at whether it still exists. The name should be
    // different for tests that may run at the same time. Traces are on unless the caller says
    // otherwise.
    explicit WriterFixture(const char* name, bool trace = true) {
        path = (std::filesystem::temp_directory_path() / name).string();
        ctx.opt.trace_icode = trace;
        // The command line is written into the header, where the trace shows it as "kvparse f.c".
        ctx.command_line = {"kvparse", "f.c"};
        ctx.pos = {"f.c", 1};
        ctx.icode.attach(std::fopen(path.c_str(), "wb"), path);
    }
    // The file may already be gone after an error; remove then just fails, and its result is not
    // used.
    ~WriterFixture() { std::remove(path.c_str()); }

    ExprNode* node(std::uint8_t op, std::uint32_t type, ExprNode* l = nullptr, ExprNode* r = nullptr) {
        ExprNode* n = new_expr_node(ctx, op, l, r);
        n->type.type_word = type;
        return n;
    }
    // Level and index are the reference to the symbol and appear in the trace as "1 0" for _a; the
    // column before them is the qualifier word, 1 for const.
    ExprNode* name(const char* s, int level, int index, std::uint32_t type, std::uint32_t qual = 0) {
        ExprNode* n = node(ic::NAME, type);
        n->type.qual_word = qual;
        n->ref_level = static_cast<std::uint16_t>(level);
        n->ref_index = static_cast<std::uint16_t>(index);
        n->ref_name = s;
        return n;
    }
    // The type follows from the value, so numbers outside the 16-bit range would give a long node.
    ExprNode* icon(int v) {
        ExprNode* n = make_int_constant(ctx, v);
        return n;
    }
};

// Fills what the trace shows as sz, cl, ty and al. The other fields keep their defaults and are
// expected as 0.
ic::SymbolRecord sym(const char* name, std::uint8_t cls, std::uint32_t type, std::uint32_t size) {
    ic::SymbolRecord r;
    r.name = name;
    r.storage_class = cls;
    r.stype = type;
    r.size = size;
    r.align = 16;
    return r;
}

}  // namespace

TEST(ParseIcodeWriter, FunctionWithTrace) {
    WriterFixture w("parse_test_fn.if");
    ParserContext& ctx = w.ctx;
    testing::internal::CaptureStdout();
    ctx.icode.header(ctx);
    // Symbols get their reference from the order of writing. _f is the first at file level and so
    // has "0 0", which the RETURN below refers to.
    ctx.icode.symbol(ctx, sym("_f", ic::C_EXTDEF, 0x24, 0), {});
    ctx.pos.line = 3;
    // Opens level 1, where _a becomes "1 0"; the mark kEA then opens level 2 for _p. The 3 is also
    // the line from which statement lines are counted.
    ctx.icode.control(ctx, ic::kBF, 3);
    ctx.icode.symbol(ctx, sym("_a", ic::C_ARG, ic::T_INT, 16), {});
    ctx.icode.control(ctx, ic::kEA, 3);
    ctx.icode.symbol(ctx, sym("_p", ic::C_AUTO, 0x11, 16), {{ic::PRAGMA_DATA_SECTION, {"_p", "d"}}});
    // A label takes no index in its level, so the trace shows -1.
    ctx.icode.symbol(ctx, sym("L1", ic::C_ULABEL, 0, 0), {});
    ctx.icode.control(ctx, ic::kEL, 4);
    // a = a + 1, the name const-qualified
    ExprNode* asg = w.node(ic::ASG, ic::T_INT, w.name("_a", 1, 0, ic::T_INT, 1),
                           w.node(ic::PLUS, ic::T_INT, w.name("_a", 1, 0, ic::T_INT, 1), w.icon(1)));
    asg->line = 5;
    ctx.icode.statement(ctx, asg);
    // (void)g(2): the cast disappears, the callee's NAME is not written
    ExprNode* call = w.node(ic::XCALL, ic::T_INT, w.name("_g", 0, 9, 0x24), w.icon(2));
    // The callee is written only as this text in the XCALL record, which is why the reference "0
    // 9" of _g appears nowhere in the trace.
    call->text = "g";
    ExprNode* cast = w.node(ic::SCONV, 0, call);
    cast->line = 6;
    ctx.icode.statement(ctx, cast);
    // An include file switch before the return.
    ctx.pos = {"h.h", 1};
    // Only marks the change, so pos must already name the new file. The "~" record is expected
    // just before the next statement.
    ctx.icode.file_changed();
    ExprNode* ret = w.node(ic::RETURN, ic::T_INT, w.name("_f", 0, 0, 0x24), w.icon(0));
    ret->line = 7;
    ctx.icode.statement(ctx, ret);
    // Code behind a RETURN cannot be reached, so no ".8" line may appear; a label can be jumped to
    // and makes the code after it reachable again.
    ExprNode* dead = w.icon(5);
    dead->line = 8;
    ctx.icode.statement(ctx, dead);        // not written after the return
    ctx.icode.label(ctx, 4, ic::kLabel);   // written, and ends the suppression
    ExprNode* live = w.icon(6);
    live->line = 1;                        // before the function's first line
    ctx.icode.statement(ctx, live);
    ctx.icode.control(ctx, ic::kEF, 9);
    // Must come before the file is read back, since the last block is still in memory until then.
    ctx.icode.finish(ctx);
    std::string out = testing::internal::GetCapturedStdout();
    std::string want =
        "\"\\010\\377 Q45 11\\377\\000\"\n"
        "/;\tkvparse f.c \n"
        "~\"f.c\"\n"
        "#_f                sz:0     val:0     cl:2   cq:0 ty:0x0024 q:0x0000 al:16 ;0 0\n"
        "%BF 3   " + dashes() +
        "#_a                sz:16    val:0     cl:9   cq:0 ty:0x0004 q:0x0000 al:16 ;1 0\n"
        "%EA 3   " + dashes() +
        "#_p                sz:16    val:0     cl:1   cq:0 ty:0x0012 q:0x0000 al:16 ;2 0\n"
        "^   2   2 _p d\n"
        "#L1                sz:0     val:0     cl:6   cq:0 ty:0x0000 q:0x0000 al:16 ;2 -1\n"
        "%EL 4   " + dashes() +
        ".5 3\n"
        "58\t0x04\t\t\t;ASG\n"
        "2\t0x04\t1\t1 0\t;NAME _a\n"
        "6\t0x04\t\t\t;PLUS\n"
        "2\t0x04\t1\t1 0\t;NAME _a\n"
        "4\t0x04\t1\t\t;ICON\n"
        ".6 4\n"
        "116\t0x04\tg           \t;XCALL\n"
        "4\t0x04\t2\t\t;ICON\n"
        "~\"h.h\"\n"
        ".7 5\n"
        "36\t0x04\t\t\t;RETURN\n"
        "2\t0x24\t0\t0 0\t;NAME _f\n"
        "4\t0x04\t0\t\t;ICON\n"
        "*4\n"
        ".1 0\n"
        "4\t0x04\t6\t\t;ICON\n"
        "%EF 9   " + dashes() +
        "<EOF>\n";
    EXPECT_EQ(out, want);
    EXPECT_EQ(ctx.errors, 0);
    std::ifstream f(w.path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 20u);
    EXPECT_EQ(bytes.back(), '\xff');
    // The statement of a = a + 1: '.', line 5, relative 3, ASG int.
    EXPECT_NE(bytes.find(std::string("\x2e\x05\x00\x03\x00\x3a\x04\x00", 8)), std::string::npos);
}

TEST(ParseIcodeWriter, OversizedRecordIsAnError) {
    // Without the trace, the first error removes the file, which the checks below rely on.
    WriterFixture w("parse_test_big.if", false);
    ParserContext& ctx = w.ctx;
    ctx.icode.header(ctx);
    ctx.pos.line = 2;
    testing::internal::CaptureStdout();
    // The 5000 characters and 6 more bytes of the record make the 5006 in the message. The error
    // is counted, but the run goes on.
    ctx.icode.asm_text(ctx, 2, std::string(5000, 'x'));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\"f.c\", line 2: [I003] record too long for the I-file (5006 bytes)\n");
    EXPECT_EQ(ctx.errors, 1);
    EXPECT_FALSE(ctx.icode.is_open());
    EXPECT_FALSE(std::filesystem::exists(w.path));
    // Records go on being formatted, nothing reaches a file.
    ctx.icode.asm_text(ctx, 3, "\tNOP");
    // Finishing after the error must not create the file again.
    ctx.icode.finish(ctx);
    EXPECT_FALSE(std::filesystem::exists(w.path));
}

TEST(ParseIcodeWriter, FailedWritesEndTheRun) {
    // A full block that cannot be written.
    {
        ParserContext ctx;
        // The stream can take 100 bytes, less than either part writes, so the write fails without
        // a full disk.
        char buf[100];
        ctx.command_line = {"kvparse"};
        // The writer deletes its file by name after an error, so the name given here must not be
        // that of a real file.
        ctx.icode.attach(fmemopen(buf, sizeof buf, "wb"), "no-such-file.if");
        testing::internal::CaptureStdout();
        ctx.icode.header(ctx);
        // Records are gathered into a block, and a single one may still fit. Ten of more than 1000
        // bytes each are sure to fill a block, and the write that follows throws.
        EXPECT_THROW(
            for (int i = 0; i < 10; ++i) ctx.icode.asm_text(ctx, i, std::string(1000, 'a')), EndRun);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), ">> I-file write error\n");
        EXPECT_EQ(ctx.errors, 1);
        EXPECT_FALSE(ctx.icode.is_open());
    }
    // The last block.
    {
        ParserContext ctx;
        char buf[100];
        ctx.command_line = {"kvparse"};
        ctx.icode.attach(fmemopen(buf, sizeof buf, "wb"), "no-such-file.if");
        testing::internal::CaptureStdout();
        ctx.icode.header(ctx);
        ctx.icode.asm_text(ctx, 1, std::string(200, 'a'));
        // The one record is still waiting in its block, so the failure shows up only here. It is
        // printed and counted, but finish does not throw.
        ctx.icode.finish(ctx);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), ">> I-file write error\n");
        EXPECT_EQ(ctx.errors, 1);
    }
}

TEST(ParseIcodeWriter, FirstErrorRemovesTheFile) {
    for (bool trace : {false, true}) {
        // Two names, so that a file kept by the trace run cannot be mistaken for one left by the
        // other.
        WriterFixture w(trace ? "parse_test_err_t.if" : "parse_test_err.if", trace);
        ParserContext& ctx = w.ctx;
        testing::internal::CaptureStdout();
        ctx.icode.header(ctx);
        diag(ctx, kWarning, 48, {"w"});
        EXPECT_TRUE(ctx.icode.is_open());
        diag(ctx, kFatal, 108, {"x"});
        testing::internal::GetCapturedStdout();
        // An error closes and removes the I-file unless the icode trace is on; the warning before
        // it must leave the file open in both cases.
        EXPECT_EQ(ctx.icode.is_open(), trace);
        EXPECT_EQ(std::filesystem::exists(w.path), trace);
    }
}

TEST(ParseDriver, ErrorListingKeptOnlyWithDiagnostics) {
    for (bool written : {false, true}) {
        ParserContext ctx;
        ctx.opt.preprocess_only = true;
        ctx.err_name = (std::filesystem::temp_directory_path() / "parse_test.err").string();
        ctx.err = std::fopen(ctx.err_name.c_str(), "w");
        // Set by hand in place of a printed diagnostic. When it is false, the end of the run
        // deletes the empty listing.
        ctx.listing_written = written;
        EXPECT_EQ(end_of_run(ctx), 0);
        EXPECT_EQ(std::filesystem::exists(ctx.err_name), written);
        // Clears away the listing that was kept, so that the next run of the test starts without
        // it.
        std::remove(ctx.err_name.c_str());
    }
}

TEST(ParseDriver, FunctionProgressLine) {
    struct Case { int quiet; bool static_inline; std::string want; };
    // Either one is enough to suppress the line: a quiet level of 1 or a static inline function.
    const Case cases[] = {{0, false, "   \"m.c\"   ==> main\n"}, {1, false, ""}, {0, true, ""}};
    for (const auto& c : cases) {
        ParserContext ctx;
        ctx.opt.quiet = c.quiet;
        ctx.source_name = "m.c";
        testing::internal::CaptureStdout();
        function_progress(ctx, "main", c.static_inline);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.want);
    }
}

TEST(ParseIcodeWriter, RunWideNumbers) {
    WriterFixture w("parse_test_num.if", false);
    ParserContext& ctx = w.ctx;
    ctx.icode.header(ctx);
    // Static numbers start at 1 and initializer numbers at 0, each with a counter of its own.
    EXPECT_EQ(IcodeOut::static_name("_x", ctx.icode.take_static_number()), "_x$1");
    EXPECT_EQ(IcodeOut::static_name("_y", ctx.icode.take_static_number()), "_y$2");
    EXPECT_EQ(IcodeOut::init_name(ctx.icode.take_init_number()), ".init0");
    EXPECT_EQ(IcodeOut::init_name(ctx.icode.take_init_number()), ".init1");
    ctx.icode.control(ctx, ic::kBF, 1);
    EXPECT_EQ(ctx.icode.take_vreg_number(), 0);
    EXPECT_EQ(ctx.icode.take_vreg_number(), 1);
    ctx.icode.control(ctx, ic::kEF, 2);
    ctx.icode.control(ctx, ic::kBF, 3);
    // The virtual register count starts again with each function.
    EXPECT_EQ(ctx.icode.take_vreg_number(), 0);
    // Two static numbers were taken before the first function, and neither function start nor end
    // resets them.
    EXPECT_EQ(ctx.icode.take_static_number(), 3);
}

TEST(ParsePragmas, TableAndChecks) {
    // The result is the id, one more than the place in the table, or 0 for a name that is unknown
    // or disabled. Case matters.
    EXPECT_EQ(find_pragma("CODE_SECTION"), 27);
    EXPECT_EQ(find_pragma("DATA_SECTION"), 2);
    EXPECT_EQ(find_pragma("INTERRUPT"), 12);
    EXPECT_EQ(find_pragma("FUNC_EXT_CALLED"), 23);
    EXPECT_EQ(find_pragma("DATA_ALIGN"), 0);  // disabled
    EXPECT_EQ(find_pragma("code_section"), 0);
    int enabled = 0;
    for (int id = 1; id <= 28; ++id) {
        PragmaUse u;
        u.id = id;
        // The comparison adds 1 when the name leads back to its own id; a disabled entry gives 0
        // and adds nothing.
        enabled += find_pragma(kPragmaTable[static_cast<std::size_t>(id - 1)].name) == id;
    }
    EXPECT_EQ(enabled, 10);

    // Builds an argument as the lexer would deliver it: a string keeps its quotes, and a number
    // has its value beside its text.
    auto arg = [](std::uint16_t number, const char* text, std::uint32_t value = 0) {
        return PragmaArg{PpToken{number, 0, 0, value}, text};
    };
    struct Case { int id; std::vector<PragmaArg> args; int level; bool ok; };
    // The checks are called by id, without the lookup by name. The token kind counts as well as
    // the value: id 28 takes 5 but refuses 5L, and id 12 takes a second name but no number.
    const Case cases[] = {
        {27, {arg(TK_NAME, "f"), arg(TK_SCON, "\".t\"")}, 0, true},
        {27, {arg(TK_NAME, "f"), arg(TK_SCON, "\".t\"")}, 1, false},  // not at file level
        {27, {arg(TK_NAME, "f")}, 0, false},
        {27, {arg(TK_NAME, "f"), arg(TK_NAME, "g")}, 0, false},
        {12, {arg(TK_NAME, "isr")}, 0, true},
        {12, {arg(TK_NAME, "isr"), arg(TK_NAME, "v")}, 0, true},
        {12, {arg(TK_NAME, "isr"), arg(TK_ICON, "3", 3)}, 0, false},
        {1, {arg(TK_NAME, "x"), arg(TK_ICON, "4", 4)}, 0, true},
        {1, {arg(TK_NAME, "x"), arg(TK_ICON, "6", 6)}, 0, false},   // not a power of two
        {1, {arg(TK_NAME, "x"), arg(TK_ICON, "0", 0)}, 0, false},
        {28, {arg(TK_NAME, "t"), arg(TK_ICON, "5", 5)}, 0, true},
        {28, {arg(TK_NAME, "t"), arg(TK_LCON, "5L", 5)}, 0, false},
        {15, {arg(TK_NAME, "a"), arg(TK_NAME, "b"), arg(TK_NAME, "c")}, 0, true},  // no count limit
        {15, {arg(TK_NAME, "a"), arg(TK_ICON, "1", 1)}, 0, false},
        {22, {arg(TK_NAME, "a"), arg(TK_NAME, "b"), arg(TK_NAME, "c")}, 0, true},  // identifiers after the first
        {22, {arg(TK_NAME, "a"), arg(TK_NAME, "b"), arg(TK_SCON, "\"c\"")}, 0, false},
        {22, std::vector<PragmaArg>(11, arg(TK_NAME, "a")), 0, false},  // more than 10
        {7, {}, 0, false},
        {10, {arg(TK_NAME, "n")}, 3, true},  // a new name at this level
    };
    ParserContext ctx;
    for (const auto& c : cases) {
        PragmaUse u;
        u.id = c.id;
        u.args = c.args;
        // Without a callback no name can be found declared, so the row for id 10 passes as new.
        EXPECT_EQ(check_pragma_arguments(ctx, u, c.level, nullptr), c.ok) << c.id << " " << c.args.size();
    }
    // A declared name is not new.
    PragmaUse u;
    u.id = 7;
    u.args = {arg(TK_NAME, "seen")};
    // The callback answers whether a name is new. It says no for "seen", and the check must then
    // fail.
    EXPECT_FALSE(check_pragma_arguments(ctx, u, 0, [](ParserContext&, const std::string& n, bool) {
        return n != "seen";
    }));
}

TEST(ParsePragmas, WaitingListsAndQualifiers) {
    ParserContext ctx;
    PragmaWaitList w;
    PragmaUse a;
    a.id = 27;
    a.args = {{PpToken{TK_NAME, 1, 0, 0}, "f"}, {PpToken{TK_SCON, 4, 0, 0}, "\".t\""}};
    PragmaUse b;
    b.id = 7;
    b.args = {{PpToken{TK_NAME, 1, 0, 0}, "f"}};
    w.enter(ctx, a, 0);
    w.enter(ctx, b, 0);
    EXPECT_EQ(w.waiting(0), std::vector<std::string>{"f"});
    // The level must match too; a request at level 1 finds nothing and leaves both entries
    // waiting.
    EXPECT_TRUE(w.take("f", 1).empty());
    // Taking removes the entries and returns them in the order in which they were entered.
    auto got = w.take("f", 0);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, 27);
    ASSERT_EQ(got[0].args.size(), 1u);  // the symbol's name is dropped
    EXPECT_EQ(got[0].args[0].text, "\".t\"");
    EXPECT_TRUE(got[1].args.empty());
    EXPECT_TRUE(w.waiting(0).empty());
    EXPECT_TRUE(pragma_written(got[0]));

    PragmaUse intr;
    intr.id = 12;
    PragmaUse trap;
    trap.id = 28;
    unsigned attr = 0;
    // Id 12 sets 0x20, and id 7 beside it adds no bit.
    pragma_scqual(ctx, {intr, b}, attr);
    EXPECT_EQ(attr, 0x20u);
    ctx.pos = {"q.c", 2};
    testing::internal::CaptureStdout();
    pragma_scqual(ctx, {trap}, attr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\"q.c\", line 2: [E082] illegal combination of type qualifiers\n");
}

TEST(ParseTarget, PortAndRegisterNames) {
    struct Case { int version; const char* name; bool port; };
    // Version 45 stops at 0F, since 10 is 16 in hexadecimal. The number of digits is not limited,
    // only the value, so a long row of zeros before a 1 passes.
    const Case cases[] = {
        {45, "port0F", true},     {45, "port10", false},  {45, "port", false},   {45, "portG", false},
        {70, "port10", true},     {70, "portFFFF", true}, {70, "port10000", false},
        {70, "port100000000", false},  // would wrap to 0 in 32 bits
        {70, "port00000000000000001", true}, {70, "Port1", false},
    };
    for (const auto& c : cases) {
        ParserContext ctx;
        ctx.target.version = c.version;
        EXPECT_EQ(is_port_name(ctx, c.name), c.port) << c.name << " " << c.version;
    }
    EXPECT_TRUE(is_register_name("AR6"));
    EXPECT_TRUE(is_register_name("AR7"));
    EXPECT_FALSE(is_register_name("AR5"));
    EXPECT_FALSE(is_register_name("ar6"));
    struct TypeCase { std::uint32_t type, size; bool port, reg; };
    // An enumeration fits a register but not a port. The function type 0x22 has 16 bits and plain
    // char in its low bits, yet it is refused because the ranges are compared with the whole word.
    const TypeCase types[] = {
        {ic::T_INT, 16, true, true},     {ic::T_SCHAR, 16, true, true}, {ic::T_UINT, 16, true, true},
        {ic::T_LONG, 32, false, false},  {ic::T_ULONG, 32, false, false}, {ic::T_ENUM, 16, false, true},
        {0x12, 16, false, true},  // pointer to char
        {ic::T_FLOAT, 32, false, false}, {0x22, 16, false, false},  // function
    };
    for (const auto& t : types) {
        EXPECT_EQ(is_port_type(t.type), t.port) << t.type;
        EXPECT_EQ(is_register_type(t.type, t.size), t.reg) << t.type;
    }
}

TEST(ParseTypeText, Names) {
    EXPECT_EQ(basic_type_name(0), "void");
    EXPECT_EQ(basic_type_name(1), "signed char");
    EXPECT_EQ(basic_type_name(14), "unsigned");
    EXPECT_EQ(basic_type_name(11), "long double");
    // 128 has a name of its own; a number without one, such as 77, is printed in parentheses.
    EXPECT_EQ(basic_type_name(128), "(t_null)");
    EXPECT_EQ(basic_type_name(77), "(77)");
    struct Case { int cls; const char* word; const char* name; };
    // class_word gives the C keyword, or nothing where there is none, and several classes can
    // share one, as 4 and 22 do. class_name is padded to 9 characters so that columns line up,
    // also for unknown numbers.
    const Case cases[] = {
        {1, "auto", "C_AUTO   "},      {2, "", "C_EXT    "},      {3, "static", "C_STAT   "},
        {4, "register", "C_REG    "},  {22, "register", "C_VREG   "}, {5, "extern", "C_EXTREF "},
        {19, "extern", "C_UEXT   "},   {28, "extern", "C_EXTDEF "}, {13, "typedef", "C_TPDEF  "},
        {9, "", "C_ARG    "},          {14, "", "C_USTATIC"},      {23, "", "(23)     "},
        {102, "", "(102)    "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(class_word(c.cls), c.word) << c.cls;
        EXPECT_EQ(class_name(c.cls), c.name) << c.cls;
    }
}

TEST(ParseTypeText, TraceLines) {
    struct Case { int line, levels; const char* text; const char* want; };
    // The line number takes four places and grows if it needs more. After the bar comes one blank
    // and three more for each level, so two levels give 7. Tabs go to the next multiple of 8 in
    // the source text itself, without the indentation: after the eight letters of abcdefgh the c
    // stands in column 16.
    const Case cases[] = {
        {7, 0, "x\n", "   7| x\n"},
        {12345, 2, "a\tb\n", "12345|       a       b\n"},
        {3, 1, "abcdefgh\tc\n", "   3|    abcdefgh        c\n"},
        {3, 0, "\t\tz", "   3|                 z"},
    };
    for (const auto& c : cases) EXPECT_EQ(trace_line_text(c.line, c.levels, c.text), c.want);
}

TEST(ParseFrontEnd, GrammarTokens) {
    ParserContext ctx;
    ctx.source = std::tmpfile();
    const char* src = "#define T size_t\ntypedef T x; int while_ while\n";
    std::fputs(src, ctx.source);
    std::rewind(ctx.source);
    ctx.pos = {"g.c", 0};
    init_front_end(ctx);
    // Stands in for the symbol table, so that the test needs no declarations; only size_t counts
    // as a type name.
    auto is_typedef = [](ParserContext&, std::string_view n) { return n == "size_t"; };
    std::vector<std::string> got;
    for (;;) {
        StreamToken t = yylex(ctx, is_typedef);
        // The end-of-line token is the sign that the input is used up. The directive line itself
        // delivers no token.
        if (t.token.number == TK_EOL) break;
        got.push_back(std::to_string(t.token.number) + ":" + t.spelling);
    }
    // T is replaced before the type-name question is asked, so size_t comes out as token 6 while x
    // stays an ordinary name, 5. The keyword while is 205, but while_ is a name.
    EXPECT_EQ(got, (std::vector<std::string>{"200:typedef", "6:size_t", "5:x", "59:;", "184:int", "5:while_",
                                             "205:while"}));
}
