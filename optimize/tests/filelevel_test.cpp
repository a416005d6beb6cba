// The call-graph order of level 3 and the call-graph file, on records built
// by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "optimize/filelevel.hpp"
#include "optimize/ocg.hpp"

namespace kv::refine {
namespace {

// Everything but the name and flags keeps its default, so each test sets just the fields its case
// depends on.
FunctionRecord record(const std::string& name, std::uint32_t flags = 0) {
    FunctionRecord r;
    r.name = name;
    r.flags = flags;
    return r;
}

// Callee lists hold plain pointers to these local records, so the records must stay in place until
// the order has been checked. List order matters: main names a before b, so a is entered first and
// reaches c; the edge from c back to a meets a record already entered, which ends the cycle and
// lets c finish first.
TEST(CallGraphOrder, CallersBeforeTheFunctionsTheyReachFirst) {
    // outside -> main; main -> a, b; a -> c; b -> c; c -> a (a cycle);
    // d is called by nobody the walk reaches.
    FunctionRecord out = record(" ? "), main = record("main"), a = record("a"), b = record("b"),
                   c = record("c"), d = record("d");
    out.callees = {&main};
    main.callees = {&a, &b};
    a.callees = {&c};
    b.callees = {&c};
    c.callees = {&a};
    d.callees = {&a};
    // Finished in the order c, a, b, main, outside; reversed and numbered.
    std::vector<FunctionRecord*> order = number_call_graph(out);
    // The comparison is of addresses, so the walk must return the caller's own records, not
    // copies.
    std::vector<FunctionRecord*> want{&out, &main, &b, &a, &c};
    EXPECT_EQ(order, want);
    EXPECT_EQ(out.number, 0);
    EXPECT_EQ(main.number, 1);
    EXPECT_EQ(b.number, 2);
    EXPECT_EQ(a.number, 3);
    EXPECT_EQ(c.number, 4);
    // An edge out of d does not make d reachable; it stays out of the order and keeps -1, the mark
    // of a record without a number.
    EXPECT_EQ(d.number, -1);
}

// Padding fills the name up to 21 characters: "f" gets 20 blanks and "unused" 15. Names of 21 or
// 25 get none and are not cut; the blank before "(x)" belongs to the closing text.
TEST(CallGraphOrder, ClosingLinesPadTheNameToTwentyOneCharacters) {
    struct Row {
        std::string name, want;
    } rows[] = {
        {"f", "   \"t.c\"   ==> f" + std::string(20, ' ') + " (x)\n"},
        {"unused", "   \"t.c\"   ==> unused" + std::string(15, ' ') + " (x)\n"},
        {std::string(21, 'n'), "   \"t.c\"   ==> " + std::string(21, 'n') + " (x)\n"},
        {std::string(25, 'n'), "   \"t.c\"   ==> " + std::string(25, 'n') + " (x)\n"},
    };
    for (const Row& r : rows) EXPECT_EQ(function_note_line("t.c", r.name, " (x)\n"), r.want) << r.name;
}

// Two ways to qualify: at most one callee and no more than 20 units, counting callees already
// integrated, whatever the threshold; or size times calls within the threshold. An anonymous or
// follows-call flag adds one call to that product, so 21 * 6 = 126 misses 105 while 21 * 5 just
// meets it.
TEST(InliningChoice, SmallEnough) {
    FunctionRecord inlined = record("in", FUN_is_inlined), plain = record("pl"), other = record("ot");
    // The 50 units of plain would break the limit of 20 if they were counted, so the row with size
    // 17 shows that they are not.
    inlined.size = 3;
    plain.size = 50;
    other.size = 50;
    struct Row {
        int size, calls;
        std::uint32_t flags;
        std::vector<FunctionRecord*> callees;
        int threshold;
        bool want;
    } rows[] = {
        {20, 5, 0, {&plain}, 1, true},            // 20 units, one callee
        {21, 5, 0, {&plain}, 1, false},           // 21 units: 21 * 5 over 1
        {20, 5, 0, {&plain, &other}, 1, false},   // two callees
        {18, 5, 0, {&inlined}, 1, false},         // 18 + 3 integrated = 21
        {17, 5, 0, {&inlined}, 1, true},          // 17 + 3 = 20
        {17, 5, 0, {&plain}, 1, true},            // a callee not integrated adds nothing
        {21, 5, 0, {}, 105, true},                // 21 * 5 within 105
        {21, 5, FUN_is_anonymous, {}, 105, false}, // kept too: 21 * 6
        {21, 4, FUN_follows_call, {}, 105, true},  // 21 * 5
        {0, 0, 0, {}, 0, true},
    };
    for (const Row& r : rows) {
        FunctionRecord f = record("f", r.flags);
        f.size = r.size;
        f.call_count = static_cast<std::uint16_t>(r.calls);
        f.callees = r.callees;
        EXPECT_EQ(small_enough_to_inline(f, r.threshold), r.want)
            << "size " << r.size << " calls " << r.calls << " callees " << r.callees.size();
    }
}

// The lines after the fixed header and graph attributes.
std::string graph_body(const std::string& text) {
    // If the first node is absent the whole text comes back, so a failed comparison shows what was
    // written.
    std::size_t at = text.find("node: {title: \"F0\"");
    return at == std::string::npos ? text : text.substr(at);
}

TEST(CallGraphFile, NodesExtraNodesAndEdges) {
    // main calls a library function, a function pointer and h; h is an
    // interrupt function whose address is taken and that calls itself.
    FunctionRecord out = record(" ? "),
                   main = record("main", FUN_is_cg_root | FUN_calls_SYSTEM | FUN_calls_INDIRECT),
                   h = record("h", FUN_is_interrupt | FUN_is_anonymous | FUN_is_cg_root),
                   s = record("s", FUN_calls_OUTSIDE);
    out.callees = {&main, &h};
    main.callees = {&h, &s};
    h.callees = {&h};
    s.callees = {&main};
    // Numbers are set by hand, since they supply the node titles F0 to F3 and decide which edges
    // count as back edges.
    out.number = 0;
    main.number = 1;
    h.number = 2;
    s.number = 3;
    std::string text = call_graph_text({&out, &main, &h, &s}, "prog");
    // Searching backwards from position 0 can match only at the start, so this checks a prefix.
    EXPECT_EQ(text.rfind("// VRXQ47xx ANSI C Optimizer            Version 7.04\n// ", 0), 0u);
    EXPECT_NE(text.find("// graph for source file <prog.c>.\n"), std::string::npos);
    EXPECT_NE(text.find("node: {title: \"CALLGRAPH\" label: \"\fbCall Graph: prog\fn\"      "
                        "shape:rhomb border_width:0 border_color:white}\n"),
              std::string::npos);
    // The leading quote closes the target name that the expected text leaves open.
    const std::string back = "\"\n                                 anchor:1 color:red linestyle:dashed}\n";
    // Extra nodes share one counter across both kinds, giving X0, A1, X2. Call edges follow all
    // nodes, and a callee numbered no higher than its caller gives a back edge: 2 to 2 and 3 to 1.
    // The label of h contains a real line break.
    EXPECT_EQ(graph_body(text),
              "node: {title: \"F0\" label: \" ? ()\"}\n"
              "node: {title: \"F1\" label: \"main()\" shape:ellipse}\n"
              "node: {title:\"X0\" label:\"*OUTSIDE*\" shape:ellipse}\n"
              "edge:{sourcename:\"F1\" targetname:\"X0\"}\n"
              "node: {title:\"A1\"label:\"*ANONYMOUS*\"shape:ellipse}\n"
              "edge:{sourcename:\"F1\" targetname:\"A1\"}\n"
              "node: {title: \"F2\" label: \"h()\n(interrupt) &\" shape:ellipse}\n"
              "node: {title: \"F3\" label: \"s()\"}\n"
              "node: {title:\"X2\" label:\"*OUTSIDE*\" shape:ellipse}\n"
              "edge:{sourcename:\"F3\" targetname:\"X2\"}\n"
              "edge:{sourcename:\"F0\" targetname:\"F1\"}\n"
              "edge:{sourcename:\"F0\" targetname:\"F2\"}\n"
              "edge:{sourcename:\"F1\" targetname:\"F2\"}\n"
              "edge:{sourcename:\"F1\" targetname:\"F3\"}\n"
              "backedge:{sourcename:\"F2\" targetname:\"F2" + back +
              "backedge:{sourcename:\"F3\" targetname:\"F1" + back +
              "\n}\n");
}

}  // namespace
}  // namespace kv::refine
