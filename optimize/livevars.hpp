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

// A set of candidate numbers, a word at a time. A set of up to 64 keeps its
// word in place, without an allocation; one of up to kDenseWords words
// keeps them all; a larger one keeps only its words that are not 0, by
// rising place, so that it grows with what it holds (a function of
// thousands of short-lived temporaries has thousands of small sets).
class BitSet {
public:
    static constexpr std::size_t kDenseWords = 16;
    BitSet() = default;
    explicit BitSet(std::size_t bits) : BitSet(bits, (bits + 63) / 64 > kDenseWords) {}
    BitSet(std::size_t bits, bool sparse) : n_((bits + 63) / 64), sparse_(sparse) {
        if (n_ > 1 && !sparse_) more_.assign(n_, 0);
    }
    std::size_t words() const { return n_; }
    bool sparse() const { return sparse_; }
    // The words of a set that keeps them all (not a sparse one).
    std::uint64_t* data() { return n_ > 1 ? more_.data() : &one_; }
    const std::uint64_t* data() const { return n_ > 1 ? more_.data() : &one_; }
    // The set becomes these words (and as large as they are), all kept.
    void assign_words(const std::vector<std::uint64_t>& words) {
        n_ = words.size();
        sparse_ = false;
        list_.clear();
        if (n_ > 1) {
            one_ = 0;
            more_ = words;
        } else {
            one_ = n_ ? words[0] : 0;
            more_.clear();
        }
    }
    bool test(int i) const {
        if (i < 0 || static_cast<std::size_t>(i) / 64 >= n_) return false;
        std::size_t k = static_cast<std::size_t>(i) / 64;
        return (sparse_ ? sparse_word(k) : data()[k]) >> (i % 64) & 1;
    }
    void set(int i) {
        if (i < 0 || static_cast<std::size_t>(i) / 64 >= n_) return;
        std::size_t k = static_cast<std::size_t>(i) / 64;
        std::uint64_t bit = std::uint64_t{1} << (i % 64);
        if (!sparse_) {
            data()[k] |= bit;
            return;
        }
        auto at = find(k);
        if (at != list_.end() && at->at == k) at->bits |= bit;
        else list_.insert(at, Word{k, bit});
    }
    void reset(int i) {
        if (i < 0 || static_cast<std::size_t>(i) / 64 >= n_) return;
        std::size_t k = static_cast<std::size_t>(i) / 64;
        std::uint64_t bit = std::uint64_t{1} << (i % 64);
        if (!sparse_) {
            data()[k] &= ~bit;
            return;
        }
        auto at = find(k);
        if (at == list_.end() || at->at != k) return;
        at->bits &= ~bit;
        if (!at->bits) list_.erase(at);
    }
    // Union; true when something was added.
    bool unite(const BitSet& o) {
        if (!sparse_ && !o.sparse_) {
            std::uint64_t* w = data();
            const std::uint64_t* v = o.data();
            std::uint64_t added = 0;
            for (std::size_t i = 0, k = std::min(n_, o.n_); i < k; ++i) {
                added |= v[i] & ~w[i];
                w[i] |= v[i];
            }
            return added != 0;
        }
        std::uint64_t added = 0;
        if (!sparse_) {
            std::uint64_t* w = data();
            o.each_word(n_, [&](std::size_t k, std::uint64_t v) {
                added |= v & ~w[k];
                w[k] |= v;
            });
            return added != 0;
        }
        // In place when every word of o has its place here already.
        std::size_t missing = 0;
        {
            std::size_t p = 0;
            o.each_word(n_, [&](std::size_t k, std::uint64_t v) {
                while (p < list_.size() && list_[p].at < k) ++p;
                if (p < list_.size() && list_[p].at == k) {
                    added |= v & ~list_[p].bits;
                    list_[p].bits |= v;
                } else {
                    ++missing;
                }
            });
        }
        if (!missing) return added != 0;
        std::vector<Word> merged;
        merged.reserve(list_.size() + missing);
        std::size_t p = 0;
        o.each_word(n_, [&](std::size_t k, std::uint64_t v) {
            while (p < list_.size() && list_[p].at < k) merged.push_back(list_[p++]);
            if (p < list_.size() && list_[p].at == k) merged.push_back(list_[p++]);
            else merged.push_back(Word{k, v});
        });
        merged.insert(merged.end(), list_.begin() + static_cast<std::ptrdiff_t>(p), list_.end());
        list_ = std::move(merged);
        return true;
    }
    void minus(const BitSet& o) {
        if (!sparse_) {
            std::uint64_t* w = data();
            if (!o.sparse_) {
                const std::uint64_t* v = o.data();
                for (std::size_t i = 0, k = std::min(n_, o.n_); i < k; ++i) w[i] &= ~v[i];
            } else {
                o.each_word(n_, [w](std::size_t k, std::uint64_t v) { w[k] &= ~v; });
            }
            return;
        }
        Reader r(o);
        for (Word& x : list_) x.bits &= ~r.word(x.at);
        compact();
    }
    void intersect(const BitSet& o) {
        if (!sparse_ && !o.sparse_) {
            std::uint64_t* w = data();
            const std::uint64_t* v = o.data();
            for (std::size_t i = 0; i < n_; ++i) w[i] &= i < o.n_ ? v[i] : 0;
            return;
        }
        Reader r(o);
        if (!sparse_) {
            std::uint64_t* w = data();
            for (std::size_t i = 0; i < n_; ++i) w[i] &= r.word(i);
            return;
        }
        for (Word& x : list_) x.bits &= r.word(x.at);
        compact();
    }
    bool meets(const BitSet& o) const {
        if (!sparse_ && !o.sparse_) {
            const std::uint64_t* w = data();
            const std::uint64_t* v = o.data();
            for (std::size_t i = 0, k = std::min(n_, o.n_); i < k; ++i)
                if (w[i] & v[i]) return true;
            return false;
        }
        const BitSet& s = sparse_ ? *this : o;
        Reader r(sparse_ ? o : *this);
        for (const Word& x : s.list_)
            if (x.at < std::min(n_, o.n_) && (x.bits & r.word(x.at))) return true;
        return false;
    }
    bool any() const {
        if (sparse_) return !list_.empty();
        const std::uint64_t* w = data();
        for (std::size_t i = 0; i < n_; ++i)
            if (w[i]) return true;
        return false;
    }
    void clear() {
        if (sparse_) {
            list_.clear();
            return;
        }
        std::uint64_t* w = data();
        for (std::size_t i = 0; i < n_; ++i) w[i] = 0;
    }
    // Calls f with each member, rising.
    template <class F>
    void for_each(F f) const {
        each_word(n_, [&f](std::size_t k, std::uint64_t w) {
            for (std::uint64_t x = w; x; x &= x - 1) f(static_cast<int>(k * 64 + static_cast<std::size_t>(std::countr_zero(x))));
        });
    }
    // Sets of one size with the same members are equal, however kept.
    bool operator==(const BitSet& o) const {
        if (n_ != o.n_) return false;
        if (!sparse_ && !o.sparse_) return n_ <= 1 ? one_ == o.one_ : more_ == o.more_;
        // A sparse set holds no word that is 0: two compare word by word.
        if (sparse_ && o.sparse_)
            return std::equal(list_.begin(), list_.end(), o.list_.begin(), o.list_.end(),
                              [](const Word& x, const Word& y) { return x.at == y.at && x.bits == y.bits; });
        const std::uint64_t* dense = (sparse_ ? o : *this).data();
        Reader other(sparse_ ? *this : o);
        for (std::size_t k = 0; k < n_; ++k)
            if (other.word(k) != dense[k]) return false;
        return true;
    }

private:
    struct Word {
        std::size_t at;
        std::uint64_t bits;  // never 0
    };
    // The words of a set by rising place, read in rising order.
    class Reader {
    public:
        explicit Reader(const BitSet& s) : s_(&s) {}
        std::uint64_t word(std::size_t k) {
            if (k >= s_->n_) return 0;
            if (!s_->sparse_) return s_->data()[k];
            while (p_ < s_->list_.size() && s_->list_[p_].at < k) ++p_;
            return p_ < s_->list_.size() && s_->list_[p_].at == k ? s_->list_[p_].bits : 0;
        }

    private:
        const BitSet* s_;
        std::size_t p_ = 0;
    };
    // Calls f(place, word) for each word not 0 below `limit`, rising.
    template <class F>
    void each_word(std::size_t limit, F f) const {
        if (sparse_) {
            for (const Word& x : list_) {
                if (x.at >= limit) break;
                f(x.at, x.bits);
            }
            return;
        }
        const std::uint64_t* w = data();
        for (std::size_t i = 0, k = std::min(n_, limit); i < k; ++i)
            if (w[i]) f(i, w[i]);
    }
    std::vector<Word>::iterator find(std::size_t k) {
        return std::lower_bound(list_.begin(), list_.end(), k, [](const Word& x, std::size_t v) { return x.at < v; });
    }
    std::uint64_t sparse_word(std::size_t k) const {
        auto at = std::lower_bound(list_.begin(), list_.end(), k, [](const Word& x, std::size_t v) { return x.at < v; });
        return at != list_.end() && at->at == k ? at->bits : 0;
    }
    void compact() {
        list_.erase(std::remove_if(list_.begin(), list_.end(), [](const Word& x) { return x.bits == 0; }), list_.end());
    }

    std::size_t n_ = 0;
    bool sparse_ = false;
    std::uint64_t one_ = 0;
    std::vector<std::uint64_t> more_;
    std::vector<Word> list_;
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
