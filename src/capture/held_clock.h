// The window library's clock held still at a chosen reading, so that every glfwGetTime of a frame
// returns that frame's time exactly. The executable provides clock_gettime itself: a call made
// from inside the window library while the clock is held reads the held time; every other caller
// (Mesa and its threads, the C++ library, our own timing) and every other moment read the real
// clocks. Calling glfwSetTime before each frame would not do: the readings drift by microseconds.
#pragma once

#include <cstdint>

// Ties the window library's clock to the held timeline, so that a hold at n nanoseconds makes
// glfwGetTime return exactly n / 1e9. Call once after glfwInit; false if the library does not
// read our clock (then nothing is held).
bool anchorHeldClock();

// Until releaseClock, the window library reads `nanoseconds` as its time. Needs anchorHeldClock.
void holdClock(std::int64_t nanoseconds);

// Lets the window library read the real monotonic clock again.
void releaseClock();
