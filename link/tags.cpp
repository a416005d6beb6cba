// Debug-tag merging across input files.
#include "link/tags.hpp"

#include <cstdio>
#include <set>

#include "link/context.hpp"
#include "link/report.hpp"

namespace kv::link {

namespace coff = kv::coff;

// Bytes are taken as signed and the sum wraps at 32 bits. For "ab" the sum is 1068, which gives
// chain 1068 % 53 = 8.
std::size_t tag_hash(const std::string& name) {
    std::uint32_t h = 0;
    for (char c : name) h = h * 10 + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    return h % kTagChains;
}

namespace {

bool short_name(const std::string& n) { return n.size() <= 8; }

// Only a leading dot in `a`, the new file's name, stands for any name, so the order of the
// arguments matters: ".x" against "foo" holds, "foo" against ".x" does not. A long `a` never
// equals a short `b`.
bool same_name(const std::string& a, const std::string& b) {
    if (short_name(a) || short_name(b)) {
        if (short_name(a) && short_name(b) && a == b) return true;
        return short_name(a) && !a.empty() && a[0] == '.';
    }
    return a == b || a[0] == '.';
}

// An entry without an auxiliary entry counts as size 0, so it can equal one whose auxiliary entry
// gives size 0.
std::uint32_t size_word(const TagEntry& e) {
    if (!e.aux) return 0;
    return e.aux->x_size();
}

bool same_entry(const TagEntry& a, const TagEntry& b) {
    return a.sym.type == b.sym.type && size_word(a) == size_word(b) && same_name(a.sym.name, b.sym.name);
}

// The merged tag a member of `f` refers to, if known.
const MergedTag* linked_tag(const InputFile& f, const TagEntry& m) {
    if (!m.tag_index) return nullptr;
    auto it = f.tag_map.find(*m.tag_index);
    return it == f.tag_map.end() ? nullptr : it->second;
}

class Matcher {
public:
    explicit Matcher(LinkContext& ctx) : ctx_(ctx) {}

    // Whether tag `rec` of `f` equals the merged tag `old`.
    bool match(InputFile& f, std::size_t rec, const MergedTag& old) {
        // Tags can refer to each other in a circle. A tag whose comparison is still under way is
        // taken as equal here, which ends the recursion; the outer call still decides the result
        // from the other members.
        if (busy_.count({&f, rec})) return true;  // a self-reference
        TagRecord& n = f.tags[rec];
        const TagRecord& o = old.record();
        // A tag without members has nothing to contradict the old one, so a member that refers to
        // it passes.
        if (n.members.empty()) return true;
        if (n.entry_count != o.entry_count || !same_entry(n.tag, o.tag) || n.members.size() != o.members.size())
            return false;
        busy_.insert({&f, rec});
        bool ok = true;
        // Members are compared in order, and the first difference ends the loop. A member with a
        // tag of its own also needs that tag to match the one the old member refers to; when the
        // old file's map does not know that tag, the entries alone decide.
        for (std::size_t i = 0; ok && i < n.members.size(); ++i) {
            const TagEntry& a = n.members[i];
            const TagEntry& b = o.members[i];
            if (!same_entry(a, b)) ok = false;
            else if (a.tag_link >= 0) {
                const MergedTag* bt = linked_tag(*old.file, b);
                if (bt) {
                    while (bt->into) bt = bt->into;
                    ok = match(f, static_cast<std::size_t>(a.tag_link), *bt);
                }
            }
        }
        // The mark is taken off on success and on failure, because the same Matcher serves all
        // tags of the file and a mark left behind would make a later comparison succeed unchecked.
        busy_.erase({&f, rec});
        if (ok && ctx_.opt.trace_level >= 3) std::fprintf(stderr, "   MATCHED %s\n", n.tag.sym.name.c_str());
        return ok;
    }

private:
    LinkContext& ctx_;
    std::set<std::pair<InputFile*, std::size_t>> busy_;
};

// Names with a leading dot share one extra chain after the hashed ones, so `chains` needs
// kTagChains + 1 elements. Such a name matches any other of its kind, and hashing would spread
// equal tags over different chains.
std::vector<MergedTag*>& chain_of(TagTables& t, const std::string& name) {
    if (!name.empty() && name[0] == '.') return t.chains[kTagChains];
    return t.chains[tag_hash(name)];
}


}  // namespace

// Works in three passes: store all tags of the file, match them against the chains, then enter the
// survivors and the type definitions. `mine` and the chains hold pointers into the store, so the
// store must not move its elements when it grows.
void merge_file_tags(LinkContext& ctx, InputFile& f) {
    TagTables& t = ctx.tags;
    std::vector<MergedTag*> mine;
    for (std::size_t r = 0; r < f.tags.size(); ++r) {
        t.store.push_back(MergedTag{&f, r});
        mine.push_back(&t.store.back());
    }
    Matcher m(ctx);
    // The file's own tags are not in the chains yet, so a tag merges only with one from an earlier
    // file. The newest candidate is tried first. A tag without members is not merged, since match
    // would accept it against anything.
    for (MergedTag* mt : mine) {
        const TagRecord& rec = mt->record();
        if (rec.members.empty()) continue;
        auto& chain = chain_of(t, rec.tag.sym.name);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            if (m.match(f, mt->rec, **it)) {
                mt->into = *it;
                break;
            }
    }
    // The map leads from the file's old symbol index to the surviving tag. Only tags that were not
    // merged enter a chain, so each definition is written once.
    for (MergedTag* mt : mine) {
        MergedTag* survivor = mt->into ? mt->into : mt;
        f.tag_map[mt->record().tag.index] = survivor;
        if (!mt->into) chain_of(t, mt->record().tag.sym.name).push_back(mt);
    }
    // Type definitions come last because they need the finished map: two are the same only if
    // their entries agree and both lead to the same merged tag, or both to none.
    for (TagEntry& d : f.typedefs) {
        MergedTag* tag = nullptr;
        if (d.tag_index) {
            auto it = f.tag_map.find(*d.tag_index);
            if (it != f.tag_map.end()) tag = it->second;
        }
        auto& chain = t.typedefs[tag_hash(d.sym.name)];
        bool found = false;
        for (const MergedTypedef& old : chain)
            if (same_entry(d, old.entry) && old.tag == tag) found = true;
        if (!found) chain.push_back(MergedTypedef{d, tag});
    }
}

void add_absolute_static(LinkContext& ctx, const SymbolImage& sym) {
    auto& chain = ctx.tags.statics[tag_hash(sym.name)];
    for (const AbsStatic& a : chain)
        if (a.sym.name == sym.name && a.sym.value == sym.value) return;
    chain.push_back(AbsStatic{sym});
}

// The order of the walk (statics, dotted tags, hashed tags, type definitions, each chain newest
// first) must be the one write_merged uses, or the indexes point at the wrong entries. From 10
// with two statics, a tag of 6 entries and one type definition, they get 10 and 11, 12, and 18,
// and 20 is returned.
long assign_merged_indexes(LinkContext& ctx, long next) {
    TagTables& t = ctx.tags;
    for (auto& chain : t.statics)
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) it->out_index = next++;
    if (ctx.opt.no_tag_merge) return next;
    auto tags = [&](std::vector<MergedTag*>& chain) {
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            (*it)->out_index = next;
            next += static_cast<long>((*it)->record().entry_count);
        }
    };
    tags(t.chains[kTagChains]);
    for (std::size_t c = 0; c < kTagChains; ++c) tags(t.chains[c]);
    for (auto& chain : t.typedefs)
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            it->out_index = next;
            // A type definition takes two indexes, its symbol and the auxiliary entry that
            // write_merged makes when there is none.
            next += 2;
        }
    return next;
}

// The indexes mean something only after assign_merged_indexes has run.
long merged_tag_index(const LinkContext&, const InputFile& f, std::uint32_t old_index) {
    auto it = f.tag_map.find(old_index);
    if (it == f.tag_map.end()) return -1;
    const MergedTag* m = it->second;
    while (m->into) m = m->into;
    return m->out_index;
}

long absolute_static_index(const LinkContext& ctx, const SymbolImage& sym) {
    for (const AbsStatic& a : ctx.tags.statics[tag_hash(sym.name)])
        if (a.sym.name == sym.name && a.sym.value == sym.value) return a.out_index;
    return -1;
}

void write_merged(LinkContext& ctx, coff::CoffObject& out) {
    TagTables& t = ctx.tags;
    // The name is passed apart from the image because dotted tags are written under a new one.
    auto put = [&](const SymbolImage& s, const std::string& name, const std::optional<AuxEntry>& aux) {
        coff::CoffSymbolEntry e;
        e.sym.n_value = static_cast<std::uint32_t>(s.value);
        e.sym.n_scnum = s.scnum;
        e.sym.n_type = s.type;
        e.sym.n_sclass = s.sclass;
        if (aux) e.aux.push_back(*aux);
        coff::set_symbol_name(out, e, name);
        e.sym.n_numaux = static_cast<std::uint8_t>(e.aux.size());
        out.symbols.push_back(std::move(e));
    };
    for (auto& chain : t.statics)
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) put(it->sym, it->sym.name, std::nullopt);
    if (ctx.opt.no_tag_merge) return;
    int unnamed = 0;
    auto tags = [&](std::vector<MergedTag*>& chain) {
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const MergedTag& m = **it;
            const TagRecord& r = m.record();
            std::string name = r.tag.sym.name;
            // Dotted names are replaced by .tg0001, .tg0002 and so on, counted over the whole
            // output, so that names from different files cannot collide. The stored record keeps
            // its old name.
            if (!name.empty() && name[0] == '.') {
                char buf[16];
                std::snprintf(buf, sizeof buf, ".tg%04d", ++unnamed);
                name = buf;
            }
            std::optional<AuxEntry> aux = r.tag.aux;
            if (!aux) aux = AuxEntry{};
            // The word at offset 12 holds the index just after the tag's last entry: a tag at 12
            // with 6 entries gets 18.
            aux->set_u32(12, static_cast<std::uint32_t>(m.out_index + static_cast<long>(r.entry_count)));
            put(r.tag.sym, name, aux);
            for (const TagEntry& mem : r.members) {
                std::optional<AuxEntry> ma = mem.aux;
                // The end-of-structure entry points back to its own tag. Another member's
                // reference is translated through the map of the file the tag came from, because
                // the old index counts in that file; one the map does not know stays as it was
                // read.
                if (ma && mem.sym.sclass == coff::C_EOS) {
                    ma->set_u32(0, static_cast<std::uint32_t>(m.out_index));
                } else if (ma && mem.tag_index && ma->x_tagndx() != 0) {
                    long idx = merged_tag_index(ctx, *m.file, *mem.tag_index);
                    if (idx >= 0) ma->set_u32(0, static_cast<std::uint32_t>(idx));
                }
                put(mem.sym, mem.sym.name, ma);
            }
        }
    };
    tags(t.chains[kTagChains]);
    for (std::size_t c = 0; c < kTagChains; ++c) tags(t.chains[c]);
    for (auto& chain : t.typedefs)
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            std::optional<AuxEntry> aux = it->entry.aux;
            if (!aux) aux = AuxEntry{};
            if (it->tag) {
                const MergedTag* m = it->tag;
                while (m->into) m = m->into;
                // Word 0 gets the output index of the tag that the type definition names.
                aux->set_u32(0, static_cast<std::uint32_t>(m->out_index));
            }
            put(it->entry.sym, it->entry.sym.name, aux);
        }
}

}  // namespace kv::link
