// The shared trees of TripleSet. Every node a set reaches is in its
// shortest form: no leaf or inner node is empty (that is a null child) or
// holds every triple of its range (that is the full node), and nothing
// lies beyond the universe, so equal sets have trees of the same shape and
// an operation whose result equals an operand gives back that operand's
// node.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "common/slab.hpp"
#include "optimize/dataflow.hpp"

namespace kv::refine {

using Node = TripleSet::Node;

namespace {

// Nodes come from a slab of their own and go back to it, which the
// sanitizer builds leave to the allocator so that it checks them.
#if defined(__SANITIZE_ADDRESS__)
Node* new_node() { return new Node; }
void free_node(Node* p) { delete p; }
#else
// Kept to the end of the run, past any set destroyed at exit.
Slab& node_slab() {
    static Slab* s = new Slab(sizeof(Node), alignof(Node));
    return *s;
}

Node* new_node() { return new (node_slab().take()) Node{}; }

void free_node(Node* n) { node_slab().give(n); }
#endif

}  // namespace

TripleSet::TripleSet(int bits) : cap(bits > 0 ? (bits + 31) / 32 * 32 : 0) {
    std::size_t leaves = (word_count() + kFan - 1) / kFan;
    while (span(depth) / kFan < leaves) ++depth;
}

Node* TripleSet::full() {
    static Node node{};
    return &node;
}

void TripleSet::drop(Node* p) {
    if (!real(p) || --p->refs) return;
    if (p->level)
        for (Node* c : p->c) drop(c);
    free_node(p);
}

bool TripleSet::same_nodes(const Node* a, const Node* b) {
    if (a == b) return true;
    if (!real(a) || !real(b) || a->level != b->level) return false;
    if (!a->level) return std::memcmp(a->w, b->w, sizeof a->w) == 0;
    for (int i = 0; i < kFan; ++i)
        if (!same_nodes(a->c[i], b->c[i])) return false;
    return true;
}

// Whether the words w of a leaf at word `base`, or the children c of a
// node at `level`, hold none, all or some of their range's triples.
TripleSet::Kind TripleSet::leaf_kind(const std::uint64_t* w, std::size_t base) const {
    bool none = true, all = true;
    for (int k = 0; k < kFan; ++k) {
        none = none && !w[k];
        all = all && w[k] == mask(base + static_cast<std::size_t>(k));
    }
    return none ? Kind::None : all ? Kind::All : Kind::Some;
}

TripleSet::Kind TripleSet::inner_kind(Node* const* c, int level, std::size_t base) const {
    bool none = true, all = true;
    std::size_t sub = span(level - 1);
    for (int i = 0; i < kFan; ++i) {
        none = none && !c[i];
        // A child wholly beyond the universe is always empty.
        bool inside = base + static_cast<std::size_t>(i) * sub < word_count();
        all = all && (inside ? c[i] == full() : !c[i]);
    }
    return none ? Kind::None : all ? Kind::All : Kind::Some;
}

// A leaf of the words w, or the empty or full part.
Node* TripleSet::leaf(const std::uint64_t* w, std::size_t base) const {
    Kind kind = leaf_kind(w, base);
    if (kind != Kind::Some) return kind == Kind::All ? full() : nullptr;
    Node* p = new_node();
    p->level = 0;
    std::memcpy(p->w, w, sizeof p->w);
    return p;
}

// A node of the children c, whose references it takes.
Node* TripleSet::inner(Node* const* c, int level, std::size_t base) const {
    Kind kind = inner_kind(c, level, base);
    if (kind != Kind::Some) {
        // Only null and the full node: no references to give back.
        return kind == Kind::All ? full() : nullptr;
    }
    Node* p = new_node();
    p->level = static_cast<std::uint8_t>(level);
    std::memcpy(p->c, c, sizeof p->c);
    return p;
}

// Child i of p, which may be the full node (no reference taken).
Node* TripleSet::child_of(Node* p, int i, int level, std::size_t base) const {
    if (p != full()) return p ? p->c[i] : nullptr;
    return base + static_cast<std::size_t>(i) * span(level - 1) < word_count() ? full() : nullptr;
}

bool TripleSet::test(int i) const {
    if (i < 0 || i >= cap) return false;
    const Node* p = root;
    for (int level = depth; real(p); --level) {
        if (!level) return p->w[(static_cast<std::size_t>(i) / 64) % kFan] >> (i % 64) & 1u;
        p = p->c[(static_cast<std::size_t>(i) / 64 / span(level - 1)) % kFan];
    }
    return p == full();
}

// p with bit i on or off; takes p's reference and gives the result's.
Node* TripleSet::put(Node* p, int level, std::size_t base, int i, bool on) const {
    if (on ? p == full() : !p) return p;
    Node* q;
    if (real(p) && p->refs == 1) {
        q = p;
    } else {
        // A node of its own: a copy of p's, or of the empty or full part.
        q = new_node();
        q->level = static_cast<std::uint8_t>(level);
        if (real(p) && level) {
            std::memcpy(q->c, p->c, sizeof q->c);
            for (Node* c : q->c) hold(c);
        } else if (real(p)) {
            std::memcpy(q->w, p->w, sizeof q->w);
        } else if (!level) {
            for (int k = 0; k < kFan; ++k) q->w[k] = p ? mask(base + static_cast<std::size_t>(k)) : 0;
        } else {
            for (int k = 0; k < kFan; ++k) q->c[k] = child_of(p, k, level, base);
        }
        if (real(p)) --p->refs;
    }
    auto word = static_cast<std::size_t>(i) / 64;
    Kind kind;
    if (!level) {
        std::uint64_t bit = std::uint64_t{1} << (i % 64);
        std::uint64_t& w = q->w[word - base];
        w = on ? w | bit : w & ~bit;
        kind = leaf_kind(q->w, base);
    } else {
        std::size_t sub = span(level - 1);
        std::size_t k = (word - base) / sub;
        q->c[k] = put(q->c[k], level - 1, base + k * sub, i, on);
        kind = inner_kind(q->c, level, base);
    }
    if (kind == Kind::Some) return q;
    // Emptied or filled: its children are null or the full node.
    free_node(q);
    return kind == Kind::All ? full() : nullptr;
}

void TripleSet::put_bit(int i, bool on) {
    // A member set again, or a triple reset that is not one, leaves the
    // set as it is: no path of the shared tree copied.
    if (test(i) == on) return;
    root = put(root, depth, 0, i, on);
}

Node* TripleSet::complement(Node* p, int level, std::size_t base) const {
    if (!p) return base < word_count() ? full() : nullptr;
    if (p == full()) return nullptr;
    if (!level) {
        std::uint64_t w[kFan];
        for (int k = 0; k < kFan; ++k) w[k] = ~p->w[k] & mask(base + static_cast<std::size_t>(k));
        return leaf(w, base);
    }
    Node* c[kFan];
    std::size_t sub = span(level - 1);
    for (int i = 0; i < kFan; ++i) c[i] = complement(p->c[i], level - 1, base + static_cast<std::size_t>(i) * sub);
    return inner(c, level, base);
}

// a OP b when an operand decides it without a walk (a new reference in
// r), or false.
bool TripleSet::decided(Node* a, Node* b, Op op, Node*& r) {
    switch (op) {
        case Op::Or:
            if (a == b || !b) r = hold(a);
            else if (!a) r = hold(b);
            else if (a == full() || b == full()) r = full();
            else return false;
            return true;
        case Op::And:
            if (a == b || b == full()) r = hold(a);
            else if (a == full()) r = hold(b);
            else if (!a || !b) r = nullptr;
            else return false;
            return true;
        case Op::AndNot:
            if (!a || a == b || b == full()) r = nullptr;
            else if (!b) r = hold(a);
            else return false;
            return true;
    }
    return false;
}

// a OP b as a new reference; a itself (or b) when the result is the same.
Node* TripleSet::combine_nodes(Node* a, Node* b, Op op, int level, std::size_t base) const {
    if (Node* r; decided(a, b, op, r)) return r;
    if (op == Op::AndNot && a == full()) return complement(b, level, base);
    if (!level) {
        std::uint64_t w[kFan];
        for (int k = 0; k < kFan; ++k)
            w[k] = op == Op::Or ? a->w[k] | b->w[k] : op == Op::And ? a->w[k] & b->w[k] : a->w[k] & ~b->w[k];
        if (std::memcmp(w, a->w, sizeof w) == 0) return hold(a);
        if (std::memcmp(w, b->w, sizeof w) == 0) return hold(b);
        return leaf(w, base);
    }
    Node* c[kFan];
    bool as_a = true, as_b = true;
    std::size_t sub = span(level - 1);
    for (int i = 0; i < kFan; ++i) {
        // Most children are decided by one of them: no call for those.
        if (!decided(a->c[i], b->c[i], op, c[i]))
            c[i] = combine_nodes(a->c[i], b->c[i], op, level - 1, base + static_cast<std::size_t>(i) * sub);
        as_a = as_a && c[i] == a->c[i];
        as_b = as_b && c[i] == b->c[i];
    }
    if (as_a || as_b) {
        for (Node* x : c) drop(x);
        return hold(as_a ? a : b);
    }
    return inner(c, level, base);
}

bool TripleSet::combine(const TripleSet& o, Op op) {
    if (o.cap != cap) {
        // Another universe: its members within mine.
        TripleSet same(cap);
        same.assign_dense(o.dense());
        return combine(same, op);
    }
    Node* r = combine_nodes(root, o.root, op, depth, 0);
    if (r == root) {
        drop(r);
        return false;
    }
    drop(root);
    root = r;
    return true;
}

Node* TripleSet::below(Node* p, int level, std::size_t base, long bits) const {
    if (!p) return nullptr;
    long lo = static_cast<long>(base) * 64, hi = static_cast<long>(base + span(level)) * 64;
    if (hi <= bits) return hold(p);
    if (lo >= bits) return nullptr;
    if (!level) {
        std::uint64_t w[kFan];
        for (int k = 0; k < kFan; ++k) {
            std::size_t at = base + static_cast<std::size_t>(k);
            std::uint64_t x = p == full() ? mask(at) : p->w[k];
            long first = static_cast<long>(at) * 64;
            if (first >= bits) x = 0;
            else if (first + 64 > bits) x &= (std::uint64_t{1} << (bits - first)) - 1;
            w[k] = x;
        }
        return leaf(w, base);
    }
    Node* c[kFan];
    std::size_t sub = span(level - 1);
    for (int i = 0; i < kFan; ++i)
        c[i] = below(child_of(p, i, level, base), level - 1, base + static_cast<std::size_t>(i) * sub, bits);
    return inner(c, level, base);
}

void TripleSet::trim(int bits) {
    if (bits >= cap) return;
    Node* r = below(root, depth, 0, bits < 0 ? 0 : bits);
    drop(root);
    root = r;
}

void TripleSet::spread(const Node* p, int level, std::size_t base, std::vector<std::uint64_t>& v) const {
    if (!p) return;
    if (p == full()) {
        for (std::size_t k = base; k < base + span(level) && k < v.size(); ++k) v[k] = mask(k);
        return;
    }
    if (!level) {
        for (std::size_t k = 0; k < static_cast<std::size_t>(kFan) && base + k < v.size(); ++k) v[base + k] = p->w[k];
        return;
    }
    std::size_t sub = span(level - 1);
    for (int i = 0; i < kFan; ++i) spread(p->c[i], level - 1, base + static_cast<std::size_t>(i) * sub, v);
}

std::vector<std::uint64_t> TripleSet::dense() const {
    std::vector<std::uint64_t> v(word_count());
    spread(root, depth, 0, v);
    return v;
}

// Equal sets have trees of one shape, so the same parts are mixed in the
// same order: a full part by its place and level, a leaf by its place and
// words.
void TripleSet::hash_nodes(const Node* p, int level, std::size_t base, std::uint64_t& h) {
    auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211u; };
    if (!p) return;
    if (p == full()) {
        mix(base);
        mix(~static_cast<std::uint64_t>(level));
        return;
    }
    if (!level) {
        mix(base);
        for (std::uint64_t w : p->w) mix(w);
        return;
    }
    std::size_t sub = span(level - 1);
    for (int i = 0; i < kFan; ++i) hash_nodes(p->c[i], level - 1, base + static_cast<std::size_t>(i) * sub, h);
}

std::uint64_t TripleSet::hash() const {
    std::uint64_t h = 1469598103934665603u;
    hash_nodes(root, depth, 0, h);
    return h;
}

Node* TripleSet::built(const std::vector<std::uint64_t>& v, int level, std::size_t base) const {
    if (base >= word_count()) return nullptr;
    if (!level) {
        std::uint64_t w[kFan];
        for (int k = 0; k < kFan; ++k) {
            std::size_t at = base + static_cast<std::size_t>(k);
            w[k] = at < v.size() ? v[at] & mask(at) : 0;
        }
        return leaf(w, base);
    }
    Node* c[kFan];
    std::size_t sub = span(level - 1);
    for (int i = 0; i < kFan; ++i) c[i] = built(v, level - 1, base + static_cast<std::size_t>(i) * sub);
    return inner(c, level, base);
}

void TripleSet::assign_dense(const std::vector<std::uint64_t>& v) {
    Node* r = built(v, depth, 0);
    drop(root);
    root = r;
}

}  // namespace kv::refine
