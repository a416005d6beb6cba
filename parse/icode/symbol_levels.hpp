// The rule that numbers symbols: (level, index) as readers count them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::icode {

// Level 0 is file scope, BF opens 1 (parameters), EA opens 2 (the function
// body), each BB one more, EB returns one, EF returns to 0. Each symbol
// record but a label takes the next index of the current level; opening a
// level starts its count at 0, file scope keeps counting across functions.
class SymbolLevels {
public:
    SymbolLevels() : counts_(1, 0), names_(1) {}

    // Follows a control record.
    void control(std::uint8_t sub);

    int level() const { return level_; }
    // The index the next symbol record at the current level takes.
    int next_index() const { return counts_[static_cast<std::size_t>(level_)]; }

    // Numbers a symbol record met at the current level; -1 for labels,
    // which take no index. The name is kept for lookups.
    int add(std::uint8_t written_class, const std::string& name);

    // The name of (level, index) among the levels open now, or nullptr.
    const std::string* name(std::uint16_t level, std::uint16_t index) const;

private:
    void open(int level);

    int level_ = 0;
    std::vector<int> counts_;
    std::vector<std::vector<std::string>> names_;
};

}  // namespace kv::icode
