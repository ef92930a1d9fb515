// The browser build's device watch. The page's sound runs on the page's own thread, where
// nothing may wait, and the browser keeps its output going by itself: nothing is watched, and
// the device is only released at the end.
#include "audio/device_watch.h"

namespace {

Playback pagePlayback;

}  // namespace

void noteFramesRead(ma_uint32 /*frameCount*/) {}

void startDeviceWatch(Playback first, std::chrono::steady_clock::time_point /*songStart*/) {
    pagePlayback = first;
}

bool stopDeviceWatch(std::chrono::milliseconds /*wait*/) {
    ma_device_stop(pagePlayback.device);
    ma_device_uninit(pagePlayback.device);
    ma_decoder_uninit(pagePlayback.decoder);
    return true;
}
