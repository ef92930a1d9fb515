// How a stereo recording of a sound server's sink holds a song, sample for sample. The sink passes
// the song through unchanged, but on a busy machine real-time audio glitches: the server may run
// dry and put in silence (a gap), or drop frames that came too late (a skip). Both are tolerated
// and counted; any other sound, or the song out of order, ends the account where it is found.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct Recording {
    int channels = 0;
    int rate = 0;
    std::vector<std::int16_t> samples;  // interleaved
    std::size_t frames() const { return channels == 0 ? 0 : samples.size() / static_cast<std::size_t>(channels); }
};

struct SongAccount {
    std::optional<long> offset;       // the recorded frame where song frame 0 would be; none: the song is not there
    std::size_t firstSongFrame = 0;   // the song frame heard first (the recording may miss the start)
    std::size_t heard = 0;            // song frames heard exactly, in the song's order
    std::size_t gapFrames = 0;        // silent frames put in between song frames
    std::size_t skippedFrames = 0;    // song frames passed over
    std::size_t glitches = 0;         // gaps and skips, each counted once
    std::size_t endRecorded = 0;      // the recorded frame where the account ended
    std::size_t endSong = 0;          // the song frame it had reached there (the song's length: heard to its end)
    std::optional<std::size_t> foreignAt;  // the first recorded frame from endRecorded on that is not silent
    // Each channel's samples as heard and as the song has them, frame for frame, for correlation.
    std::array<std::vector<double>, 2> recorded, expected;
};

// The account of `song` (interleaved 16-bit, `songChannels` 1 or 2; a mono song is heard on both
// channels) in a two-channel `recording`. Skips of up to half a second are recognised.
SongAccount accountSong(const Recording& recording, const std::vector<std::int16_t>& song, int songChannels);

// Pearson's correlation of two equally long series; 0 when either is all zeros.
double correlation(const std::vector<double>& a, const std::vector<double>& b);
