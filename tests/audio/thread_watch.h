// Counts heap allocations and mutex locks made by every thread but the one that armed the watch.
// This test program replaces malloc and its relatives and pthread_mutex_lock with counting
// versions that forward to the C library, so the counts cover new, C allocations and std::mutex.
// Under AddressSanitizer, which owns the allocator, its allocation hook does the counting.
#pragma once

#include <cstdint>

struct ThreadWatchCounts {
    std::uint64_t allocations;
    std::uint64_t mutexLocks;
};

void armThreadWatch();  // resets the counts; the calling thread is not counted
ThreadWatchCounts disarmThreadWatch();
