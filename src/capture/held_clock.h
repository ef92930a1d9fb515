// The frame clock held at one frame's time, so that every reading of a frame drawn offline
// returns that time exactly, however long the frame takes to draw.
#pragma once

#include <cstdint>

// Until releaseClock, every frame-clock reading returns nanoseconds / 1e9 seconds.
void holdClock(std::int64_t nanoseconds);

// Gives the frame clock back to the window library.
void releaseClock();
