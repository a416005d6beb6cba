// Function records: flags seeded from names, callees of call nodes, re-entry.
#include <gtest/gtest.h>

#include "optimize/fold.hpp"
#include "optimize/functions.hpp"

using namespace kv::refine;
using namespace kv::icode;

namespace {

std::string symbol_name(const Node& n) { return n.value == 1 ? "_strlen" : "_g"; }

std::unique_ptr<Tree> call_of(std::uint32_t id) {
    auto fn = make_node(NAME, 0x24);
    fn->node.value = id;
    return make_node(UCALL, T_INT, make_node(UAND, 0x64, std::move(fn)));
}

}  // namespace

TEST(FunctionRecords, FlagsFromNames) {
    const std::uint32_t unknown = FUN_is_called | FUN_value_needed | FUN_follows_call |
                                  FUN_is_anonymous | FUN_calls_OUTSIDE;
    struct Row { int level, library; const char* name; std::uint32_t flags; };
    const Row rows[] = {
        {1, 2, "strlen", FUN_is_SYSTEM | FUN_no_global_asg | FUN_no_ind_asg},
        {1, 1, "strlen", FUN_no_ind_asg | FUN_no_global_asg | unknown},
        {1, 0, "strlen", unknown},
        {1, 2, "abs", FUN_is_SYSTEM | FUN_no_global_asg | FUN_no_ind_asg | FUN_is_pure_fun},
        {1, 2, "_sqrt", FUN_is_SYSTEM | FUN_no_global_asg | FUN_no_ind_asg | FUN_is_pure_fun},
        {1, 2, "exit", FUN_is_SYSTEM | FUN_no_global_asg | FUN_never_returns},
        {1, 1, "abort", FUN_never_returns | unknown},
        {1, 2, "printf", FUN_is_SYSTEM | FUN_no_global_asg},
        {1, 2, "main", FUN_is_main | unknown},
        {3, 2, "main", FUN_is_main},
        {3, 2, "work", 0},
        {2, 2, "strcat", unknown},  // not in the table
    };
    for (const Row& r : rows) {
        FunctionTable t(r.level, r.library);
        EXPECT_EQ(t.find_or_make(r.name).flags, r.flags) << r.name << " -o" << r.level << " -h" << r.library;
        EXPECT_EQ(&t.find_or_make(r.name), t.find(r.name));
    }
    FunctionTable t;
    EXPECT_EQ(t.find("nothing"), nullptr);
    FunctionRecord& out = t.outside();
    EXPECT_EQ(out.name, " ? ");
    EXPECT_EQ(out.number, -1);
    EXPECT_EQ(out.arg_count, 255);
    EXPECT_EQ(library_names().size(), 19u);
}

TEST(FunctionRecords, CalleeOfCallNodes) {
    FunctionTable t(1, 2);
    auto c = call_of(1);
    FunctionRecord* r = callee_record(t, *c, symbol_name);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->name, "strlen");
    // Through a pointer: no record.
    auto p = make_node(NAME, 0x64);
    auto indirect = make_node(UCALL, T_INT, std::move(p));
    EXPECT_EQ(callee_record(t, *indirect, symbol_name), nullptr);
    auto x = make_node(XCALL, T_INT);
    x->node.text = "_memset";
    EXPECT_EQ(callee_record(t, *x, symbol_name)->name, "memset");
    struct Row { std::uint8_t op; std::uint16_t type; const char* name; };
    const Row rows[] = {{ABS, T_FLOAT, "fabs"}, {ABS, T_INT, "abs"}, {ABS, T_LONG, "labs"},
                        {SQRT, T_FLOAT, "_sqrt"}, {MEMCPY, 0, "memcpy"}};
    for (const Row& r : rows) {
        auto n = make_node(r.op, r.type, make_icon(T_INT, 1));
        FunctionRecord* f = callee_record(t, *n, symbol_name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->name, r.name);
    }
    auto plus = make_node(PLUS, T_INT, make_icon(T_INT, 1), make_icon(T_INT, 2));
    EXPECT_EQ(callee_record(t, *plus, symbol_name), nullptr);
}

TEST(FunctionRecords, CallMayReenter) {
    FunctionTable t(1, 2);
    auto c = call_of(2);
    auto plus = make_node(PLUS, T_INT, make_icon(T_INT, 1), make_icon(T_INT, 2));
    EXPECT_EQ(call_may_reenter(t, *c, false, false, symbol_name), 1);
    EXPECT_EQ(call_may_reenter(t, *plus, false, false, symbol_name), 0);
    // -j: no re-entry unless the current function is declared reentrant.
    EXPECT_EQ(call_may_reenter(t, *c, true, false, symbol_name), 0);
    EXPECT_EQ(call_may_reenter(t, *c, true, true, symbol_name), 1);
}

TEST(FunctionRecords, CallMayReenterByReachSets) {
    // The second pass of level 3: g (number 2) reaches only h (3); f (1)
    // reaches itself through g's caller. A call of g from f cannot enter f
    // again, one of g from h can; the outside record reaches everything.
    FunctionTable t(3, 2);
    FunctionRecord& f = t.find_or_make("f");
    FunctionRecord& g = t.find_or_make("g");
    FunctionRecord& h = t.find_or_make("h");
    FunctionRecord& out = t.outside();
    out.number = 0;
    f.number = 1;
    g.number = 2;
    h.number = 3;
    g.flags |= FUN_is_defined;
    g.reach = {false, false, false, true};
    out.reach = {true, true, true, true};
    auto c = call_of(2);  // a call of g
    struct Row {
        int pass;
        const FunctionRecord* current;
        bool no_reentry;
        int want;
    } rows[] = {
        {1, &f, false, 1},  // the first pass knows nothing yet
        {1, &f, true, 0},   // -j below the second pass
        {2, &f, false, 0},  // g cannot reach f
        {2, &h, false, 1},  // g reaches h
        {2, &h, true, 1},   // -j: the call graph still says g reaches h
        {2, &f, true, 0},
        {2, nullptr, false, 1},  // no current function known
    };
    for (const Row& r : rows) {
        t.pass = r.pass;
        t.current = r.current;
        EXPECT_EQ(call_may_reenter(t, *c, r.no_reentry, false, symbol_name), r.want)
            << "pass " << r.pass << " current " << (r.current ? r.current->name : "-") << " -j " << r.no_reentry;
    }
    // A function not defined here counts as the outside record, which reaches f.
    g.flags &= ~FUN_is_defined;
    t.pass = 2;
    t.current = &f;
    EXPECT_EQ(call_may_reenter(t, *c, false, false, symbol_name), 1);
}
