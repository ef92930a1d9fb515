// The piece's music: 150 beats per minute in 4/4, rendered to 44.1 kHz 16-bit stereo.
#pragma once

#include <cstdint>
#include <vector>

constexpr int kSongChannels = 2;

// Interleaved left/right samples of the whole song, ending in silence.
std::vector<int16_t> renderSong();
