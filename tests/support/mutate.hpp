// Seeded mutations of valid inputs for the readers' fuzz runs: byte flips,
// cuts, inserted runs, and values written over fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kv::testing {

enum class FieldOrder { Little, Big, Either };

// What a format adds to the plain byte mutations.
struct MutationSet {
    std::vector<std::uint32_t> big;  // 4-byte values written over a field
    FieldOrder order = FieldOrder::Little;
    std::vector<std::string> texts;   // text written over a field (text formats)
    std::vector<std::uint8_t> marks;  // bytes of meaning written over a byte
};

inline std::vector<std::uint8_t> mutate(std::vector<std::uint8_t> b, std::mt19937& rng, const MutationSet& set) {
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    auto write_big = [&] {
        if (set.big.empty() || b.size() < 4) return;
        std::uint32_t v = set.big[pick(set.big.size())];
        std::size_t at = pick(b.size() - 3);
        bool be = set.order == FieldOrder::Big || (set.order == FieldOrder::Either && pick(2) == 0);
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (be ? 24 - 8 * i : 8 * i));
    };
    int steps = 1 + static_cast<int>(pick(3));
    for (int s = 0; s < steps; ++s) {
        switch (pick(6)) {
            case 0:
                if (!b.empty()) b[pick(b.size())] ^= static_cast<std::uint8_t>(1u << pick(8));
                break;
            case 1:
                b.resize(pick(b.size() + 1));
                break;
            case 2: {
                std::size_t at = pick(b.size() + 1);
                std::vector<std::uint8_t> run(1 + pick(8), static_cast<std::uint8_t>(rng()));
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
                break;
            }
            case 3:
                if (!set.texts.empty()) {
                    const std::string& t = set.texts[pick(set.texts.size())];
                    if (b.size() >= t.size()) {
                        std::size_t at = pick(b.size() - t.size() + 1);
                        for (std::size_t i = 0; i < t.size(); ++i) b[at + i] = static_cast<std::uint8_t>(t[i]);
                    }
                } else if (!set.marks.empty()) {
                    if (!b.empty()) b[pick(b.size())] = set.marks[pick(set.marks.size())];
                } else {
                    write_big();
                }
                break;
            case 4:
                write_big();
                break;
            default:
                if (!b.empty()) b[pick(b.size())] = static_cast<std::uint8_t>(rng());
                break;
        }
    }
    return b;
}

}  // namespace kv::testing
