// Which moments of the piece a capture draws: one frame every 1/fps seconds from `from` up to,
// not including, `to`. Times are whole nanoseconds of the window library's clock.
#pragma once

#include <cstdint>

inline constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

struct FrameSchedule {
    std::int64_t fromNs;
    std::int64_t toNs;
    int fps;
    std::int64_t frameCount;  // frames whose time lies in [from, to)
};

// The schedule for [fromNs, toNs) at fps frames per second; needs fromNs <= toNs and fps > 0.
FrameSchedule makeFrameSchedule(std::int64_t fromNs, std::int64_t toNs, int fps);

// Frame i's time: from + i / fps, rounded to the nearest nanosecond.
std::int64_t frameTimeNs(const FrameSchedule& schedule, std::int64_t frame);

// The first frame whose time is at or after timeNs (frameCount if none is).
std::int64_t firstFrameFrom(const FrameSchedule& schedule, std::int64_t timeNs);

// Seconds of video the frames fill: frameCount / fps.
double videoSeconds(const FrameSchedule& schedule);

// Seconds as whole nanoseconds, to the nearest.
std::int64_t toNanoseconds(double seconds);
