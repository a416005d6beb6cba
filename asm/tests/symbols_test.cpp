// The symbol tables: the hash rule (unsigned 32-bit sums over signed bytes,
// then the signed remainder) and the order of the chains that fixes the
// order of global symbols in every object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm/symbols.hpp"

namespace kvasm {
namespace {

TEST(HashName, Buckets) {
    struct C { std::string name; int bucket; };
    const C cases[] = {
        {"u1", 72}, {"a", 97}, {"fix", 105}, {".text", 103}, {"LOOP", 107}, {"Loop", 120},
        {std::string(40, 'z'), 122},        // the sum wraps in 32 bits
        {"\xe9t\xe9", 117},                 // bytes above 127 count negative
        {"\xff", 1},                        // a negative sum: |h mod 211|
        {"$1_$0", 202}, {"ar0", 31}, {"AR0", 50}, {"bp", 97},
    };
    for (const C& c : cases) EXPECT_EQ(hash_name(c.name), c.bucket) << c.name;
}

TEST(SymbolTable, ChainOrderAndCase) {
    SymbolTable t;
    // Buckets: u1 72, a 97, fix 105, Loop 120; the walk goes bucket by bucket.
    t.make("a");
    t.make("fix");
    t.make("u1");
    t.make("Loop");
    t.make("bp");  // bucket 97 too: the newest entry heads its chain
    std::vector<std::string> order;
    t.walk([&](SymbolEntry& s) { order.push_back(s.name); });
    EXPECT_EQ(order, (std::vector<std::string>{"u1", "bp", "a", "fix", "Loop"}));
    EXPECT_NE(t.find("a"), nullptr);
    EXPECT_EQ(t.find("A"), nullptr);
    EXPECT_EQ(t.find("LOOP"), nullptr);

    SymbolTable folded(true);
    SymbolEntry* s = folded.make("Loop");
    EXPECT_EQ(s->name, "LOOP");
    EXPECT_EQ(folded.find("loop"), s);
}

TEST(SymbolTable, ExtraChainAfterBuckets) {
    SymbolTable t;
    SymbolEntry* b = t.make("b");
    SymbolEntry* a = t.make("a");
    SymbolEntry* keep = t.make("fix");
    t.move_to_extra_chain({a, b});
    std::vector<std::string> order;
    t.walk([&](SymbolEntry& s) { order.push_back(s.name); });
    EXPECT_EQ(order, (std::vector<std::string>{"fix", "a", "b"}));
    EXPECT_EQ(t.find("a"), nullptr);  // hashed look-ups no longer see it
    EXPECT_EQ(t.find("fix"), keep);
}

TEST(ReservedTable, CaseInsensitive) {
    ReservedTable r;
    r.enter(".word", kRwDirective, 8);
    ASSERT_NE(r.find(".WoRd"), nullptr);
    EXPECT_EQ(r.find(".WORD")->code, 8);
    EXPECT_EQ(r.find(".words"), nullptr);
}

}  // namespace
}  // namespace kvasm
