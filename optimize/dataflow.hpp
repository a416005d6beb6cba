// The global analysis of level 2: value numbers of expressions (triples),
// the alias model that says which triples a store or a call makes stale,
// the local and global dataflow sets over triples, and loop pre-headers.
// `annotate_cfg` builds it; the passes after it (test folding, common
// subexpressions, loop restructuring) read it from `ctx.fn.dataflow`.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

// A set of triple numbers. Its universe is the triples 0..n-1 rounded up
// to a multiple of 32, as its size was given. It keeps only the words that
// are not zero, by word number, or, when it is `inverted`, the words of the
// triples it lacks: a set grows with what it holds or with what it lacks,
// not with the function's number of triples, and the empty and the full set
// cost nothing.
struct TripleSet {
    using Word = std::pair<std::uint32_t, std::uint64_t>;  // word number, bits
    int cap = 0;            // the universe: bits 0..cap-1
    bool inverted = false;  // the set is the universe without the words' bits
    std::vector<Word> words;  // by word number, none zero

    TripleSet() = default;
    explicit TripleSet(int bits) : cap(bits > 0 ? (bits + 31) / 32 * 32 : 0) {}

    bool test(int i) const {
        if (i < 0 || i >= cap) return false;
        return stored_bit(i) != inverted;
    }
    void set(int i) {
        if (i >= 0 && i < cap) put_bit(i, !inverted);
    }
    void reset(int i) {
        if (i >= 0 && i < cap) put_bit(i, inverted);
    }
    void clear() {
        words.clear();
        inverted = false;
    }
    void fill() {
        words.clear();
        inverted = true;
    }
    bool any() const {
        if (!inverted) return !words.empty();
        if (words.size() < word_count()) return cap > 0;
        for (const Word& x : words)
            if (x.second != mask(x.first)) return true;
        return false;
    }
    // Each returns whether the set changed.
    bool unite(const TripleSet& o) {
        // A | B: stored words through De Morgan.
        if (!inverted && !o.inverted) return combine(o, Op::Or, false);
        if (!inverted && o.inverted) return combine(o, Op::AndNotMine, true);
        if (inverted && !o.inverted) return combine(o, Op::AndNotTheirs, true);
        return combine(o, Op::And, true);
    }
    bool intersect(const TripleSet& o) {
        if (!inverted && !o.inverted) return combine(o, Op::And, false);
        if (!inverted && o.inverted) return combine(o, Op::AndNotTheirs, false);
        if (inverted && !o.inverted) return combine(o, Op::AndNotMine, false);
        return combine(o, Op::Or, true);
    }
    bool subtract(const TripleSet& o) {
        // A & ~B: ~B is B's words with the other reading.
        if (!inverted && o.inverted) return combine(o, Op::And, false);
        if (!inverted && !o.inverted) return combine(o, Op::AndNotTheirs, false);
        if (inverted && o.inverted) return combine(o, Op::AndNotMine, false);
        return combine(o, Op::Or, true);
    }
    // Bits at and above `bits` cleared.
    void trim(int bits) {
        if (bits < 0) bits = 0;
        if (bits >= cap) return;
        auto first = static_cast<std::uint32_t>(bits / 64);
        std::uint64_t low = bits % 64 ? (std::uint64_t{1} << (bits % 64)) - 1 : 0;
        if (!inverted) {
            while (!words.empty() && words.back().first > first) words.pop_back();
            if (!words.empty() && words.back().first == first) {
                words.back().second &= low;
                if (!words.back().second) words.pop_back();
            }
            return;
        }
        // The triples cut off join the stored ones, which the set lacks.
        while (!words.empty() && words.back().first > first) words.pop_back();
        if (!words.empty() && words.back().first == first) words.back().second |= ~low & mask(first);
        else words.push_back({first, ~low & mask(first)});
        if (!words.back().second) words.pop_back();
        for (auto k = first + 1; k < word_count(); ++k) words.push_back({k, mask(k)});
    }
    bool operator==(const TripleSet& o) const { return cap == o.cap && same_members(o); }
    // The members as plain words (bit i of word i / 64), and back.
    std::vector<std::uint64_t> dense() const {
        std::vector<std::uint64_t> v(word_count());
        std::size_t at = 0;
        for (std::uint32_t k = 0; k < v.size(); ++k) v[k] = member_word(*this, at, k);
        return v;
    }
    void assign_dense(const std::vector<std::uint64_t>& v) {
        std::size_t held = 0, lacked = 0;
        for (std::uint32_t k = 0; k < word_count(); ++k) {
            std::uint64_t x = k < v.size() ? v[k] & mask(k) : 0;
            held += x != 0;
            lacked += x != mask(k);
        }
        inverted = lacked < held;
        words.clear();
        words.reserve(inverted ? lacked : held);
        for (std::uint32_t k = 0; k < word_count(); ++k) {
            std::uint64_t x = k < v.size() ? v[k] & mask(k) : 0;
            if (inverted) x = ~x & mask(k);
            if (x) words.push_back({k, x});
        }
    }
    // f(i) for each member i below `limit`, ascending: the cost follows the
    // stored words, not the universe, unless the set is kept by what it lacks.
    template <class F>
    void each(int limit, F f) const {
        if (limit > cap) limit = cap;
        if (limit <= 0) return;
        auto visit = [&](std::uint32_t k, std::uint64_t v) {
            while (v) {
                int i = static_cast<int>(k) * 64 + std::countr_zero(v);
                if (i >= limit) return false;
                f(i);
                v &= v - 1;
            }
            return true;
        };
        if (!inverted) {
            for (const Word& x : words)
                if (!visit(x.first, x.second)) return;
            return;
        }
        std::size_t at = 0;
        auto last = static_cast<std::uint32_t>((limit - 1) / 64);
        for (std::uint32_t k = 0; k <= last; ++k)
            if (!visit(k, member_word(*this, at, k))) return;
    }

private:
    enum class Op { Or, And, AndNotTheirs, AndNotMine };

    std::size_t word_count() const { return static_cast<std::size_t>((cap + 63) / 64); }
    // The universe's bits of word k.
    std::uint64_t mask(std::uint32_t k) const {
        int rest = cap - static_cast<int>(k) * 64;
        return rest >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << rest) - 1;
    }
    std::vector<Word>::const_iterator find_word(std::uint32_t k) const {
        return std::lower_bound(words.begin(), words.end(), k, [](const Word& x, std::uint32_t v) { return x.first < v; });
    }
    bool stored_bit(int i) const {
        auto k = static_cast<std::uint32_t>(i / 64);
        auto it = find_word(k);
        return it != words.end() && it->first == k && (it->second >> (i % 64) & 1u);
    }
    void put_bit(int i, bool on) {
        auto k = static_cast<std::uint32_t>(i / 64);
        std::uint64_t bit = std::uint64_t{1} << (i % 64);
        auto at = words.begin() + (find_word(k) - words.cbegin());
        bool found = at != words.end() && at->first == k;
        if (on) {
            if (found) at->second |= bit;
            else words.insert(at, {k, bit});
        } else if (found) {
            at->second &= ~bit;
            if (!at->second) words.erase(at);
        }
    }
    // The word k of the set itself.
    static std::uint64_t member_word(const TripleSet& s, std::size_t& at, std::uint32_t k) {
        while (at < s.words.size() && s.words[at].first < k) ++at;
        std::uint64_t v = at < s.words.size() && s.words[at].first == k ? s.words[at].second : 0;
        return s.inverted ? ~v & s.mask(k) : v;
    }
    bool same_members(const TripleSet& o) const {
        if (inverted == o.inverted) {
            // Both keep their words the same way, none zero.
            std::size_t j = 0;
            for (const Word& x : words) {
                if (x.second & ~o.mask(x.first)) return false;
                while (j < o.words.size() && o.words[j].first < x.first) {
                    if (o.words[j].second & mask(o.words[j].first)) return false;
                    ++j;
                }
                std::uint64_t y = j < o.words.size() && o.words[j].first == x.first ? o.words[j++].second : 0;
                if (x.second != y) return false;
            }
            for (; j < o.words.size(); ++j)
                if (o.words[j].second & mask(o.words[j].first)) return false;
            return true;
        }
        // One keeps its members, the other what it lacks: together they
        // name every word of the universe, or the sets differ.
        if (words.size() + o.words.size() < word_count()) return false;
        std::size_t i = 0, j = 0;
        for (std::uint32_t k = 0; k < word_count(); ++k)
            if (member_word(*this, i, k) != (member_word(o, j, k) & mask(k))) return false;
        return true;
    }
    // The stored words become mine OP theirs (within my universe), the
    // set's reading `inv`; whether its members changed.
    bool combine(const TripleSet& o, Op op, bool inv) {
        static thread_local std::vector<Word> out;
        out.clear();
        std::size_t i = 0, j = 0;
        std::size_t limit = word_count();
        while (i < words.size() || j < o.words.size()) {
            std::uint32_t k;
            std::uint64_t a = 0, b = 0;
            if (j >= o.words.size() || (i < words.size() && words[i].first < o.words[j].first)) {
                k = words[i].first;
                a = words[i++].second;
            } else if (i >= words.size() || o.words[j].first < words[i].first) {
                k = o.words[j].first;
                b = o.words[j++].second;
            } else {
                k = words[i].first;
                a = words[i++].second;
                b = o.words[j++].second;
            }
            if (k >= limit) break;
            std::uint64_t v = 0;
            switch (op) {
                case Op::Or: v = a | b; break;
                case Op::And: v = a & b; break;
                case Op::AndNotTheirs: v = a & ~b; break;
                case Op::AndNotMine: v = b & ~a; break;
            }
            v &= mask(k);
            if (v) out.push_back({k, v});
        }
        // The old words are the comparison's; the new take their place.
        // The set takes the buffer when it is not much larger than they
        // are, and the buffer the set's old storage for the next one.
        TripleSet after;
        after.cap = cap;
        after.inverted = inv;
        after.words.swap(out);
        bool changed = !same_members(after);
        inverted = inv;
        if (after.words.capacity() <= 2 * after.words.size() + 4) {
            words.swap(after.words);
            out.swap(after.words);
        } else {
            words.assign(after.words.begin(), after.words.end());
            after.words.swap(out);
        }
        return changed;
    }
};

// The type classes of the alias model.
enum TypeClass : int {
    TC_OTHER = 0, TC_CHAR, TC_SHORT, TC_INT, TC_LONG, TC_FLOAT, TC_DOUBLE, TC_LDOUBLE, TC_STRUCT,
    TC_COUNT
};
int type_class_of(std::uint32_t basic);

// An entry of the relation table of test folding: op(left, right) over
// triples; `number` is the relation's triple (-1 when none has it).
struct Relation {
    std::uint8_t op = 0;
    int left = -1, right = -1;
    const Tree* left_tree = nullptr;
    const Tree* right_tree = nullptr;
    int number = -1;
    std::unique_ptr<TripleSet> implied;
};

struct Dataflow {
    Context* ctx = nullptr;
    FlowGraph* g = nullptr;

    // Triples: each candidate node's number, and each number's representative.
    int n = 0;
    std::unordered_map<const Tree*, int> num;
    std::vector<Tree*> table;
    std::vector<TreePtr> copies;  // private representatives (assertions, opposite tests)
    TripleSet CONSTANT, TRIVIAL, BENIGN;

    // The alias model.
    std::vector<char> addressed;  // by symbol id
    TripleSet GLOBALS, ADDRESSED, ADDRESSED_SCALARS, LOCAL_STATICS, INDIRECT, AGGREGATE_INDIRECT,
        CONSTADDR_INDIRECT, ASSERTS, CALL_INDIRECT, UNRESOLVED_INDIRECT, scratch;
    std::array<TripleSet, TC_COUNT> TYPE_CLASS;
    // Members of addressed structures read by name (STDOT triples), by the
    // class of the member; a char member is in every class.
    std::array<TripleSet, TC_COUNT> MEMBERS;
    TripleSet ALL_MEMBERS;
    int errno_triple = -1;
    // The NAME triples of each symbol (one per type it is read in), made
    // on first use.
    std::unordered_map<const Symbol*, std::vector<int>> name_triples;
    bool name_triples_made = false;
    std::vector<const Tree*> pointer_base;
    std::vector<std::unique_ptr<TripleSet>> known_targets;

    // Blocks by dfn (entry 0 unused) and their sets, indexed likewise.
    std::vector<Block*> blocks;
    std::vector<TripleSet> OCCURS, ANTLOC, AVLOC, ALTERED, IV, CANDSR, ASANTLOC, ASAVLOC;
    std::vector<TripleSet> PAVIN, PAVOUT, AVIN, AVOUT, ANTIN, ANTOUT, ASIN, ASOUT;
    int largest_sweeps = 0;  // the most sweeps one fixed point took
    // close_altered's view of each triple (annotate.cpp).
    std::vector<std::uint8_t> close_kind;
    std::vector<int> close_l, close_r;
    // The triples an operand's triple is an operand of, and the triples
    // altered whatever the set holds.
    std::vector<std::vector<int>> close_users;
    std::vector<int> close_always;
    // Each member read by name (a STDOT triple over a NAME) and the NAME's triple.
    std::vector<std::pair<int, int>> member_bases;
    // The relation table (31 buckets of indexes into `relations`).
    std::vector<Relation> relations;
    std::vector<std::vector<int>> rel_buckets;
    bool folded = false;  // test folding changed a branch

    int depnum(const Tree* t) const {
        if (!t) return -1;
        auto it = num.find(t);
        return it == num.end() ? -1 : it->second;
    }
    TripleSet empty_set() const { return TripleSet(n); }
    Symbol* symbol(const Tree* name) const;
    std::string infix(const Tree& t) const;
};

// The test of an IF, ASSERT or NASSERT (an assertion's message stands
// beside its test under a COMMA).
inline TreePtr* test_slot(Tree& n) {
    if (n.left && n.left->node.op == icode::COMMA && n.node.op != IF) return &n.left->left;
    return &n.left;
}
inline Tree* test_of(const Tree& n) { return test_slot(const_cast<Tree&>(n))->get(); }

// The analysis' own wrapper: an expression evaluated where the source does
// not evaluate it, standing for its triple (never written out).
inline constexpr std::uint8_t kIdentity = 157;

// A deep copy whose nodes keep the triple numbers of the nodes they copy.
TreePtr numbered_copy(Dataflow& df, const Tree& t);
// Every IDENTITY wrapper of a tree replaced by its operand, which takes the
// wrapper's triple.
void strip_identity(Dataflow& df, TreePtr& t);

// A statement of inline assembly (not a comment).
bool is_inline_asm(const Stmt& s);

// --- the alias model (alias.cpp) ---

// True when a node's or a symbol's own qualifiers say const and not volatile.
bool node_is_const(const Tree& t);
bool symbol_is_const(const Symbol& s);
bool is_arith_type(std::uint32_t t);
// The type word of the object a reference tree denotes.
std::uint32_t accessed_type(const Dataflow& df, const Tree& t);
std::uint32_t strip_arrays(std::uint32_t t);
std::uint32_t remove_derivation(std::uint32_t t);
bool may_point_to_char(const Dataflow& df, const Tree& p);
bool points_into_aggregate(const Dataflow& df, const Tree& p);

// The `addressed` flag of every symbol of the function, from its statements.
void mark_address_taken(Dataflow& df);
// Sorts the triples into the classes of the alias model.
void classify_candidates(Dataflow& df);
// Add to `kill` the triples an assignment to `target` may change.
void store_kills(Dataflow& df, const Tree& target, TripleSet& kill);
void named_store_kills(Dataflow& df, const Tree& name, TripleSet& kill);
// Every NAME triple of the variable a NAME names (it may be read in
// several types) into `into`; with `on` false, out of it.
void same_name_triples(Dataflow& df, const Tree& name, TripleSet& into, bool on = true);
void pointer_store_kills(Dataflow& df, const Tree& p, TripleSet& kill);
// Add to `kill` the triples a call may change.
void call_kills(Dataflow& df, const Tree& call, TripleSet& kill);

// --- triples (triples.cpp) ---

// Numbers every expression of the function's blocks; fills `table`.
void number_triples(Dataflow& df);
void mark_constants(Dataflow& df);
void mark_trivial_benign(Dataflow& df);
// The part of a test that is compared.
const Tree* tested_value(const Tree& test);

// --- the analysis (annotate.cpp) ---

// The step of a statement that steps a variable by a constant (v = v +- c,
// v++, v--, v += c, v -= c, the variable a local scalar whose address is
// never taken), or null; induction_down tells a step down.
const Tree* induction_step(const Dataflow& df, const Tree& n);
bool induction_down(const Tree& n);

// Blocks of the chain by dfn and the loop headers' pre-headers.
void insert_preheaders(Context& ctx, FlowGraph& g);
void compute_local_sets(Dataflow& df);
void close_altered(Dataflow& df, TripleSet& a);
// The whole analysis; leaves the result in ctx.fn.dataflow.
void annotate_cfg(Context& ctx, FlowGraph& g);

// --- test folding (foldtests.cpp) ---
void build_relations(Dataflow& df);
// The facts a relation (or an assignment, as its target equal to its value)
// gives when it holds (sense true) or fails, united into `facts`.
void add_relation_facts(Dataflow& df, const Tree& rel, bool sense, TripleSet& facts);
void fold_tests(Dataflow& df);

}  // namespace kv::refine
