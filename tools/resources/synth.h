// A small synthesiser for the song: band-limited oscillators, envelopes, a state-variable
// filter, seeded noise and two effects (a ping-pong delay and a plate-like reverb).
// All times are in seconds or samples at kSampleRate; levels are linear, 1 = full scale.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kSampleRate = 44100;

// Two channels of float samples of equal length.
struct StereoBuffer {
    std::vector<float> left;
    std::vector<float> right;
    explicit StereoBuffer(size_t frames) : left(frames, 0.0f), right(frames, 0.0f) {}
    size_t frames() const { return left.size(); }
    // Adds `value` at `frame` panned by `pan` (-1 left .. +1 right); ignores frames past the end.
    void add(size_t frame, float value, float pan) {
        if (frame >= left.size())
            return;
        left[frame] += value * (1.0f - pan) * 0.5f;
        right[frame] += value * (1.0f + pan) * 0.5f;
    }
    // Adds `other` times `gain` frame by frame.
    void mix(const StereoBuffer& other, float gain);
};

// Frequency in Hz of a MIDI note number (69 = A4 = 440 Hz).
float noteFrequency(float midi);

// Attack-decay-sustain-release level at `t` seconds after note-on, released at `held` seconds.
struct Adsr {
    float attack, decay, sustain, release;
    float level(float t, float held) const;
    float length(float held) const { return held + release; }
};

// Corrects the step of a saw or square at phase `t` where the jump is smeared over one sample.
inline float polyBlep(double t, double dt) {
    if (t < dt) {
        double x = t / dt;
        return static_cast<float>(x + x - x * x - 1.0);
    }
    if (t > 1.0 - dt) {
        double x = (t - 1.0) / dt;
        return static_cast<float>(x * x + x + x + 1.0);
    }
    return 0.0f;
}

// Phase accumulator with band-limited (polyBLEP) saw and square shapes. Inline: the
// instruments call these once per voice per sample.
struct Oscillator {
    double phase = 0.0;  // 0..1

    float saw(float frequency) {
        double dt = frequency / static_cast<double>(kSampleRate);
        float value = static_cast<float>(2.0 * phase - 1.0) - polyBlep(phase, dt);
        advance(dt);
        return value;
    }
    float square(float frequency) {
        double dt = frequency / static_cast<double>(kSampleRate);
        double half = phase < 0.5 ? phase + 0.5 : phase - 0.5;
        float value = (phase < 0.5 ? 1.0f : -1.0f) + polyBlep(phase, dt) - polyBlep(half, dt);
        advance(dt);
        return value;
    }
    float sine(float frequency) {
        float value = static_cast<float>(std::sin(6.283185307179586 * phase));
        advance(frequency / static_cast<double>(kSampleRate));
        return value;
    }
    void advance(double dt) {
        phase += dt;
        if (phase >= 1.0)
            phase -= 1.0;
    }
};

// Zero-delay-feedback state-variable filter; set the cutoff, then feed one sample at a time.
struct Filter {
    float g = 0.0f, k = 1.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float ic1 = 0.0f, ic2 = 0.0f;
    float low = 0.0f, band = 0.0f, high = 0.0f;
    void set(float cutoffHz, float resonance);  // resonance 0.5 (soft) .. 10 (ringing)
    void process(float input) {
        float v3 = input - ic2;
        float v1 = a1 * ic1 + a2 * v3;
        float v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0f * v1 - ic1;
        ic2 = 2.0f * v2 - ic2;
        low = v2;
        band = v1;
        high = input - k * v1 - v2;
    }
};

// White noise in [-1, 1) from a 32-bit linear congruential generator.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed * 2654435761u + 1u) {}
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }
};

// Stereo echo that bounces between the channels, its repeats darkened by a low-pass.
void applyPingPongDelay(StereoBuffer& buffer, size_t delayFrames, float feedback, float wet);

// One source feeding the reverb, and how much of it.
struct ReverbSend {
    const StereoBuffer* source;
    float level;
};

// Dense diffuse reverb (parallel feedback combs into all-pass diffusers per channel) of the
// sum of `sends`; adds only the wet signal into `out`, times `gain`. `out` may be one of the
// sources: each frame is read before it is written.
void addReverb(StereoBuffer& out, const std::vector<ReverbSend>& sends, float decay, float damping,
               float gain);
