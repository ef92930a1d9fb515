/*
 * Wraps allocation and mutex locking so that a call is counted when counted() allows it and then
 * forwarded to the real function. Arming zeroes both counters, records the calling thread as the
 * one to leave out, and sets the flag last; disarming clears the flag and returns the totals. With
 * AddressSanitizer the allocation wrappers give way to a hook, registered at load time, that feeds
 * the same counter.
 */
#include "thread_watch.h"

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define TESSALOOM_SANITIZER_ALLOCATOR 1
// From the sanitizer runtime's allocator interface (GCC ships the runtime but not its header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void*, std::size_t), void (*freeHook)(const volatile void*));
#else
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}
#endif

namespace {

std::atomic<bool> armed{false};
std::atomic<pthread_t> watcher{};
std::atomic<std::uint64_t> allocations{0};
std::atomic<std::uint64_t> mutexLocks{0};

bool counted() {
    // The acquire load pairs with the release store in armThreadWatch: a thread that sees the flag
    // set also sees the watcher and the zeroed counters written before it.
    return armed.load(std::memory_order_acquire) && !pthread_equal(pthread_self(), watcher.load());
}

void noteAllocation() {
    if (counted()) {
        allocations.fetch_add(1);
    }
}

using MutexFunction = int (*)(pthread_mutex_t*);
MutexFunction realMutexLock = nullptr;
MutexFunction realMutexTrylock = nullptr;

// RTLD_NEXT searches past this program's own definitions; a default lookup could return the
// wrapper below, which would then call itself without end.
__attribute__((constructor)) void findRealMutexFunctions() {
    realMutexLock = reinterpret_cast<MutexFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    realMutexTrylock = reinterpret_cast<MutexFunction>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
}

#ifdef TESSALOOM_SANITIZER_ALLOCATOR
// AddressSanitizer owns malloc and its relatives; it reports every allocation to this hook.
void onSanitizerAllocation(const volatile void*, std::size_t) { noteAllocation(); }
void onSanitizerFree(const volatile void*) {}  // the runtime takes the hooks only as a pair

__attribute__((constructor)) void installAllocationHook() {
    __sanitizer_install_malloc_and_free_hooks(onSanitizerAllocation, onSanitizerFree);
}
#endif

}  // namespace

void armThreadWatch() {
    allocations = 0;
    mutexLocks = 0;
    watcher = pthread_self();
    armed.store(true, std::memory_order_release);
}

ThreadWatchCounts disarmThreadWatch() {
    armed.store(false, std::memory_order_release);
    return {allocations.load(), mutexLocks.load()};
}

extern "C" {

#ifndef TESSALOOM_SANITIZER_ALLOCATOR
void* malloc(std::size_t size) {
    noteAllocation();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    noteAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size) {
    // Each call counts once, even if the block is resized in place.
    noteAllocation();
    return __libc_realloc(pointer, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    noteAllocation();
    void* pointer = __libc_memalign(alignment, size);
    // posix_memalign reports failure through its return value, and *result is left untouched then.
    if (pointer == nullptr) {
        return ENOMEM;
    }
    *result = pointer;
    return 0;
}

void free(void* pointer) { __libc_free(pointer); }
#endif

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    if (counted()) {
        mutexLocks.fetch_add(1);
    }
    // Another constructor may lock a mutex before findRealMutexFunctions has run at load time, so
    // the pointer is looked up on first need.
    if (realMutexLock == nullptr) {
        findRealMutexFunctions();
    }
    return realMutexLock(mutex);
}

int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    // Counted before the outcome is known, so an attempt that finds the mutex busy counts too.
    if (counted()) {
        mutexLocks.fetch_add(1);
    }
    if (realMutexTrylock == nullptr) {
        findRealMutexFunctions();
    }
    return realMutexTrylock(mutex);
}

}  // extern "C"
