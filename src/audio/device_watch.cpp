#include "audio/device_watch.h"

#include "audio/music.h"
#include "audio/music_device.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Frames read through any device that has a decoder, which only the current device has.
std::atomic<std::uint64_t> framesRead{0};

bool ownsItsObjects(const Playback& playback) { return playback.device != &playbackDevice; }

// Device first: its thread reads the decoder until the device is released.
void release(const Playback& playback) {
    // Stopping wakes the device's thread even when its server has gone quiet, so that the
    // release does not wait for a request that will never come.
    ma_device_stop(playback.device);
    ma_device_uninit(playback.device);
    ma_decoder_uninit(playback.decoder);
    if (ownsItsObjects(playback)) {
        delete playback.device;
        delete playback.decoder;
    }
}

// A playing device is asked for frames every few tens of milliseconds, and at least once a
// period; a busy machine was seen to hold them back for up to 0.4 s (docs/benchmarks.md).
constexpr auto kLostAfter = 1000ms;
// A sound server may hold a new stream's first buffers before it plays (a freshly loaded
// PulseAudio null sink, up to 2 s), so a device is judged on this until it is first asked again.
constexpr auto kLostBeforeFirstRequest = 4000ms;
constexpr auto kLook = 50ms;         // between two looks at the progress
constexpr auto kRetryEvery = 250ms;  // between attempts to open a device while there is none

// The sound device keeps real time whatever the program's clock is made to do: the tests run
// that clock fast, or hold it, with libfaketime, which reaches the C library's clock and sleeps.
// On Linux the watch asks the kernel directly.
#ifdef __linux__
Clock::duration realNow() {
    timespec now{};
    syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void realSleep(std::chrono::milliseconds length) {
    const timespec wanted{static_cast<time_t>(length.count() / 1000), static_cast<long>(length.count() % 1000) * 1000000};
    syscall(SYS_nanosleep, &wanted, nullptr);
}
#else
Clock::duration realNow() { return Clock::now().time_since_epoch(); }
void realSleep(std::chrono::milliseconds length) { std::this_thread::sleep_for(length); }
#endif

struct Watch {
    Playback current;  // the watch thread's alone once it runs
    ma_backend backend;
    Clock::time_point songStart;  // by the program's clock, which the pictures follow
    std::string path;             // a copy: the thread may outlive the program's globals at exit
    std::atomic<bool> stopAsked{false};
    std::atomic<bool> released{false};
};

std::shared_ptr<Watch> watch;
// Never destroyed: the window system's libraries may end the process with exit() while the watch
// runs, and the destructor of a thread not yet joined would then end it with std::terminate.
std::thread& watchThread = *new std::thread;

// Devices left behind, with their decoders. Their threads may be stuck inside the library for
// good, or come back and read their decoders at any moment, so neither is ever released; they
// are listed here, on a list that is never freed either, so that they stay reachable to the end.
std::vector<Playback>* const leftBehind = new std::vector<Playback>;

// Takes the decoder away from the device (its callback plays silence from then on) and leaves
// both for the rest of the run. Only the watch thread calls it.
void abandon(const Playback& playback) {
    __atomic_store_n(&playback.device->pUserData, nullptr, __ATOMIC_RELEASE);  // as the callback reads it
    leftBehind->push_back(playback);
}

// How long `device` may go without being asked for frames before it counts as lost.
Clock::duration lostAfter(const ma_device& device) {
    const auto period = std::chrono::duration<double>(static_cast<double>(device.playback.internalPeriodSizeInFrames) /
                                                      device.playback.internalSampleRate);
    return std::max<Clock::duration>(kLostAfter, std::chrono::duration_cast<Clock::duration>(2 * period));
}

// The song's frame now, as if it had played on from its start without a break; its end at most.
ma_uint64 songFrameNow(ma_decoder& decoder, Clock::time_point songStart) {
    const double seconds = std::chrono::duration<double>(Clock::now() - songStart).count();
    auto frame = static_cast<ma_uint64>(seconds * decoder.outputSampleRate);
    ma_uint64 length = 0;
    if (ma_decoder_get_length_in_pcm_frames(&decoder, &length) == MA_SUCCESS && frame > length) {
        frame = length;
    }
    return frame;
}

// A new decoder and device for the song on the watch's backend, started where the pictures are;
// none if any step fails. Can block for as long as the sound server does not answer.
Playback openPlayback(const Watch& w) {
    auto decoder = std::make_unique<ma_decoder>();
    if (ma_decoder_init_file(w.path.c_str(), NULL, decoder.get()) != MA_SUCCESS) {
        return {};
    }
    auto device = std::make_unique<ma_device>();
    ma_device_config config = songDeviceConfig(*decoder);
    // ALSA's default device by its name. Unnamed, the library would go on to the first card's own
    // devices whenever the default fails, as it does while its server is away, and ALSA writes a
    // page of complaints on standard error for each of them.
    ma_device_id alsaDefault{};
    if (w.backend == ma_backend_alsa) {
        std::strncpy(alsaDefault.alsa, "default", sizeof alsaDefault.alsa - 1);
        config.playback.pDeviceID = &alsaDefault;
    }
    ma_backend backend = w.backend;
    if (ma_device_init_ex(&backend, 1, NULL, &config, device.get()) != MA_SUCCESS) {
        ma_decoder_uninit(decoder.get());
        return {};
    }
    // After the slow part, and before the device's thread may read the decoder.
    ma_decoder_seek_to_pcm_frame(decoder.get(), songFrameNow(*decoder, w.songStart));
    if (ma_device_start(device.get()) != MA_SUCCESS) {
        ma_device_uninit(device.get());
        ma_decoder_uninit(decoder.get());
        return {};
    }
    return {device.release(), decoder.release()};
}

void watchOver(std::shared_ptr<Watch> w) {
    // A PulseAudio device (PipeWire's too) and an ALSA device (PipeWire's ALSA plugin, or a
    // card) are lost without a word from the library, their threads at times waiting for ever.
    // WASAPI follows the default device by itself and, under Wine on a busy machine, leaves
    // seconds between requests; a null device is never lost. Those are only released at the end.
    const bool replaces = w->backend == ma_backend_pulseaudio || w->backend == ma_backend_alsa;
    std::uint64_t seen = framesRead.load(std::memory_order_relaxed);
    Clock::duration deadline = realNow() + kLostBeforeFirstRequest;
    Clock::duration lastAttempt{};
    while (!w->stopAsked.load()) {
        realSleep(kLook);
        if (!replaces) {
            continue;
        }
        const Clock::duration now = realNow();
        if (const std::uint64_t count = framesRead.load(std::memory_order_relaxed); count != seen) {
            seen = count;
            deadline = now + (w->current.device != nullptr ? lostAfter(*w->current.device) : kLostAfter);
            continue;
        }
        if (w->current.device != nullptr) {
            if (now < deadline) {
                continue;
            }
            // A device whose thread stopped it (its server went away) is idle and can be released;
            // one whose thread waits inside the library for good cannot.
            if (ma_device_get_state(w->current.device) == ma_device_state_stopped) {
                release(w->current);
            } else {
                abandon(w->current);
            }
            w->current = {};
            reportStoppedResponding();
        }
        if (now - lastAttempt < kRetryEvery || w->stopAsked.load()) {
            continue;
        }
        lastAttempt = now;
        if (const Playback next = openPlayback(*w); next.device != nullptr) {
            w->current = next;
            seen = framesRead.load(std::memory_order_relaxed);
            deadline = realNow() + kLostBeforeFirstRequest;
        }
    }
    if (w->current.device != nullptr) {
        release(w->current);
    }
    w->released.store(true);
}

}  // namespace

void noteFramesRead(ma_uint32 frameCount) {
    framesRead.fetch_add(frameCount, std::memory_order_relaxed);
}

void startDeviceWatch(Playback first, std::chrono::steady_clock::time_point songStart) {
    watch = std::make_shared<Watch>();
    watch->current = first;
    watch->backend = first.device->pContext->backend;
    watch->songStart = songStart;
    watch->path = songPath;
    watchThread = std::thread(watchOver, watch);
}

bool stopDeviceWatch(std::chrono::milliseconds wait) {
    if (watch == nullptr) {
        return true;  // never started, or ended already
    }
    watch->stopAsked.store(true);
    const Clock::duration deadline = realNow() + wait;
    while (!watch->released.load() && realNow() < deadline) {
        realSleep(5ms);
    }
    const bool released = watch->released.load();
    if (released) {
        watchThread.join();
    } else {
        watchThread.detach();  // it keeps its own share of the watch
    }
    watch.reset();
    return released;
}
