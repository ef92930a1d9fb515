#include "song_account.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The recorded frame where song frame 0 would be, found by matching a short stretch from the
// song's first 20 ms (the recording may miss its first milliseconds) in the first channel.
std::optional<long> songOffsetIn(const Recording& recording, const std::vector<std::int16_t>& song, int channels) {
    constexpr std::size_t kProbeStart = 441, kProbeFrames = 256;
    const auto songChannels = static_cast<std::size_t>(channels);
    const auto recordChannels = static_cast<std::size_t>(recording.channels);
    if (recording.frames() < kProbeFrames || song.size() / songChannels < kProbeStart + kProbeFrames) {
        return std::nullopt;
    }
    double best = std::numeric_limits<double>::max();
    std::size_t bestAt = 0;
    for (std::size_t at = 0; at + kProbeFrames <= recording.frames(); ++at) {
        double difference = 0;
        for (std::size_t i = 0; i < kProbeFrames && difference < best; ++i) {
            const double d = recording.samples[(at + i) * recordChannels] -
                             static_cast<double>(song[(kProbeStart + i) * songChannels]);
            difference += d * d;
        }
        if (difference < best) {
            best = difference;
            bestAt = at;
        }
    }
    if (best > 4.0 * kProbeFrames) {  // more than 2 steps of 16 bits on average: not the song
        return std::nullopt;
    }
    return static_cast<long>(bestAt) - static_cast<long>(kProbeStart);
}

}  // namespace

SongAccount accountSong(const Recording& recording, const std::vector<std::int16_t>& song, int songChannels) {
    SongAccount account;
    account.offset = songOffsetIn(recording, song, songChannels);
    if (!account.offset || recording.channels != 2) {
        account.offset.reset();
        return account;
    }
    const long offset = *account.offset;
    const std::size_t songFrames = song.size() / static_cast<std::size_t>(songChannels);

    // Walk the recording and the song side by side from the aligned start. Every sound recorded
    // must be the song's, in the song's order, exactly.
    const auto songFrame = [&](std::size_t f, int c) {
        return song[f * static_cast<std::size_t>(songChannels) + static_cast<std::size_t>(std::min(c, songChannels - 1))];
    };
    const auto recordedFrame = [&](std::size_t r, int c) { return recording.samples[r * 2 + static_cast<std::size_t>(c)]; };
    const auto matches = [&](std::size_t r, std::size_t f) {
        return recordedFrame(r, 0) == songFrame(f, 0) && recordedFrame(r, 1) == songFrame(f, 1);
    };
    const auto resumesAt = [&](std::size_t r, std::size_t f) {  // the song's next frames, from f on
        for (std::size_t k = 0; k < 16 && r + k < recording.frames() && f + k < songFrames; ++k) {
            if (!matches(r + k, f + k)) {
                return false;
            }
        }
        return true;
    };
    // The walk starts at the first sound: silence before it is no gap, and the song frames it
    // lacks were never heard rather than skipped.
    std::size_t r = static_cast<std::size_t>(std::max(0L, offset));
    while (r < recording.frames() && recordedFrame(r, 0) == 0 && recordedFrame(r, 1) == 0) {
        ++r;
    }
    std::size_t f = static_cast<std::size_t>(static_cast<long>(r) - offset);
    account.firstSongFrame = f;
    bool inGap = false;
    while (r < recording.frames() && f < songFrames) {
        if (matches(r, f)) {
            for (int c = 0; c < 2; ++c) {
                account.recorded[static_cast<std::size_t>(c)].push_back(recordedFrame(r, c));
                account.expected[static_cast<std::size_t>(c)].push_back(songFrame(f, c));
            }
            ++r, ++f, ++account.heard;
            inGap = false;
        } else if (recordedFrame(r, 0) == 0 && recordedFrame(r, 1) == 0) {
            account.glitches += inGap ? 0 : 1;
            inGap = true;
            ++account.gapFrames, ++r;
        } else {
            std::size_t next = f + 1;
            const std::size_t limit = std::min(songFrames, f + static_cast<std::size_t>(recording.rate / 2));
            while (next < limit && !resumesAt(r, next)) {
                ++next;
            }
            if (next == limit) {
                break;  // a sound that is not the song's, or not in the song's order
            }
            account.skippedFrames += next - f;
            ++account.glitches;
            f = next;
        }
    }
    account.endRecorded = r;
    account.endSong = f;
    for (std::size_t at = r; at < recording.frames(); ++at) {
        if (recordedFrame(at, 0) != 0 || recordedFrame(at, 1) != 0) {
            account.foreignAt = at;
            break;
        }
    }
    return account;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const double n = static_cast<double>(a.size());
    double meanA = 0, meanB = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        meanA += a[i] / n;
        meanB += b[i] / n;
    }
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - meanA) * (b[i] - meanB);
        aa += (a[i] - meanA) * (a[i] - meanA);
        bb += (b[i] - meanB) * (b[i] - meanB);
    }
    return aa == 0 || bb == 0 ? 0 : ab / std::sqrt(aa * bb);
}
