// The global analysis of level 2: value numbers of expressions (triples),
// the alias model that says which triples a store or a call makes stale,
// the local and global dataflow sets over triples, and loop pre-headers.
// `annotate_cfg` builds it; the passes after it (test folding, common
// subexpressions, loop restructuring) read it from `ctx.fn.dataflow`.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "optimize/context.hpp"
#include "optimize/flow.hpp"

namespace kv::refine {

// A set of triple numbers, word-wise.
struct TripleSet {
    std::vector<std::uint32_t> w;

    TripleSet() = default;
    explicit TripleSet(int bits) : w(static_cast<std::size_t>((bits + 31) / 32), 0u) {}
    bool test(int i) const {
        return i >= 0 && static_cast<std::size_t>(i / 32) < w.size() && (w[static_cast<std::size_t>(i / 32)] >> (i % 32) & 1u);
    }
    void set(int i) {
        if (i >= 0 && static_cast<std::size_t>(i / 32) < w.size()) w[static_cast<std::size_t>(i / 32)] |= 1u << (i % 32);
    }
    void reset(int i) {
        if (i >= 0 && static_cast<std::size_t>(i / 32) < w.size()) w[static_cast<std::size_t>(i / 32)] &= ~(1u << (i % 32));
    }
    void clear() { std::fill(w.begin(), w.end(), 0u); }
    void fill() { std::fill(w.begin(), w.end(), ~0u); }
    bool any() const {
        for (std::uint32_t x : w)
            if (x) return true;
        return false;
    }
    // Each returns whether the set changed.
    bool unite(const TripleSet& o) {
        std::uint32_t changed = 0;
        for (std::size_t i = 0; i < w.size(); ++i) {
            std::uint32_t v = w[i] | o.w[i];
            changed |= v ^ w[i];
            w[i] = v;
        }
        return changed != 0;
    }
    bool intersect(const TripleSet& o) {
        std::uint32_t changed = 0;
        for (std::size_t i = 0; i < w.size(); ++i) {
            std::uint32_t v = w[i] & o.w[i];
            changed |= v ^ w[i];
            w[i] = v;
        }
        return changed != 0;
    }
    bool subtract(const TripleSet& o) {
        std::uint32_t changed = 0;
        for (std::size_t i = 0; i < w.size(); ++i) {
            std::uint32_t v = w[i] & ~o.w[i];
            changed |= v ^ w[i];
            w[i] = v;
        }
        return changed != 0;
    }
    // Bits at and above `bits` cleared.
    void trim(int bits) {
        for (std::size_t i = 0; i < w.size(); ++i) {
            int lo = static_cast<int>(i) * 32;
            if (lo >= bits) w[i] = 0;
            else if (bits - lo < 32) w[i] &= (1u << (bits - lo)) - 1u;
        }
    }
    bool operator==(const TripleSet& o) const { return w == o.w; }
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
