#include "capture/held_clock.h"

#include <GLFW/glfw3.h>

#include <atomic>
#include <dlfcn.h>
#include <link.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

std::atomic<bool> held{false};
std::atomic<std::int64_t> heldNanoseconds{0};

// The executable code of the window library: only calls returning there read the held time.
std::uintptr_t libraryCodeStart = 0;
std::uintptr_t libraryCodeEnd = 0;

using ClockFunction = int (*)(clockid_t, timespec*);

ClockFunction realClock() {
    static const ClockFunction next = reinterpret_cast<ClockFunction>(dlsym(RTLD_NEXT, "clock_gettime"));
    return next;
}

struct CodeSearch {
    std::uintptr_t address;
    std::uintptr_t start;
    std::uintptr_t end;
};

int findCodeHolding(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<CodeSearch*>(data);
    std::uintptr_t start = UINTPTR_MAX;
    std::uintptr_t end = 0;
    bool holds = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) {
            continue;
        }
        const std::uintptr_t first = info->dlpi_addr + segment.p_vaddr;
        const std::uintptr_t last = first + segment.p_memsz;
        holds = holds || (search->address >= first && search->address < last);
        start = first < start ? first : start;
        end = last > end ? last : end;
    }
    if (!holds) {
        return 0;
    }
    search->start = start;
    search->end = end;
    return 1;
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* time) noexcept {
    if (held.load(std::memory_order_acquire) && clock == CLOCK_MONOTONIC) {
        const auto caller = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
        if (caller >= libraryCodeStart && caller < libraryCodeEnd) {
            const std::int64_t nanoseconds = heldNanoseconds.load(std::memory_order_relaxed);
            time->tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
            time->tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
            return 0;
        }
    }
    if (const ClockFunction next = realClock()) {
        return next(clock, time);
    }
    return static_cast<int>(syscall(SYS_clock_gettime, clock, time));
}

bool anchorHeldClock() {
    CodeSearch search{reinterpret_cast<std::uintptr_t>(&glfwGetTime), 0, 0};
    if (dl_iterate_phdr(findCodeHolding, &search) == 0) {
        return false;
    }
    libraryCodeStart = search.start;
    libraryCodeEnd = search.end;

    // The library's clock offset becomes 0, so its readings are the held nanoseconds themselves.
    holdClock(0);
    glfwSetTime(0.0);
    holdClock(1'234'567'891);
    const bool anchored = glfwGetTime() == 1.234567891;
    releaseClock();
    return anchored;
}

void holdClock(std::int64_t nanoseconds) {
    heldNanoseconds.store(nanoseconds, std::memory_order_relaxed);
    held.store(true, std::memory_order_release);
}

void releaseClock() { held.store(false, std::memory_order_release); }
