// `fold_tests`: the relations that branch conditions and assertions
// establish, carried over the flow graph (backward, then forward), decide
// later tests and assertions; a decided test becomes a jump, a decided
// assertion leaves a comment.
#include <algorithm>
#include <cstdio>

#include "optimize/cfgedit.hpp"
#include "optimize/dataflow.hpp"
#include "optimize/fold.hpp"
#include "optimize/ops.hpp"
#include "optimize/relations.hpp"
#include "optimize/temps.hpp"

namespace kv::refine {

using namespace icode;

namespace {

// An operator is a relation exactly when it has a negation, so whatever passes here can be given
// to negate_rel without getting ILLOP back.
bool is_relation(std::uint8_t op) { return negate_rel(op) != ILLOP; }
bool is_unsigned_rel(std::uint8_t op) { return op == ULE || op == ULT || op == UGE || op == UGT; }

// The operator sits in the top byte, l from bit 28 up and r at the bottom, so the three fields
// stay apart while triple numbers are below 2^28. The key alone is not proof of a match, which is
// why find_relation compares the entry's own fields as well.
std::uint64_t relation_key(std::uint8_t op, int l, int r) {
    return static_cast<std::uint64_t>(op) << 56 ^ static_cast<std::uint64_t>(static_cast<std::uint32_t>(l)) << 28 ^
           static_cast<std::uint32_t>(r);
}

// Returns an index into df.relations, or -1. One entry serves both ways of writing a relation: a
// lookup of LT with operands 3 and 8 that misses is tried again as GT with 8 and 3, so a caller
// must not expect the entry's left operand to be its own l.
int find_relation(Dataflow& df, std::uint8_t op, int l, int r) {
    auto match = [&](std::uint8_t o, int x, int y) {
        auto it = df.rel_index.find(relation_key(o, x, y));
        if (it == df.rel_index.end()) return -1;
        const Relation& e = df.relations[static_cast<std::size_t>(it->second)];
        return e.op == o && e.left == x && e.right == y ? it->second : -1;
    };
    int k = match(op, l, r);
    if (k >= 0) return k;
    std::uint8_t s = swap_rel(op);
    return s != ILLOP ? match(s, r, l) : -1;
}

// Both operands must already have triples. The entry only borrows the two trees, and its own
// triple number is left for build_relations to fill in. The result is an index, not a pointer,
// because push_back may move the entries.
int make_relation(Dataflow& df, std::uint8_t op, const Tree* l, const Tree* r) {
    int lt = df.depnum(l), rt = df.depnum(r);
    int k = find_relation(df, op, lt, rt);
    if (k >= 0) return k;
    Relation e;
    e.op = op;
    e.left = lt;
    e.right = rt;
    e.left_tree = l;
    e.right_tree = r;
    df.relations.push_back(std::move(e));
    k = static_cast<int>(df.relations.size()) - 1;
    df.rel_index.emplace(relation_key(op, lt, rt), k);
    return k;
}

// Cutting to the type's width makes equal constants compare equal however the field was filled:
// for a 16-bit type 0xFFFFFFFF and 0xFFFF both give 0xFFFF.
std::uint64_t constant_bits(const Node& k) {
    return k.value & (type_bits(k.type) == 16 ? 0xFFFFu : 0xFFFFFFFFu);
}

// A constant's value as a comparison of the signedness sees it (a 16- or
// 32-bit type).
std::int64_t ordered_value(const Node& k, bool as_unsigned) {
    std::uint64_t u = constant_bits(k);
    // The same bits order differently by signedness: 0xFFFF in a 16-bit type is 65535 here and -1
    // in the signed reading below.
    if (as_unsigned) return static_cast<std::int64_t>(u);
    return type_bits(k.type) == 16 ? static_cast<std::int64_t>(static_cast<std::int16_t>(u))
                                   : static_cast<std::int64_t>(static_cast<std::int32_t>(u));
}

using Ordered = RelationViews::Ordered;

// Sorts the relations with a constant on the right into lists by type, operator and signedness,
// and gives each list running unions from both ends. With the values 3, 5, 9, before[2] holds the
// relations on 3 and 5 and from[2] the one on 9, so a whole range of constants is later taken with
// one unite.
void make_ordered(const Dataflow& df, RelationViews& views) {
    views.ordered_made = true;
    struct Entry {
        std::int64_t value;
        int number;
    };
    std::vector<std::vector<Entry>> entries;  // by list
    auto add = [&](std::uint16_t type, std::uint8_t op, bool as_unsigned, const Node& k, int number) {
        std::size_t i = 0;
        while (i < views.ordered.size() && (views.ordered[i].type != type || views.ordered[i].op != op ||
                                            views.ordered[i].as_unsigned != as_unsigned))
            ++i;
        if (i == views.ordered.size()) {
            Ordered o;
            o.type = type;
            o.op = op;
            o.as_unsigned = as_unsigned;
            views.ordered.push_back(std::move(o));
            // Grown together with views.ordered, so that entries[i] always belongs to ordered[i].
            entries.emplace_back();
        }
        entries[i].push_back({ordered_value(k, as_unsigned), number});
    };
    for (const RelationView& v : views.all) {
        if (!v.right_tree || v.right_tree->node.op != ICON) continue;
        const Node& k = v.right_tree->node;
        int bits = type_bits(k.type);
        if (bits != 16 && bits != 32) continue;
        switch (v.op) {
            // An inequation has no signedness of its own, but its constant has a different place
            // in each order, so it is filed in both lists.
            case NEQ:
                add(k.type, v.op, false, k, v.number);
                add(k.type, v.op, true, k, v.number);
                break;
            case LE: case LT: case GE: case GT:
                add(k.type, v.op, false, k, v.number);
                break;
            case ULE: case ULT: case UGE: case UGT:
                add(k.type, v.op, true, k, v.number);
                break;
            default:
                break;
        }
    }
    for (std::size_t i = 0; i < views.ordered.size(); ++i) {
        Ordered& o = views.ordered[i];
        std::vector<Entry>& e = entries[i];
        std::stable_sort(e.begin(), e.end(), [](const Entry& x, const Entry& y) { return x.value < y.value; });
        std::size_t n = e.size();
        o.values.resize(n);
        o.numbers.resize(n);
        // One set more than there are values: a split position may be 0 or n, and then one of the
        // two sets is simply empty.
        o.before.assign(n + 1, TripleSet(df.n));
        o.from.assign(n + 1, TripleSet(df.n));
        for (std::size_t k = 0; k < n; ++k) {
            o.values[k] = e[k].value;
            o.numbers[k] = e[k].number;
            o.before[k + 1] = o.before[k];
            o.before[k + 1].set(e[k].number);
        }
        // Filled from the far end, since from[k] builds on from[k + 1]. The test decrements after
        // comparing, so the unsigned index stops at 0 without wrapping.
        for (std::size_t k = n; k-- > 0;) {
            o.from[k] = o.from[k + 1];
            o.from[k].set(e[k].number);
        }
    }
}

// A null result means that no relation of this kind was filed, which callers take as nothing to
// add.
const Ordered* ordered_list(const RelationViews& views, std::uint16_t type, std::uint8_t op, bool as_unsigned) {
    for (const Ordered& o : views.ordered)
        if (o.type == type && o.op == op && o.as_unsigned == as_unsigned) return &o;
    return nullptr;
}

using Chain = RelationViews::Chain;

// The chain of `left op1 c` for constants of `type` (the lists made).
// For x > c: x != v and x > v for v <= c, x >= v for v <= c + 1; for
// x >= c: x != v and x > v for v < c, x >= v for v <= c; for x < c and
// x <= c the same upward.
const Chain& implied_chain(const Dataflow& df, RelationViews& views, std::uint16_t type, std::uint8_t op1) {
    // A chain is built once for a type and operator and then reused. It merges three lists into
    // one sorted row of keys, so that a single binary search answers for all three operators.
    for (const Chain& ch : views.chains)
        if (ch.type == type && ch.op == op1) return ch;
    const bool uns = is_unsigned_rel(op1);
    const std::uint8_t le = uns ? ULE : LE, lt = uns ? ULT : LT, ge = uns ? UGE : GE, gt = uns ? UGT : GT;
    const bool greater = op1 == ge || op1 == gt;
    struct Entry {
        // Keys are 64 bits wide, so moving a value past its type's bound does not wrap: 4294967295
        // shifted by 1 stays the largest key.
        std::int64_t key;
        int number;
    };
    std::vector<Entry> entries;
    // The entries of one list, their values moved by `shift`.
    auto take = [&](std::uint8_t op, std::int64_t shift) {
        if (const Ordered* o = ordered_list(views, type, op, uns))
            for (std::size_t k = 0; k < o->values.size(); ++k) entries.push_back({o->values[k] + shift, o->numbers[k]});
    };
    // The shifts turn three different limits into the one test key <= c. x > 5 implies x >= 6,
    // whose key is 6 - 1 = 5 and is taken; x >= 7 has key 6 and is not.
    if (op1 == gt) {
        take(NEQ, 0);
        take(gt, 0);
        take(ge, -1);
    } else if (op1 == ge) {
        // Here x >= 5 implies x > 4 and x != 4, both with key 5, but not x > 5, whose key is 6.
        take(NEQ, 1);
        take(ge, 0);
        take(gt, 1);
    } else if (op1 == lt) {
        take(NEQ, 0);
        take(lt, 0);
        take(le, 1);
    } else {
        take(NEQ, -1);
        take(le, 0);
        take(lt, -1);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) { return x.key < y.key; });
    Chain ch;
    ch.type = type;
    ch.op = op1;
    std::size_t n = entries.size();
    ch.keys.resize(n);
    ch.runs.assign(n + 1, TripleSet(df.n));
    for (std::size_t k = 0; k < n; ++k) ch.keys[k] = entries[k].key;
    // For lower limits runs[k] holds the first k entries, for upper limits the entries from k on.
    // constants_implied must search with the matching bound, or entries with key equal to c end up
    // on the wrong side.
    if (greater) {
        for (std::size_t k = 0; k < n; ++k) {
            ch.runs[k + 1] = ch.runs[k];
            ch.runs[k + 1].set(entries[k].number);
        }
    } else {
        for (std::size_t k = n; k-- > 0;) {
            ch.runs[k] = ch.runs[k + 1];
            ch.runs[k].set(entries[k].number);
        }
    }
    views.chains.push_back(std::move(ch));
    return views.chains.back();
}

// Where a list's values stop being below c (or, `or_equal`, at most c).
std::size_t split_at(const Ordered& o, std::int64_t c, bool or_equal) {
    // For the values 3, 5, 5, 9 and c = 5 this gives 1, or 3 with or_equal; the positions between
    // the two answers are the entries equal to c.
    return static_cast<std::size_t>(
        (or_equal ? std::upper_bound(o.values.begin(), o.values.end(), c)
                  : std::lower_bound(o.values.begin(), o.values.end(), c)) -
        o.values.begin());
}

// The triples of the relations `left op2 k2` with a constant of k1's type
// that `left op1 k1` implies by the constants' values, op1 an equality or
// an inequality: an equality gives the inequalities (of either
// signedness) it satisfies; an inequality gives those of its own
// signedness that every value it admits satisfies, and the inequations
// of the constants it excludes.
TripleSet constants_implied(const Dataflow& df, RelationViews& views, std::uint8_t op1, const Node& k1) {
    TripleSet implied(df.n);
    int bits = type_bits(k1.type);
    if (bits != 16 && bits != 32) return implied;
    // The lists are made only when a constant is first asked about for this left operand.
    if (!views.ordered_made) make_ordered(df, views);
    const std::uint16_t type = k1.type;
    // The relations of a list with values below c (or, `above`, above c);
    // `or_equal` takes those equal to c too.
    auto run = [&](std::uint8_t op, bool as_unsigned, bool above, bool or_equal, std::int64_t c) {
        const Ordered* o = ordered_list(views, type, op, as_unsigned);
        if (!o) return;
        // The flag is turned round for the upper part, which must begin at the first value equal
        // to c to include it. For the values 3, 5, 9 and c = 5, from[1] covers 5 and 9, from[2]
        // only 9.
        if (above) implied.unite(o->from[split_at(*o, c, !or_equal)]);
        else implied.unite(o->before[split_at(*o, c, or_equal)]);
    };
    if (op1 == EQ) {
        // Inequalities with other constants are the Unequal sets' part.
        for (bool as_unsigned : {false, true}) {
            // An equality fixes the bits, so it speaks for both orders. x == 0xFFFF in 16 bits
            // gives x < 0 by the signed value -1 and also x > 1000 unsigned by the value 65535.
            std::int64_t c = ordered_value(k1, as_unsigned);
            run(as_unsigned ? ULE : LE, as_unsigned, true, true, c);
            run(as_unsigned ? ULT : LT, as_unsigned, true, false, c);
            run(as_unsigned ? UGE : GE, as_unsigned, false, true, c);
            run(as_unsigned ? UGT : GT, as_unsigned, false, false, c);
        }
        return implied;
    }
    const bool uns = is_unsigned_rel(op1);
    const std::int64_t c = ordered_value(k1, uns);
    const std::int64_t hi = uns ? (bits == 16 ? 0xFFFF : 0xFFFFFFFFLL) : (bits == 16 ? 32767 : 2147483647LL);
    // The signed lower bound follows from the upper one: -32767 - 1 = -32768.
    const std::int64_t lo = uns ? 0 : -hi - 1;
    const std::uint8_t le = uns ? ULE : LE, lt = uns ? ULT : LT, ge = uns ? UGE : GE, gt = uns ? UGT : GT;
    // x < c gives x <= c - 1 and above, x > c gives x >= c + 1 and below,
    // but for the relation on the type's bound, which always holds: taken
    // out again (a triple is in one list only).
    auto on_bound = [&](std::uint8_t op, std::int64_t bound) {
        // The two splits enclose just the entries whose constant equals the bound, so the loop
        // does nothing when there are none.
        if (const Ordered* o = ordered_list(views, type, op, uns))
            for (std::size_t k = split_at(*o, bound, false); k < split_at(*o, bound, true); ++k)
                implied.reset(o->numbers[k]);
    };
    // An operator that is not one of the four orderings of its signedness implies nothing about
    // other constants.
    if (op1 != le && op1 != lt && op1 != ge && op1 != gt) return implied;
    // Suppose x > 5 is asked and x != 3, x >= 6 and x > 7 are filed. Their keys are 3, 5 and 7,
    // upper_bound of 5 gives position 2, and runs[2] holds the first two relations. The reference
    // is used up before another chain could be added.
    const Chain& ch = implied_chain(df, views, type, op1);
    if (op1 == ge || op1 == gt)
        implied = ch.runs[static_cast<std::size_t>(std::upper_bound(ch.keys.begin(), ch.keys.end(), c) - ch.keys.begin())];
    else
        implied = ch.runs[static_cast<std::size_t>(std::lower_bound(ch.keys.begin(), ch.keys.end(), c) - ch.keys.begin())];
    if (op1 == lt) on_bound(le, hi);
    if (op1 == gt) on_bound(ge, lo);
    return implied;
}

// Facts implied by op(a, b), a and b given as triples and b's tree.
void implied_by(Dataflow& df, std::uint8_t op, int a, int b, const Tree* btree, TripleSet& facts) {
    // The views are found by the left operand's triple, so only relations on that same operand can
    // be added. Their numbers are fact places, already converted by build_relations, and so facts
    // must be a set of fact places too.
    auto it = df.rel_views.find(a);
    if (it == df.rel_views.end()) return;
    RelationViews& views = it->second;
    auto same_right = [&] {
        // Depends on views.all being sorted by right operand, which build_relations does last.
        // Relations on the same operand are then neighbours, and the loops stop at the first
        // different one.
        return std::lower_bound(views.all.begin(), views.all.end(), b,
                                [](const RelationView& v, int r) { return v.right < r; });
    };
    // Other right operands matter only when both are constants, and a
    // relation found unequal says nothing of other constants.
    if (!btree || btree->node.op != ICON || op == NEQ) {
        for (auto at = same_right(); at != views.all.end() && at->right == b; ++at)
            if (operator_implies(op, at->op)) facts.set(at->number);
        return;
    }
    // The relations on other constants by their values; those on b itself
    // by the operators alone.
    TripleSet implied = constants_implied(df, views, op, btree->node);
    // The removal is made on the local set before it is united. Done on facts it would also drop
    // what the caller had gathered earlier.
    for (auto at = same_right(); at != views.all.end() && at->right == b; ++at) implied.reset(at->number);
    facts.unite(implied);
    for (auto at = same_right(); at != views.all.end() && at->right == b; ++at)
        if (operator_implies(op, at->op)) facts.set(at->number);
    if (op != EQ) return;
    // Equal to a constant: every inequality with another constant of b's
    // type.
    for (const RelationViews::Unequal& u : views.unequal) {
        if (u.type != btree->node.type) continue;
        // Works on a copy, since the stored set serves later queries. x == 5 gives x != 7 but must
        // not give x != 5, so the inequations with the same constant are taken out first.
        TripleSet unequal = u.numbers;
        auto same = u.by_value.find(constant_bits(btree->node));
        if (same != u.by_value.end())
            for (int number : same->second) unequal.reset(number);
        facts.unite(unequal);
    }
}

// The places of the relations' triples in the fact sets: ordered by the
// operand that is not a constant, the operator as seen from it and the
// constant's value (or the other operand), they take the relations'
// triple numbers in ascending order.
void place_relations(Dataflow& df) {
    // An empty fact_place means that the places are the triple numbers themselves; it stays empty
    // unless some relation really moves.
    df.fact_place.clear();
    df.relation_triples = TripleSet(df.n);
    struct Key {
        int home;
        std::uint8_t op;
        std::int64_t value;
        int number;
        bool operator<(const Key& o) const {
            if (home != o.home) return home < o.home;
            if (op != o.op) return op < o.op;
            if (value != o.value) return value < o.value;
            // The number settles ties, so the order does not depend on how std::sort treats equal
            // keys.
            return number < o.number;
        }
    };
    auto value_of = [](const Tree* k, std::uint8_t op) -> std::int64_t {
        int bits = type_bits(k->node.type);
        // Other widths are not ordered by value; their relations all get 0 and fall back on the
        // triple number.
        if (bits != 16 && bits != 32) return 0;
        return ordered_value(k->node, is_unsigned_rel(op));
    };
    std::vector<Key> keys;
    std::vector<int> slots;
    for (const Relation& e : df.relations) {
        // Entries without a triple, made only as a counterpart of another relation, have no bit to
        // place.
        if (e.number < 0) continue;
        Key k{e.left, e.op, e.right, e.number};
        std::uint8_t s = swap_rel(e.op);
        if (e.right_tree && e.right_tree->node.op == ICON) {
            k.value = value_of(e.right_tree, e.op);
        } else if (e.left_tree && e.left_tree->node.op == ICON && s != ILLOP) {
            // With the constant on the left the relation is seen from the other side: 5 < x is
            // placed as x > 5, next to the other lower limits of x.
            k = {e.right, s, value_of(e.left_tree, s), e.number};
        }
        keys.push_back(k);
        slots.push_back(e.number);
        df.relation_triples.set(e.number);
    }
    std::sort(keys.begin(), keys.end());
    std::sort(slots.begin(), slots.end());
    bool moved = false;
    for (std::size_t i = 0; i < keys.size(); ++i) moved = moved || keys[i].number != slots[i];
    if (!moved) return;
    df.fact_place.resize(static_cast<std::size_t>(df.n));
    for (int t = 0; t < df.n; ++t) df.fact_place[static_cast<std::size_t>(t)] = t;
    // The i-th relation in sorted order takes the i-th smallest number. If triples 4, 9 and 12 are
    // x < 9, x < 1 and x < 5, the order is 9, 12, 4, so 9 goes to place 4, 12 to place 9 and 4 to
    // place 12.
    for (std::size_t i = 0; i < keys.size(); ++i) df.fact_place[static_cast<std::size_t>(keys[i].number)] = slots[i];
}

}  // namespace

// Turns a set of triple numbers into a set of fact places; triples that are not relations keep
// their number. Convert a set once only, because a second conversion would permute the relations
// again.
TripleSet Dataflow::as_facts(const TripleSet& s) const {
    if (fact_place.empty()) return s;
    TripleSet moving = s;
    moving.intersect(relation_triples);
    // None of the relations, or all of them (the places are theirs among
    // themselves): the set as it is.
    if (!moving.any() || moving == relation_triples) return s;
    TripleSet r = s;
    // All relations leave before any is put back, since the place of one is the old number of
    // another.
    r.subtract(relation_triples);
    std::vector<int> places;
    moving.each(n, [&](int t) { places.push_back(fact_place[static_cast<std::size_t>(t)]); });
    // Many members: one pass over plain words instead of a path each.
    if (places.size() > 64) {
        std::vector<std::uint64_t> w = r.dense();
        for (int p : places) w[static_cast<std::size_t>(p) / 64] |= std::uint64_t{1} << (p % 64);
        r.assign_dense(w);
    } else {
        for (int p : places) r.set(p);
    }
    return r;
}

// Rebuilds the relation table from the triples in df.table, then the fact places, then the views
// by operand. The steps build on each other: places need the final triple numbers, and the views
// store places. It has to run before fold_tests, which works in those places throughout.
void build_relations(Dataflow& df) {
    df.relations.clear();
    df.rel_index.clear();
    for (int t = 0; t < df.n; ++t) {
        const Tree* x = df.table[static_cast<std::size_t>(t)];
        if (!is_relation(x->node.op) || !x->left || !x->right) continue;
        // Both operands need triples, because relations are found and compared by operand number.
        if (df.depnum(x->left.get()) < 0 || df.depnum(x->right.get()) < 0) continue;
        int k = make_relation(df, x->node.op, x->left.get(), x->right.get());
        // The first triple to reach an entry names it. A later one, such as the same relation
        // written the other way round, finds the number set and leaves it.
        if (df.relations[static_cast<std::size_t>(k)].number < 0) df.relations[static_cast<std::size_t>(k)].number = t;
        // The counterparts are entered too, but they stay without a number unless the table holds
        // such a relation itself, and then the steps below pass over them.
        make_relation(df, negate_rel(x->node.op), x->left.get(), x->right.get());
        if (x->node.op != EQ && x->node.op != NEQ) {
            make_relation(df, EQ, x->left.get(), x->right.get());
            make_relation(df, NEQ, x->left.get(), x->right.get());
        }
    }
    place_relations(df);
    // This also drops the sorted lists and chains made on demand, whose sets hold the places of
    // the previous build.
    df.rel_views.clear();
    auto file = [&](int left, std::uint8_t op, int right, const Tree* right_tree, int number) {
        RelationViews& views = df.rel_views[left];
        views.all.push_back({op, right, right_tree, number});
        if (!right_tree || right_tree->node.op != ICON) return;
        std::uint16_t type = right_tree->node.type;
        // Another constant never implies equality.
        if (op == EQ) return;
        if (op != NEQ) {
            views.constants.push_back({op, right, right_tree, number});
            return;
        }
        int bits = type_bits(type);
        if (bits != 16 && bits != 32) return;  // implied by nothing but itself
        auto u = std::find_if(views.unequal.begin(), views.unequal.end(),
                              [&](const RelationViews::Unequal& x) { return x.type == type; });
        if (u == views.unequal.end()) {
            views.unequal.push_back({type, TripleSet(df.n), {}});
            u = views.unequal.end() - 1;
        }
        u->numbers.set(number);
        // Kept by value so that implied_by can take out the inequations with an equal constant.
        u->by_value[constant_bits(right_tree->node)].push_back(number);
    };
    for (const Relation& e : df.relations) {
        if (e.number < 0) continue;
        int place = df.fact_bit(e.number);
        // Filed under both operands: a < b appears under a as LT and under b as GT, so a fact
        // about either one finds it.
        file(e.left, e.op, e.right, e.right_tree, place);
        std::uint8_t s = swap_rel(e.op);
        if (s != ILLOP) file(e.right, s, e.left, e.left_tree, place);
    }
    for (auto& [left, views] : df.rel_views)
        std::stable_sort(views.all.begin(), views.all.end(),
                         [](const RelationView& x, const RelationView& y) { return x.right < y.right; });
}

// Adds to facts what follows when rel came out true, or false if sense is not set. A tree that is
// no relation, or whose operands lack triples, adds nothing.
void add_relation_facts(Dataflow& df, const Tree& rel, bool sense, TripleSet& facts) {
    // After an assignment its two sides are equal, so it is read as an equation.
    std::uint8_t op = rel.node.op == ASG ? static_cast<std::uint8_t>(EQ) : rel.node.op;
    if (!is_relation(op) || !rel.left || !rel.right) return;
    int l = df.depnum(rel.left.get()), r = df.depnum(rel.right.get());
    if (l < 0 || r < 0) return;
    // A test that failed establishes its negation: for a < 5 that is a >= 5.
    if (!sense) op = negate_rel(op);
    if (op == ILLOP) return;
    // Asked from both operands, as the views under l hold only relations seen from l.
    implied_by(df, op, l, r, rel.right.get(), facts);
    std::uint8_t s = swap_rel(op);
    if (s != ILLOP) implied_by(df, s, r, l, rel.left.get(), facts);
}

namespace {

// Follows one block statement by statement. The two sets are numbered differently: facts holds
// fact places and is tested through fact_bit, while killed collects plain triple numbers. A fact
// counts only while nothing in its tree is in killed.
struct Folder {
    Dataflow& df;
    TripleSet facts, killed;

    explicit Folder(Dataflow& d) : df(d), facts(d.n), killed(d.n) {}

    // Looks through the whole tree, so a change to an operand deep inside a test is noticed as
    // well.
    bool any_killed(const Tree* t) const {
        if (!t) return false;
        if (killed.test(df.depnum(t))) return true;
        return any_killed(t->left.get()) || any_killed(t->right.get());
    }

    bool known_true(const Tree& test) const {
        int t = df.depnum(&test);
        return t >= 0 && facts.test(df.fact_bit(t)) && !any_killed(&test);
    }

    // A test is false when its negation is an established fact: a < b is false if a >= b holds. If
    // the table has no triple for the negation, the answer is false, which means undecided and not
    // that the test is true.
    bool known_false(const Tree& test) const {
        if (!is_relation(test.node.op) || !test.left || !test.right) return false;
        int l = df.depnum(test.left.get()), r = df.depnum(test.right.get());
        if (l < 0 || r < 0) return false;
        int k = find_relation(df, negate_rel(test.node.op), l, r);
        if (k < 0) return false;
        const Relation& e = df.relations[static_cast<std::size_t>(k)];
        // The entry may be stored turned around; its number is the same relation.
        return e.number >= 0 && facts.test(df.fact_bit(e.number)) && !any_killed(test.left.get()) && !any_killed(test.right.get());
    }

    // Collects what a tree may change. Kills are only added up here; facts itself is changed just
    // at an assertion, where the kills so far are settled.
    void walk(Tree* n) {
        if (!n) return;
        std::uint8_t op = n->node.op;
        if (is_assignment(op)) {
            walk(n->right.get());
            walk(n->left.get());
            // Without a left operand the target of the store cannot be told, so everything counts
            // as changed.
            if (n->left) store_kills(df, *n->left, killed);
            else killed.fill();
            return;
        }
        if (is_call_op(op)) {
            walk(n->right.get());
            walk(n->left.get());
            call_kills(df, *n, killed);
            return;
        }
        if (op == ASSERT || op == NASSERT) {
            if (op == ASSERT) walk(n->left.get());
            close_altered(df, killed);
            // The order matters. Old kills are taken from facts and then forgotten before the
            // assertion's own facts go in. After x = f() and an assertion x < 5, the new fact
            // would otherwise be refused because x is still in killed.
            facts.subtract(df.as_facts(killed));
            killed.clear();
            if (const Tree* test = test_of(*n)) add_relation_facts(df, *test, true, facts);
            return;
        }
        if (op == MEMCPY) {
            walk(n->left.get());
            walk(n->right.get());
            // A block copy is treated as changing everything, so no fact is used after it until an
            // assertion starts afresh.
            killed.fill();
            return;
        }
        walk(n->right.get());
        walk(n->left.get());
    }
};

}  // namespace

// Solves for the facts at each block's entry, backward and then forward, and rewrites the
// statements by them. ASAVLOC and ASANTLOC must come in as fact places, while ALTERED and CANDSR
// are converted here. ASANTLOC is overwritten on the way.
void fold_tests(Dataflow& df) {
    Context& ctx = *df.ctx;
    ctx.debug("\n\n\t\t\t---------- ENTERING 'fold_tests()' ----------\n");
    std::size_t nb = df.blocks.size();
    df.ASIN.assign(nb, TripleSet(df.n));
    df.ASOUT.assign(nb, TripleSet(df.n));
    // Blocks are numbered from 1. The sets start full because the sweeps only narrow them by
    // intersection; starting empty would lose facts around loops.
    for (std::size_t d = 1; d < nb; ++d) df.ASIN[d].fill();
    TripleSet all(df.n);
    all.fill();
    // Branch facts.
    for (std::size_t d = 2; d < nb; ++d) {
        Block* b = df.blocks[d];
        // Only what holds on every edge into the block survives, so the intersection starts from
        // the full set.
        TripleSet f = all;
        for (Block* p : b->preds) {
            TripleSet g = df.ASAVLOC[static_cast<std::size_t>(p->dfn)];
            const Tree* last = p->stmts.empty() ? nullptr : p->stmts.back().tree.get();
            if (last && last->node.op == IF && last->left && last->right && last->right->left && last->right->right) {
                Block* t = label_target(*df.g, static_cast<int>(last->right->left->node.value));
                Block* e = label_target(*df.g, static_cast<int>(last->right->right->node.value));
                // The branch tells something only if its two labels lead to different blocks. For
                // a test x < 5 the first target learns x < 5 and what follows from it, such as x <
                // 9, and the second learns x >= 5.
                if (t == b && e != b) add_relation_facts(df, *last->left, true, g);
                else if (e == b && t != b) add_relation_facts(df, *last->left, false, g);
            }
            f.intersect(g);
        }
        // With no predecessors nothing was intersected, and the full set would claim every fact.
        if (b->preds.empty()) f.clear();
        df.ASANTLOC[d].unite(f);
    }
    // The blocks' kill sets with the relations at their fact places.
    std::vector<TripleSet> altered(nb), candsr(nb);
    for (std::size_t d = 1; d < nb; ++d) {
        altered[d] = df.as_facts(df.ALTERED[d]);
        candsr[d] = df.as_facts(df.CANDSR[d]);
    }
    // Backward.
    int sweeps = 0;
    bool changed = true;
    // Working sets kept across blocks: an assignment reuses their storage.
    TripleSet in, out;
    SweepStamps backward(nb);
    while (changed) {
        ++sweeps;
        ctx.debug("\n\tNext iteration of global ASIN/ASOUT loop (BW)\n");
        changed = false;
        // Going down the numbers meets the successors on forward edges first, so their sets are
        // already up to date in the same sweep.
        for (std::size_t d = nb - 1; d >= 1; --d) {
            Block* b = df.blocks[d];
            if (!backward.stale(d, b->succs, dfn_index)) continue;
            backward.reading(d);
            if (!b->succs.empty()) {
                out = all;
                bool forward = true;
                for (Block* s : b->succs) {
                    out.intersect(df.ASIN[static_cast<std::size_t>(s->dfn)]);
                    // A successor with the same or a lower number closes a loop. Nothing is
                    // carried back from such a block's end: block 5 with successors 3 and 6 gets
                    // an empty ASOUT.
                    if (s->dfn <= b->dfn) forward = false;
                }
                if (!forward) out.clear();
                df.ASOUT[d] = out;
            }
            in = df.ASOUT[d];
            // The block's kills are removed before its own facts are added, so facts in ASANTLOC
            // survive even if the block changes their operands later.
            in.subtract(altered[d]);
            in.subtract(candsr[d]);
            in.unite(df.ASANTLOC[d]);
            if (!(in == df.ASIN[d])) {
                changed = true;
                df.ASIN[d] = in;
                backward.changed(d);
            }
        }
    }
    df.largest_sweeps = std::max(df.largest_sweeps, sweeps);
    // Forward.
    for (std::size_t d = 1; d < nb; ++d) {
        // What the backward pass found at each entry becomes a local input of the forward pass,
        // and the sets are filled again for a new narrowing.
        df.ASANTLOC[d] = df.ASIN[d];
        df.ASIN[d].fill();
        df.ASOUT[d].fill();
    }
    // The entry block, in slot 1, starts with no facts and passes on only its own. The forward
    // loop begins at 2 and leaves it as set here.
    df.ASOUT[1] = df.ASAVLOC[1];
    df.ASIN[1].clear();
    sweeps = 0;
    changed = true;
    SweepStamps forward(nb);
    while (changed) {
        ++sweeps;
        ctx.debug("\n\tNext iteration of global ASIN/ASOUT loop (FW)\n");
        changed = false;
        for (std::size_t d = 2; d < nb; ++d) {
            Block* b = df.blocks[d];
            if (!forward.stale(d, b->preds, dfn_index)) continue;
            forward.reading(d);
            in = all;
            for (Block* p : b->preds) in.intersect(df.ASOUT[static_cast<std::size_t>(p->dfn)]);
            // As above, a block that nothing leads to must not keep the full set.
            if (b->preds.empty()) in.clear();
            in.unite(df.ASANTLOC[d]);
            df.ASIN[d] = in;
            out = df.ASIN[d];
            out.subtract(altered[d]);
            out.subtract(candsr[d]);
            // ASAVLOC is added after the kills, so that facts the block establishes at its end are
            // not lost to its earlier changes.
            out.unite(df.ASAVLOC[d]);
            if (!(out == df.ASOUT[d])) {
                changed = true;
                df.ASOUT[d] = out;
                forward.changed(d);
            }
        }
    }
    df.largest_sweeps = std::max(df.largest_sweeps, sweeps);
    df.ASIN[1].clear();
    // Folding.
    for (std::size_t d = 1; d < nb; ++d) {
        Block* b = df.blocks[d];
        Folder f(df);
        // Each block starts from its solved entry facts with nothing killed yet.
        f.facts = df.ASIN[d];
        for (std::size_t i = 0; i < b->stmts.size(); ++i) {
            Stmt& s = b->stmts[i];
            if (is_inline_asm(s)) {
                // Inline assembly may change anything.
                f.facts.clear();
                f.killed.fill();
                continue;
            }
            if (!s.tree || s.tree->node.op == ASM) continue;
            Tree* t = s.tree.get();
            if (t->node.op == ASSERT && test_of(*t) && f.known_true(*test_of(*t))) {
                // The text has to be taken while the statement still owns the tree, as it is
                // needed for both the message and the comment left behind.
                std::string text = df.infix(*t);
                if (!text.empty() && text.back() == ';') text.pop_back();
                ctx.debug("\n\tEliminating an ASSERT in fold_tests(): " + text + "\n");
                // The assertion still holds for what follows.
                add_relation_facts(df, *test_of(*t), true, f.facts);
                // Kept: its nodes may represent triples.
                df.copies.push_back(std::move(s.tree));
                s.tree = make_node(ASM, 0);
                s.kind = kComment;
                s.text = ";\n; redundant assertion removed: " + text;
                continue;
            }
            if (t->node.op == IF && t->left && t->right && t->right->left && t->right->right) {
                // 1 means the test holds, 0 that it fails and -1 that it is undecided. An
                // undecided test is still walked for the changes it makes.
                int known = f.known_true(*t->left) ? 1 : f.known_false(*t->left) ? 0 : -1;
                if (known < 0) {
                    f.walk(t->left.get());
                    continue;
                }
                // Both targets are looked up before the chosen label is moved out of the tree
                // below, which leaves a null child behind.
                Block* keep = label_target(*df.g, static_cast<int>((known ? t->right->left : t->right->right)->node.value));
                Block* drop = label_target(*df.g, static_cast<int>((known ? t->right->right : t->right->left)->node.value));
                // The test reads nothing but values (it has a triple): it goes.
                TreePtr ref = known ? std::move(t->right->left) : std::move(t->right->right);
                TreePtr old = std::move(s.tree);
                s.tree = make_node(BRANCH, T_INT, std::move(ref));
                // The old tree is kept alive for the same reason as a removed assertion's.
                df.copies.push_back(std::move(old));
                // If both labels name one block, the edge is still in use and stays. Otherwise it
                // is removed from both ends, to keep succs and preds in agreement.
                if (keep != drop && drop) {
                    b->succs.erase(std::remove(b->succs.begin(), b->succs.end(), drop), b->succs.end());
                    drop->preds.erase(std::remove(drop->preds.begin(), drop->preds.end(), b), drop->preds.end());
                }
                // Set only for a decided test, which changes the flow graph; a removed assertion
                // does not.
                df.folded = true;
                continue;
            }
            f.walk(t);
        }
    }
}

}  // namespace kv::refine
