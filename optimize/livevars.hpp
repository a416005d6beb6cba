// Live variables: which of a function's candidate locals (scalar or pointer
// automatics, not volatile, address never taken outside an argument) may be
// read before they are written again, per block. Register allocation asks in
// allocation mode (0); dead-assignment elimination in dead-assignment mode
// (1), where block-scope statics join the candidates and `x = x op y` does
// not keep x alive.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

// A set of candidate numbers, a word at a time; a set of up to 64 keeps its
// word in place, without an allocation.
class BitSet {
public:
    BitSet() = default;
    explicit BitSet(std::size_t bits) : n_((bits + 63) / 64) {
        if (n_ > 1) more_.assign(n_, 0);
    }
    std::size_t words() const { return n_; }
    std::uint64_t* data() { return n_ > 1 ? more_.data() : &one_; }
    const std::uint64_t* data() const { return n_ > 1 ? more_.data() : &one_; }
    // The set becomes these words (and as large as they are).
    void assign_words(const std::vector<std::uint64_t>& words) {
        n_ = words.size();
        if (n_ > 1) {
            one_ = 0;
            more_ = words;
        } else {
            one_ = n_ ? words[0] : 0;
            more_.clear();
        }
    }
    bool test(int i) const {
        return i >= 0 && static_cast<std::size_t>(i) / 64 < n_ && (data()[static_cast<std::size_t>(i) / 64] >> (i % 64) & 1);
    }
    void set(int i) {
        if (i >= 0 && static_cast<std::size_t>(i) / 64 < n_) data()[static_cast<std::size_t>(i) / 64] |= std::uint64_t{1} << (i % 64);
    }
    void reset(int i) {
        if (i >= 0 && static_cast<std::size_t>(i) / 64 < n_) data()[static_cast<std::size_t>(i) / 64] &= ~(std::uint64_t{1} << (i % 64));
    }
    // Union; true when something was added.
    bool unite(const BitSet& o) {
        std::uint64_t* w = data();
        const std::uint64_t* v = o.data();
        std::uint64_t added = 0;
        for (std::size_t i = 0, k = std::min(n_, o.n_); i < k; ++i) {
            added |= v[i] & ~w[i];
            w[i] |= v[i];
        }
        return added != 0;
    }
    void minus(const BitSet& o) {
        std::uint64_t* w = data();
        const std::uint64_t* v = o.data();
        for (std::size_t i = 0, k = std::min(n_, o.n_); i < k; ++i) w[i] &= ~v[i];
    }
    void intersect(const BitSet& o) {
        std::uint64_t* w = data();
        const std::uint64_t* v = o.data();
        for (std::size_t i = 0; i < n_; ++i) w[i] &= i < o.n_ ? v[i] : 0;
    }
    bool meets(const BitSet& o) const {
        const std::uint64_t* w = data();
        const std::uint64_t* v = o.data();
        for (std::size_t i = 0, k = std::min(n_, o.n_); i < k; ++i)
            if (w[i] & v[i]) return true;
        return false;
    }
    bool any() const {
        const std::uint64_t* w = data();
        for (std::size_t i = 0; i < n_; ++i)
            if (w[i]) return true;
        return false;
    }
    void clear() {
        std::uint64_t* w = data();
        for (std::size_t i = 0; i < n_; ++i) w[i] = 0;
    }
    // Calls f with each member, rising.
    template <class F>
    void for_each(F f) const {
        const std::uint64_t* w = data();
        for (std::size_t i = 0; i < n_; ++i)
            for (std::uint64_t x = w[i]; x; x &= x - 1) f(static_cast<int>(i * 64 + static_cast<std::size_t>(std::countr_zero(x))));
    }
    // The spare word is 0 and the vector empty unless in use, so that the
    // members compare as the words do.
    bool operator==(const BitSet&) const = default;

private:
    std::size_t n_ = 0;
    std::uint64_t one_ = 0;
    std::vector<std::uint64_t> more_;
};

struct LiveSets {
    BitSet in, out, defs, uses;
};

struct LiveVars {
    std::vector<Symbol*> cands;      // by candidate number
    std::vector<int> lva;            // by symbol id: candidate number, -1 for none
    std::vector<char> addressed;     // by symbol id: its address is taken somewhere
    BitSet statics;                  // static candidates (dead-assignment mode)
    // Each block's sets by its place in the layout; blocks outside the
    // layout that are a successor of one follow, with sets of no words.
    std::vector<LiveSets> sets;
    std::unordered_map<const Block*, std::size_t> place;
    int count() const { return static_cast<int>(cands.size()); }
    // A block's sets, null for a block that has none.
    const LiveSets* sets_of(const Block* b) const {
        auto it = place.find(b);
        return it == place.end() ? nullptr : &sets[it->second];
    }
    // The candidate number of a NAME node, -1 for anything else.
    int number(const Tree* t) const;
};

// Whether a local of this symbol may be a candidate: an automatic that is not
// volatile, of pointer type or a scalar arithmetic type.
bool is_register_candidate(const Symbol& s);

// The function's locals in candidate-list order (newest first), candidates
// and others alike.
std::vector<Symbol*> local_list(Context& ctx);

// Splits statements (comma operators at a statement's root or in its left
// operand become statements of their own), numbers the candidates and
// computes each block's sets to a fixed point. Mode 0 also prunes a
// candidate from the live-out set of a block that no path from the entry
// reaches after an assignment or a use of it.
LiveVars find_live_variables(Context& ctx, FlowGraph& g, int mode);

}  // namespace kv::refine
