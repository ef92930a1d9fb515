// The piece's music: 150 beats per minute in 4/4, rendered to 44.1 kHz 16-bit stereo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "synth.h"

constexpr int kSongChannels = 2;

// The arrangement, which the pictures follow too (the end cube's light swells once a phrase).
constexpr size_t kFramesPerBeat = 17640;  // 0.4 s: 150 beats per minute at kSampleRate
constexpr double kFirstBarBeat = 2.0;     // after a two-beat pickup
constexpr int kBarsPerPhrase = 4;

// Bars of each section.
constexpr int kFlightBar = 8;
constexpr int kBuildBar = 16;
constexpr int kCubeBar = 17;
constexpr int kCubeDriveBar = 25;
constexpr int kFillBar = 31;
constexpr int kOutroBar = 32;
constexpr int kFinalBar = 38;

// Seconds into the song at which `bar` starts.
constexpr double barStartSeconds(int bar) {
    return (kFirstBarBeat + 4.0 * bar) * static_cast<double>(kFramesPerBeat) / kSampleRate;
}

// Interleaved left/right samples of the whole song, ending in silence.
std::vector<int16_t> renderSong();
