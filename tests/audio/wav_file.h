// A small RIFF/WAVE writer for the songs the audio tests play: PCM 8 (unsigned), 16 and 24 bits,
// and IEEE float 32 bits, any channel count and rate.
#pragma once

#include <miniaudio.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class SampleEncoding { unsigned8, signed16, signed24, float32 };

struct WavLayout {
    int channels;
    int sampleRate;
    SampleEncoding encoding;
};

int bytesPerSample(SampleEncoding encoding);
// The format miniaudio's decoder hands out for a file of this encoding.
ma_format decodedFormat(SampleEncoding encoding);

// Interleaved samples in [-1, 1] as the file's sample bytes.
std::string encodeSamples(SampleEncoding encoding, const std::vector<float>& samples);

// A whole file around `data`. The data chunk's size field says `claimedDataBytes` (a header that
// promises more than the file holds is a file cut inside its sample data); `trailingChunk`, if
// not empty, follows the data chunk as a chunk of its own.
std::string wavFile(const WavLayout& layout, std::string_view data, std::uint32_t claimedDataBytes,
                    std::string_view trailingChunk = {});
inline std::string wavFile(const WavLayout& layout, std::string_view data) {
    return wavFile(layout, data, static_cast<std::uint32_t>(data.size()));
}
inline constexpr std::size_t kWavHeaderBytes = 44;

// Noise that is different in every channel and never repeats within a song, so a recording can be
// aligned to it unambiguously; amplitude 0.5.
std::vector<float> distinctiveSignal(std::size_t frames, int channels);
