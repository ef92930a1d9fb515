// The song kept reaching a sound server that dies, hangs, drops its sink or restarts. A thread of
// its own looks at the playing device's progress: when a PulseAudio or ALSA device has not been
// asked for a frame for a while, it leaves that device as it is and opens another on the same
// backend (ALSA's default device, by name), its decoder at the song's place by the clock. At the
// end it releases the device it holds, then that device's decoder, and is waited for no longer
// than a bound. The frame loop never waits on it.
#pragma once

#include <miniaudio.h>

#include <chrono>

// One device and the decoder it reads. Both keep their address while the device exists.
struct Playback {
    ma_device* device;
    ma_decoder* decoder;
};

// Called by the data callback after every read of a decoder: the watch's sign of a live device.
void noteFramesRead(ma_uint32 frameCount);

// Starts watching `first`, a started device whose song began at `songStart`.
void startDeviceWatch(Playback first, std::chrono::steady_clock::time_point songStart);

// Ends the watch and releases its device, then that device's decoder. Returns false, leaving them to
// the operating system, when that was not done within `wait` (the device did not answer); true at
// once when no watch runs.
bool stopDeviceWatch(std::chrono::milliseconds wait);

