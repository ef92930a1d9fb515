// The song through a real sound server: the test command's PulseAudio. Each test plays into a null
// sink of its own (loaded for it, and made the default through PULSE_SINK) and records that sink's
// monitor with the tests' recorder, so what other tests play at the same time cannot mix into the
// recording.
#include "audio/music.h"
#include "audio/music_device.h"
#include "music_test_support.h"
#include "song_reading.h"
#include "wav_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;  // the rate and channels of the sinks, so the recording is exact

std::string commandOutput(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
            text.append(chunk, n);
        }
        pclose(pipe);
    }
    return text;
}

template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A null sink on the test command's PulseAudio for this test alone, unloaded at the end.
class PrivateSink {
public:
    PrivateSink() : name_("tessaloom_audio_" + std::to_string(getpid())) {
        std::istringstream reply(commandOutput("pactl load-module module-null-sink sink_name=" + name_ +
                                               " rate=44100 channels=2 2>/dev/null"));
        reply >> module_;
        std::istringstream sinks(commandOutput("pactl list short sinks"));
        for (std::string line; std::getline(sinks, line);) {
            std::istringstream fields(line);
            std::string index, name;
            fields >> index >> name;
            if (name == name_) {
                index_ = index;
            }
        }
    }
    ~PrivateSink() {
        if (!module_.empty()) {
            commandOutput("pactl unload-module " + module_);
        }
    }
    PrivateSink(const PrivateSink&) = delete;
    PrivateSink& operator=(const PrivateSink&) = delete;

    bool loaded() const { return !module_.empty() && !index_.empty(); }
    const std::string& name() const { return name_; }

    // The sample formats ("s16le 2ch 44100Hz") of the streams playing into this sink, as the server
    // has them. The short listing is tab-separated: index, sink, client, driver, sample format.
    std::vector<std::string> streamSampleFormats() const {
        std::vector<std::string> formats;
        std::istringstream list(commandOutput("pactl list short sink-inputs"));
        for (std::string line; std::getline(list, line);) {
            std::vector<std::string> fields;
            std::istringstream columns(line);
            for (std::string field; std::getline(columns, field, '\t');) {
                fields.push_back(field);
            }
            if (fields.size() >= 5 && fields[1] == index_) {
                formats.push_back(fields[4]);
            }
        }
        return formats;
    }

private:
    std::string name_;
    std::string module_;
    std::string index_;
};

// The tests' one recorder of a sink's monitor (tests/support/sound_server.py record), run beside
// the test: started once the sink's silence reaches it, and stopped by closing its input, when it
// writes the recording to `path`.
class MonitorRecorder {
public:
    MonitorRecorder(const std::string& sink, std::string path) : path_(std::move(path)) {
        int input[2], output[2];
        if (pipe2(input, O_CLOEXEC) != 0) {
            return;
        }
        if (pipe2(output, O_CLOEXEC) != 0) {
            close(input[0]);
            close(input[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        const std::string sinkOption = "--sink=" + sink;
        const char* const argv[] = {TESSALOOM_PYTHON, TESSALOOM_SOUND_SERVER, "record", path_.c_str(),
                                    sinkOption.c_str(), nullptr};
        if (posix_spawn(&pid_, TESSALOOM_PYTHON, &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        input_ = input[1];
        // "recording\n" once the sink's silence arrives; nothing if the recorder failed.
        std::string line;
        char c = 0;
        while (line.size() < 64 && read(output[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        close(output[0]);
        recording_ = pid_ > 0 && line == "recording";
    }
    ~MonitorRecorder() { stop(); }
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    bool running() const { return recording_; }

    // Ends the recording, which is then in the file.
    void stop() {
        if (input_ >= 0) {
            close(input_);
            input_ = -1;
        }
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

private:
    std::string path_;
    pid_t pid_ = -1;
    int input_ = -1;
    bool recording_ = false;
};

struct SinkCase {
    const char* name;
    int channels;
    double seconds;
    double heldFraction;  // below 1: the file is cut inside its sample data
    bool stopMidSong;
};

void PrintTo(const SinkCase& c, std::ostream* os) { *os << c.name; }

const SinkCase kSinkCases[] = {
    {"StereoSongToItsEndThenSilence", 2, 2.0, 1.0, false},
    {"MonoSongToItsEndThenSilence", 1, 1.5, 1.0, false},
    {"CutInsideSampleDataPlaysWhatItHoldsThenSilence", 2, 2.0, 0.5, false},
    {"StopMidSongEndsTheStreamAtOnce", 2, 4.0, 1.0, true},
};

class PlaybackThroughSoundServer : public testing::TestWithParam<SinkCase> {};

TEST_P(PlaybackThroughSoundServer, RecordingOfTheSinkMatchesTheSong) {
    const SinkCase& song = GetParam();
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under tools/with-test-servers.sh";
    PrivateSink sink;
    ASSERT_TRUE(sink.loaded()) << "could not load a null sink on the test PulseAudio";
    EnvironmentOverride defaultSink("PULSE_SINK", sink.name().c_str());

    const WavLayout layout{song.channels, kRate, SampleEncoding::signed16};
    const auto frames = static_cast<std::size_t>(song.seconds * kRate);
    const auto heldFrames = static_cast<std::size_t>(song.heldFraction * static_cast<double>(frames));
    const std::vector<float> signal = distinctiveSignal(frames, song.channels);
    const std::string data = encodeSamples(layout.encoding, signal);
    const std::size_t heldBytes = heldFrames * static_cast<std::size_t>(song.channels) * 2;

    SongFolder folder;
    folder.writeSong(wavFile(layout, data).substr(0, kWavHeaderBytes + heldBytes));
    const std::string recordingPath = (std::filesystem::current_path() / "recording.wav").string();
    MonitorRecorder recorder(sink.name(), recordingPath);
    ASSERT_TRUE(recorder.running()) << "the sink's monitor could not be recorded";

    int result = -1;
    const Printed printedByStart = printedBy([&] { result = startMusic(); });
    ASSERT_EQ(result, 0) << printedByStart.standardError;
    const auto started = Clock::now();
    EXPECT_EQ(playbackDevice.pContext->backend, ma_backend_pulseaudio);
    // The server's own view of the stream: the file's channel count and rate, no conversion.
    const std::string expectedSampleFormat = "s16le " + std::to_string(song.channels) + "ch 44100Hz";
    EXPECT_TRUE(waitUntil([&] { return !sink.streamSampleFormats().empty(); }, 3000ms));
    EXPECT_EQ(sink.streamSampleFormats(), std::vector<std::string>{expectedSampleFormat});

    // The server holds the first buffers for about a second before it plays in real time.
    const auto stall = 1500ms;
    const auto songTime = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(heldFrames) / kRate));
    // Two seconds past the song's end and two more for the breaks a loaded machine puts in.
    std::this_thread::sleep_until(started + stall + (song.stopMidSong ? songTime / 4 : songTime + 4000ms));
    EXPECT_EQ(ma_device_get_state(&playbackDevice), ma_device_state_started);
    const Printed printedByStop = printedBy(stopMusic);
    EXPECT_EQ(sink.streamSampleFormats(), std::vector<std::string>{}) << "the stream outlived stopMusic";
    std::this_thread::sleep_for(300ms);
    recorder.stop();
    for (const Printed& printed : {printedByStart, printedByStop}) {
        EXPECT_EQ(printed.standardOutput, "");
        EXPECT_EQ(printed.standardError, "");
    }

    // The checker reads only a 16-bit stereo recording at the sinks' rate. On a busy machine the
    // server may put in silence or drop late frames; the reading allows both, as long as every
    // sound recorded is the song's, in the song's order, exactly, each channel on its own (a
    // swapped or mixed pair of channels is not the song at all).
    const SongReading reading = readSong(recordingPath, "resources/song-150bpm.wav");
    ASSERT_EQ(reading.exitStatus, 0) << reading.output;
    const auto field = [&](std::string_view name) { return reading.number(name); };
    const auto heardFrom = field("first");
    ASSERT_TRUE(heardFrom.has_value()) << "the song is not in the recording: " << reading.output;
    const long heard = field("heard").value_or(0), recordedFrames = field("frames").value_or(0);
    const long songEnd = field("end").value_or(0), endRecorded = field("end_at").value_or(0);
    const long skipped = field("skipped").value_or(0);
    ASSERT_GT(heard, kRate / 4) << "the song is not in the recording";
    RecordProperty("frames_heard_exactly", std::to_string(heard));
    RecordProperty("frames_missing_at_the_start", std::to_string(*heardFrom));
    RecordProperty("breaks", std::to_string(field("gap_frames").value_or(0)) + " frames of silence put in, " +
                                 std::to_string(skipped) + " frames skipped");
    EXPECT_LE(skipped, static_cast<long>(heldFrames / 10)) << "too much of the song was lost";
    EXPECT_LE(field("largest_jump").value_or(0), kRate / 2) << "more than half a second passed over at once";
    EXPECT_EQ(field("replayed"), 0L) << "part of the song heard twice";
    RecordProperty("recorded_frames_after_the_last_heard", std::to_string(recordedFrames - endRecorded));
    EXPECT_FALSE(field("foreign_at").has_value())
        << "a sound that is not the song's: recorded frame " << endRecorded << ", song frame " << songEnd;

    if (song.stopMidSong) {
        EXPECT_LT(songEnd, static_cast<long>(heldFrames * 3 / 4)) << "the song went on after stopMusic";
    } else {
        // All of the song but the recording's possibly missing first milliseconds, then silence
        // while the stream still runs.
        EXPECT_EQ(songEnd, static_cast<long>(heldFrames)) << "the song was not heard to its end";
        EXPECT_LE(*heardFrom, kRate / 50);
        EXPECT_GE(recordedFrames - endRecorded, kRate / 2) << "too little recorded after the song's end";
    }
}

INSTANTIATE_TEST_SUITE_P(Songs, PlaybackThroughSoundServer, testing::ValuesIn(kSinkCases),
                         [](const testing::TestParamInfo<SinkCase>& song) { return song.param.name; });

}  // namespace
