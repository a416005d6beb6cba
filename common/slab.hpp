// Blocks of one size for the many small nodes of a large function (trees,
// set nodes). They are carved from 2 MB regions that the system may back
// with huge pages, so that walks over hundreds of megabytes of nodes miss
// the address translation caches far less often; a block given back is
// taken again before a new one is carved. Regions are kept to the end of
// the run.
#pragma once

#include <cstddef>
#include <vector>

namespace kv {

class Slab {
public:
    // Blocks of `size` bytes at multiples of `align` (a power of two), at
    // most a region each (std::invalid_argument otherwise).
    explicit Slab(std::size_t size, std::size_t align = alignof(std::max_align_t));
    Slab(const Slab&) = delete;
    Slab& operator=(const Slab&) = delete;
    ~Slab();

    // A block; throws std::bad_alloc when no region can be had.
    void* take();
    void give(void* block) noexcept;

    static constexpr std::size_t kRegion = std::size_t{2} << 20;

private:
    std::size_t size_ = 0;
    char* next_ = nullptr;  // the unused rest of the newest region
    char* end_ = nullptr;
    void* free_ = nullptr;  // blocks given back, chained through their first word
    std::vector<void*> regions_;
};

}  // namespace kv
