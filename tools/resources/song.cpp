// The song follows the picture. The scenes switch at 28 s (beat 70) and go dark at 52 s
// (beat 130); neither is a multiple of four beats from the start, so the song opens with a
// two-beat pickup and its bars start at beat 2. Both switches then land on downbeats.
//
//   pickup  beats   0-2    rising pluck notes
//   intro   bars  0-7      pads opening, arpeggio, hats; kick and bass from bar 4, clap from 6
//   flight  bars  8-15     full groove in A minor: rolling bass, 16th arpeggio, lead melody
//   build   bar  16        snare roll and noise riser, kick drops out
//   cube    bars 17-24     a whole step up, B minor, half-time: wide pads, big snare, long lead
//           bars 25-30     four on the floor again, lead riff doubled an octave down
//           bar  31        fill
//   outro   bars 32-37     groove thins out, one last phrase with long echoes
//   end     bar  38        final chord rings out into the reverb
#include "song.h"

#include <cmath>

#include "instruments.h"
#include "synth.h"

namespace {

constexpr double kSongBeats = 172.0;  // 68.8 s, the last four of them fading reverb

size_t frameAt(double beat) {
    return static_cast<size_t>(beat * kFramesPerBeat + 0.5);
}
double barStart(int bar) {
    return kFirstBarBeat + 4.0 * bar;
}
float seconds(double beats) {
    return static_cast<float>(beats * 0.4);
}

struct Harmony {
    float voicing[4];  // pad notes, MIDI
    float bassRoot;    // MIDI
};

// A minor for the flight: Am(add9) F C G. The cube lifts the same turn a whole step to B minor.
constexpr Harmony kFlightChords[4] = {
    {{57, 60, 64, 71}, 33}, {{57, 60, 65, 69}, 29}, {{55, 60, 64, 67}, 36}, {{55, 59, 62, 67}, 31}};
constexpr float kCubeLift = 2.0f;

Harmony harmonyOf(int bar) {
    Harmony h = kFlightChords[((bar % 4) + 4) % 4];
    if (bar >= kCubeBar) {
        for (float& note : h.voicing)
            note += kCubeLift;
        h.bassRoot += kCubeLift;
    }
    return h;
}

struct Note {
    double beat;  // from the phrase start
    double length;
    float midi;
};

// Four bars over Am F C G; the answer phrase ends differently.
constexpr Note kFlightMelody[] = {
    {0, 1.5, 76},    {1.5, 0.5, 74}, {2, 1, 72},  {3, 0.5, 74},  {3.5, 0.5, 76}, {4, 1.5, 77},
    {5.5, 0.5, 76},  {6, 1, 72},     {7, 1, 69},  {8, 1.5, 76},  {9.5, 0.5, 74}, {10, 0.5, 76},
    {10.5, 1.5, 79}, {12, 2, 74},    {14, 1, 71}, {15, 0.5, 74}, {15.5, 0.5, 76}};
constexpr Note kFlightAnswerEnd[] = {{12, 0.5, 79}, {12.5, 0.5, 77}, {13, 1, 76}, {14, 2, 74}};

// Eight bars of long notes over the half-time cube section (B minor).
constexpr Note kCubeMelody[] = {
    {0, 3, 78},    {3, 0.5, 76},    {3.5, 0.5, 74},  {4, 1.5, 74}, {5.5, 0.5, 71}, {6, 2, 74},
    {8, 3, 81},    {11, 0.5, 79},   {11.5, 0.5, 78}, {12, 2, 76},  {14, 1, 73},    {15, 1, 76},
    {16, 1.5, 78}, {17.5, 2.5, 83}, {20, 1, 81},     {21, 1, 79},  {22, 1, 78},    {23, 1, 79},
    {24, 2, 78},   {26, 2, 81},     {28, 4, 76}};

// Four bars of driving eighths for the second half of the cube section.
constexpr Note kCubeRiff[] = {
    {0, 0.5, 78},    {0.5, 0.5, 83}, {1, 0.5, 78},    {1.5, 0.5, 81}, {2, 1, 78},
    {3, 0.5, 76},    {3.5, 0.5, 74}, {4, 0.5, 74},    {4.5, 0.5, 79}, {5, 0.5, 74},
    {5.5, 0.5, 78},  {6, 1, 74},     {7, 0.5, 76},    {7.5, 0.5, 78}, {8, 0.5, 81},
    {8.5, 0.5, 86},  {9, 0.5, 81},   {9.5, 0.5, 85},  {10, 1, 81},    {11, 0.5, 79},
    {11.5, 0.5, 78}, {12, 1.5, 76},  {13.5, 0.5, 73}, {14, 1, 76},    {15, 1, 81}};

struct Mix {
    StereoBuffer drums;
    StereoBuffer bass;
    StereoBuffer pads;
    StereoBuffer echoes;        // lead and arpeggio, which share the dotted-eighth delay
    std::vector<double> kicks;  // beats, for the side-chain
    explicit Mix(size_t frames) : drums(frames), bass(frames), pads(frames), echoes(frames) {}
};

void kick(Mix& mix, double beat, float velocity) {
    addKick(mix.drums, frameAt(beat), velocity);
    mix.kicks.push_back(beat);
}

uint32_t seedOf(double beat, uint32_t salt) {
    return static_cast<uint32_t>(beat * 16.0) * 31u + salt;
}

void writeDrums(Mix& mix) {
    for (int bar = 0; bar < kFinalBar; ++bar) {
        const double start = barStart(bar);
        const bool halfTime = bar >= kCubeBar && bar < kCubeDriveBar;
        const bool outro = bar >= kOutroBar;
        for (int beat = 0; beat < 4; ++beat) {
            const double at = start + beat;
            bool kickHere = bar >= 4 && bar != kFillBar && !(bar == kBuildBar && beat >= 2);
            if (halfTime)
                kickHere = beat == 0 || beat == 2;
            if (outro)
                kickHere = bar < kOutroBar + 2 && beat == 0;
            if (kickHere)
                kick(mix, at, 1.0f);
            if (halfTime && beat == 1)
                kick(mix, at + 0.5, 0.8f);

            bool clapHere = bar >= 6 && bar != kBuildBar && !halfTime && !outro &&
                            bar != kFillBar && (beat == 1 || beat == 3);
            if (clapHere)
                addClap(mix.drums, frameAt(at), 0.8f, seedOf(at, 1u));
            if (halfTime && beat == 2) {
                addSnare(mix.drums, frameAt(at), 0.9f, seedOf(at, 2u));
                addClap(mix.drums, frameAt(at), 0.6f, seedOf(at, 3u));
            }

            // Hats: offbeat eighths in the intro, sixteenths once the groove is up.
            bool sixteenths = bar >= 6 && bar < kOutroBar && bar != kBuildBar;
            for (int step = 0; step < 4; ++step) {
                const double hatBeat = at + step * 0.25;
                const float pan = step % 2 == 0 ? -0.25f : 0.25f;
                if (bar < 2 || (outro && bar >= kOutroBar + 4))
                    continue;
                if (step == 2) {
                    bool open = (halfTime || bar >= kCubeDriveBar) && !outro;
                    addHat(mix.drums, frameAt(hatBeat), open ? 0.5f : 0.6f, open ? 0.09f : 0.03f,
                           pan, seedOf(hatBeat, 4u));
                } else if (sixteenths && !halfTime) {
                    addHat(mix.drums, frameAt(hatBeat), step == 0 ? 0.25f : 0.35f, 0.018f, pan,
                           seedOf(hatBeat, 5u));
                }
            }
        }
    }
    // Rolls: a short one closing the intro, a bar-long crescendo before the cube, one before the
    // outro.
    for (int i = 0; i < 4; ++i) {
        double at = barStart(kFlightBar) - 1.0 + i * 0.25;
        addSnare(mix.drums, frameAt(at), 0.4f + 0.1f * i, seedOf(at, 6u));
    }
    for (int i = 0; i < 24; ++i) {
        double at = barStart(kBuildBar) + (i < 8 ? i * 0.25 : 2.0 + (i - 8) * 0.125);
        addSnare(mix.drums, frameAt(at), 0.25f + 0.65f * i / 23.0f, seedOf(at, 7u));
    }
    for (int i = 0; i < 8; ++i) {
        double at = barStart(kFillBar) + 2.0 + i * 0.25;
        addSnare(mix.drums, frameAt(at), 0.3f + 0.08f * i, seedOf(at, 8u));
    }
    addRiser(mix.drums, frameAt(barStart(kBuildBar)), 4 * kFramesPerBeat, 0.35f, 9u);
    addRiser(mix.drums, frameAt(barStart(kFlightBar - 2)), 8 * kFramesPerBeat, 0.2f, 10u);
    for (int bar : {kFlightBar, kCubeBar, kCubeBar + 4, kCubeDriveBar, kCubeDriveBar + 4, kOutroBar,
                    kFinalBar}) {
        addCrash(mix.drums, frameAt(barStart(bar)), bar == kFinalBar ? 0.2f : 0.5f,
                 seedOf(barStart(bar), 11u));
    }
}

void writeBass(Mix& mix) {
    for (int bar = 4; bar < kOutroBar + 2; ++bar) {
        const Harmony h = harmonyOf(bar);
        const double start = barStart(bar);
        if (bar >= kCubeBar && bar < kCubeDriveBar) {
            // Half time: a held root, re-struck on the bar's second half.
            addBass(mix.bass, frameAt(start), seconds(1.9), h.bassRoot, 0.9f, 0.5f);
            addBass(mix.bass, frameAt(start + 2.5), seconds(1.4), h.bassRoot + 12, 0.6f, 0.6f);
            continue;
        }
        if (bar == kBuildBar || bar == kFillBar) {
            addBass(mix.bass, frameAt(start), seconds(1.8), h.bassRoot, 0.9f, 0.4f);
            continue;
        }
        const bool rolling = bar >= kFlightBar && bar < kOutroBar;
        for (int beat = 0; beat < 4; ++beat) {
            for (int step = 1; step < 4; ++step) {
                // Intro and outro: offbeat eighths; flight: the galloping three sixteenths per
                // beat.
                if (!rolling && step != 2)
                    continue;
                float note = h.bassRoot + (step == 3 && beat % 2 == 1 ? 12.0f : 0.0f);
                double length = rolling ? 0.2 : 0.4;
                addBass(mix.bass, frameAt(start + beat + step * 0.25), seconds(length), note,
                        step == 2 ? 0.9f : 0.7f, rolling ? 0.7f : 0.45f);
            }
        }
    }
    addBass(mix.bass, frameAt(barStart(kFinalBar)), seconds(6.0), harmonyOf(kFinalBar).bassRoot,
            0.8f, 0.2f);
}

void writePads(Mix& mix) {
    for (int bar = 0; bar <= kFinalBar; ++bar) {
        const Harmony h = harmonyOf(bar);
        // The intro opens the filter bar by bar; the outro closes it again.
        float cutoff = 3200.0f;
        if (bar < kFlightBar)
            cutoff = 450.0f * std::pow(1.32f, static_cast<float>(bar));
        if (bar >= kCubeBar && bar < kOutroBar)
            cutoff = 4200.0f;
        if (bar >= kOutroBar)
            cutoff = 2600.0f * std::pow(0.8f, static_cast<float>(bar - kOutroBar));
        const float width = bar >= kCubeBar ? 0.9f : 0.6f;
        const double length = bar == kFinalBar ? 8.0 : 3.9;
        // A closed filter takes most of a saw's energy; give some back so the intro and the outro
        // are softer in colour rather than much quieter.
        const float level = 0.11f * std::fmin(2.2f, std::sqrt(3200.0f / cutoff));
        for (float note : h.voicing) {
            addPad(mix.pads, frameAt(barStart(bar)), seconds(length), note, level, cutoff, width);
        }
    }
}

void writeArpeggio(Mix& mix) {
    // Pickup into the first bar.
    const float pickup[4] = {64, 69, 72, 76};
    for (int i = 0; i < 4; ++i)
        addPluck(mix.echoes, frameAt(i * 0.5), pickup[i], 0.5f, 0.0f, 0.5f);

    const int order[8] = {0, 1, 2, 3, 2, 1, 3, 2};
    for (int bar = 0; bar < kFinalBar; ++bar) {
        if (bar >= kCubeBar && bar < kCubeDriveBar)
            continue;  // the half-time section breathes
        const Harmony h = harmonyOf(bar);
        const bool sixteenths = bar >= kFlightBar && bar < kOutroBar;
        const double step = sixteenths ? 0.25 : 0.5;
        const int steps = sixteenths ? 16 : 8;
        float brightness = bar < kFlightBar ? 0.25f + 0.08f * bar : 0.85f;
        if (bar >= kOutroBar)
            brightness = 0.6f - 0.08f * (bar - kOutroBar);
        for (int i = 0; i < steps; ++i) {
            float note = h.voicing[order[i % 8]] + 12.0f;
            float pan = i % 2 == 0 ? -0.5f : 0.5f;
            float velocity = (i % 4 == 0 ? 0.4f : 0.28f) * (sixteenths ? 1.0f : 1.5f);
            addPluck(mix.echoes, frameAt(barStart(bar) + i * step), note, velocity, pan,
                     brightness);
        }
    }
    for (float note : harmonyOf(kFinalBar).voicing) {
        addPluck(mix.echoes, frameAt(barStart(kFinalBar)), note + 12.0f, 0.45f, 0.0f, 0.5f);
    }
}

template <size_t N>
void playPhrase(StereoBuffer& out, const Note (&notes)[N], double startBeat, float velocity,
                float transpose) {
    for (const Note& n : notes) {
        addLead(out, frameAt(startBeat + n.beat), seconds(n.length * 0.92), n.midi + transpose,
                velocity);
    }
}

void writeLead(Mix& mix) {
    // Flight: the phrase and its answer.
    for (const Note& n : kFlightMelody) {
        if (n.beat >= 12.0)
            continue;
        addLead(mix.echoes, frameAt(barStart(kFlightBar) + n.beat), seconds(n.length * 0.92),
                n.midi, 0.5f);
    }
    playPhrase(mix.echoes, kFlightAnswerEnd, barStart(kFlightBar), 0.5f, 0.0f);
    playPhrase(mix.echoes, kFlightMelody, barStart(kFlightBar + 4), 0.5f, 0.0f);
    // The build holds the tonic, then the cube's melody enters on its downbeat.
    addLead(mix.echoes, frameAt(barStart(kBuildBar)), seconds(3.6), 81.0f, 0.4f);
    playPhrase(mix.echoes, kCubeMelody, barStart(kCubeBar), 0.55f, 0.0f);
    playPhrase(mix.echoes, kCubeRiff, barStart(kCubeDriveBar), 0.45f, 0.0f);
    playPhrase(mix.echoes, kCubeRiff, barStart(kCubeDriveBar), 0.3f, -12.0f);
    for (const Note& n : kCubeRiff) {
        if (n.beat >= 8.0)
            continue;
        addLead(mix.echoes, frameAt(barStart(kCubeDriveBar + 4) + n.beat), seconds(n.length * 0.92),
                n.midi, 0.45f);
        addLead(mix.echoes, frameAt(barStart(kCubeDriveBar + 4) + n.beat), seconds(n.length * 0.92),
                n.midi - 12.0f, 0.3f);
    }
    addLead(mix.echoes, frameAt(barStart(kFillBar)), seconds(3.6), 81.0f, 0.4f);
    // Outro: the cube's opening line once more, quietly, left to the echoes.
    for (const Note& n : kCubeMelody) {
        if (n.beat >= 8.0)
            continue;
        addLead(mix.echoes, frameAt(barStart(kOutroBar) + n.beat), seconds(n.length * 0.92), n.midi,
                0.35f);
    }
}

// Pads and bass dip under each kick and recover over about a beat, so they breathe with the
// drums; `depth` is the deepest cut, 0..1.
void duckUnderKicks(StereoBuffer& buffer, const std::vector<double>& kicks, float depth) {
    for (double beat : kicks) {
        const size_t at = frameAt(beat);
        for (size_t i = 0; i < kFramesPerBeat && at + i < buffer.frames(); ++i) {
            float t = static_cast<float>(i) / kSampleRate;
            float gain = 1.0f - depth * std::fmin(1.0f, t * 200.0f) * std::exp(-t * 9.0f);
            buffer.left[at + i] *= gain;
            buffer.right[at + i] *= gain;
        }
    }
}

// Removes DC, rounds off the few tallest peaks, sets the peak level and quantises to 16 bits.
std::vector<int16_t> master(StereoBuffer& mixBus) {
    const size_t frames = mixBus.frames();
    // One-pole high-pass around 10 Hz against any DC the saws and envelopes leave.
    const float pole = 0.9986f;
    for (std::vector<float>* channel : {&mixBus.left, &mixBus.right}) {
        float previousIn = 0.0f;
        float previousOut = 0.0f;
        for (float& s : *channel) {
            float out = s - previousIn + pole * previousOut;
            previousIn = s;
            previousOut = out;
            s = out;
        }
    }
    float rmsSum = 0.0f;
    for (size_t i = 0; i < frames; ++i) {
        rmsSum += mixBus.left[i] * mixBus.left[i] + mixBus.right[i] * mixBus.right[i];
    }
    // Soft knee above a threshold set from the overall level, then normalise the peak.
    const float rms = std::sqrt(rmsSum / (2.0f * frames));
    const float knee = 2.5f * rms;
    float peak = 0.0f;
    for (std::vector<float>* channel : {&mixBus.left, &mixBus.right}) {
        for (float& s : *channel) {
            float magnitude = std::fabs(s);
            if (magnitude > knee) {
                magnitude = knee + knee * std::tanh((magnitude - knee) / knee);
                s = s < 0.0f ? -magnitude : magnitude;
            }
            peak = std::fmax(peak, std::fabs(s));
        }
    }
    const float target = 0.85f;  // -1.4 dBFS
    const float gain = peak > 0.0f ? target / peak : 1.0f;
    // The reverb tail fades to true silence over the last two seconds.
    const size_t fadeFrames = 2 * kSampleRate;
    std::vector<int16_t> pcm(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        float fade = i + fadeFrames > frames
                         ? static_cast<float>(frames - i) / static_cast<float>(fadeFrames)
                         : 1.0f;
        float g = gain * fade * fade;
        pcm[2 * i] = static_cast<int16_t>(std::lround(mixBus.left[i] * g * 32767.0f));
        pcm[2 * i + 1] = static_cast<int16_t>(std::lround(mixBus.right[i] * g * 32767.0f));
    }
    return pcm;
}

}  // namespace

std::vector<int16_t> renderSong() {
    const size_t frames = frameAt(kSongBeats);
    Mix mix(frames);
    writeDrums(mix);
    writeBass(mix);
    writePads(mix);
    writeArpeggio(mix);
    writeLead(mix);

    duckUnderKicks(mix.pads, mix.kicks, 0.55f);
    duckUnderKicks(mix.bass, mix.kicks, 0.8f);
    applyPingPongDelay(mix.echoes, frameAt(0.75), 0.36f, 0.32f);

    // The bass bus becomes the master bus: the bass is the one part kept dry.
    StereoBuffer& mixBus = mix.bass;
    for (size_t i = 0; i < frames; ++i) {
        mixBus.left[i] *= 0.8f;
        mixBus.right[i] *= 0.8f;
    }
    addReverb(mixBus, {{&mix.pads, 0.5f}, {&mix.echoes, 0.55f}, {&mix.drums, 0.15f}}, 0.86f, 0.3f,
              1.0f);
    mixBus.mix(mix.drums, 0.9f);
    mixBus.mix(mix.pads, 0.8f);
    mixBus.mix(mix.echoes, 0.75f);
    return master(mixBus);
}
