#include "asm/symbols.hpp"

#include <algorithm>
#include <cstdint>

namespace kvasm {

int hash_name(std::string_view name) {
    if (name.empty()) return 0;
    std::uint32_t h = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(name[0])));
    for (std::size_t i = 1; i < name.size(); ++i) {
        std::uint32_t c = static_cast<std::uint32_t>(
            static_cast<std::int32_t>(static_cast<signed char>(name[i])));
        h = c + 2u * h;
    }
    std::int32_t s = static_cast<std::int32_t>(h);
    std::int32_t r = s % kHashBuckets;
    return r < 0 ? -r : r;
}

namespace {

bool equal_folded(std::string_view name, std::string_view upper) {
    if (name.size() != upper.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (upper_char(name[i]) != upper[i]) return false;
    return true;
}

}  // namespace

std::string upper_copy(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upper_char(c);
    return out;
}

namespace {

// The mark of a slot whose entry was taken out (probes pass over it).
SymbolEntry erased_mark;
SymbolEntry* const kErased = &erased_mark;

// FNV-1a over the upper-cased bytes: the hash of the look-up indexes.
std::size_t folded_fnv(std::string_view name) {
    std::uint64_t h = 14695981039346656037ull;
    for (char c : name) {
        h ^= static_cast<unsigned char>(upper_char(c));
        h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h ^ (h >> 29));
}

}  // namespace

std::size_t SymbolTable::name_hash(std::string_view name) { return folded_fnv(name); }

std::size_t SymbolTable::probe(std::string_view name, std::size_t hash, bool fold) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (!s.entry) return i;
        if (s.entry == kErased || s.hash != hash) continue;
        if (fold ? equal_folded(name, s.entry->name) : name == s.entry->name) return i;
    }
}

void SymbolTable::grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    filled_ = 0;
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (!s.entry || s.entry == kErased) continue;
        std::size_t i = s.hash & mask;
        while (slots_[i].entry) i = (i + 1) & mask;
        slots_[i] = s;
        ++filled_;
    }
}

void SymbolTable::index_insert(SymbolEntry* e) {
    if ((filled_ + 1) * 2 > slots_.size()) grow();
    const std::size_t hash = name_hash(e->name);
    const std::size_t i = probe(e->name, hash, false);
    if (!slots_[i].entry) ++filled_;
    slots_[i] = {hash, e};
    recent_[recent_slot(hash)] = {hash, e};
}

void SymbolTable::index_erase(const SymbolEntry* e) {
    const std::size_t hash = name_hash(e->name);
    const std::size_t i = probe(e->name, hash, false);
    if (slots_[i].entry) {
        Slot& r = recent_[recent_slot(hash)];
        if (r.entry == slots_[i].entry) r = Slot{};
        slots_[i].entry = kErased;
    }
}

void SymbolTable::normalize(std::string& name) const {
    if (upper_) name = upper_copy(name);
}

SymbolEntry* SymbolTable::find(std::string_view name) const {
    const std::size_t hash = name_hash(name);
    Slot& r = recent_[recent_slot(hash)];
    if (r.entry && r.hash == hash &&
        (upper_ ? equal_folded(name, r.entry->name) : name == r.entry->name))
        return r.entry;
    SymbolEntry* e = slots_[probe(name, hash, upper_)].entry;
    if (e) r = {hash, e};
    return e;
}

SymbolEntry* SymbolTable::make(std::string name) {
    normalize(name);
    SymbolEntry& e = store_.emplace_back();
    e.name = std::move(name);
    int b = hash_name(e.name);
    e.next = heads_[b];
    heads_[b] = &e;
    e.bucket = b;
    e.serial = static_cast<std::uint32_t>(store_.size() - 1);
    index_insert(&e);
    return &e;
}

void SymbolTable::sort_in_chain_order(std::vector<SymbolEntry*>& list) {
    std::sort(list.begin(), list.end(), [](const SymbolEntry* a, const SymbolEntry* b) {
        if (a->bucket != b->bucket) return a->bucket < b->bucket;
        if (a->bucket == kHashBuckets) return a->extra_pos < b->extra_pos;
        return a->serial > b->serial;
    });
}

void SymbolTable::move_to_extra_chain(const std::vector<SymbolEntry*>& moved) {
    constexpr unsigned kMoving = 0x80000000u;
    for (SymbolEntry* m : moved) {
        m->flags |= kMoving;
        index_erase(m);
    }
    std::vector<SymbolEntry*> keep;
    for (int b = 0; b <= kHashBuckets; ++b) {
        keep.clear();
        for (SymbolEntry* s = heads_[b]; s; s = s->next)
            if (!(s->flags & kMoving)) keep.push_back(s);
        heads_[b] = nullptr;
        for (auto it = keep.rbegin(); it != keep.rend(); ++it) {
            (*it)->next = heads_[b];
            heads_[b] = *it;
        }
    }
    // Entries of an earlier extra chain that are not moved again leave the
    // chains.
    for (SymbolEntry* s = heads_[kHashBuckets]; s; s = s->next) s->bucket = -1;
    for (SymbolEntry* m : moved) m->flags &= ~kMoving;
    SymbolEntry* head = nullptr;
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        (*it)->next = head;
        head = *it;
    }
    heads_[kHashBuckets] = head;
    std::uint32_t pos = 0;
    for (SymbolEntry* m : moved) {
        m->bucket = kHashBuckets;
        m->extra_pos = pos++;
    }
}

std::size_t ReservedTable::probe(std::string_view name, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (!s.entry) return i;
        if (s.hash == hash && equal_folded(name, s.entry->name)) return i;
    }
}

void ReservedTable::grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (!s.entry) continue;
        std::size_t i = s.hash & mask;
        while (slots_[i].entry) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

ReservedEntry* ReservedTable::find(std::string_view name) const {
    return slots_[probe(name, folded_fnv(name))].entry;
}

ReservedEntry* ReservedTable::enter(std::string_view name, int kind, int code) {
    ReservedEntry& e = store_.emplace_back();
    e.name = upper_copy(name);
    e.kind = kind;
    e.code = code;
    int b = hash_name(e.name);
    e.next = heads_[b];
    heads_[b] = &e;
    if ((filled_ + 1) * 2 > slots_.size()) grow();
    const std::size_t hash = folded_fnv(e.name);
    const std::size_t i = probe(e.name, hash);
    if (!slots_[i].entry) ++filled_;
    slots_[i] = {hash, &e};
    return &e;
}

}  // namespace kvasm
