#include "link/symbols.hpp"

#include <cstdio>

#include "link/context.hpp"
#include "link/report.hpp"

namespace kv::link {

std::size_t linker_hash(std::string_view name) {
    std::uint32_t h = 0;
    for (char c : name) h = h * 10u + static_cast<std::uint32_t>(static_cast<signed char>(c));
    return h % kHashChains;
}

GlobalSymbol* SymbolTable::lookup(std::string_view name) {
    auto& chain = chains_[linker_hash(name)];
    for (GlobalSymbol* g : chain)
        if (g->sym.name == name) return g;
    return nullptr;
}

GlobalSymbol& SymbolTable::add(const SymbolImage& sym) {
    records_.emplace_back();
    GlobalSymbol& g = records_.back();
    g.sym = sym;
    g.final_value = sym.value;
    chains_[linker_hash(sym.name)].push_back(&g);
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
    GlobalSymbol* g = ctx.symbols.lookup(sym.name);
    if (!g) {
        GlobalSymbol& n = ctx.symbols.add(sym);
        n.file = file;
        trace(ctx, 3, "     Not found-- added : hash = %d\n",
              static_cast<int>(linker_hash(sym.name)));
        return n;
    }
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
    GlobalSymbol& g = makesym(ctx, s, nullptr);
    g.flags |= kSymCommandLine;
    if (keep) g.flags |= kSymKeepGlobal;
    return g;
}

}  // namespace kv::link
