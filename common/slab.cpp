/*
 * Hands out blocks of equal size, first from the chain of returned ones, then by carving the
 * newest region.
 */
#include "common/slab.hpp"

#include <cstdlib>
#include <new>
#include <stdexcept>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kv {

Slab::Slab(std::size_t size, std::size_t align) {
    // A returned block holds the chain pointer in its own first bytes, so size and alignment must
    // suit a pointer. The size is then rounded up to the alignment: 20 bytes at 16 become 32.
    if (size < sizeof(void*)) size = sizeof(void*);
    if (align < alignof(void*)) align = alignof(void*);
    size_ = (size + align - 1) / align * align;
    if (size_ > kRegion || align > kRegion) throw std::invalid_argument("slab block larger than its region");
}

Slab::~Slab() {
    for (void* r : regions_) std::free(r);
}

void* Slab::take() {
    if (free_) {
        void* p = free_;
        free_ = *static_cast<void**>(p);
        return p;
    }
    if (static_cast<std::size_t>(end_ - next_) < size_) {
        // Reserving first means push_back cannot throw and lose the region just allocated.
        regions_.reserve(regions_.size() + 1);
        void* r = std::aligned_alloc(kRegion, kRegion);
        if (!r) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        // Only advice: where huge pages are off, the region has small ones.
        madvise(r, kRegion, MADV_HUGEPAGE);
#endif
        regions_.push_back(r);
        next_ = static_cast<char*>(r);
        end_ = next_ + kRegion;
    }
    void* p = next_;
    next_ += size_;
    return p;
}

void Slab::give(void* block) noexcept {
    if (!block) return;
    *static_cast<void**>(block) = free_;
    free_ = block;
}

}  // namespace kv
