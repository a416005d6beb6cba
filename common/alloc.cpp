/*
 * Each allocator turns a null result, real or injected, into a thrown ProgramExit, so a caller
 * gets a block or does not regain control.
 */
#include "common/alloc.hpp"

#include <cstdio>
#include <cstdlib>

namespace kv {

namespace {

// Negative means no injection; at zero each further request fails until the count is set again.
long allocations_left = -1;

bool injected_failure() {
    if (allocations_left < 0) return false;
    if (allocations_left == 0) return true;
    --allocations_left;
    return false;
}

}  // namespace

void stop_out_of_memory() {
    std::fputs(kOutOfMemoryMessage, stdout);
    std::fflush(stdout);
    throw ProgramExit{1};
}

void fail_allocations_after(long count) { allocations_left = count; }

void* alloc_or_stop(std::size_t bytes) {
    // A zero-byte request becomes one byte, because malloc(0) may return null and would look like
    // exhaustion.
    void* p = injected_failure() ? nullptr : std::malloc(bytes ? bytes : 1);
    if (!p) stop_out_of_memory();
    return p;
}

void* alloc_zeroed_or_stop(std::size_t bytes) {
    void* p = injected_failure() ? nullptr : std::calloc(1, bytes ? bytes : 1);
    if (!p) stop_out_of_memory();
    return p;
}

void* realloc_or_stop(void* block, std::size_t bytes) {
    void* p = injected_failure() ? nullptr : std::realloc(block, bytes ? bytes : 1);
    if (!p) stop_out_of_memory();
    return p;
}

}  // namespace kv
