#include "audio/music.h"
#include "audio/device_watch.h"
#include "audio/music_device.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#ifdef _WIN32
#include <windows.h>  // TerminateProcess; mingw's C++ library has defined NOMINMAX already
#endif

ma_decoder songDecoder;
ma_device playbackDevice;

const std::string songPath = "resources/song-150bpm.wav";

namespace {

// How long stopMusic waits for the device to be released (it takes some 10 to 200 ms).
constexpr std::chrono::milliseconds kReleaseWait{500};

// exit() while the song plays: Xlib calls it when the X server goes away or refuses a request,
// as other libraries may. The device and its decoder go first, as at the end of the piece, so
// that the program's and the libraries' clean-up never runs beside a device's thread; a device
// that does not let itself be released ends the process at once with the code exit() was given.
#if defined(__GLIBC__)
void stopMusicAtExit(int code, void* /*unused*/) {
    if (!stopMusic()) {
        endLeavingSound(code);
    }
}
void stopMusicOnExit() { on_exit(stopMusicAtExit, nullptr); }
#else
// Handlers are not told the code here: what the C library's own failures end with.
void stopMusicAtExit() {
    if (!stopMusic()) {
        endLeavingSound(EXIT_FAILURE);
    }
}
void stopMusicOnExit() { std::atexit(stopMusicAtExit); }
#endif

}  // namespace

ma_device_config songDeviceConfig(ma_decoder& decoder) {
    ma_device_config config = ma_device_config_init(ma_device_type_playback);
    config.playback.format = decoder.outputFormat;
    config.playback.channels = decoder.outputChannels;
    config.sampleRate = decoder.outputSampleRate;
    config.dataCallback = audioDataCallback;
    config.pUserData = &decoder;
#ifdef __linux__
    // Windows keeps the library's buffer: the song under Wine on a busy machine came out no
    // better with this one, and its device's stop waits for the whole buffer to play.
    // The largest buffer a PulseAudio or PipeWire server can be asked for: it plays nothing until
    // it holds nearly all of it (PipeWire) or half (PulseAudio), and the library hands it only one
    // block of at most 64 KiB when the device starts. The library's default (25 ms) lets a busy
    // machine break the song up (docs/benchmarks.md).
    constexpr ma_uint32 kBufferBytes = 64 * 1024;
    config.periodSizeInFrames = kBufferBytes / ma_get_bytes_per_frame(decoder.outputFormat, decoder.outputChannels);
    // Called whenever the server asks rather than in whole periods, so that the device watch sees
    // progress every few tens of milliseconds.
    config.noFixedSizedCallback = MA_TRUE;
#endif
    return config;
}

int startMusic() {
    // No decoder configuration: the file's own format, channels and rate come out unconverted.
    if (ma_decoder_init_file(songPath.c_str(), NULL, &songDecoder) != MA_SUCCESS) {
        std::cerr << "Could not load file: " << songPath << std::endl;
        return -2;
    }

    const ma_device_config config = songDeviceConfig(songDecoder);
    // A null context: the library's default backend order, which ends in its silent null backend.
    if (ma_device_init(NULL, &config, &playbackDevice) != MA_SUCCESS) {
        std::cerr << "Failed to open playback device." << std::endl;
        ma_decoder_uninit(&songDecoder);
        return -3;
    }

    // Taken as a device that replaces this one takes its place in the song: just before it starts.
    const auto songStart = std::chrono::steady_clock::now();
    if (ma_device_start(&playbackDevice) != MA_SUCCESS) {
        std::cerr << "Failed to start playback device." << std::endl;
        ma_device_uninit(&playbackDevice);
        ma_decoder_uninit(&songDecoder);
        return -4;
    }

    startDeviceWatch({&playbackDevice, &songDecoder}, songStart);
    // Once, however often the music is started.
    [[maybe_unused]] static const bool releasedOnExit = (stopMusicOnExit(), true);
    return 0;
}

// Runs on the device's thread. The library has already cleared the buffer, so whatever the read
// leaves unwritten (after the song's end, or with no decoder) goes out as silence. The device
// watch takes the decoder away, from its own thread, from a device it has left.
void audioDataCallback(ma_device* device, void* output, const void* input, ma_uint32 frameCount) {
    (void)input;
    // An atomic read (the compiler's builtin: not every standard library here has atomic_ref).
    ma_decoder* decoder = static_cast<ma_decoder*>(__atomic_load_n(&device->pUserData, __ATOMIC_ACQUIRE));
    if (decoder == NULL) {
        return;
    }
    ma_decoder_read_pcm_frames(decoder, output, frameCount, NULL);
    noteFramesRead(frameCount);
}

bool stopMusic() {
    // The device goes first, then its decoder, on the watch's thread: a device whose sound server
    // hangs may never come back from its release, and then both are left to the operating system.
    if (!stopDeviceWatch(kReleaseWait)) {
        reportStoppedResponding();
        return false;
    }
    return true;
}

void endLeavingSound(int code) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
#ifdef _WIN32
    // Even _Exit would let the system run the sound libraries' detach code beside that thread.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
#endif
    std::_Exit(code);
}

void reportStoppedResponding() {
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true)) {
        std::cerr << "Playback device stopped responding." << std::endl;
    }
}
