#include "asm/symbols.hpp"

#include <cctype>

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
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

void SymbolTable::normalize(std::string& name) const {
    if (upper_) name = upper_copy(name);
}

SymbolEntry* SymbolTable::find(std::string name) const {
    normalize(name);
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : it->second;
}

SymbolEntry* SymbolTable::make(std::string name) {
    normalize(name);
    SymbolEntry& e = store_.emplace_back();
    e.name = std::move(name);
    int b = hash_name(e.name);
    e.next = heads_[b];
    heads_[b] = &e;
    index_[e.name] = &e;
    return &e;
}

void SymbolTable::move_to_extra_chain(const std::vector<SymbolEntry*>& moved) {
    constexpr unsigned kMoving = 0x80000000u;
    for (SymbolEntry* m : moved) {
        m->flags |= kMoving;
        index_.erase(m->name);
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
    for (SymbolEntry* m : moved) m->flags &= ~kMoving;
    SymbolEntry* head = nullptr;
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        (*it)->next = head;
        head = *it;
    }
    heads_[kHashBuckets] = head;
}

ReservedEntry* ReservedTable::find(std::string_view name) const {
    std::string up = upper_copy(name);
    for (ReservedEntry* r = heads_[hash_name(up)]; r; r = r->next)
        if (r->name == up) return r;
    return nullptr;
}

ReservedEntry* ReservedTable::enter(std::string_view name, int kind, int code) {
    ReservedEntry& e = store_.emplace_back();
    e.name = upper_copy(name);
    e.kind = kind;
    e.code = code;
    int b = hash_name(e.name);
    e.next = heads_[b];
    heads_[b] = &e;
    return &e;
}

}  // namespace kvasm
