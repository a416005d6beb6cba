// The interprocedural constant solver on small call graphs written as text:
// each function's statements scanned as the first pass of level 3 scans
// them, then the values that reach each parameter solved over the
// call-graph order.
//
// Symbols by letter: m is main; f, g, h, k static functions returning int.
// A parameter is an upper-case letter and the local it is copied into on
// entry the same letter in lower case (f: A/a, g: B/b, h: C/c and D/d,
// k: E/e). G is a global int, K a const global int, V a volatile global
// int, P a global pointer to int; x is a local that stands for no
// parameter. The tree texts name variables by lower-case letters only, so
// the upper-case names are written as letters the texts leave free.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "optimize/callscan.hpp"
#include "optimize/filelevel.hpp"
#include "optimize/fold.hpp"
#include "optimize/ipconst.hpp"
#include "optimize/tests/tree_text.hpp"

namespace kv::refine {
namespace {

using namespace kv::icode;
using testing::parse_tree;
using testing::tree_text;

constexpr std::uint16_t kFn = 0x24;  // function returning int

// Upper-case names and the free lower-case letters that stand for them.
constexpr char kUpper[] = "ABCDEGKVP";
constexpr char kLower[] = "nopqrstvw";

char lower(char c) {
    for (int k = 0; kUpper[k]; ++k)
        if (kUpper[k] == c) return kLower[k];
    return c;
}

// Text with upper-case names (a letter followed by ':') in their stand-ins, or back.
std::string translate(const std::string& text, bool back = false) {
    std::string out = text;
    for (std::size_t k = 0; k + 1 < out.size(); ++k) {
        if (out[k + 1] != ':' || (k > 0 && out[k - 1] != ' ' && out[k - 1] != '(')) continue;
        for (int j = 0; kUpper[j]; ++j) {
            if (!back && out[k] == kUpper[j]) { out[k] = kLower[j]; break; }
            if (back && out[k] == kLower[j]) { out[k] = kUpper[j]; break; }
        }
    }
    return out;
}

struct Fixture {
    Context ctx;
    std::vector<std::unique_ptr<FlowGraph>> graphs;

    Fixture() {
        ctx.functions = FunctionTable(3, 2);
        ctx.pass = 1;
        ctx.symbols.resize(128);
        for (std::size_t k = 0; k < ctx.symbols.size(); ++k) {
            Symbol& s = ctx.symbols[k];
            s.id = static_cast<std::uint32_t>(k + 1);
            s.level = 2;
            s.rec.storage_class = C_AUTO;
            s.rec.stype = T_INT;
            s.rec.name = std::string("_") + static_cast<char>(k + 1);
        }
        set('m', C_EXT, 0, kFn, "_main");
        for (char f : {'f', 'g', 'h', 'k'}) set(f, C_STAT, 0, kFn);
        for (char p : {'A', 'B', 'C', 'D', 'E'}) {
            std::string name = std::string("_") + static_cast<char>(p - 'A' + 'a');
            set(p, C_REGPARM, 1, T_INT, name.c_str());
            set(static_cast<char>(p - 'A' + 'a'), C_AUTO, 2, T_INT, name.c_str());
        }
        set('G', C_EXT, 0);
        set('K', C_EXT, 0).rec.squal = Q_CONST;
        set('V', C_EXT, 0).rec.squal = Q_VOLATILE;
        set('P', C_EXT, 0, 0x14);
    }

    Symbol& set(char letter, std::uint8_t cls, int level, std::uint32_t stype = T_INT, const char* name = nullptr) {
        Symbol& s = ctx.symbols[static_cast<unsigned char>(lower(letter)) - 1];
        s.rec.storage_class = cls;
        s.level = level;
        s.rec.stype = stype;
        if (name) s.rec.name = name;
        return s;
    }

    // A statement; a list at its root is the parameters' copy-in (PCOMMA).
    TreePtr tree(const std::string& text) {
        TreePtr t = parse_tree(translate(text));
        if (t->node.op == COMMA) t->node.op = PCOMMA;
        std::vector<Tree*> stack{t.get()};
        while (!stack.empty()) {
            Tree* x = stack.back();
            stack.pop_back();
            if (!x) continue;
            if (x->node.op == NAME) {
                const Symbol& s = ctx.symbols[x->node.value - 1];
                if (s.rec.stype == kFn) x->node.type = kFn;
                x->node.qual = node_qualifier(s.rec.stype, s.rec.squal);
            }
            stack.push_back(x->left.get());
            stack.push_back(x->right.get());
        }
        return t;
    }

    // The function of the letter with its parameters (upper-case letters)
    // and its blocks in chain order; `loop_to_entry`: the last block goes
    // back to the first.
    void function(char letter, const std::string& params, const std::vector<std::vector<std::string>>& blocks,
                  bool loop_to_entry = false) {
        ctx.fn = Function{};
        ctx.fn.symbol = &ctx.symbols[static_cast<unsigned char>(letter) - 1];
        ctx.by_key.clear();
        for (std::size_t k = 0; k < params.size(); ++k)
            ctx.by_key[sym_key(1, static_cast<int>(k))] = &ctx.symbols[static_cast<unsigned char>(lower(params[k])) - 1];
        auto g = std::make_unique<FlowGraph>();
        Block* prev = nullptr;
        for (const auto& texts : blocks) {
            auto b = std::make_unique<Block>();
            for (const std::string& t : texts) {
                Stmt s;
                s.tree = tree(t);
                b->stmts.push_back(std::move(s));
            }
            if (prev) {
                prev->next = b.get();
                prev->succs.push_back(b.get());
                b->preds.push_back(prev);
            }
            prev = b.get();
            g->layout.push_back(std::move(b));
        }
        g->entry = g->layout.front().get();
        g->count = static_cast<int>(g->layout.size());
        if (loop_to_entry) {
            prev->succs.push_back(g->entry);
            g->entry->preds.push_back(prev);
        }
        scan_function_calls(ctx, *g);
        collect_ipcp_facts(ctx, *g);
        graphs.push_back(std::move(g));
    }

    // The summary's part: roots lose their facts, then the solver.
    void solve() {
        FunctionRecord& out = ctx.functions.outside();
        for (FunctionRecord* f : ctx.functions.defined)
            if (f->flags & FUN_is_cg_root) {
                out.callees.push_back(f);
                f->flags |= FUN_cannot_beta;
            }
        std::vector<FunctionRecord*> ordered = number_call_graph(out);
        analyze_cg_for_ipcp(ctx, ordered);
    }

    FunctionRecord& record(const char* name) { return ctx.functions.find_or_make(name); }

    const IpcpParam& param(const char* function, int number) {
        const FunctionRecord* f = ctx.functions.find(function);
        EXPECT_TRUE(f && ctx.ipcp && ctx.ipcp->params.count(f)) << function;
        return ctx.ipcp->params.at(f).at(static_cast<std::size_t>(number));
    }

    std::string value(const char* function, int number) {
        const IpcpParam& p = param(function, number);
        return p.sum.value ? translate(tree_text(p.sum.value.get()), true) : "none";
    }

    ~Fixture() {
        for (auto& g : graphs)
            for (auto& b : g->layout)
                for (Stmt& s : b->stmts) free_tree(std::move(s.tree));
    }
};

std::string call(char f, const std::string& args) { return "(call i (addr p " + std::string(1, f) + ":i) " + args + ")"; }
std::string ret(char f, const std::string& v) { return "(return i " + std::string(1, f) + ":i " + v + ")"; }

TEST(IpcpSummary, StartsFromTheType) {
    struct Row {
        std::uint16_t type;
        std::int32_t upper, lower;
        std::uint32_t mask;
        std::uint16_t flags;
        int level;
    } rows[] = {
        {T_INT, 32767, -32768, 0xFFFFFFFFu, 0xFF0F, 2},
        {T_CHAR, 32767, -32768, 0xFFFFFFFFu, 0xFF0F, 2},  // a 16-bit char
        {T_UINT, 65535, 0, 0xFFFFu, 0xFF0F, 2},
        {T_LONG, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0xFFFFFFFFu, 0xFF0F, 2},
        {T_ULONG, -1, 0, 0xFFFFFFFFu, 0xFF0F, 2},
        {0x14, 32767, -32768, 0xFFFFFFFFu, 0x00FF, 2},  // pointer to int
        {T_FLOAT, 0, 0, 0xFFFFFFFFu, 0x000E, 2},
        {T_STRUCT, 0, 0, 0xFFFFFFFFu, 0, 0},
    };
    for (const Row& r : rows) {
        ValueSummary s = summary_of_type(r.type);
        EXPECT_EQ(s.upper, r.upper) << r.type;
        EXPECT_EQ(s.lower, r.lower) << r.type;
        EXPECT_EQ(s.mask, r.mask) << r.type;
        EXPECT_EQ(s.known, 0u) << r.type;
        EXPECT_EQ(s.flags, r.flags) << r.type;
        EXPECT_EQ(s.level, r.level) << r.type;
        EXPECT_FALSE(s.value);
    }
}

TEST(IpcpMeet, Table) {
    auto known = [](std::int64_t v, std::uint16_t flags = 0xFF0F) {
        IpcpArg a;
        a.sum = summary_of_type(T_INT);
        a.sum.level = 1;
        a.sum.flags = flags;
        a.sum.value = std::shared_ptr<Tree>(make_icon(T_INT, v).release());
        a.sum.known = static_cast<std::uint32_t>(v);
        a.sum.mask = static_cast<std::uint32_t>(v);
        return a;
    };
    auto varying = [] {
        IpcpArg a;
        a.sum = summary_of_type(T_INT);
        a.sum.level = 0;
        a.sum.flags = 0;
        return a;
    };
    auto waiting = [] {
        IpcpArg a;
        a.sum = summary_of_type(T_INT);
        return a;
    };
    auto param_at = [&](int level) {
        IpcpParam p;
        p.sum = summary_of_type(T_INT);
        if (level == 1) p.sum = known(3).sum;
        if (level == 0) p.sum = varying().sum;
        return p;
    };
    struct Row {
        const char* what;
        int level;
        IpcpArg arg;
        bool changed;
        int want_level;
        const char* want_value;
    } rows[] = {
        {"nothing yet, then 3", 2, known(3), true, 1, "3:i"},
        {"3 again", 1, known(3), false, 1, "3:i"},
        {"3, then 4", 1, known(4), true, 0, "none"},
        {"3, then a value that may differ", 1, varying(), true, 0, "none"},
        {"nothing yet, then varying", 2, varying(), true, 0, "none"},
        {"3, then one that waits", 1, waiting(), false, 1, "3:i"},
        {"nothing yet, then one that waits", 2, waiting(), false, 2, "none"},
        {"varying stays", 0, known(3), false, 0, "none"},
        {"the same tree, other flags", 1, known(3, 0xFF0D), true, 0, "none"},
    };
    for (Row& r : rows) {
        IpcpParam p = param_at(r.level);
        EXPECT_EQ(meet_argument(p, r.arg), r.changed) << r.what;
        EXPECT_EQ(p.sum.level, r.want_level) << r.what;
        EXPECT_EQ(p.sum.value ? tree_text(p.sum.value.get()) : "none", r.want_value) << r.what;
        if (r.want_level == 0) EXPECT_EQ(p.sum.flags, 0) << r.what;
    }
    // Other bounds with the same tree: varying.
    IpcpParam p = param_at(1);
    IpcpArg wide = known(3);
    wide.sum.upper = 65535;
    wide.sum.lower = 0;
    EXPECT_TRUE(meet_argument(p, wide));
    EXPECT_EQ(p.sum.level, 0);
}

TEST(IpcpSolver, OneValueAtEverySite) {
    Fixture fx;
    fx.function('f', "A", {{"(= i a:i A:i)", ret('f', "(+ i a:i 1:i)")}});
    fx.function('m', "", {{ret('m', "(+ i " + call('f', "3:i") + " " + call('f', "3:i") + ")")}});
    fx.solve();
    const IpcpParam& a = fx.param("f", 0);
    EXPECT_EQ(a.sum.level, 1);
    EXPECT_EQ(a.sum.flags, 0xFF0F);
    EXPECT_EQ(fx.value("f", 0), "3:i");
    // The bits of the value: 3 has bits 0 and 1, and only those.
    EXPECT_EQ(a.sum.known, 3u);
    EXPECT_EQ(a.sum.mask, 3u);
    EXPECT_FALSE(fx.record("f").flags & FUN_cannot_beta);
}

TEST(IpcpSolver, ValuesThatDifferOrAreUnknown) {
    struct Row {
        const char* what;
        std::vector<std::string> args;  // f's argument at each site in main
        int level;
        bool closed;  // f is FUN_cannot_beta
    } rows[] = {
        {"3 and 4", {"3:i", "4:i"}, 0, false},
        {"3, 3 and a local", {"3:i", "3:i", "x:i"}, 0, true},
        {"a volatile global", {"V:i", "V:i"}, 0, true},
        {"the address of a local", {"(conv i (addr p x:i))", "(conv i (addr p x:i))"}, 0, true},
        {"3 and 1 + 2", {"3:i", "(+ i 1:i 2:i)"}, 1, false},
        {"a const global", {"K:i", "K:i"}, 1, false},
    };
    for (const Row& r : rows) {
        Fixture fx;
        fx.function('f', "A", {{"(= i a:i A:i)", ret('f', "a:i")}});
        std::vector<std::string> body;
        for (const std::string& arg : r.args) body.push_back("(= i x:i " + call('f', arg) + ")");
        body.push_back(ret('m', "x:i"));
        fx.function('m', "", {body});
        fx.solve();
        EXPECT_EQ(fx.param("f", 0).sum.level, r.level) << r.what;
        EXPECT_EQ((fx.record("f").flags & FUN_cannot_beta) != 0, r.closed) << r.what;
        if (r.level == 0) EXPECT_EQ(fx.value("f", 0), "none") << r.what;
    }
}

TEST(IpcpSolver, PassedDownThroughTwoLevels) {
    // main calls g(5) twice; g passes its parameter times 4 minus 20 to f,
    // which main also calls with 0: 5 * 4 - 20 is 0 once simplified.
    Fixture fx;
    fx.function('f', "A", {{"(= i a:i A:i)", ret('f', "(+ i a:i 1:i)")}});
    fx.function('g', "B", {{"(= i b:i B:i)", ret('g', call('f', "(- i (* i b:i 4:i) 20:i)"))}});
    fx.function('m', "", {{"(= i x:i " + call('g', "5:i") + ")", "(= i x:i " + call('g', "5:i") + ")",
                          ret('m', call('f', "0:i"))}});
    fx.solve();
    EXPECT_EQ(fx.value("g", 0), "5:i");
    EXPECT_EQ(fx.value("f", 0), "0:i");
    // g's parameter supports the one argument that names it.
    const IpcpParam& b = fx.param("g", 0);
    ASSERT_EQ(b.supports.size(), 1u);
    EXPECT_EQ(b.supports[0]->callee, &fx.record("f"));
    EXPECT_EQ(b.supports[0]->number, 0);
    EXPECT_EQ(tree_text(b.supports[0]->sum.value.get()), "0:i");
    EXPECT_TRUE(fx.param("f", 0).supports.empty());
}

TEST(IpcpSolver, TwoLevelsWithADifferentValue) {
    // g always gets 5 and passes b + 1; main passes 7 to f: f varies.
    Fixture fx;
    fx.function('f', "A", {{"(= i a:i A:i)", ret('f', "a:i")}});
    fx.function('g', "B", {{"(= i b:i B:i)", ret('g', call('f', "(+ i b:i 1:i)"))}});
    fx.function('m', "", {{"(= i x:i " + call('g', "5:i") + ")", ret('m', call('f', "7:i"))}});
    fx.solve();
    EXPECT_EQ(fx.value("g", 0), "5:i");
    EXPECT_EQ(fx.param("f", 0).sum.level, 0);
}

TEST(IpcpSolver, MutualRecursion) {
    struct Row {
        const char* what;
        std::string g_passes;  // g's argument to f, naming b
        int level;             // of both parameters
    } rows[] = {
        {"passed on unchanged", "b:i", 1},
        {"passed on plus one", "(+ i b:i 1:i)", 0},
    };
    for (const Row& r : rows) {
        Fixture fx;
        // Each calls the other; main calls f(2) and the first call written
        // (f's call of g) is met before any value of f is known.
        fx.function('f', "A", {{"(= i a:i A:i)", ret('f', call('g', "a:i"))}});
        fx.function('g', "B", {{"(= i b:i B:i)", ret('g', call('f', r.g_passes))}});
        fx.function('m', "", {{ret('m', call('f', "2:i"))}});
        fx.solve();
        EXPECT_EQ(fx.param("f", 0).sum.level, r.level) << r.what;
        EXPECT_EQ(fx.param("g", 0).sum.level, r.level) << r.what;
        if (r.level == 1) {
            EXPECT_EQ(fx.value("f", 0), "2:i");
            EXPECT_EQ(fx.value("g", 0), "2:i");
        }
    }
}

TEST(IpcpSolver, OneParameterOfTwo) {
    // h(c, d): d is 9 at every site, c varies with g's parameter.
    Fixture fx;
    fx.function('h', "CD", {{"(list i (= i c:i C:i) (= i d:i D:i))", ret('h', "(- i c:i d:i)")}});
    fx.function('g', "B", {{"(= i b:i B:i)", ret('g', call('h', "(list i b:i 9:i)"))}});
    fx.function('m', "", {{"(= i x:i " + call('g', "1:i") + ")", "(= i x:i " + call('g', "2:i") + ")",
                          ret('m', call('h', "(list i 4:i 9:i)"))}});
    fx.solve();
    EXPECT_EQ(fx.param("h", 0).sum.level, 0);
    EXPECT_EQ(fx.value("h", 1), "9:i");
    EXPECT_EQ(fx.param("g", 0).sum.level, 0);
}

TEST(IpcpSolver, ValuesThatReadMemory) {
    // f(G) at both sites: f's parameter is G, read on entry (flag bit 1
    // clear); f passes it on to k, where it could have changed: varying.
    Fixture fx;
    fx.function('k', "E", {{"(= i e:i E:i)", ret('k', "e:i")}});
    fx.function('f', "A", {{"(= i a:i A:i)", "(= i G:i 0:i)", ret('f', call('k', "a:i"))}});
    fx.function('m', "", {{"(= i x:i " + call('f', "G:i") + ")", ret('m', call('f', "G:i"))}});
    fx.solve();
    EXPECT_EQ(fx.value("f", 0), "G:i");
    EXPECT_EQ(fx.param("f", 0).sum.flags, 0xFF0F & ~kValueClean);
    EXPECT_EQ(fx.param("k", 0).sum.level, 0);
}

TEST(IpcpSolver, ReadsOfMemoryThatCannotMoveToTheEntry) {
    struct Row {
        const char* what;
        std::string arg;
        bool other_argument_has_effect;
        bool entry_in_a_loop;
        int level;
    } rows[] = {
        {"a global, nothing in between", "G:i", false, false, 1},
        {"a global, another argument calls", "G:i", true, false, 0},
        {"a global, the callee's entry in a loop", "G:i", false, true, 0},
        {"a constant, another argument calls", "4:i", true, false, 1},
        {"a constant, the callee's entry in a loop", "4:i", false, true, 1},
        {"through a global pointer", "(u* i P:p)", false, false, 1},
        {"through a global pointer, another argument calls", "(u* i P:p)", true, false, 0},
        {"the address of a global", "(conv i (addr p G:i))", true, true, 1},
    };
    for (const Row& r : rows) {
        Fixture fx;
        std::vector<std::vector<std::string>> body{{"(list i (= i c:i C:i) (= i d:i D:i))"},
                                                   {ret('h', "(+ i c:i d:i)")}};
        fx.function('h', "CD", body, r.entry_in_a_loop);
        std::string second = r.other_argument_has_effect ? call('k', "1:i") : "1:i";
        std::string site = call('h', "(list i " + r.arg + " " + second + ")");
        fx.function('m', "", {{"(= i x:i " + site + ")", ret('m', site)}});
        fx.solve();
        EXPECT_EQ(fx.param("h", 0).sum.level, r.level) << r.what;
    }
}

TEST(IpcpSolver, FunctionsLeftAlone) {
    // No copy-in first; another argument count; a call without arguments.
    struct Row {
        const char* what;
        std::vector<std::string> f_body;
        std::vector<std::string> sites;
    } rows[] = {
        {"no copy-in first", {"(= i G:i 1:i)", "(= i a:i A:i)", ret('f', "a:i")}, {"3:i", "3:i"}},
        {"two counts", {"(= i a:i A:i)", ret('f', "a:i")}, {"3:i", "(list i 3:i 4:i)"}},
        {"the parameter read again", {"(= i a:i A:i)", ret('f', "(+ i a:i A:i)")}, {"3:i", "3:i"}},
        {"its local stored to", {"(= i a:i A:i)", "(+= i a:i 1:i)", ret('f', "a:i")}, {"3:i", "3:i"}},
    };
    for (const Row& r : rows) {
        Fixture fx;
        fx.function('f', "A", {r.f_body});
        std::vector<std::string> body;
        for (const std::string& arg : r.sites) body.push_back("(= i x:i " + call('f', arg) + ")");
        body.push_back(ret('m', "x:i"));
        fx.function('m', "", {body});
        fx.solve();
        const FunctionRecord& f = fx.record("f");
        auto it = fx.ctx.ipcp->params.find(&f);
        bool specialized = it != fx.ctx.ipcp->params.end() && !(f.flags & FUN_cannot_beta) &&
                           it->second.at(0).sum.value;
        EXPECT_FALSE(specialized) << r.what;
    }
    Fixture fx;
    fx.function('f', "A", {{"(= i a:i A:i)", ret('f', "a:i")}});
    fx.function('m', "", {{"(= i x:i (call i (addr p f:i)))", ret('m', call('f', "3:i"))}});
    fx.solve();
    EXPECT_TRUE(fx.record("f").flags & FUN_cannot_beta);
}

TEST(IpcpSolver, ARootKeepsItsParameters) {
    // f is also called from outside (a root): nothing is specialized, and g,
    // which f calls with its own parameter, varies.
    Fixture fx;
    fx.function('g', "B", {{"(= i b:i B:i)", ret('g', "b:i")}});
    fx.function('f', "A", {{"(= i a:i A:i)", ret('f', call('g', "a:i"))}});
    fx.record("f").flags |= FUN_is_cg_root;
    fx.function('m', "", {{ret('m', call('f', "3:i"))}});
    fx.solve();
    EXPECT_TRUE(fx.record("f").flags & FUN_cannot_beta);
    EXPECT_EQ(fx.param("f", 0).sum.level, 0);
    EXPECT_EQ(fx.param("g", 0).sum.level, 0);
}

}  // namespace
}  // namespace kv::refine
