#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <stdexcept>
#include <vector>

#include "common/slab.hpp"

namespace {

// Blocks are distinct, aligned, writable over their whole size, come back
// in the order given back, and fill more than one region.
TEST(Slab, BlocksAreDistinctAlignedAndReused) {
    struct Case {
        std::size_t size, align, expect_stride;
    };
    const Case cases[] = {{1, 1, sizeof(void*)}, {72, 8, 72}, {96, 16, 96}, {100, 16, 112}};
    for (const Case& c : cases) {
        kv::Slab slab(c.size, c.align);
        std::size_t count = kv::Slab::kRegion / c.expect_stride + 10;  // into a second region
        std::vector<char*> blocks;
        std::set<char*> seen;
        for (std::size_t i = 0; i < count; ++i) {
            auto* p = static_cast<char*>(slab.take());
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % c.align, 0u) << c.size;
            ASSERT_TRUE(seen.insert(p).second) << c.size;
            std::memset(p, static_cast<int>(i & 0xff), c.size);
            blocks.push_back(p);
        }
        // Neighbours in one region are a stride apart and do not overlap.
        EXPECT_EQ(static_cast<std::size_t>(blocks[1] - blocks[0]), c.expect_stride) << c.size;
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(static_cast<unsigned char>(blocks[i][c.size - 1]), i & 0xff) << c.size << " block " << i;
        slab.give(blocks[5]);
        slab.give(blocks[count - 1]);
        slab.give(nullptr);
        EXPECT_EQ(slab.take(), blocks[count - 1]) << c.size;
        EXPECT_EQ(slab.take(), blocks[5]) << c.size;
        EXPECT_TRUE(seen.insert(static_cast<char*>(slab.take())).second) << c.size;
    }
    EXPECT_NO_THROW(kv::Slab(kv::Slab::kRegion, 8));
    EXPECT_THROW(kv::Slab(kv::Slab::kRegion + 1, 8), std::invalid_argument);
}

}  // namespace
