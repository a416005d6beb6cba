// Allocation that succeeds or stops the program, and the one way out of it.
#pragma once

#include <cstddef>

namespace kv {

// Thrown to unwind to the program's single exit path (see run_program),
// which returns `status` as the exit status.
struct ProgramExit {
    int status;
};

inline constexpr const char* kOutOfMemoryMessage = ">> Out of memory, Aborting\n";

// Prints kOutOfMemoryMessage on standard output and stops with status 1.
[[noreturn]] void stop_out_of_memory();

void* alloc_or_stop(std::size_t bytes);
void* alloc_zeroed_or_stop(std::size_t bytes);
void* realloc_or_stop(void* block, std::size_t bytes);

// Test hook: the allocation after `count` more successful ones fails;
// a negative count turns the injection off.
void fail_allocations_after(long count);

}  // namespace kv
