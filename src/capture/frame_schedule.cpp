#include "capture/frame_schedule.h"

#include <cmath>

namespace {

// The frames needed to cover spanNs: ceil(spanNs * fps / 1e9), with no float rounding.
std::int64_t framesCovering(std::int64_t spanNs, int fps) {
    if (spanNs <= 0) {
        return 0;
    }
    return (spanNs * fps + kNanosecondsPerSecond - 1) / kNanosecondsPerSecond;
}

}  // namespace

FrameSchedule makeFrameSchedule(std::int64_t fromNs, std::int64_t toNs, int fps) {
    return {fromNs, toNs, fps, framesCovering(toNs - fromNs, fps)};
}

std::int64_t frameTimeNs(const FrameSchedule& schedule, std::int64_t frame) {
    return schedule.fromNs + (frame * kNanosecondsPerSecond + schedule.fps / 2) / schedule.fps;
}

std::int64_t firstFrameFrom(const FrameSchedule& schedule, std::int64_t timeNs) {
    std::int64_t frame = framesCovering(timeNs - schedule.fromNs, schedule.fps);
    // Rounding to the nearest nanosecond can put the frame before it just at timeNs.
    while (frame > 0 && frameTimeNs(schedule, frame - 1) >= timeNs) {
        --frame;
    }
    return frame < schedule.frameCount ? frame : schedule.frameCount;
}

double videoSeconds(const FrameSchedule& schedule) {
    return static_cast<double>(schedule.frameCount) / schedule.fps;
}

std::int64_t toNanoseconds(double seconds) {
    return std::llround(seconds * static_cast<double>(kNanosecondsPerSecond));
}
