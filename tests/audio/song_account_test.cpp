// The recording account against recordings made here from a synthetic song, each with the verdict
// it must give: the glitches a sound server really makes are tolerated and counted, and every
// other change to the song ends the account where it happens.
#include "song_account.h"
#include "wav_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr std::size_t kSongFrames = 44100;  // one second: longer than the half-second skip limit

std::vector<std::int16_t> syntheticSong(int channels) {
    const std::string bytes = encodeSamples(SampleEncoding::signed16, distinctiveSignal(kSongFrames, channels));
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), bytes.size());
    return samples;
}

enum class Stretch {
    silence,  // `to` frames of zeros
    song,     // song frames [from, to); a mono song on both channels
    swapped,  // song frames [from, to) with left and right exchanged
    leftOnly, // song frames [from, to) on the left channel, silence on the right
    louder,   // song frames [from, to), every sample one step up
    foreign,  // `to` frames of a 440 Hz tone on both channels, loud from its first frame
};

struct Part {
    Stretch stretch;
    std::size_t from;
    std::size_t to;
};

Recording recordingOf(const std::vector<std::int16_t>& song, int songChannels, const std::vector<Part>& parts) {
    Recording recording{2, kRate, {}};
    const auto sample = [&](std::size_t frame, int channel) {
        return song[frame * static_cast<std::size_t>(songChannels) + static_cast<std::size_t>(std::min(channel, songChannels - 1))];
    };
    const auto add = [&](std::int16_t left, std::int16_t right) {
        recording.samples.push_back(left);
        recording.samples.push_back(right);
    };
    for (const Part& part : parts) {
        switch (part.stretch) {
        case Stretch::silence:
            recording.samples.insert(recording.samples.end(), 2 * part.to, 0);
            break;
        case Stretch::foreign:
            for (std::size_t i = 0; i < part.to; ++i) {
                const auto tone = static_cast<std::int16_t>(std::lround(8000.0 * std::cos(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / kRate)));
                add(tone, tone);
            }
            break;
        default:
            for (std::size_t f = part.from; f < part.to; ++f) {
                const std::int16_t left = sample(f, 0), right = sample(f, 1);
                switch (part.stretch) {
                case Stretch::swapped: add(right, left); break;
                case Stretch::leftOnly: add(left, 0); break;
                case Stretch::louder: add(static_cast<std::int16_t>(left + 1), static_cast<std::int16_t>(right + 1)); break;
                default: add(left, right); break;
                }
            }
        }
    }
    return recording;
}

// What the account must say. No offset: the song is not found, and nothing else is looked at.
struct Verdict {
    std::optional<long> offset;
    std::size_t firstSongFrame = 0, heard = 0, gapFrames = 0, skippedFrames = 0, glitches = 0;
    std::size_t endRecorded = 0, endSong = 0;
    std::optional<std::size_t> foreignAt;
};

struct RecordingCase {
    const char* name;
    int songChannels;
    std::vector<Part> parts;
    Verdict verdict;
};

constexpr std::size_t N = kSongFrames;
using S = Stretch;

const RecordingCase kCases[] = {
    {"a clean copy after silence, missing the song's first frames", 2,
     {{S::silence, 0, 1000}, {S::song, 100, N}, {S::silence, 0, 5000}},
     {900, 100, N - 100, 0, 0, 0, 1000 + N - 100, N, std::nullopt}},
    {"a clean copy that starts inside the song at the recording's first frame", 2,
     {{S::song, 300, N}, {S::silence, 0, 2000}},
     {-300, 300, N - 300, 0, 0, 0, N - 300, N, std::nullopt}},
    {"a gap of silence put in", 2,
     {{S::song, 0, 8000}, {S::silence, 0, 300}, {S::song, 8000, N}, {S::silence, 0, 2000}},
     {0, 0, N, 300, 0, 1, N + 300, N, std::nullopt}},
    {"a skip forward", 2,
     {{S::song, 0, 8000}, {S::song, 8500, N}, {S::silence, 0, 2000}},
     {0, 0, N - 500, 0, 500, 1, N - 500, N, std::nullopt}},
    {"a gap and then a skip, as a server catches up", 2,
     {{S::song, 0, 8000}, {S::silence, 0, 200}, {S::song, 8300, N}, {S::silence, 0, 2000}},
     {0, 0, N - 300, 200, 300, 2, N - 100, N, std::nullopt}},
    {"a foreign sound put in", 2,
     {{S::song, 0, 8000}, {S::foreign, 0, 200}, {S::song, 8000, N}},
     {0, 0, 8000, 0, 0, 0, 8000, 8000, 8000}},
    {"a foreign sound after the song's end", 2,
     {{S::song, 0, N}, {S::silence, 0, 1000}, {S::foreign, 0, 100}, {S::silence, 0, 1000}},
     {0, 0, N, 0, 0, 0, N, N, N + 1000}},
    {"one sample one step off", 2,
     {{S::song, 0, 8000}, {S::louder, 8000, 8001}, {S::song, 8001, N}},
     {0, 0, 8000, 0, 0, 0, 8000, 8000, 8000}},
    {"the whole song one step louder", 2,
     {{S::silence, 0, 500}, {S::louder, 0, N}},
     {500, 0, 0, 0, 0, 0, 500, 0, 500}},
    {"channels swapped throughout", 2,
     {{S::swapped, 0, N}},
     {}},  // the song is not found
    {"channels swapped from the middle on", 2,
     {{S::song, 0, 8000}, {S::swapped, 8000, N}},
     {0, 0, 8000, 0, 0, 0, 8000, 8000, 8000}},
    {"a stretch heard twice: a jump backward", 2,
     {{S::song, 0, 8000}, {S::song, 7000, N}},
     {0, 0, 8000, 0, 0, 0, 8000, 8000, 8000}},
    {"a skip forward longer than half a second", 2,
     {{S::song, 0, 5000}, {S::song, 5000 + kRate / 2 + 1000, N}},
     {0, 0, 5000, 0, 0, 0, 5000, 5000, 5000}},
    {"no song at all", 2,
     {{S::foreign, 0, N}},
     {}},  // the song is not found
    {"a mono song heard on both channels", 1,
     {{S::silence, 0, 500}, {S::song, 0, N}, {S::silence, 0, 1000}},
     {500, 0, N, 0, 0, 0, 500 + N, N, std::nullopt}},
    {"a mono song heard on the left channel only", 1,
     {{S::silence, 0, 500}, {S::leftOnly, 0, N}},
     {500, 0, 0, 0, 0, 0, 500, 0, 500}},
};

TEST(SongAccount, GivesEachRecordingItsVerdict) {
    const std::vector<std::int16_t> songs[] = {syntheticSong(1), syntheticSong(2)};
    for (const RecordingCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::int16_t>& song = songs[c.songChannels - 1];
        const SongAccount account = accountSong(recordingOf(song, c.songChannels, c.parts), song, c.songChannels);
        const Verdict& v = c.verdict;
        EXPECT_EQ(account.offset, v.offset);
        if (!v.offset || !account.offset) {
            continue;
        }
        EXPECT_EQ(account.firstSongFrame, v.firstSongFrame);
        EXPECT_EQ(account.heard, v.heard);
        EXPECT_EQ(account.gapFrames, v.gapFrames);
        EXPECT_EQ(account.skippedFrames, v.skippedFrames);
        EXPECT_EQ(account.glitches, v.glitches);
        EXPECT_EQ(account.endRecorded, v.endRecorded);
        EXPECT_EQ(account.endSong, v.endSong);
        EXPECT_EQ(account.foreignAt, v.foreignAt);
        for (std::size_t channel = 0; channel < 2; ++channel) {
            EXPECT_EQ(account.recorded[channel].size(), v.heard);
            EXPECT_EQ(account.recorded[channel], account.expected[channel]);
        }
    }
}

// The sound-server test tells a swapped or mixed pair of channels by these two thresholds; on the
// test's kind of signal they must hold for a true stereo copy with a wide margin.
TEST(SongAccount, CorrelationTellsEachChannelFromTheOther) {
    const std::vector<std::int16_t> song = syntheticSong(2);
    const SongAccount account = accountSong(recordingOf(song, 2, {{S::song, 0, N}}), song, 2);
    ASSERT_EQ(account.heard, N);
    EXPECT_GT(correlation(account.recorded[0], account.expected[0]), 0.999);
    EXPECT_GT(correlation(account.recorded[1], account.expected[1]), 0.999);
    EXPECT_LT(std::abs(correlation(account.recorded[0], account.expected[1])), 0.1);
}

}  // namespace
