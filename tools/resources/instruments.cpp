/*
 * Synthesises the song's instruments: each add function works out one note or hit frame by frame,
 * from frame `at` on, and adds it to what the buffer holds, so notes may overlap. Oscillators, or
 * noise from a seed the arguments fix, pass through filters and are scaled by an envelope and the
 * velocity. Mono voices go through out.add with a pan; stereo ones write left and right themselves
 * and so must stop at out.frames(). Each filter is set before its first process call, and its
 * outputs are read after that call.
 */
#include "instruments.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kDt = 1.0f / kSampleRate;
// Filters with moving cutoffs are retuned every this many frames; finer is inaudible.
constexpr size_t kControlFrames = 32;

size_t framesOf(float seconds) {
    return static_cast<size_t>(seconds * kSampleRate);
}

// Frequency ratio for a detune in hundredths of a semitone: 1200 gives 2, an octave, and -7 about
// 0.996.
float cents(float c) {
    return std::pow(2.0f, c / 1200.0f);
}

// 0 before `from`, rising linearly to 1 at `to`.
float smoothRamp(float t, float from, float to) {
    return std::fmin(1.0f, std::fmax(0.0f, (t - from) / (to - from)));
}

}  // namespace

void addKick(StereoBuffer& out, size_t at, float velocity) {
    const size_t frames = framesOf(0.45f);
    Noise noise(static_cast<uint32_t>(at));
    Filter click;
    click.set(3000.0f, 0.7f);
    double phase = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        float t = static_cast<float>(i) * kDt;
        // The pitch drops from a punchy 170 Hz to a 47 Hz body within a few tens of milliseconds.
        float frequency = 47.0f + 123.0f * std::exp(-t * 30.0f);
        // The phase is summed because the frequency moves; a sine of frequency times t would bend
        // the pitch wrongly. It is kept in double and cut to its fraction before the float
        // conversion, so precision doesn't fade as cycles add up.
        phase += frequency * kDt;
        float body = std::sin(kTwoPi * static_cast<float>(phase - std::floor(phase)));
        float envelope = std::fmin(1.0f, t * 2000.0f) * std::exp(-t * 6.5f);
        click.process(noise.next());
        // tanh holds the body within -1 to 1 and thickens it; the click joins afterwards and is
        // gone within a few milliseconds.
        float value = std::tanh(1.6f * body * envelope) + 0.35f * click.low * std::exp(-t * 600.0f);
        out.add(at + i, value * velocity, 0.0f);
    }
}

void addClap(StereoBuffer& out, size_t at, float velocity, uint32_t seed) {
    const size_t frames = framesOf(0.35f);
    Noise noise(seed);
    Filter left;
    Filter right;
    left.set(1150.0f, 1.3f);
    right.set(1250.0f, 1.3f);
    for (size_t i = 0; i < frames; ++i) {
        float t = static_cast<float>(i) * kDt;
        // Three quick hands, then the room.
        float envelope = 0.0f;
        // Each hand decays fast enough to be heard apart: when the second starts at 12 ms, the
        // first is down to exp(-3.12), about 0.04.
        for (float offset : {0.0f, 0.012f, 0.024f}) {
            if (t >= offset)
                envelope += std::exp(-(t - offset) * 260.0f);
        }
        if (t >= 0.03f)
            envelope += 0.55f * std::exp(-(t - 0.03f) * 16.0f);
        // One noise stream feeds both sides in turn, so left and right get different values and
        // the clap sounds wide.
        left.process(noise.next());
        right.process(noise.next());
        float gain = 2.2f * envelope * velocity;
        if (at + i >= out.frames())
            break;
        out.left[at + i] += left.band * gain;
        out.right[at + i] += right.band * gain;
    }
}

void addSnare(StereoBuffer& out, size_t at, float velocity, uint32_t seed) {
    const size_t frames = framesOf(0.4f);
    Noise noise(seed);
    Filter wires;
    wires.set(1800.0f, 0.7f);
    Oscillator shell;
    Oscillator overtone;
    for (size_t i = 0; i < frames; ++i) {
        float t = static_cast<float>(i) * kDt;
        wires.process(noise.next());
        float tone = (shell.sine(185.0f) + 0.5f * overtone.sine(330.0f)) * std::exp(-t * 28.0f);
        float rattle = (wires.high + 0.5f * wires.band) * std::exp(-t * 13.0f);
        out.add(at + i, (0.6f * tone + 0.9f * rattle) * velocity, 0.0f);
    }
}

void addHat(StereoBuffer& out, size_t at, float velocity, float decaySeconds, float pan,
            uint32_t seed) {
    // Six time constants bring the decay to exp(-6), about 0.0025, before the hit is cut off.
    const size_t frames = framesOf(decaySeconds * 6.0f);
    Noise noise(seed);
    Filter air;
    air.set(7500.0f, 0.9f);
    Filter sheen;
    sheen.set(11000.0f, 2.0f);
    // Multiplying by a fixed ratio each frame follows the exponential without computing it per
    // frame. decaySeconds must be above zero.
    const float fall = std::exp(-kDt / decaySeconds);
    float decay = velocity;
    for (size_t i = 0; i < frames; ++i) {
        float t = static_cast<float>(i) * kDt;
        float n = noise.next();
        air.process(n);
        sheen.process(n);
        out.add(at + i, (air.high + 0.6f * sheen.band) * std::fmin(1.0f, t * 4000.0f) * decay, pan);
        decay *= fall;
    }
}

void addCrash(StereoBuffer& out, size_t at, float velocity, uint32_t seed) {
    const size_t frames = framesOf(4.0f);
    Noise noise(seed);
    Filter left;
    Filter right;
    left.set(4200.0f, 0.8f);
    right.set(4600.0f, 0.8f);
    for (size_t i = 0; i < frames && at + i < out.frames(); ++i) {
        float t = static_cast<float>(i) * kDt;
        left.process(noise.next());
        right.process(noise.next());
        float envelope = std::fmin(1.0f, t * 1500.0f) * std::exp(-t * 1.7f) * velocity;
        out.left[at + i] += left.high * envelope;
        out.right[at + i] += right.high * envelope;
    }
}

void addRiser(StereoBuffer& out, size_t at, size_t frames, float velocity, uint32_t seed) {
    Noise noise(seed);
    Filter left;
    Filter right;
    for (size_t i = 0; i < frames && at + i < out.frames(); ++i) {
        float progress = static_cast<float>(i) / static_cast<float>(frames);
        if (i % kControlFrames == 0) {
            // The cutoff climbs from 400 Hz towards 9600 Hz by equal ratios, so the rise sounds
            // even: halfway it is near 1960 Hz.
            float cutoff = 400.0f * std::pow(24.0f, progress);
            left.set(cutoff, 3.0f);
            right.set(cutoff * 1.07f, 3.0f);
        }
        left.process(noise.next());
        right.process(noise.next());
        float gain = progress * progress * velocity;
        out.left[at + i] += left.band * gain;
        out.right[at + i] += right.band * gain;
    }
}

void addBass(StereoBuffer& out, size_t at, float seconds, float midi, float velocity,
             float brightness) {
    const Adsr amp{0.004f, 0.12f, 0.8f, 0.05f};
    const size_t frames = framesOf(amp.length(seconds));
    const float frequency = noteFrequency(midi);
    Oscillator saw;
    Oscillator sub;
    Filter filter;
    for (size_t i = 0; i < frames; ++i) {
        float t = static_cast<float>(i) * kDt;
        if (i % kControlFrames == 0) {
            // With brightness 1 the cutoff falls from 1760 Hz towards 360 Hz; with 0 it stays at
            // 110 Hz.
            filter.set(110.0f + brightness * (250.0f + 1400.0f * std::exp(-t * 14.0f)), 1.4f);
        }
        filter.process(saw.saw(frequency));
        // The sine bypasses the filter at the same pitch, so the fundamental stays firm however
        // dark the saw gets.
        float value = 0.7f * filter.low + 0.6f * sub.sine(frequency);
        out.add(at + i, value * amp.level(t, seconds) * velocity, 0.0f);
    }
}

void addPad(StereoBuffer& out, size_t at, float seconds, float midi, float velocity, float cutoffHz,
            float width) {
    const Adsr amp{0.06f, 0.5f, 0.75f, 0.45f};
    // Clamps the length to the room left, as the loop has no check of its own. The inner min stops
    // the unsigned subtraction from wrapping: in a 1000-frame buffer, at = 900 leaves 100 frames
    // and at = 1200 leaves none.
    const size_t frames =
        std::min(framesOf(amp.length(seconds)), out.frames() - std::min(at, out.frames()));
    const float frequency = noteFrequency(midi);
    // Left, centre and right voices, detuned against each other.
    const float frequencies[3] = {frequency * cents(-11.0f), frequency, frequency * cents(12.0f)};
    Oscillator osc[3];
    Filter filter[3];
    for (int voice = 0; voice < 3; ++voice) {
        // Voices start at different points of their cycle, or they would sum to one loud saw.
        osc[voice].phase = 0.31 * voice;
        filter[voice].set(cutoffHz, 0.8f);
    }
    // The two gains sum to 1: width 1 puts each outer voice on one side alone, and width 0 puts
    // both equally in both.
    const float side = 0.5f * (1.0f + width);
    const float opposite = 0.5f * (1.0f - width);
    for (size_t i = 0; i < frames; ++i) {
        float level = amp.level(static_cast<float>(i) * kDt, seconds) * velocity;
        for (int voice = 0; voice < 3; ++voice)
            filter[voice].process(osc[voice].saw(frequencies[voice]));
        float centre = 0.5f * filter[1].low;
        out.left[at + i] += (side * filter[0].low + opposite * filter[2].low + centre) * level;
        out.right[at + i] += (opposite * filter[0].low + side * filter[2].low + centre) * level;
    }
}

void addPluck(StereoBuffer& out, size_t at, float midi, float velocity, float pan,
              float brightness) {
    const size_t frames = framesOf(0.6f);
    const float frequency = noteFrequency(midi);
    Oscillator saw;
    Oscillator square;
    Filter filter;
    const float fall = std::exp(-7.5f * kDt);
    float decay = velocity;
    for (size_t i = 0; i < frames; ++i) {
        float t = static_cast<float>(i) * kDt;
        if (i % kControlFrames == 0) {
            filter.set(250.0f + brightness * 5200.0f * std::exp(-t * 16.0f), 1.6f);
        }
        // The square runs 0.2% sharp, so the two oscillators drift slowly against each other.
        filter.process(0.6f * saw.saw(frequency) + 0.4f * square.square(frequency * 1.002f));
        out.add(at + i, filter.low * std::fmin(1.0f, t * 600.0f) * decay, pan);
        decay *= fall;
    }
}

void addLead(StereoBuffer& out, size_t at, float seconds, float midi, float velocity) {
    const Adsr amp{0.012f, 0.25f, 0.7f, 0.18f};
    const size_t frames = framesOf(amp.length(seconds));
    const float frequency = noteFrequency(midi);
    Oscillator left;
    Oscillator right;
    Oscillator low;
    Oscillator vibrato;
    Filter filterLeft;
    Filter filterRight;
    const float flat = cents(-7.0f);
    const float sharp = cents(7.0f);
    for (size_t i = 0; i < frames; ++i) {
        float t = static_cast<float>(i) * kDt;
        if (i % kControlFrames == 0) {
            float cutoff = 1100.0f + 3800.0f * std::exp(-t * 4.0f);
            filterLeft.set(cutoff, 1.3f);
            filterRight.set(cutoff * 1.05f, 1.3f);
        }
        // Vibrato eases in after the attack, as a singer's would.
        float depth = 0.004f * smoothRamp(t, 0.25f, 0.6f);
        // At full depth the pitch swings 0.4%, about 7 cents, each way. All three voices share the
        // bend, so they move together.
        float bend = 1.0f + depth * vibrato.sine(5.6f);
        // An octave below the note and fed equally to both sides, so it stays near the centre
        // while the detuned saws spread.
        float sub = 0.3f * low.square(frequency * 0.5f * bend);
        filterLeft.process(left.saw(frequency * bend * flat) + sub);
        filterRight.process(right.saw(frequency * bend * sharp) + sub);
        float level = amp.level(t, seconds) * velocity;
        if (at + i >= out.frames())
            break;
        out.left[at + i] += filterLeft.low * level;
        out.right[at + i] += filterRight.low * level;
    }
}
