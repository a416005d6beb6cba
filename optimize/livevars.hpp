// Live variables: which of a function's candidate locals (scalar or pointer
// automatics, not volatile, address never taken outside an argument) may be
// read before they are written again, per block. Register allocation asks in
// allocation mode (0); dead-assignment elimination in dead-assignment mode
// (1), where block-scope statics join the candidates and `x = x op y` does
// not keep x alive.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

// A set of candidate numbers, a word at a time.
struct BitSet {
    std::vector<std::uint64_t> w;
    BitSet() = default;
    explicit BitSet(std::size_t bits) : w((bits + 63) / 64) {}
    bool test(int i) const {
        return i >= 0 && static_cast<std::size_t>(i) / 64 < w.size() && (w[static_cast<std::size_t>(i) / 64] >> (i % 64) & 1);
    }
    void set(int i) {
        if (i >= 0 && static_cast<std::size_t>(i) / 64 < w.size()) w[static_cast<std::size_t>(i) / 64] |= std::uint64_t{1} << (i % 64);
    }
    void reset(int i) {
        if (i >= 0 && static_cast<std::size_t>(i) / 64 < w.size()) w[static_cast<std::size_t>(i) / 64] &= ~(std::uint64_t{1} << (i % 64));
    }
    // Union; true when something was added.
    bool unite(const BitSet& o) {
        bool changed = false;
        for (std::size_t i = 0; i < w.size() && i < o.w.size(); ++i) {
            std::uint64_t v = w[i] | o.w[i];
            if (v != w[i]) changed = true;
            w[i] = v;
        }
        return changed;
    }
    void minus(const BitSet& o) {
        for (std::size_t i = 0; i < w.size() && i < o.w.size(); ++i) w[i] &= ~o.w[i];
    }
    void intersect(const BitSet& o) {
        for (std::size_t i = 0; i < w.size(); ++i) w[i] &= i < o.w.size() ? o.w[i] : 0;
    }
    bool meets(const BitSet& o) const {
        for (std::size_t i = 0; i < w.size() && i < o.w.size(); ++i)
            if (w[i] & o.w[i]) return true;
        return false;
    }
    bool any() const {
        for (std::uint64_t v : w)
            if (v) return true;
        return false;
    }
    void clear() {
        for (std::uint64_t& v : w) v = 0;
    }
    bool operator==(const BitSet&) const = default;
};

struct LiveSets {
    BitSet in, out, defs, uses;
};

struct LiveVars {
    std::vector<Symbol*> cands;      // by candidate number
    std::vector<int> lva;            // by symbol id: candidate number, -1 for none
    std::vector<char> addressed;     // by symbol id: its address is taken somewhere
    BitSet statics;                  // static candidates (dead-assignment mode)
    std::unordered_map<const Block*, LiveSets> sets;
    int count() const { return static_cast<int>(cands.size()); }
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
