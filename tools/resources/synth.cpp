/*
 * Does the sample-level arithmetic for mixing, pitch, envelopes, filter coefficients and two
 * whole-buffer effects. The delay feeds each side's line, through a low-pass, into the other; the
 * reverb sums its sends into parallel combs, then passes the result through all-passes in series.
 * Both effects start from silent lines on each call and stop at the buffer's last frame, so a tail
 * needs empty frames after the last note.
 */
#include "synth.h"

#include <cmath>

// Stops at the shorter buffer: this one never grows, and the rest of a longer `other` is dropped.
void StereoBuffer::mix(const StereoBuffer& other, float gain) {
    for (size_t i = 0; i < left.size() && i < other.left.size(); ++i) {
        left[i] += other.left[i] * gain;
        right[i] += other.right[i] * gain;
    }
}

// Twelve notes double the frequency, so 57 gives 220 Hz; fractions detune.
float noteFrequency(float midi) {
    return 440.0f * std::pow(2.0f, (midi - 69.0f) / 12.0f);
}

float Adsr::level(float t, float held) const {
    // The strict comparisons skip a stage of zero length, so neither division sees a zero.
    auto heldLevel = [this](float s) {
        if (s < attack)
            return s / attack;
        if (s < attack + decay)
            return 1.0f - (1.0f - sustain) * (s - attack) / decay;
        return sustain;
    };
    if (t < 0.0f)
        return 0.0f;
    if (t < held)
        return heldLevel(t);
    float fromRelease = t - held;
    if (fromRelease >= release)
        return 0.0f;
    // Exponential-looking release that still reaches zero at its end.
    float remaining = 1.0f - fromRelease / release;
    // Starts from the level reached at note-off, so an early release doesn't jump. With attack 0.1
    // and held 0.05, it starts at 0.5 and is at 0.125 halfway through the release.
    return heldLevel(held) * remaining * remaining;
}

void Filter::set(float cutoffHz, float resonance) {
    // The tangent below blows up at half the sample rate, so the cutoff stops at 19845 Hz.
    float limited = std::fmin(std::fmax(cutoffHz, 20.0f), 0.45f * kSampleRate);
    g = static_cast<float>(std::tan(3.141592653589793 * limited / kSampleRate));
    k = 1.0f / resonance;
    // Only coefficients change here; ic1 and ic2 keep their state, so the cutoff can move
    // mid-note.
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

// `delayFrames` must be at least 1, since the lines are read before any wrap. A click at frame 0
// returns on the left at `delayFrames`, on the right at twice that, then on the left again.
void applyPingPongDelay(StereoBuffer& buffer, size_t delayFrames, float feedback, float wet) {
    std::vector<float> lineLeft(delayFrames, 0.0f);
    std::vector<float> lineRight(delayFrames, 0.0f);
    Filter toneLeft;
    Filter toneRight;
    toneLeft.set(3500.0f, 0.7f);
    toneRight.set(3500.0f, 0.7f);
    size_t cursor = 0;
    for (size_t i = 0; i < buffer.frames(); ++i) {
        float echoLeft = lineLeft[cursor];
        float echoRight = lineRight[cursor];
        // The dry input enters on the left only; each repeat crosses to the other side.
        float mono = 0.5f * (buffer.left[i] + buffer.right[i]);
        toneLeft.process(mono + echoRight * feedback);
        toneRight.process(echoLeft * feedback);
        lineLeft[cursor] = toneLeft.low;
        lineRight[cursor] = toneRight.low;
        buffer.left[i] += wet * echoLeft;
        buffer.right[i] += wet * echoRight;
        cursor = cursor + 1 == delayFrames ? 0 : cursor + 1;
    }
}

namespace {

struct Comb {
    std::vector<float> line;
    size_t cursor = 0;
    float store = 0.0f;
    explicit Comb(size_t length) : line(length, 0.0f) {}
    float process(float input, float feedback, float damping) {
        float out = line[cursor];
        // One-pole low-pass inside the loop: higher damping dulls each repeat faster. Its steady
        // gain is 1, so `feedback` must stay below 1 for the tail to die away.
        store = out * (1.0f - damping) + store * damping;
        line[cursor] = input + store * feedback;
        cursor = cursor + 1 == line.size() ? 0 : cursor + 1;
        return out;
    }
};

struct AllPass {
    std::vector<float> line;
    size_t cursor = 0;
    explicit AllPass(size_t length) : line(length, 0.0f) {}
    float process(float input) {
        float delayed = line[cursor];
        // A single 1 comes out as -1 at once, then 1, 0.5, 0.25, one line length apart.
        float out = delayed - input;
        line[cursor] = input + delayed * 0.5f;
        cursor = cursor + 1 == line.size() ? 0 : cursor + 1;
        return out;
    }
};

// Prime lengths in samples so no two lines reinforce each other's echoes; the right channel's
// lines are slightly longer, which decorrelates the two sides and widens the tail.
constexpr size_t kCombLengths[8] = {1103, 1181, 1249, 1327, 1399, 1471, 1543, 1613};
constexpr size_t kAllPassLengths[4] = {557, 439, 347, 229};
constexpr size_t kRightSpread = 29;

// Each source needs at least as many frames as `out`, because the loop indexes them by `out`'s
// length.
void reverbChannel(StereoBuffer& out, const std::vector<ReverbSend>& sends, bool right, float decay,
                   float damping, float gain) {
    const size_t spread = right ? kRightSpread : 0;
    std::vector<Comb> combs;
    for (size_t length : kCombLengths)
        combs.emplace_back(length + spread);
    std::vector<AllPass> allPasses;
    for (size_t length : kAllPassLengths)
        allPasses.emplace_back(length + spread);
    std::vector<float>& target = right ? out.right : out.left;
    for (size_t i = 0; i < target.size(); ++i) {
        float input = 0.0f;
        for (const ReverbSend& send : sends) {
            input += (right ? send.source->right[i] : send.source->left[i]) * send.level;
        }
        // Offsets the gain of eight summed combs: at decay 0.8 each settles at 5 times its input,
        // giving 8 * 5 * 0.03 = 1.2.
        input *= 0.03f;
        float sum = 0.0f;
        for (Comb& comb : combs)
            sum += comb.process(input, decay, damping);
        for (AllPass& allPass : allPasses)
            sum = allPass.process(sum);
        target[i] += sum * gain;
    }
}

}  // namespace

void addReverb(StereoBuffer& out, const std::vector<ReverbSend>& sends, float decay, float damping,
               float gain) {
    reverbChannel(out, sends, false, decay, damping, gain);
    reverbChannel(out, sends, true, decay, damping, gain);
}
