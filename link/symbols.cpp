/*
 * Keeps the link's global symbols. An external symbol goes through makesym, which hashes its name
 * once, looks it up, and then adds a record or settles the new image against the old one. The
 * records live in a deque that only grows at its end, so the pointers held by the hash chains and
 * the name index stay valid. Look-ups use the index alone; the chains group the records by
 * linker_hash. Dot records are in the deque but in neither of the two.
 */
#include "link/symbols.hpp"

#include <cstdio>

#include "link/context.hpp"
#include "link/report.hpp"

namespace kv::link {

// A byte above 0x7f counts as negative, and the sum wraps at 32 bits before the modulo. For "ab":
// 97 * 10 + 98 = 1068, and 1068 % 1021 = 47.
std::size_t linker_hash(std::string_view name) {
    std::uint32_t h = 0;
    for (char c : name) h = h * 10u + static_cast<std::uint32_t>(static_cast<signed char>(c));
    return h % kHashChains;
}

std::size_t SymbolTable::name_hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

GlobalSymbol* SymbolTable::lookup(std::string_view name, std::size_t hash) {
    // The index holds exactly the chains' records, each name once: the
    // first of a name in its chain is the one entered under it.
    if (index_.empty()) return nullptr;
    const std::size_t mask = index_.size() - 1;
    // Linear probing ends at the first empty slot. There is one, because index_insert never lets
    // the table fill beyond half.
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = index_[i];
        if (!s.record) return nullptr;
        if (s.hash == hash && s.record->sym.name == name) return s.record;
    }
}

void SymbolTable::index_insert(std::size_t hash, GlobalSymbol* g) {
    // The first insertion makes 1024 slots and the 513th doubles them. Doubling keeps the size a
    // power of two, as the mask needs, and the old records are inserted anew because their slots
    // depend on the size.
    if (2 * (indexed_ + 1) > index_.size()) {
        std::vector<Slot> old(index_.empty() ? 1024 : 2 * index_.size());
        old.swap(index_);
        indexed_ = 0;
        for (const Slot& s : old)
            if (s.record) index_insert(s.hash, s.record);
    }
    const std::size_t mask = index_.size() - 1;
    std::size_t i = hash & mask;
    while (index_[i].record) i = (i + 1) & mask;
    index_[i] = {hash, g};
    ++indexed_;
}

// The name must not be in the table yet, and `hash` must be its name_hash, or later look-ups miss
// the record.
GlobalSymbol& SymbolTable::add(const SymbolImage& sym, std::size_t hash) {
    records_.emplace_back();
    GlobalSymbol& g = records_.back();
    g.sym = sym;
    g.final_value = sym.value;
    chains_[linker_hash(sym.name)].push_back(&g);
    index_insert(hash, &g);
    ++count_;
    return g;
}

GlobalSymbol& SymbolTable::make_dot(std::int32_t value) {
    char name[32];
    std::snprintf(name, sizeof name, ".dot%03ld", ++dots_);
    records_.emplace_back();
    GlobalSymbol& g = records_.back();
    g.sym.name = name;
    g.sym.value = value;
    g.final_value = value;
    g.flags = kSymLineInfo;
    return g;
}

std::string file_label(const InputFile& f) {
    if (f.is_member()) return f.member + " (" + f.name + ")";
    return f.name;
}

GlobalSymbol& makesym(LinkContext& ctx, const SymbolImage& sym, InputFile* file) {
    trace(ctx, 3, "makesym: adding symbol <%s>, numldsyms = %ld\n", sym.name.c_str(),
          static_cast<long>(ctx.symbols.count()));
    const std::size_t hash = SymbolTable::name_hash(sym.name);
    GlobalSymbol* g = ctx.symbols.lookup(sym.name, hash);
    if (!g) {
        GlobalSymbol& n = ctx.symbols.add(sym, hash);
        n.file = file;
        trace(ctx, 3, "     Not found-- added : hash = %d\n",
              static_cast<int>(linker_hash(sym.name)));
        return n;
    }
    // An undefined image changes nothing. A definition fills an undefined record; against a
    // section's definition it is an error, unless a template instantiation has several sites;
    // against an absolute one it must agree in section, value, type and class. After an error the
    // first definition stays.
    if (sym.scnum != 0) {
        if (g->sym.scnum == 0) {
            g->sym.value = sym.value;
            g->final_value = sym.value;
            g->sym.scnum = sym.scnum;
            g->sym.type = sym.type;
            g->sym.sclass = sym.sclass;
            g->file = file;
        } else if (g->sym.scnum != -1) {
            if (ctx.templates.multiple_sites) return *g;
            std::string first = g->file ? file_label(*g->file) : std::string();
            std::string second = file ? file_label(*file) : std::string();
            report_plain(ctx, kError, msg::kMultiplyDefined, sym.name.c_str(), first.c_str(),
                         second.c_str());
        } else if (sym.scnum != g->sym.scnum || sym.value != g->sym.value ||
                   sym.type != g->sym.type || sym.sclass != g->sym.sclass) {
            std::string where = file ? file_label(*file) : std::string();
            report_plain(ctx, kError, msg::kAbsMultiplyDefined, sym.name.c_str(), where.c_str());
        }
    }
    trace(ctx, 3, "     already found\n");
    return *g;
}

void makeaux(LinkContext& ctx, GlobalSymbol& g, const AuxEntry& aux) {
    g.aux.push_back(aux);
    auto word = [&](int i) { return static_cast<unsigned long>(aux.u32_at(i * 4)); };
    trace(ctx, 1, "makeaux: %s : %08lx %08lx %08lx %08lx\n", g.sym.name.c_str(), word(0), word(1),
          word(2), word(3));
}

GlobalSymbol& enter_command_line_symbol(LinkContext& ctx, std::string_view name, bool keep) {
    SymbolImage s;
    s.name = std::string(name);
    s.type = kTypeInt;
    s.sclass = kClassExt;
    // The image keeps section number 0, so a definition already in the table is untouched and only
    // the flags change.
    GlobalSymbol& g = makesym(ctx, s, nullptr);
    g.flags |= kSymCommandLine;
    if (keep) g.flags |= kSymKeepGlobal;
    return g;
}

}  // namespace kv::link
