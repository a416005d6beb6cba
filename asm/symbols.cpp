#include "asm/symbols.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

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


std::string upper_copy(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upper_char(c);
    return out;
}

namespace {

// The mark of a slot whose entry was taken out (probes pass over it).
SymbolEntry erased_mark;
SymbolEntry* const kErased = &erased_mark;

// The hash of the look-up indexes, over the upper-cased bytes (names that
// differ only in case share it), eight bytes at a time: each word has its
// lower-case letters folded at once (a byte from 'a' to 'z', top bit clear,
// loses its 0x20 bit) and is mixed in by a multiply and shift.
std::uint64_t fold_word(std::uint64_t x) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kTop = 0x8080808080808080ull;
    const std::uint64_t low7 = x & kLow7;
    const std::uint64_t from_a = low7 + 0x1F1F1F1F1F1F1F1Full;    // top bit set from 'a' (0x61)
    const std::uint64_t past_z = low7 + 0x0505050505050505ull;    // top bit set past 'z' (0x7A)
    const std::uint64_t lower = from_a & ~past_z & ~x & kTop;
    return x ^ (lower >> 2);
}

std::uint64_t mix_word(std::uint64_t h, std::uint64_t w) {
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 32);
}

std::uint64_t load8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

std::uint64_t load4(const char* p) {
    std::uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

std::uint64_t byte_at(const char* p, std::size_t i) { return static_cast<unsigned char>(p[i]); }

// Whether `name` upper-cased is `upper`: a word at a time (the last word
// ending at the end), a name of 4 to 7 bytes as two 4-byte halves that may
// overlap, a shorter one byte by byte.
bool equal_folded(std::string_view name, std::string_view upper) {
    const std::size_t n = name.size();
    if (n != upper.size()) return false;
    const char* a = name.data();
    const char* b = upper.data();
    if (n < 8 && n >= 4)
        return fold_word(load4(a) | load4(a + n - 4) << 32) == (load4(b) | load4(b + n - 4) << 32);
    if (n < 8) {
        for (std::size_t i = 0; i < n; ++i)
            if (upper_char(a[i]) != b[i]) return false;
        return true;
    }
    for (std::size_t i = 0; i + 8 < n; i += 8)
        if (fold_word(load8(a + i)) != load8(b + i)) return false;
    return fold_word(load8(a + n - 8)) == load8(b + n - 8);
}

// Whole words, the last one ending at the name's end (it may overlap the
// one before); a name shorter than a word is taken in two 4-byte halves or
// by its first, middle and last bytes. The length goes in first.
inline std::size_t folded_hash(std::string_view name) {
    const char* p = name.data();
    const std::size_t n = name.size();
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8) h = mix_word(h, fold_word(load8(p + i)));
        h = mix_word(h, fold_word(load8(p + n - 8)));
    } else if (n >= 4) {
        h = mix_word(h, fold_word(load4(p) | load4(p + n - 4) << 32));
    } else if (n > 0) {
        h = mix_word(h, fold_word(byte_at(p, 0) | byte_at(p, n / 2) << 8 | byte_at(p, n - 1) << 16));
    }
    h ^= h >> 29;
    h *= 0xC4CEB9FE1A85EC53ull;
    return static_cast<std::size_t>(h ^ (h >> 32));
}

}  // namespace

std::size_t SymbolTable::name_hash(std::string_view name) { return folded_hash(name); }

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
    return slots_[probe(name, folded_hash(name))].entry;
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
    const std::size_t hash = folded_hash(e.name);
    const std::size_t i = probe(e.name, hash);
    if (!slots_[i].entry) ++filled_;
    slots_[i] = {hash, &e};
    return &e;
}

}  // namespace kvasm
