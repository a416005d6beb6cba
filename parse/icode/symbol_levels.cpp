/*
 * Control records move level_; add() appends to that level's slot in the two parallel vectors, and
 * name() reads it back. Slots are never dropped, only cleared on reopening.
 */
#include "parse/icode/symbol_levels.hpp"

#include "parse/icode/icode.hpp"

namespace kv::icode {

void SymbolLevels::open(int level) {
    level_ = level;
    if (counts_.size() <= static_cast<std::size_t>(level)) {
        counts_.resize(level + 1, 0);
        names_.resize(level + 1);
    }
    counts_[level] = 0;
    names_[level].clear();
}

void SymbolLevels::control(std::uint8_t sub) {
    switch (sub) {
        case kBF: open(1); break;
        case kEA: open(2); break;
        case kBB: open(level_ + 1); break;
        case kEB: if (level_ > 0) --level_; break;
        case kEF: level_ = 0; break;
        default: break;
    }
}

int SymbolLevels::add(std::uint8_t written_class, const std::string& name) {
    if (written_class == C_LABEL || written_class == C_ULABEL) return -1;
    names_[level_].push_back(name);
    return counts_[level_]++;
}

const std::string* SymbolLevels::name(std::uint16_t level, std::uint16_t index) const {
    // A closed level keeps its names until it is opened again, so the test against level_ is what
    // hides them.
    if (level > level_ || level >= names_.size() || index >= names_[level].size()) return nullptr;
    return &names_[level][index];
}

}  // namespace kv::icode
