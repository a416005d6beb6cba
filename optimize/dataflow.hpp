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
// to a multiple of 32, as its size was given. The bits are kept in a tree
// of 8-word leaves under nodes of 8 children that sets share: a copy
// shares the whole tree, and a set made from others by an operation keeps
// the parts that came out unchanged. An empty part is a null child and a
// part that holds every triple of its range is the shared full node, so
// the empty and the full set cost nothing, and the sets of a function's
// blocks, which mostly differ from their neighbours in a few triples, cost
// about what they differ in.
struct TripleSet {
    struct Node {
        std::uint32_t refs = 1;
        std::uint8_t level = 0;  // 0: a leaf of words; above: children
        union {
            std::uint64_t w[8];
            Node* c[8];
        };
    };
    static constexpr int kFan = 8;

    int cap = 0;  // the universe: bits 0..cap-1

    TripleSet() = default;
    explicit TripleSet(int bits);
    TripleSet(const TripleSet& o) : cap(o.cap), depth(o.depth), root(hold(o.root)) {}
    TripleSet(TripleSet&& o) noexcept : cap(o.cap), depth(o.depth), root(o.root) { o.root = nullptr; }
    TripleSet& operator=(const TripleSet& o) {
        Node* r = hold(o.root);
        drop(root);
        root = r;
        cap = o.cap;
        depth = o.depth;
        return *this;
    }
    TripleSet& operator=(TripleSet&& o) noexcept {
        std::swap(root, o.root);
        cap = o.cap;
        depth = o.depth;
        return *this;
    }
    ~TripleSet() { drop(root); }

    bool test(int i) const;
    void set(int i) {
        if (i >= 0 && i < cap) put_bit(i, true);
    }
    void reset(int i) {
        if (i >= 0 && i < cap) put_bit(i, false);
    }
    void clear() {
        drop(root);
        root = nullptr;
    }
    void fill() {
        drop(root);
        root = cap > 0 ? full() : nullptr;
    }
    bool any() const { return root != nullptr; }
    // Each returns whether the set changed.
    bool unite(const TripleSet& o) { return combine(o, Op::Or); }
    bool intersect(const TripleSet& o) { return combine(o, Op::And); }
    bool subtract(const TripleSet& o) { return combine(o, Op::AndNot); }
    // Bits at and above `bits` cleared.
    void trim(int bits);
    bool operator==(const TripleSet& o) const { return cap == o.cap && same_nodes(root, o.root); }
    // The members as plain words (bit i of word i / 64), and back.
    std::vector<std::uint64_t> dense() const;
    void assign_dense(const std::vector<std::uint64_t>& v);
    // A hash of the members, equal for equal sets; its cost follows the
    // parts that hold members.
    std::uint64_t hash() const;
    // f(i) for each member i below `limit`, ascending: the cost follows the
    // parts that hold members.
    template <class F>
    void each(int limit, F f) const {
        if (limit > cap) limit = cap;
        if (limit <= 0 || !root) return;
        visit(root, depth, 0, limit, f);
    }

private:
    enum class Op { Or, And, AndNot };
    enum class Kind { None, All, Some };

    int depth = 0;  // the root's level
    Node* root = nullptr;

    static Node* full();
    static bool real(const Node* p) { return p && p != full(); }
    static Node* hold(Node* p) {
        if (real(p)) ++p->refs;
        return p;
    }
    static void drop(Node* p);
    static bool same_nodes(const Node* a, const Node* b);

    std::size_t word_count() const { return static_cast<std::size_t>((cap + 63) / 64); }
    // The universe's bits of word k.
    std::uint64_t mask(std::size_t k) const {
        long rest = static_cast<long>(cap) - static_cast<long>(k) * 64;
        return rest >= 64 ? ~std::uint64_t{0} : rest <= 0 ? 0 : (std::uint64_t{1} << rest) - 1;
    }
    // The words a node of `level` spans.
    static std::size_t span(int level) { return std::size_t{1} << (3 * (level + 1)); }

    void put_bit(int i, bool on);
    bool combine(const TripleSet& o, Op op);
    static bool decided(Node* a, Node* b, Op op, Node*& r);
    Node* combine_nodes(Node* a, Node* b, Op op, int level, std::size_t base) const;
    Node* complement(Node* p, int level, std::size_t base) const;
    Node* below(Node* p, int level, std::size_t base, long bits) const;
    Node* put(Node* p, int level, std::size_t base, int i, bool on) const;
    Node* child_of(Node* p, int i, int level, std::size_t base) const;
    Kind leaf_kind(const std::uint64_t* w, std::size_t base) const;
    Kind inner_kind(Node* const* c, int level, std::size_t base) const;
    Node* leaf(const std::uint64_t* w, std::size_t base) const;
    Node* inner(Node* const* c, int level, std::size_t base) const;
    Node* built(const std::vector<std::uint64_t>& v, int level, std::size_t base) const;
    void spread(const Node* p, int level, std::size_t base, std::vector<std::uint64_t>& v) const;
    static void hash_nodes(const Node* p, int level, std::size_t base, std::uint64_t& h);

    template <class F>
    bool visit(const Node* p, int level, std::size_t base, int limit, F& f) const {
        if (static_cast<long>(base) * 64 >= limit) return false;
        if (level == 0 || p == full()) {
            std::size_t words = p == full() ? span(level) : static_cast<std::size_t>(kFan);
            for (std::size_t k = 0; k < words; ++k) {
                std::size_t at = base + k;
                std::uint64_t v = p == full() ? mask(at) : p->w[k];
                while (v) {
                    int i = static_cast<int>(at * 64) + std::countr_zero(v);
                    if (i >= limit) return false;
                    f(i);
                    v &= v - 1;
                }
                if (static_cast<long>(at + 1) * 64 >= limit) return false;
            }
            return true;
        }
        std::size_t sub = span(level - 1);
        for (int i = 0; i < kFan; ++i)
            if (p->c[i] && !visit(p->c[i], level - 1, base + static_cast<std::size_t>(i) * sub, limit, f)) return false;
        return true;
    }
};

// The sweeps of an iterative dataflow solution over blocks 0..n-1 compute
// a block again only when a set it reads changed since it was last
// computed: a block whose inputs are as they were would come out as it
// is, so the sets, the changes each sweep sees and the number of sweeps
// are those of computing every block every time. After the first sweep,
// which computes them all, a sweep costs what changed in the one before.
class SweepStamps {
public:
    explicit SweepStamps(std::size_t n) : changed_(n, 0), read_(n, -1) {}
    // Whether block d must be computed: it never was, or one of the
    // blocks it reads changed since; `index` gives a block's number.
    template <class Range, class Index>
    bool stale(std::size_t d, const Range& from, Index index) const {
        if (read_[d] < 0) return true;
        for (const auto& x : from)
            if (changed_[index(x)] > read_[d]) return true;
        return false;
    }
    // Called before block d reads its inputs, and when its output changed.
    void reading(std::size_t d) { read_[d] = clock_; }
    void changed(std::size_t d) { changed_[d] = ++clock_; }

private:
    std::vector<long> changed_, read_;
    long clock_ = 0;
};

// A block's number in the dataflow's tables.
inline std::size_t dfn_index(const Block* b) { return static_cast<std::size_t>(b->dfn); }

// The triple number of each numbered tree, by the tree's address: open
// addressing with linear probing over a power-of-two array at most half
// full, an entry taken out by moving the later entries of its run back, so
// that a look-up reads a slot or two side by side and all the entries are
// one allocation. A null tree has no number.
class TreeNumbers {
public:
    // The number, -1 for none.
    int find(const Tree* t) const {
        if (!t || used_ == 0) return -1;
        for (std::size_t i = home(t);; i = (i + 1) & mask_) {
            if (slots_[i].key == t) return slots_[i].value;
            if (!slots_[i].key) return -1;
        }
    }
    void put(const Tree* t, int v) {
        if (!t) return;
        if ((used_ + 1) * 2 > slots_.size()) grow();
        std::size_t i = home(t);
        while (slots_[i].key && slots_[i].key != t) i = (i + 1) & mask_;
        if (!slots_[i].key) ++used_;
        slots_[i] = {t, v};
    }
    void erase(const Tree* t) {
        if (!t || used_ == 0) return;
        std::size_t i = home(t);
        while (slots_[i].key != t) {
            if (!slots_[i].key) return;
            i = (i + 1) & mask_;
        }
        // Later entries of the run whose home is not after the hole move
        // into it, so that every entry stays reachable from its home.
        for (std::size_t j = (i + 1) & mask_; slots_[j].key; j = (j + 1) & mask_) {
            std::size_t h = home(slots_[j].key);
            if (((j - h) & mask_) >= ((j - i) & mask_)) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i] = {};
        --used_;
    }
    void clear() {
        std::fill(slots_.begin(), slots_.end(), Slot{});
        used_ = 0;
    }
    std::size_t size() const { return used_; }

private:
    struct Slot {
        const Tree* key = nullptr;
        int value = 0;
    };
    std::size_t home(const Tree* t) const {
        // Every bit of the address mixed into the low ones: a plain
        // multiplicative hash put some layouts of the slabs' addresses in
        // long runs.
        auto x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(t));
        x ^= x >> 33;
        x *= 0xFF51AFD7ED558CCDull;
        x ^= x >> 33;
        x *= 0xC4CEB9FE1A85EC53ull;
        x ^= x >> 33;
        return static_cast<std::size_t>(x) & mask_;
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        std::size_t n = old.empty() ? 1024 : old.size() * 2;
        slots_.assign(n, Slot{});
        mask_ = n - 1;
        used_ = 0;
        for (const Slot& e : old)
            if (e.key) put(e.key, e.value);
    }
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t used_ = 0;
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
};

// A relation that has a triple, seen from one of its operands: op(left,
// right) with `left` the operand it is filed under.
struct RelationView {
    std::uint8_t op = 0;
    int right = -1;
    const Tree* right_tree = nullptr;
    int number = -1;
};

// The relations filed under one operand: all of them by the right
// operand's triple; those on a constant but for (in)equalities; and the
// inequalities with a constant of each type, whose triples a relation
// `left == constant` implies all but those of the same constant.
struct RelationViews {
    std::vector<RelationView> all;
    std::vector<RelationView> constants;
    struct Unequal {
        std::uint16_t type = 0;
        TripleSet numbers;
        std::unordered_map<std::uint64_t, std::vector<int>> by_value;  // the constant's bits
    };
    std::vector<Unequal> unequal;
    // The relations of one operator with a 16- or 32-bit constant of one
    // type, by the constant's value as signed or as unsigned (inequalities
    // both ways), each with the triples of those before it and of it and
    // those after: a relation with a constant implies a run of each such
    // list, found by a binary search, not by asking every relation.
    struct Ordered {
        std::uint16_t type = 0;
        std::uint8_t op = 0;
        bool as_unsigned = false;
        std::vector<std::int64_t> values;  // ascending
        std::vector<int> numbers;
        std::vector<TripleSet> before, from;  // [i]: the triples of entries below i, and of i on
    };
    std::vector<Ordered> ordered;
    bool ordered_made = false;
    // What `left op1 c` implies by the constants' values, for one
    // inequality op1 with a constant of one type: the entries of the
    // lists it reaches into (the inequations and the inequalities of its
    // own signedness), each with the bound on c that makes it implied,
    // in the order of that bound, and the triples of each run from the
    // end that every c reaches. One such set, shared by the blocks that
    // test the operand, stands for a test's whole run instead of a union
    // made afresh for each.
    struct Chain {
        std::uint16_t type = 0;
        std::uint8_t op = 0;
        std::vector<std::int64_t> keys;  // ascending
        // op1 a "greater" operator: [i] holds the entries below i, which
        // every c at or above their keys implies; a "less" one: [i] holds
        // the entries from i on, which every c at or below their keys implies.
        std::vector<TripleSet> runs;
    };
    std::vector<Chain> chains;
};

struct Dataflow {
    Context* ctx = nullptr;
    FlowGraph* g = nullptr;

    // Triples: each candidate node's number, and each number's representative.
    int n = 0;
    TreeNumbers num;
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
    // close_altered's results by the set it closed (by a hash of it): the
    // blocks of a long function close the same sets again and again.
    std::unordered_map<std::uint64_t, std::vector<std::pair<TripleSet, TripleSet>>> closures;
    // Each member read by name (a STDOT triple over a NAME) and the NAME's triple.
    std::vector<std::pair<int, int>> member_bases;
    // The relation table, and each entry's index by op(left, right).
    std::vector<Relation> relations;
    std::unordered_map<std::uint64_t, int> rel_index;
    // The relations that have a triple in both orientations, by the left
    // operand's triple, each list by the right operand's triple.
    std::unordered_map<int, RelationViews> rel_views;
    // The sets of relation facts (ASANTLOC, ASAVLOC, ASIN, ASOUT) hold a
    // relation's triple at a place of its own: the relations' triples
    // trade places among themselves so that those on one operand, by
    // operator and constant, lie together, and the runs a relation
    // implies share their parts from block to block. `fact_place` maps a
    // triple to its place (empty: every triple at its own number); the
    // other triples keep their numbers. `relation_triples` holds the
    // triples that trade places.
    std::vector<int> fact_place;
    TripleSet relation_triples;
    int fact_bit(int t) const {
        return t >= 0 && static_cast<std::size_t>(t) < fact_place.size() ? fact_place[static_cast<std::size_t>(t)] : t;
    }
    // A set of triples (a kill set) with its members at their fact places.
    TripleSet as_facts(const TripleSet& s) const;
    bool folded = false;  // test folding changed a branch

    int depnum(const Tree* t) const {
        return num.find(t);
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
