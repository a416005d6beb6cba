#include "parse/pragmas.hpp"

#include "parse/context.hpp"
#include "parse/diag.hpp"
#include "parse/pragma_table.hpp"
#include "parse/semantics.hpp"

namespace kv::parse {

// Ids are 1-based, so 0 is free to mean unknown or disabled: DATA_SECTION, the second row, gives
// 2, while DATA_ALIGN is disabled and gives 0.
int find_pragma(std::string_view name) {
    for (std::size_t i = 0; i < kPragmaTable.size(); ++i)
        if (kPragmaTable[i].enabled && kPragmaTable[i].name == name) return static_cast<int>(i + 1);
    return 0;
}

namespace {

bool passes(ParserContext& ctx, PragmaCheck check, const PragmaArg& a, int level, NameIsNew is_new) {
    switch (check) {
        case PragmaCheck::None: return true;
        case PragmaCheck::NewFileName:
            return a.token.number == TK_NAME && level == 0 && (!is_new || is_new(ctx, a.text, true));
        case PragmaCheck::NewLevelName:
            return a.token.number == TK_NAME && (!is_new || is_new(ctx, a.text, false));
        case PragmaCheck::Identifier: return a.token.number == TK_NAME;
        case PragmaCheck::IntConstant: return a.token.number == TK_ICON;
        case PragmaCheck::PowerOfTwo:
            // A power of two has a single bit set: 8 & 7 is 0 and passes, 6 & 5 is 4 and fails.
            // Zero would pass the mask, so it is excluded first.
            return a.token.number == TK_ICON && a.token.value != 0 && (a.token.value & (a.token.value - 1)) == 0;
        case PragmaCheck::StringLiteral: return a.token.number == TK_SCON;
    }
    return false;
}

}  // namespace

bool check_pragma_arguments(ParserContext& ctx, const PragmaUse& use, int level, NameIsNew is_new) {
    // Once semantic state exists, its symbol table overrides the caller's level and supplies the
    // name test if none was given.
    if (ctx.sem) {
        level = ctx.sem->syms.level();
        if (!is_new) is_new = [](ParserContext& c, const std::string& name, bool file_level) {
            return c.sem->syms.name_is_new(name, file_level);
        };
    }
    if (use.id < 1 || use.id > static_cast<int>(kPragmaTable.size())) return false;
    const PragmaRow& row = kPragmaTable[static_cast<std::size_t>(use.id - 1)];
    int n = static_cast<int>(use.args.size());
    // The upper bound is the size of the row's checks array, which is indexed by argument position
    // below.
    if (n == 0 || n > 10) return false;
    if (row.max_args != -1 && (n < row.min_args || n > row.max_args)) return false;
    for (int i = 0; i < n; ++i) {
        PragmaCheck c;
        // With no lower limit, the first check covers each argument. With only the upper limit
        // open, the first argument has its own check and the rest share the second.
        if (row.min_args == -1) c = row.checks[0];
        else if (i == 0 || row.max_args != -1) c = row.checks[static_cast<std::size_t>(i)];
        else c = row.checks[1];
        if (!passes(ctx, c, use.args[static_cast<std::size_t>(i)], level, is_new)) return false;
    }
    return true;
}

bool pragma_written(const PragmaUse& use) {
    return use.id >= 1 && use.id <= static_cast<int>(kPragmaTable.size()) &&
           kPragmaTable[static_cast<std::size_t>(use.id - 1)].written;
}

void pragma_scqual(ParserContext& ctx, const std::vector<PragmaUse>& list, unsigned& attributes) {
    for (const auto& use : list) {
        for (const auto& q : kPragmaQualifiers) {
            if (q.id != use.id) continue;
            // The first bit wins: after id 12 has set 0x20, id 10 with 0x1 reports an error and
            // leaves 0x20, while a repeated id 12 is accepted.
            if (attributes == 0) attributes = q.bit;
            else if (attributes != q.bit) diag(ctx, kError, 82);
        }
    }
}

void PragmaWaitList::enter(ParserContext& ctx, PragmaUse use, int level) {
    const PragmaRow& row = kPragmaTable[static_cast<std::size_t>(use.id - 1)];
    if (row.kind == 2) {
        icode::PragmaRecord rec;
        rec.id = static_cast<std::uint8_t>(use.id);
        for (const auto& a : use.args) rec.args.push_back(a.text);
        ctx.icode.pragma(ctx, rec);
        return;
    }
    if (ctx.sem) level = ctx.sem->syms.level();
    // The name is copied before its argument is erased; the stored use keeps only the arguments
    // behind it.
    std::string name = use.args.front().text;
    use.args.erase(use.args.begin());
    for (auto& e : entries_) {
        if (e.name == name && e.level == level) {
            e.uses.push_back(std::move(use));
            return;
        }
    }
    entries_.push_back({name, level, {}});
    entries_.back().uses.push_back(std::move(use));
}

std::vector<PragmaUse> PragmaWaitList::take(const std::string& name, int level) {
    for (auto& e : entries_) {
        if (e.name == name && e.level == level) {
            std::vector<PragmaUse> out = std::move(e.uses);
            // A moved-from vector has unspecified contents, so it is cleared. The empty entry
            // stays for a later enter to reuse.
            e.uses.clear();
            return out;
        }
    }
    return {};
}

std::vector<std::string> PragmaWaitList::drop(int level) {
    // The names are collected before the entries go. Deeper levels are erased too, but only names
    // at exactly this level are returned.
    std::vector<std::string> names = waiting(level);
    std::erase_if(entries_, [level](const Entry& e) { return e.level >= level; });
    return names;
}

std::vector<std::string> PragmaWaitList::waiting(int level) const {
    std::vector<std::string> out;
    for (const auto& e : entries_)
        if (e.level == level && !e.uses.empty()) out.push_back(e.name);
    return out;
}

}  // namespace kv::parse
