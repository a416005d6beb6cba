/*
 * Keeps the parser's symbol entries: makes them, finds them by name, copies them to other scope
 * levels and retires them when a level ends. A new entry sits outside the hash chains until relink
 * or insert_before_file_level puts it in, and until then a lookup by name outside the member space
 * does not find it. The chains hold the order that decides between entries of the same name, and
 * the index beside them has to change in the same step. The table owns each entry for its whole
 * lifetime, so pointers stay valid after their level is released.
 */
#include "parse/symbols.hpp"

#include <cstdio>

#include "parse/context.hpp"
#include "parse/lexer.hpp"
#include "parse/preprocessor.hpp"
#include "parse/type_tables.hpp"

namespace kv::parse {

// Unsigned arithmetic wraps on long names, which is harmless here. For "ab" the sum is 4 * 97 + 98
// = 486, already below 2011.
unsigned name_hash(std::string_view text) {
    unsigned h = 0;
    std::size_t n = text.size() < static_cast<std::size_t>(kMaxNameLength) ? text.size() : kMaxNameLength;
    for (std::size_t i = 0; i < n; ++i) h = 4 * h + static_cast<unsigned char>(text[i]);
    return h % 2011;
}

// Returns 0 for a class without linkage, so the result works both as a truth value and as a number
// telling the linkage classes apart.
int linkage_index(int sclass) {
    switch (sclass) {
        case C_EXT: return 1;
        case C_EXTREF: return 2;
        case C_UEXT: return 3;
        case C_EXTDEF: return 4;
        case C_STAT: return 5;
        case C_USTATIC: return 6;
        default: return 0;
    }
}

SymbolTable::SymbolTable(ParserContext& ctx) : ctx_(ctx) {
    if (ctx.opt.preprocess_only) return;
    // Stays null when only preprocessing, because of the return above. The 4 is the length of the
    // name set below.
    placeholder_ = new_entry(0, 4);
    // Takes the placeholder off the level 0 list, so release_level(0) does not unlink it and
    // level_zero() does not report it.
    levels_[0].entries.clear();
    placeholder_->name = "_???";
    placeholder_->sclass = C_STRTAG;
    placeholder_->space = NS_TAG;
    placeholder_->flags = SF_COPY | SF_PLACEHOLDER;
    placeholder_->type.type_word = T_STRUCT;
    // The placeholder is its own tag, so code that follows type.tag from it arrives at the same
    // entry instead of null.
    placeholder_->type.tag = placeholder_;
    auto a = std::make_unique<AliasClass>();
    a->first = placeholder_;
    placeholder_->alias = a.get();
    alias_store.push_back(std::move(a));
}

ParserSymbol* SymbolTable::make() {
    store_.push_back(std::make_unique<ParserSymbol>());
    ParserSymbol* s = store_.back().get();
    s->serial = static_cast<int>(store_.size());
    return s;
}

namespace {

// Takes `bytes` from the level's packets, counting a new packet when they
// do not fit.
void take_room(ParserContext& ctx, MemCategory cat, std::size_t& room, std::size_t packet, std::size_t bytes) {
    // What is left of the old packet is given up when a request does not fit. With 50 bytes left,
    // a request for 80 and packets of 1000, a full 1000 is counted and 920 remain.
    if (bytes <= room) {
        room -= bytes;
        return;
    }
    // A request larger than a packet gets one of exactly its own size, leaving no room behind.
    std::size_t size = bytes > packet ? bytes : packet;
    if (!ctx.memory.account(cat, size)) out_of_memory(ctx, cat, size);
    room = size - bytes;
}

}  // namespace

// Each dimension counts as 4 bytes, so a packet of 64 bytes covers 16 dimensions. This only does
// the accounting; the dimensions themselves are kept in the entry's type.
void SymbolTable::store_dims(int lv, int count) {
    if (count <= 0) return;
    LevelRecord& rec = level_record(lv);
    take_room(ctx_, MemCategory::dim, rec.dim_room, lv == 0 ? kFileLevelDimPacket : kLevelDimPacket,
              static_cast<std::size_t>(count) * 4);
}

ParserSymbol* SymbolTable::new_entry(int lv, std::size_t name_length) {
    LevelRecord& rec = level_record(lv);
    // Header, name and one more byte, rounded up to an even size: a name of 4 characters gives 79,
    // counted as 80, and one of 5 also gives 80.
    std::size_t bytes = (kEntryHeaderBytes + name_length + 1 + 1) & ~static_cast<std::size_t>(1);
    take_room(ctx_, MemCategory::sym, rec.sym_room, lv == 0 ? kFileLevelPacket : kLevelPacket, bytes);
    ParserSymbol* s = make();
    s->level = lv;
    s->pos.line = ctx_.pos.line;
    s->pos.source_file = ctx_.source_name;
    // include_file stays unset for a symbol declared directly in the main source file.
    if (ctx_.pos.file != ctx_.source_name) s->pos.include_file = ctx_.pos.file;
    level_record(lv).entries.push_back(s);
    return s;
}

// Carries over only what identifies the name and its class. The type, members and flags start out
// fresh, and the caller still has to link the entry.
ParserSymbol* SymbolTable::shadow(ParserSymbol* old, int lv) {
    ParserSymbol* s = new_entry(lv, old->name.size());
    s->name = old->name;
    s->bucket = old->bucket;
    s->sclass = old->sclass;
    s->space = old->space;
    return s;
}

namespace {

ParserSymbol* copy_list(SymbolTable& t, ParserSymbol* first, int lv);

// Makes a type that was copied member by member fit for level lv. It calls copy_list for
// parameters, which calls back here for each parameter's type, so nested prototypes are copied to
// their full depth.
void fix_type(SymbolTable& t, TypeDesc& d, int lv) {
    // A tag from a deeper level would go out of scope before the copy does. For lv 0, a tag of
    // level 2 becomes the placeholder, while a tag of level 0 is kept.
    if (d.tag && d.tag->level > lv && d.tag->level != kUnlinked) d.tag = t.placeholder();
    if (d.tag && d.tag->level == kUnlinked && !(d.tag->flags & SF_PLACEHOLDER)) d.tag = t.placeholder();
    ParserSymbol* copy_head = nullptr;
    ParserSymbol** tail = &copy_head;
    // d still points at the original's records here. Fresh copies are collected in a separate
    // list, so the original's prototypes are left as they were.
    for (ParserSymbol* p = d.protos; p; p = p->next_proto) {
        ParserSymbol* c = t.new_entry(lv);
        *c = *p;
        c->level = lv;
        c->next_proto = nullptr;
        c->members = copy_list(t, p->members, lv);
        *tail = c;
        tail = &c->next_proto;
    }
    d.protos = copy_head;
    d.typedef_sym = nullptr;
}

// Copies a member, parameter or enumerator list in its order; an empty list gives null.
ParserSymbol* copy_list(SymbolTable& t, ParserSymbol* first, int lv) {
    ParserSymbol* head = nullptr;
    ParserSymbol** tail = &head;
    for (ParserSymbol* p = first; p; p = p->next) {
        ParserSymbol* c = t.new_entry(lv, p->name.size());
        t.store_dims(lv, p->type.ndims);
        // The assignment below overwrites the whole entry, so the new serial is saved first, and
        // the level and link fields are set again afterwards.
        int serial = c->serial;
        *c = *p;
        c->serial = serial;
        c->level = lv;
        c->linked = false;
        // The copy is in no hash chain, so it must not keep the original's chain pointer.
        c->chain = nullptr;
        c->next = nullptr;
        c->pending.clear();
        fix_type(t, c->type, lv);
        *tail = c;
        tail = &c->next;
    }
    return head;
}

}  // namespace

// Makes a full copy of an entry for level lv and leaves the original alone. The copy is not
// linked; the caller does that with relink.
ParserSymbol* SymbolTable::elevate(ParserSymbol* old, int lv) {
    ParserSymbol* s = new_entry(lv, old->name.size());
    store_dims(lv, old->type.ndims);
    int serial = s->serial;
    *s = *old;
    s->serial = serial;
    s->level = lv;
    s->linked = false;
    s->chain = nullptr;
    // name_is_new passes over entries with this flag, so a copy does not make a name count as
    // taken.
    s->flags |= SF_COPY;
    if (s->sclass == C_EXT) s->sclass = C_EXTDEF;
    s->pending.clear();
    fix_type(*this, s->type, lv);
    if (s->space == NS_TAG && s->type.tag == old) s->type.tag = s;
    // Only tags get their own member list, each member copied for the new level.
    if (s->members && (s->sclass == C_STRTAG || s->sclass == C_UNTAG || s->sclass == C_ENTAG))
        s->members = copy_list(*this, old->members, lv);
    if (trace) {
        char buf[96];
        std::snprintf(buf, sizeof buf, " (old:%x new:%x)\n", static_cast<unsigned>(old->serial),
                      static_cast<unsigned>(s->serial));
        trace("    | ---> elevate " + s->name + buf);
    }
    return s;
}

namespace {

// Walks the links rather than the entries, so removing the head needs no special case. An entry
// that is not in the chain leaves it unchanged.
void chain_remove(ParserSymbol*& head, ParserSymbol* s) {
    for (ParserSymbol** p = &head; *p; p = &(*p)->chain) {
        if (*p == s) {
            *p = s->chain;
            s->chain = nullptr;
            return;
        }
    }
}

}  // namespace

// Sets the level and moves the entry to the front of its chain, where it hides entries of the same
// name behind it. Name, space and bucket must be set before this, and must not change while the
// entry is linked, because removal uses them to find it again.
void SymbolTable::relink(ParserSymbol* s, int lv) {
    s->level = lv;
    // Members are found through their owner's list. They get the level but no chain, and chains_
    // has no row for NS_MEMBER.
    if (s->space == NS_MEMBER || s->sclass == C_MOS || s->sclass == C_MOU || s->sclass == C_FIELD) return;
    // A bucket still at kNoIndex means the entry was never given a hash, so it cannot be chained.
    if (s->bucket < 0 || s->bucket >= kHashChains) return;
    int ns = s->space == NS_MEMBER ? NS_ORDINARY : s->space;
    ParserSymbol*& head = chains_[static_cast<std::size_t>(ns)][static_cast<std::size_t>(s->bucket)];
    // Without this removal, an entry already at the head would end up pointing to itself, and
    // walking the chain would not end.
    if (s->linked) {
        chain_remove(head, s);
        index_remove(ns, s);
    }
    s->chain = head;
    head = s;
    s->linked = true;
    index_add(ns, s);
}

// Can be called on an entry that is not linked; it then just gets the level kUnlinked, which makes
// fix_type replace it where a copied type uses it as a tag.
void SymbolTable::unlink(ParserSymbol* s) {
    if (trace && s->linked) trace("\t---> unlink " + s->name + "\n");
    if (s->linked && s->bucket >= 0 && s->bucket < kHashChains) {
        int ns = s->space == NS_MEMBER ? 0 : s->space;
        chain_remove(chains_[static_cast<std::size_t>(ns)][static_cast<std::size_t>(s->bucket)], s);
        index_remove(ns, s);
    }
    s->linked = false;
    s->level = kUnlinked;
}

// In a chain with levels 2, 1, 0, 0 the entry goes between 1 and the first 0, so inner
// declarations still hide it while it hides the file-level ones. The entry's own level is not
// changed.
void SymbolTable::insert_before_file_level(ParserSymbol* s) {
    if (s->bucket < 0 || s->bucket >= kHashChains) return;
    ParserSymbol** p = &chains_[NS_ORDINARY][static_cast<std::size_t>(s->bucket)];
    while (*p && (*p)->level != 0) p = &(*p)->chain;
    s->chain = *p;
    *p = s;
    s->linked = true;
    s->space = NS_ORDINARY;
    index_add(NS_ORDINARY, s);
}

// Does nothing without a trace hook. If describe is not set, the entry's name stands in for its
// type text.
void SymbolTable::trace_lookup(std::string_view space, std::string_view name, ParserSymbol* found) {
    if (!trace) return;
    std::string text;
    if (space == "member")
        text = "\tlookup member \"" + (member_owner_ ? member_owner_->name : std::string()) + "." + std::string(name) + "\" \t\n";
    else
        text = "\tlookup " + std::string(space) + " \"" + std::string(name) + "\" \t\n";
    trace(text);
    if (found) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "FOUND [%d,%d]: ", found->level, found->icode_index);
        trace(buf + (describe ? describe(found) : found->name) + "\n");
    }
}

// Returns an entry in every case: when the name is not found, a new unlinked one is made at the
// current level. Until that one is linked, another lookup of the same name makes yet another
// entry, except where a member is added to its owner's list.
ParserSymbol* SymbolTable::lookup_in(NameSpace ns, std::string_view name, unsigned hash) {
    // Matches the limit in name_hash, so names that differ only after 500 characters are the same
    // name.
    if (name.size() > static_cast<std::size_t>(kMaxNameLength)) name = name.substr(0, kMaxNameLength);
    int bucket = static_cast<int>(hash % kHashChains);
    // Entries are named '_' + identifier; compared in place.
    auto named = [name](const ParserSymbol* e) {
        const std::string& n = e->name;
        return n.size() == name.size() + 1 && n[0] == '_' && n.compare(1, name.size(), name) == 0;
    };
    ParserSymbol* found = nullptr;
    if (ns == NS_MEMBER) {
        for (ParserSymbol* m = member_owner_ ? member_owner_->members : nullptr; m; m = m->next)
            if (named(m)) {
                found = m;
                break;
            }
        trace_lookup("member", name, found);
    } else {
        // One entry of the name in the chain is the one found; with more,
        // the chain's order decides.
        int count = 0;
        // A single match needs no walk of the chain. The index does not keep scope order, so with
        // two or more, the first one in the chain is taken instead.
        if (const auto* list = indexed(ns, name))
            for (ParserSymbol* e : *list)
                if (e->linked && e->bucket == bucket && named(e)) {
                    found = e;
                    ++count;
                }
        if (count > 1) {
            found = nullptr;
            for (ParserSymbol* s = chains_[static_cast<std::size_t>(ns)][static_cast<std::size_t>(bucket)]; s; s = s->chain)
                if (named(s)) {
                    found = s;
                    break;
                }
        }
        trace_lookup(ns == NS_TAG ? "tag" : ns == NS_LABEL ? "label" : "symbol", name, found);
    }
    if (found) return found;
    std::string full = "_" + std::string(name);
    ParserSymbol* s = new_entry(level(), full.size());
    s->name = full;
    s->bucket = bucket;
    s->space = ns;
    return s;
}

// The choice made by select holds for one lookup. It is reset before the search, so the following
// lookup is ordinary again unless select is called anew.
ParserSymbol* SymbolTable::lookup(std::string_view name, unsigned hash) {
    NameSpace ns = selected_;
    selected_ = NS_ORDINARY;
    return lookup_in(ns, name, hash);
}

bool SymbolTable::name_is_new(const std::string& name, bool file_level) const {
    std::string full = "_" + name;
    auto bucket = static_cast<int>(identifier_hash(name) % kHashChains);
    // Goes through the ordinary, tag and label spaces; an entry in any of them makes the name
    // taken.
    for (int ns = NS_ORDINARY; ns <= NS_LABEL; ++ns)
        if (const auto* list = indexed(ns, name))
            for (const ParserSymbol* s : *list)
                if (s->linked && s->bucket == bucket && s->name == full && !(s->flags & SF_COPY) &&
                    (file_level || s->level == level()))
                    return false;
    return true;
}

std::vector<ParserSymbol*> SymbolTable::named_in_chain(NameSpace ns, int bucket, const std::string& full_name) {
    std::vector<ParserSymbol*> out;
    if (full_name.empty() || bucket < 0 || bucket >= kHashChains) return out;
    // The index key leaves out the leading '_', so it is cut off here and the full name compared
    // below.
    if (const auto* list = indexed(ns, std::string_view(full_name).substr(1)))
        for (ParserSymbol* e : *list)
            if (e->linked && e->bucket == bucket && e->name == full_name) out.push_back(e);
    if (out.size() > 1) {
        out.clear();
        for (ParserSymbol* e = chains_[static_cast<std::size_t>(ns)][static_cast<std::size_t>(bucket)]; e; e = e->chain)
            if (e->name == full_name) out.push_back(e);
    }
    return out;
}

void SymbolTable::index_add(int ns, ParserSymbol* s) {
    auto& map = index_[static_cast<std::size_t>(ns)];
    auto key = index_key(s);
    auto it = map.find(key);
    if (it == map.end()) it = map.emplace(std::string(key), std::vector<ParserSymbol*>{}).first;
    it->second.push_back(s);
}

// Must run while the entry still has the name it was added under, since that name is the key.
void SymbolTable::index_remove(int ns, ParserSymbol* s) {
    auto& map = index_[static_cast<std::size_t>(ns)];
    auto it = map.find(index_key(s));
    if (it == map.end()) return;
    auto& list = it->second;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == s) {
            // Fills the gap with the last element, so order is lost: removing a from a, b, c
            // leaves c, b. Callers that need scope order walk the chain.
            list[i] = list.back();
            list.pop_back();
            break;
        }
    if (list.empty()) map.erase(it);
}

const std::vector<ParserSymbol*>* SymbolTable::indexed(int ns, std::string_view name) const {
    const auto& map = index_[static_cast<std::size_t>(ns)];
    auto it = map.find(name);
    return it == map.end() ? nullptr : &it->second;
}

void SymbolTable::release_level(int lv) {
    if (lv > 0 && ctx_.prep)
        for (const auto& name : ctx_.prep->pragmas().drop(lv)) diag(ctx_, kMinorWarning, 51, {name});
    LevelRecord& rec = level_record(lv);
    for (ParserSymbol* s : rec.entries) {
        // An entry moved to another level by relink is still listed here, and must survive the end
        // of this one.
        if (s->level != lv && s->level != kUnlinked) continue;
        if (s->space == NS_LABEL && s->sclass == C_ULABEL) diag(ctx_, kFatal, 157, {plain_name(s)});
        if (s->linked) {
            bool t = static_cast<bool>(trace);
            auto saved = trace;
            // Mutes the hook so that unlink writes no trace line for each entry of the ending
            // scope.
            if (t) trace = nullptr;
            unlink(s);
            trace = saved;
        }
        s->level = kUnlinked;
        s->pending.clear();
    }
    // Drops the list and the room left in its packets, so the next scope at this depth starts with
    // a new packet.
    rec = LevelRecord{};
}

// Empties chains and index together but leaves the entries' levels and the level records as they
// are.
void SymbolTable::clear_all_chains() {
    for (auto& ns : chains_)
        for (auto& h : ns) {
            for (ParserSymbol* s = h; s;) {
                // The next entry is read first because chain is cleared two lines on.
                ParserSymbol* n = s->chain;
                s->linked = false;
                s->chain = nullptr;
                s = n;
            }
            h = nullptr;
        }
    for (auto& map : index_) map.clear();
}

// Goes by bucket, then front to back within each chain, without checking levels. The result is a
// separate list, so relinking entries while going through it does not disturb the walk.
std::vector<ParserSymbol*> SymbolTable::ordinary_entries() {
    std::vector<ParserSymbol*> out;
    for (auto* h : chains_[NS_ORDINARY])
        for (ParserSymbol* s = h; s; s = s->chain) out.push_back(s);
    return out;
}

}  // namespace kv::parse
