#include "capture/held_clock.h"

#include "app/frame_clock.h"

namespace {

double heldSeconds = 0.0;

double readHeldClock() { return heldSeconds; }

}  // namespace

void holdClock(std::int64_t nanoseconds) {
    // The window library reads whole nanoseconds and divides by 1e9 the same way.
    heldSeconds = static_cast<double>(nanoseconds) / 1e9;
    setFrameClockSource(readHeldClock);
}

void releaseClock() { setFrameClockSource(nullptr); }
