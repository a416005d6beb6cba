// Procedure integration on statement lists written as text: a call of an
// integrable function replaced by the argument bindings, the copied body
// with new locals and labels, returns as stores into a temporary and jumps
// to the exit label; calls that are not evaluated for certain or whose
// arguments do not match kept; the depth limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "optimize/fold.hpp"
#include "optimize/integrate.hpp"
#include "optimize/temps.hpp"
#include "optimize/tests/tree_text.hpp"

using namespace kv::refine;
using namespace kv::icode;

namespace {

// Symbols 1 to 122 stand for their letters: x and y are locals of the
// caller, m is the caller itself. Symbols from 123 on are written as
// upper-case letters A to W in the text (A is 123, B 124, ...): the
// integrable functions, their parameters and locals, and what integration
// makes.
constexpr std::uint32_t kHigh = 123;

void map_names(Tree* t, bool to_ids) {
    if (!t) return;
    if (t->node.op == NAME) {
        std::uint32_t v = t->node.value;
        if (to_ids && v >= 'a' && v <= 'w') t->node.value = kHigh + (v - 'a');
        if (!to_ids && v >= kHigh) t->node.value = 'A' + (v - kHigh);
    }
    map_names(t->left.get(), to_ids);
    map_names(t->right.get(), to_ids);
}

TreePtr parse(std::string text) {
    // The text reader knows lower-case names only: A to W go in as a to w.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] >= 'A' && text[i] <= 'W' && text[i + 1] == ':') text[i] = static_cast<char>(text[i] - 'A' + 'a');
    TreePtr t = kv::refine::testing::parse_tree(text);
    map_names(t.get(), true);
    return t;
}

std::string text_of(const Stmt& s) {
    if (s.tree->node.op == LABELDEF) return "L" + std::to_string(s.tree->node.value);
    TreePtr c = copy_tree(*s.tree);
    map_names(c.get(), false);
    std::string out = kv::refine::testing::tree_text(c.get());
    free_tree(std::move(c));
    return out;
}

Stmt stmt(const std::string& text, std::uint16_t line = 1) {
    Stmt s;
    if (text.size() > 1 && text[0] == 'L') {
        s.tree = make_node(LABELDEF, 0);
        s.tree->node.value = static_cast<std::uint32_t>(std::stoul(text.substr(1)));
    } else {
        s.tree = parse(text);
    }
    s.line = line;
    s.rline = line;
    return s;
}

struct Fixture {
    Context ctx;
    Fixture() {
        ctx.opt.level = 1;
        for (std::uint32_t id = 1; id < kHigh; ++id) {
            Symbol& s = ctx.symbols.emplace_back();
            s.id = id;
            s.rec.name = "_" + std::string(1, static_cast<char>(id));
            s.rec.storage_class = C_LABEL;
        }
        for (char c : {'x', 'y'}) {
            Symbol& s = ctx.symbols[static_cast<std::size_t>(c) - 1];
            s.rec.storage_class = C_AUTO;
            s.rec.stype = T_INT;
            s.rec.size = 16;
            s.level = 2;
        }
        Symbol& m = ctx.symbols['m' - 1];
        m.rec.storage_class = C_EXT;
        m.rec.stype = 0x24;
    }
    Symbol& add(const std::string& name, int level, std::uint8_t cls, std::uint32_t type) {
        Symbol& s = ctx.symbols.emplace_back();
        s.id = static_cast<std::uint32_t>(ctx.symbols.size());
        s.rec.name = name;
        s.rec.storage_class = cls;
        s.rec.stype = type;
        s.rec.size = 16;
        s.level = level;
        return s;
    }
    // An integrable function of one int parameter: its symbol, the
    // parameter, the parameter's body copy, then the statements.
    bool define(const std::string& name, const std::vector<std::pair<std::string, int>>& body_text,
                std::uint32_t param_type = T_INT) {
        Symbol& f = add(name, 0, C_STAT, 0x24);
        add("_a", 1, C_ARG, param_type);
        Symbol& b = add("_a", 2, C_AUTO, param_type);
        ctx.fn = Function{};
        ctx.fn.symbol = &f;
        ctx.fn.locals.push_back(&b);
        for (const auto& [text, line] : body_text)
            ctx.fn.stmts.push_back(stmt(text, static_cast<std::uint16_t>(line)));
        bool ok = check_integrable(ctx, true);
        ctx.fn = Function{};
        return ok;
    }
    std::vector<std::string> integrate(const std::vector<std::string>& caller) {
        ctx.fn = Function{};
        ctx.fn.symbol = &ctx.symbols['m' - 1];
        for (const std::string& t : caller) ctx.fn.stmts.push_back(stmt(t, 7));
        integrate_calls(ctx);
        std::vector<std::string> out;
        for (const Stmt& s : ctx.fn.stmts) out.push_back(text_of(s));
        return out;
    }
};

// f (A) with parameter B and its copy C:
//   C = B; if (!(C > 10)) goto L1; return 10; L1: return C * C;
const std::vector<std::pair<std::string, int>> kBodyOfF = {
    {"(= i C:i B:i)", 2},
    {"(cbranch i (> i C:i 10:i) (label i 1))", 3},
    {"(return i A:i 10:i)", 4},
    {"L1", 0},
    {"(return i A:i (* i C:i C:i))", 5},
};

TEST(Integration, CallsExpandedOrKept) {
    struct Case {
        const char* what;
        std::vector<std::string> caller;
        std::vector<std::string> want;
    };
    // New symbols follow the functions' (A, B, C): D for the parameter, E
    // for its body copy, F for the result. The exit label is made first (1),
    // the body's label 1 becomes 2.
    const std::vector<Case> cases = {
        {"a used value: bindings, body, result temporary",
         {"(= i x:i (+ i (call i (addr p A:i) 3:i) 1:i))"},
         {"(= i D:i 3:i)", "(= i E:i D:i)", "(cbranch i (> i E:i 10:i) (label i 2))", "(= i F:i 10:i)",
          "(branch i (label i 1))", "L2", "(= i F:i (* i E:i E:i))", "(branch i (label i 1))", "L1",
          "(= i x:i (+ i F:i 1:i))"}},
        {"a call alone: no temporary, values without effects dropped, the statement gone",
         {"(call i (addr p A:i) y:i)"},
         {"(= i D:i y:i)", "(= i E:i D:i)", "(cbranch i (> i E:i 10:i) (label i 2))", "(branch i (label i 1))",
          "L2", "(branch i (label i 1))", "L1"}},
        {"the right of && is not evaluated for certain",
         {"(= i x:i (&& i y:i (call i (addr p A:i) 3:i)))"},
         {"(= i x:i (&& i y:i (call i (addr p A:i) 3:i)))"}},
        {"an arm of ?: is not evaluated for certain",
         {"(= i x:i (? i y:i (: i (call i (addr p A:i) 3:i) 0:i)))"},
         {"(= i x:i (? i y:i (: i (call i (addr p A:i) 3:i) 0:i)))"}},
        {"two arguments for one parameter: the call stays",
         {"(= i x:i (call i (addr p A:i) (list i 3:i 4:i)))"},
         {"(= i x:i (call i (addr p A:i) (list i 3:i 4:i)))"}},
        {"a long argument for an int parameter is converted",
         {"(call i (addr p A:i) 70000:l)"},
         {"(= i D:i 4464:i)", "(= i E:i D:i)", "(cbranch i (> i E:i 10:i) (label i 2))",
          "(branch i (label i 1))", "L2", "(branch i (label i 1))", "L1"}},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.define("_f", kBodyOfF));
        EXPECT_EQ(f.integrate(c.caller), c.want) << c.what;
    }
}

TEST(Integration, PointerParameters) {
    // p (A) with pointer parameter B: C = B; return *C.
    struct Case {
        const char* what;
        const char* call;
        bool integrated;
    };
    const std::vector<Case> cases = {
        {"a pointer", "(= i x:i (call i (addr p A:i) (addr p y:i)))", true},
        {"the constant 0", "(= i x:i (call i (addr p A:i) 0:i))", true},
        {"a long", "(= i x:i (call i (addr p A:i) (conv l y:i)))", false},
        {"an int other than 0", "(= i x:i (call i (addr p A:i) 5:i))", false},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.define("_p", {{"(= p C:p B:p)", 1}, {"(return i A:i (deref i C:p))", 1}}, 0x14));
        std::vector<std::string> got = f.integrate({c.call});
        if (c.integrated) {
            EXPECT_GT(got.size(), 1u) << c.what;
        } else {
            EXPECT_EQ(got, std::vector<std::string>{c.call}) << c.what;
        }
    }
}

TEST(Integration, DepthLimit) {
    // r (A): C = B; return r(C): every copy calls r again, one level deeper;
    // the call made at depth 10 stops the run with the line of the copied
    // statement that holds it.
    Fixture f;
    ASSERT_TRUE(f.define("_r", {{"(= i C:i B:i)", 2}, {"(return i A:i (call i (addr p A:i) C:i))", 3}}));
    try {
        f.integrate({"(= i x:i (call i (addr p A:i) 1:i))"});
        FAIL() << "no stop";
    } catch (const Stop& s) {
        EXPECT_TRUE(s.abnormal);
        EXPECT_EQ(std::string(s.what()), "\n>>>> ERROR: INLINE recursion limit exceeded on line 3.\n");
    }
}

TEST(Integration, UnknownLabelOrLocal) {
    // A copied body that jumps to a label it does not define, or names a
    // local of another function, is an internal error.
    struct Case {
        const char* what;
        const char* body;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a label", "(cbranch i C:i (label i 9))", "\n!!! COMPILER (OPTIMIZER) ERROR IN PROCINT, INDEX=9 !!!\n"},
        {"the caller's local", "(= i C:i x:i)", "\n!!! COMPILER (OPTIMIZER) ERROR IN PROCINT, INDEX=120 !!!\n"},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.define("_u", {{c.body, 2}, {"(return i A:i C:i)", 3}}));
        try {
            f.integrate({"(= i y:i (call i (addr p A:i) 1:i))"});
            ADD_FAILURE() << c.what << ": no stop";
        } catch (const Stop& s) {
            EXPECT_TRUE(s.abnormal) << c.what;
            EXPECT_EQ(std::string(s.what()), c.message) << c.what;
        }
    }
}

TEST(Integration, Refusals) {
    struct Case {
        const char* what;
        std::uint32_t result;      // type word of the function
        std::uint8_t local_class;  // class of one more body symbol
        std::uint32_t local_type;
        std::uint32_t local_squal;
        bool integrable;
    };
    const std::vector<Case> cases = {
        {"int result, int local", 0x24, C_AUTO, T_INT, 0, true},
        {"void result", 0x20, C_AUTO, T_INT, 0, true},
        {"pointer result", 0x64, C_AUTO, T_INT, 0, true},
        {"structure result", 0x28, C_AUTO, T_INT, 0, false},
        {"volatile local", 0x24, C_AUTO, T_INT, Q_VOLATILE, false},
        {"static local", 0x24, C_STAT, T_INT, 0, false},
        {"typedef", 0x24, C_TPDEF, T_INT, 0, true},
        {"structure tag", 0x24, C_STRTAG, T_STRUCT, 0, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        Symbol& fn = f.add("_g", 0, C_STAT, c.result);
        f.add("_a", 1, C_ARG, T_INT);
        Symbol& l = f.add("_l", 2, c.local_class, c.local_type);
        l.rec.squal = c.local_squal;
        f.ctx.fn.symbol = &fn;
        f.ctx.fn.stmts.push_back(stmt("(ureturn v A:i)"));
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(check_integrable(f.ctx, false), c.integrable) << c.what;
        std::string printed = ::testing::internal::GetCapturedStdout();
        // Not declared inline: nothing is reported.
        EXPECT_EQ(printed, "") << c.what;
        FunctionRecord* r = f.ctx.functions.find("g");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ((r->flags & FUN_cannot_inline) != 0, !c.integrable) << c.what;
        EXPECT_EQ(r->inline_body != nullptr, c.integrable) << c.what;
    }
}

}  // namespace
