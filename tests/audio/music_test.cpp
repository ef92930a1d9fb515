// startMusic, audioDataCallback and stopMusic on the real miniaudio: the load failures, every WAV
// format the piece may be given, the callback's conduct on the device's own thread and called
// directly, and the device failures, forced through the test program's wraps. These run with no
// sound server, so the device is miniaudio's null backend, which plays in real time.
#include "audio/music.h"
#include "audio/music_device.h"
#include "miniaudio_wraps.h"
#include "music_test_support.h"
#include "thread_watch.h"
#include "wav_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string kLoadFailureLine = "Could not load file: resources/song-150bpm.wav\n";

std::string wholeSong(const WavLayout& layout, std::size_t frames) {
    return wavFile(layout, encodeSamples(layout.encoding, distinctiveSignal(frames, layout.channels)));
}

// ---------------------------------------------------------------------------------------------

struct UnreadableSong {
    const char* name;
    bool exists;
    std::string bytes;
};

TEST(SongLoadFailure, PrintsThePathOnStandardErrorAndReturnsMinusTwo) {
    const std::string valid = wholeSong({2, 44100, SampleEncoding::signed16}, 4410);
    const UnreadableSong cases[] = {
        {"missing", false, {}},
        {"not audio", true, "Tessaloom plays a song; this text is not one.\n"},
        {"empty", true, {}},
        {"WAV cut after the RIFF header", true, valid.substr(0, 12)},
        {"WAV cut inside the format chunk", true, valid.substr(0, 30)},
        {"WAV cut inside the data chunk's header", true, valid.substr(0, 40)},
    };
    for (const UnreadableSong& song : cases) {
        SCOPED_TRACE(song.name);
        SongFolder folder;
        if (song.exists) {
            folder.writeSong(song.bytes);
        }
        int result = 0;
        const Printed printed = printedBy([&] { result = startMusic(); });
        EXPECT_EQ(result, -2);
        EXPECT_EQ(printed.standardError, kLoadFailureLine);
        EXPECT_EQ(printed.standardOutput, "");
    }
}

// ---------------------------------------------------------------------------------------------

struct SongFormat {
    const char* name;
    WavLayout layout;
    double seconds;
    // Bytes of sample data the file really holds, when its header promises more: a file cut
    // inside its sample data. 0 = all of it.
    std::size_t heldDataBytes = 0;
    bool chunkAfterData = false;
};

void PrintTo(const SongFormat& c, std::ostream* os) { *os << c.name; }

const SongFormat kSongFormats[] = {
    {"Mono_U8_22050", {1, 22050, SampleEncoding::unsigned8}, 0.2},
    {"Stereo_U8_44100", {2, 44100, SampleEncoding::unsigned8}, 0.2},
    {"Mono_S16_44100", {1, 44100, SampleEncoding::signed16}, 0.2},
    {"Stereo_S16_48000", {2, 48000, SampleEncoding::signed16}, 0.2},
    {"Mono_S24_96000", {1, 96000, SampleEncoding::signed24}, 0.2},
    {"Stereo_S24_48000", {2, 48000, SampleEncoding::signed24}, 0.2},
    {"Mono_F32_48000", {1, 48000, SampleEncoding::float32}, 0.2},
    {"Stereo_F32_96000", {2, 96000, SampleEncoding::float32}, 0.2},
    // The cut falls inside a frame, so the file's last bytes are not a whole frame.
    {"Stereo_S16_44100_CutInsideSampleData", {2, 44100, SampleEncoding::signed16}, 0.4, 4 * 4410 + 3},
    {"Mono_F32_22050_CutInsideSampleData", {1, 22050, SampleEncoding::float32}, 0.4, 4 * 2205 + 2},
    // Another chunk's bytes after the samples must never be played as samples.
    {"Stereo_S16_44100_ChunkAfterData", {2, 44100, SampleEncoding::signed16}, 0.2, 0, true},
};

class PlaybackWithoutSoundServer : public testing::TestWithParam<SongFormat> {};

// The device plays the file's own format unconverted, to the end of what the file holds, and then
// keeps running on silence: the read at the end leaves the rest of the library's cleared buffer
// alone. Nothing is printed on the way.
TEST_P(PlaybackWithoutSoundServer, OpensTheFilesOwnFormatAndPlaysToItsEndThenSilence) {
    const SongFormat& song = GetParam();
    const WavLayout& layout = song.layout;
    const auto frames = static_cast<std::size_t>(song.seconds * layout.sampleRate);
    const std::string data = encodeSamples(layout.encoding, distinctiveSignal(frames, layout.channels));
    const std::size_t heldBytes = song.heldDataBytes != 0 ? song.heldDataBytes : data.size();
    const std::size_t frameBytes = static_cast<std::size_t>(layout.channels * bytesPerSample(layout.encoding));
    const std::size_t heldFrames = heldBytes / frameBytes;

    SongFolder folder;
    const std::string trailer = song.chunkAfterData ? std::string(512, '\x7f') : std::string();
    const std::string file = wavFile(layout, data, static_cast<std::uint32_t>(data.size()), trailer);
    folder.writeSong(file.substr(0, kWavHeaderBytes + heldBytes) + file.substr(kWavHeaderBytes + data.size()));

    EnvironmentOverride noSoundServer("PULSE_SERVER", nullptr);
    int started = -1;
    const Printed printedByStart = printedBy([&] { started = startMusic(); });
    ASSERT_EQ(started, 0) << printedByStart.standardError;
    EXPECT_EQ(playbackDevice.pContext->backend, ma_backend_null);
    EXPECT_EQ(playbackDevice.type, ma_device_type_playback);
    EXPECT_EQ(playbackDevice.playback.format, decodedFormat(layout.encoding));
    EXPECT_EQ(playbackDevice.playback.channels, static_cast<ma_uint32>(layout.channels));
    EXPECT_EQ(playbackDevice.sampleRate, static_cast<ma_uint32>(layout.sampleRate));
    EXPECT_EQ(playbackDevice.pUserData, &songDecoder);
    EXPECT_FALSE(playbackDevice.noPreSilencedOutputBuffer);

    std::this_thread::sleep_for(std::chrono::duration<double>(song.seconds) + 300ms);
    EXPECT_EQ(ma_device_get_state(&playbackDevice), ma_device_state_started) << "the device stopped at the song's end";

    // Stopped, the device no longer calls back, so the decoder is the test's to read.
    ASSERT_EQ(ma_device_stop(&playbackDevice), MA_SUCCESS);
    ma_uint64 cursor = 0;
    ASSERT_EQ(ma_decoder_get_cursor_in_pcm_frames(&songDecoder, &cursor), MA_SUCCESS);
    EXPECT_EQ(cursor, heldFrames) << "the device did not play the song to its end";

    // Everything the callback writes is the file's own bytes, and it writes nothing past them.
    ASSERT_EQ(ma_decoder_seek_to_pcm_frame(&songDecoder, 0), MA_SUCCESS);
    const unsigned char untouched = 0xA5;
    const std::size_t askedFrames = heldFrames + 256;
    std::string buffer(askedFrames * frameBytes, static_cast<char>(untouched));
    audioDataCallback(&playbackDevice, buffer.data(), nullptr, static_cast<ma_uint32>(askedFrames));
    EXPECT_EQ(buffer.substr(0, heldBytes), data.substr(0, heldBytes));
    EXPECT_EQ(buffer.substr(heldBytes), std::string(buffer.size() - heldBytes, static_cast<char>(untouched)));

    const Printed printedByStop = printedBy(stopMusic);
    for (const Printed& printed : {printedByStart, printedByStop}) {
        EXPECT_EQ(printed.standardOutput, "");
        EXPECT_EQ(linesNotFromBackendProbes(printed.standardError), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PlaybackWithoutSoundServer, testing::ValuesIn(kSongFormats),
                         [](const testing::TestParamInfo<SongFormat>& song) { return song.param.name; });

// ---------------------------------------------------------------------------------------------

// The watch itself must see what another thread does, or the zero counts below would prove nothing.
TEST(AudioThreadConduct, TheWatchCountsAnotherThreadsAllocationsAndLocks) {
    std::mutex mutex;
    armThreadWatch();
    std::thread([&] {
        const std::lock_guard lock(mutex);
        std::vector<int> allocated(16);
        allocated[0] = 1;
    }).join();
    const ThreadWatchCounts counts = disarmThreadWatch();
    EXPECT_GE(counts.allocations, 1u);
    EXPECT_GE(counts.mutexLocks, 1u);
}

// On the device's own thread, through the middle of the song and past its end, the callback
// neither allocates, nor locks, nor writes to the standard streams.
TEST(AudioThreadConduct, TheCallbackAllocatesLocksAndPrintsNothing) {
    const WavLayout layout{2, 44100, SampleEncoding::signed16};
    const std::size_t frames = 44100 * 3 / 10;
    SongFolder folder;
    folder.writeSong(wholeSong(layout, frames));
    EnvironmentOverride noSoundServer("PULSE_SERVER", nullptr);
    int started = 0;
    printedBy([&] { started = startMusic(); });  // the backend probes' complaints
    ASSERT_EQ(started, 0);
    ASSERT_EQ(playbackDevice.pContext->backend, ma_backend_null);
    // The device thread's own start-up hand-shake (an event signal) may still be under way.
    std::this_thread::sleep_for(50ms);

    ThreadWatchCounts counts{};
    const Printed printed = printedBy([&] {
        armThreadWatch();
        std::this_thread::sleep_for(600ms);  // the rest of the song and as long again of silence
        counts = disarmThreadWatch();
    });
    ASSERT_EQ(ma_device_stop(&playbackDevice), MA_SUCCESS);
    ma_uint64 cursor = 0;
    ma_decoder_get_cursor_in_pcm_frames(&songDecoder, &cursor);
    stopMusic();

    EXPECT_EQ(cursor, frames) << "the callback did not run through the song while watched";
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.mutexLocks, 0u);
    EXPECT_EQ(printed.standardOutput, "");
    EXPECT_EQ(printed.standardError, "");
}

// ---------------------------------------------------------------------------------------------

// The first frame at which two buffers of whole frames differ, or their length in frames.
std::size_t firstDifferentFrame(const std::string& a, const std::string& b, std::size_t frameBytes) {
    const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first;
    return static_cast<std::size_t>(at - a.begin()) / frameBytes;
}

// Straight from the decoder's cursor into the buffer, exactly the frames asked for and nothing
// past them, call after call mid-song, in each sample format; nothing at all with no decoder.
TEST(AudioDataCallback, WritesExactlyTheFramesAskedForFromTheDecodersCursor) {
    const WavLayout layouts[] = {
        {2, 44100, SampleEncoding::signed16},
        {1, 48000, SampleEncoding::float32},
        {2, 48000, SampleEncoding::signed24},
        {1, 22050, SampleEncoding::unsigned8},
    };
    // Several calls of the sizes a device asks for, down to a single frame: 769 frames in all.
    const ma_uint32 frameCounts[] = {441, 1, 7, 64, 256};
    const char untouched = static_cast<char>(0xA5);
    for (const WavLayout& layout : layouts) {
        SCOPED_TRACE(std::to_string(layout.channels) + " channels, " + std::to_string(bytesPerSample(layout.encoding)) +
                     " bytes a sample");
        const std::size_t frames = static_cast<std::size_t>(layout.sampleRate) / 4;
        const std::string data = encodeSamples(layout.encoding, distinctiveSignal(frames, layout.channels));
        const std::size_t frameBytes = static_cast<std::size_t>(layout.channels * bytesPerSample(layout.encoding));
        SongFolder folder;
        folder.writeSong(wavFile(layout, data));
        ma_decoder decoder;
        ASSERT_EQ(ma_decoder_init_file(songPath.c_str(), nullptr, &decoder), MA_SUCCESS);
        // The callback reads nothing of the device but its user data.
        const auto device = std::make_unique<ma_device>();
        device->pUserData = &decoder;

        ma_uint64 cursor = frames / 2;
        ASSERT_EQ(ma_decoder_seek_to_pcm_frame(&decoder, cursor), MA_SUCCESS);
        for (const ma_uint32 count : frameCounts) {
            SCOPED_TRACE("a call for " + std::to_string(count) + " frames at frame " + std::to_string(cursor));
            const std::size_t bytes = count * frameBytes;
            std::string buffer(bytes + 8 * frameBytes, untouched);
            audioDataCallback(device.get(), buffer.data(), nullptr, count);
            const std::string expected = data.substr(cursor * frameBytes, bytes) + std::string(8 * frameBytes, untouched);
            EXPECT_EQ(firstDifferentFrame(buffer, expected, frameBytes), count + 8) << "of " << count << " + 8 frames";
            ma_uint64 after = 0;
            ASSERT_EQ(ma_decoder_get_cursor_in_pcm_frames(&decoder, &after), MA_SUCCESS);
            EXPECT_EQ(after, cursor + count);
            cursor += count;
        }

        device->pUserData = nullptr;
        std::string buffer(64 * frameBytes, untouched);
        audioDataCallback(device.get(), buffer.data(), nullptr, 64);
        EXPECT_EQ(buffer, std::string(64 * frameBytes, untouched)) << "written with no decoder";
        ma_uint64 after = 0;
        ma_decoder_get_cursor_in_pcm_frames(&decoder, &after);
        EXPECT_EQ(after, cursor) << "the decoder was read through a device whose user data is null";
        ma_decoder_uninit(&decoder);
    }
}

// ---------------------------------------------------------------------------------------------

// The device failures no machine gives on demand, forced at the library's door: the line, the
// code, and what is released in which order (the device's thread may read the decoder until the
// device is gone, so the device always goes first).
TEST(PlaybackDeviceFailure, NoDeviceReleasesTheDecoderAndReturnsMinusThree) {
    SongFolder folder;
    folder.writeSong(wholeSong({2, 44100, SampleEncoding::signed16}, 4410));
    MiniaudioCallWatch watch;
    watch.failDeviceInit(MA_NO_BACKEND);
    int result = 0;
    const Printed printed = printedBy([&] { result = startMusic(); });
    EXPECT_EQ(result, -3);
    EXPECT_EQ(printed.standardError, "Failed to open playback device.\n");
    EXPECT_EQ(printed.standardOutput, "");
    EXPECT_EQ(watch.calls(), (std::vector<std::string>{"ma_device_init(playbackDevice)", "ma_decoder_uninit(songDecoder)"}));
}

TEST(PlaybackDeviceFailure, DeviceThatWillNotStartReleasesDeviceThenDecoderAndReturnsMinusFour) {
    SongFolder folder;
    folder.writeSong(wholeSong({2, 44100, SampleEncoding::signed16}, 4410));
    EnvironmentOverride noSoundServer("PULSE_SERVER", nullptr);
    MiniaudioCallWatch watch;
    watch.failDeviceStart(MA_FAILED_TO_START_BACKEND_DEVICE);
    int result = 0;
    const Printed printed = printedBy([&] { result = startMusic(); });
    EXPECT_EQ(result, -4);
    // The null backend's device really opens, after the other backends' probes had their say.
    EXPECT_EQ(linesNotFromBackendProbes(printed.standardError), std::vector<std::string>{"Failed to start playback device."});
    EXPECT_TRUE(("\n" + printed.standardError).ends_with("\nFailed to start playback device.\n")) << printed.standardError;
    EXPECT_EQ(printed.standardOutput, "");
    EXPECT_EQ(watch.calls(), (std::vector<std::string>{"ma_device_init(playbackDevice)", "ma_device_start(playbackDevice)",
                                                       "ma_device_uninit(playbackDevice)", "ma_decoder_uninit(songDecoder)"}));
}

TEST(StopMusic, ReleasesTheDeviceBeforeTheDecoder) {
    SongFolder folder;
    folder.writeSong(wholeSong({2, 44100, SampleEncoding::signed16}, 4410));
    EnvironmentOverride noSoundServer("PULSE_SERVER", nullptr);
    MiniaudioCallWatch watch;
    int result = -1;
    printedBy([&] { result = startMusic(); });  // the backend probes' complaints
    ASSERT_EQ(result, 0);
    const Printed printed = printedBy(stopMusic);
    EXPECT_EQ(printed.standardOutput, "");
    EXPECT_EQ(linesNotFromBackendProbes(printed.standardError), std::vector<std::string>{});
    EXPECT_EQ(watch.calls(), (std::vector<std::string>{"ma_device_init(playbackDevice)", "ma_device_start(playbackDevice)",
                                                       "ma_device_uninit(playbackDevice)", "ma_decoder_uninit(songDecoder)"}));
}

}  // namespace
