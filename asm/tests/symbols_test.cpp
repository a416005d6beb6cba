// The symbol tables: the hash rule (unsigned 32-bit sums over signed bytes,
// then the signed remainder) and the order of the chains that fixes the
// order of global symbols in every object.
#include <gtest/gtest.h>

#include <algorithm>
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

// The index beside the chains finds every name, however many there are and
// whichever of them share a chain or differ only in case, and it leaves the
// chain order (bucket by bucket, newest first) as it is.
TEST(SymbolTable, IndexBesideChainsKeepsTheirOrder) {
    for (bool folded : {false, true}) {
        SymbolTable t(folded);
        std::vector<std::string> names;
        // Names of one chain ("a" and "bp" are both bucket 97), names that
        // differ only in case, and enough others to make the index grow.
        for (const char* n : {"a", "bp", "Loop", "LOOP", "loop"}) names.push_back(n);
        for (int i = 0; i < 5000; ++i) names.push_back("n" + std::to_string(i));
        std::vector<SymbolEntry*> made;
        std::vector<std::string> stored;
        for (const std::string& n : names) {
            std::string key = folded ? upper_copy(n) : n;
            if (std::find(stored.begin(), stored.end(), key) != stored.end()) continue;
            made.push_back(t.make(n));
            stored.push_back(key);
        }
        // Every name is found, in its own spelling and (folded) in any case.
        for (std::size_t i = 0; i < stored.size(); ++i) {
            EXPECT_EQ(t.find(stored[i]), made[i]) << stored[i];
            if (folded) EXPECT_EQ(t.find(names[i] == "Loop" ? "lOoP" : stored[i]), made[i]);
        }
        if (!folded) {
            EXPECT_EQ(t.find("LoOp"), nullptr);
            EXPECT_NE(t.find("Loop"), t.find("LOOP"));
        }
        // The walk: buckets in order, each from its newest entry.
        std::vector<std::vector<std::string>> buckets(kHashBuckets);
        for (const std::string& k : stored) {
            auto& b = buckets[static_cast<std::size_t>(hash_name(k))];
            b.insert(b.begin(), k);
        }
        std::vector<std::string> expected;
        for (const auto& b : buckets) expected.insert(expected.end(), b.begin(), b.end());
        std::vector<std::string> order;
        t.walk([&](SymbolEntry& s) { order.push_back(s.name); });
        EXPECT_EQ(order, expected);
        // Entries moved to the extra chain leave the index, the others stay.
        t.move_to_extra_chain({made[0]});
        EXPECT_EQ(t.find(stored[0]), nullptr);
        EXPECT_EQ(t.find(stored[1]), made[1]);
        EXPECT_EQ(t.find(stored.back()), made.back());
    }
}

// The choice of a few entries in walk order (the object writer's globals and
// externals) gives exactly what a walk along the chains gives: names of one
// chain newest first, the buckets in order, and after a move to the extra
// chain that chain last in its own order, without the entries of an earlier
// extra chain that were not moved again.
TEST(SymbolTable, SelectFollowsTheWalk) {
    SymbolTable t;
    // AE, BC and CA share bucket 199; a and bp share bucket 97.
    std::vector<SymbolEntry*> made;
    for (const char* n : {"CA", "a", "AE", "zz", "bp", "BC"}) made.push_back(t.make(n));
    for (int i = 0; i < 3000; ++i) made.push_back(t.make("sym" + std::to_string(i)));
    auto walked = [&](auto pred) {
        std::vector<SymbolEntry*> out;
        t.walk([&](SymbolEntry& s) {
            if (pred(s)) out.push_back(&s);
        });
        return out;
    };
    auto every = [](const SymbolEntry&) { return true; };
    auto odd = [](const SymbolEntry& s) { return s.name.size() % 2 == 1; };
    auto some = [](const SymbolEntry& s) {
        return s.name.size() == 2 || s.name.back() == '7';
    };
    EXPECT_EQ(t.select(every), walked(every));
    EXPECT_EQ(t.select(odd), walked(odd));
    EXPECT_EQ(t.select(some), walked(some));
    std::vector<std::string> two;
    for (SymbolEntry* s : t.select([](const SymbolEntry& s) { return s.name.size() == 2; }))
        two.push_back(s->name);
    EXPECT_EQ(two, (std::vector<std::string>{"bp", "zz", "BC", "AE", "CA"}));

    // Into the extra chain in an order of the caller's.
    t.move_to_extra_chain({made[5], made[100], made[0], made[3]});
    EXPECT_EQ(t.select(every), walked(every));
    EXPECT_EQ(t.select(some), walked(some));
    std::vector<SymbolEntry*> tail = t.select(every);
    tail.erase(tail.begin(), tail.end() - 4);
    EXPECT_EQ(tail, (std::vector<SymbolEntry*>{made[5], made[100], made[0], made[3]}));
    // A second move: what is not moved again leaves the walk altogether.
    SymbolEntry* later = t.make("AE2");
    t.move_to_extra_chain({made[1], made[0]});
    EXPECT_EQ(t.select(every), walked(every));
    EXPECT_EQ(t.select(odd), walked(odd));
    auto all = t.select(every);
    EXPECT_EQ(std::count(all.begin(), all.end(), made[5]), 0);
    EXPECT_EQ(std::count(all.begin(), all.end(), later), 1);
    EXPECT_EQ(all.back(), made[0]);
}

// Look-ups go first to the entries found most recently; whatever that
// remembers, every look-up finds what the index holds: the entry of the name
// (in either case when folded), none for a name moved to the extra chain,
// the entry of a name made again.
TEST(SymbolTable, RecentLookupsAgreeWithTheIndex) {
    for (bool folded : {false, true}) {
        SymbolTable t(folded);
        std::vector<SymbolEntry*> made;
        const int n = 20000;  // more names than the recent entries hold
        for (int i = 0; i < n; ++i) made.push_back(t.make("L" + std::to_string(i)));
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < n; i += 1 + round) {
                int j = (i * 7919 + round) % n;
                ASSERT_EQ(t.find("L" + std::to_string(j)), made[j]) << j;
                ASSERT_EQ(t.find("L" + std::to_string(i)), made[i]) << i;
            }
        }
        EXPECT_EQ(t.find("l5"), folded ? made[5] : nullptr);
        EXPECT_EQ(t.find("L" + std::to_string(n)), nullptr);
        // Just found, then moved out: no longer found.
        ASSERT_EQ(t.find("L7"), made[7]);
        ASSERT_EQ(t.find("L8"), made[8]);
        t.move_to_extra_chain({made[7]});
        EXPECT_EQ(t.find("L7"), nullptr);
        EXPECT_EQ(t.find("l7"), nullptr);
        EXPECT_EQ(t.find("L8"), made[8]);
        // Made again after the move: the new entry is the one found.
        SymbolEntry* again = t.make("L7");
        EXPECT_NE(again, made[7]);
        EXPECT_EQ(t.find("L7"), again);
    }
}

TEST(ReservedTable, CaseInsensitive) {
    ReservedTable r;
    r.enter(".word", kRwDirective, 8);
    ASSERT_NE(r.find(".WoRd"), nullptr);
    EXPECT_EQ(r.find(".WORD")->code, 8);
    EXPECT_EQ(r.find(".words"), nullptr);
}

// Case-insensitive look-ups compare names a word at a time: names of every
// length class (under 4, 4 to 7, 8, and longer with a last word that
// overlaps the one before) are found in any case, and a name that differs in
// one byte anywhere, or only in a byte outside the letters, is not.
TEST(ReservedTable, FoldedNamesOfEveryLength) {
    ReservedTable r;
    const std::vector<std::string> names = {"A", "AB", ".WO", "MPYK", ".WORD", "ABCDEFG", "ABCDEFGH",
                                            "ABCDEFGHI", ".NEWBLOCK", "LONG_NAME_OF_17_B", "$$X[1]@"};
    for (std::size_t i = 0; i < names.size(); ++i) r.enter(names[i], kRwDirective, static_cast<int>(i));
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& n = names[i];
        std::string mixed = n;
        for (std::size_t k = 0; k < mixed.size(); k += 2) mixed[k] = lower(std::string(1, mixed[k]))[0];
        for (const std::string& form : {n, lower(n), mixed}) {
            const ReservedEntry* e = r.find(form);
            ASSERT_NE(e, nullptr) << form;
            EXPECT_EQ(e->code, static_cast<int>(i)) << form;
        }
        // One byte changed: first, middle, last.
        for (std::size_t at : {std::size_t{0}, n.size() / 2, n.size() - 1}) {
            std::string other = n;
            other[at] = other[at] == 'Q' ? 'R' : 'Q';
            if (std::find(names.begin(), names.end(), other) != names.end()) continue;
            EXPECT_EQ(r.find(other), nullptr) << other;
        }
        // Neither longer nor shorter.
        EXPECT_EQ(r.find(n + "A"), nullptr) << n;
        if (n.size() > 1) EXPECT_EQ(r.find(n.substr(1)), nullptr) << n;
    }
    // Bytes outside a-z do not fold: '[' and '{' differ, '@' and '`' differ.
    EXPECT_EQ(r.find("$$x{1]@"), nullptr);
    EXPECT_EQ(r.find("$$x[1]`"), nullptr);
    EXPECT_NE(r.find("$$x[1]@"), nullptr);
    // Upper-case bytes of the query match only themselves.
    EXPECT_EQ(r.find("\xc1B"), nullptr);
}

// The index beside the reserved words' chains: names that share a chain
// are each found, a name entered again (a macro over a mnemonic, say) finds
// its newest entry as the front of the chain would, and the index keeps
// every name past its growth.
TEST(ReservedTable, IndexFollowsTheChains) {
    ReservedTable r;
    // "A" + c and "B" + (c - 2) hash alike: 2*65 + c == 2*66 + c - 2.
    std::vector<std::string> same_chain = {"AE", "BC", "CA"};
    for (const auto& n : same_chain) ASSERT_EQ(hash_name(n), hash_name(same_chain[0]));
    for (std::size_t i = 0; i < same_chain.size(); ++i)
        r.enter(same_chain[i], kRwDirective, static_cast<int>(i));
    for (std::size_t i = 0; i < same_chain.size(); ++i) {
        ASSERT_NE(r.find(same_chain[i]), nullptr) << same_chain[i];
        EXPECT_EQ(r.find(same_chain[i])->code, static_cast<int>(i));
    }
    EXPECT_EQ(r.find("AD"), nullptr);
    r.enter("bc", kRwMacro, 10);
    EXPECT_EQ(r.find("BC")->kind, kRwMacro);
    EXPECT_EQ(r.find("Bc")->code, 10);
    EXPECT_EQ(r.find("AE")->code, 0);
    for (int i = 0; i < 3000; ++i) r.enter("N" + std::to_string(i), kRwInstruction, i);
    for (int i = 0; i < 3000; i += 7) {
        ASSERT_NE(r.find("n" + std::to_string(i)), nullptr);
        EXPECT_EQ(r.find("n" + std::to_string(i))->code, i);
    }
    EXPECT_EQ(r.find("CA")->code, 2);
    EXPECT_EQ(r.find("BC")->code, 10);
    EXPECT_EQ(r.find("N3000"), nullptr);
}

}  // namespace
}  // namespace kvasm
