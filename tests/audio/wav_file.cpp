/*
 * Turns float samples into little-endian bytes and wraps such bytes in a RIFF/WAVE header, with
 * putLittleEndian making the result independent of the host's byte order. Both steps take the
 * sample width from bytesPerSample, so header and data agree as long as they are given the same
 * encoding. distinctiveSignal supplies the input, and starts from a fixed state so that equal
 * arguments give equal samples.
 */
#include "wav_file.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        // Lowest byte first: 44100 is 0xAC44 and goes out as 44 AC. Bytes beyond the count are
        // dropped, which cuts a negative sample to its two's complement form at 16 or 24 bits.
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
    }
}

std::int32_t scaled(float sample, double fullScale) {
    // lround takes halves away from zero: -0.5 at full scale 32767 is -16383.5 and becomes -16384.
    return static_cast<std::int32_t>(std::lround(static_cast<double>(sample) * fullScale));
}

}  // namespace

int bytesPerSample(SampleEncoding encoding) {
    switch (encoding) {
    case SampleEncoding::unsigned8: return 1;
    case SampleEncoding::signed16: return 2;
    case SampleEncoding::signed24: return 3;
    case SampleEncoding::float32: return 4;
    }
    throw std::invalid_argument("unknown sample encoding");
}

ma_format decodedFormat(SampleEncoding encoding) {
    switch (encoding) {
    case SampleEncoding::unsigned8: return ma_format_u8;
    case SampleEncoding::signed16: return ma_format_s16;
    case SampleEncoding::signed24: return ma_format_s24;
    case SampleEncoding::float32: return ma_format_f32;
    }
    throw std::invalid_argument("unknown sample encoding");
}

std::string encodeSamples(SampleEncoding encoding, const std::vector<float>& samples) {
    std::string out;
    out.reserve(samples.size() * static_cast<std::size_t>(bytesPerSample(encoding)));
    for (const float sample : samples) {
        switch (encoding) {
        case SampleEncoding::unsigned8:
            // 8-bit WAV samples are unsigned with silence at 128, so -1, 0 and 1 become 1, 128 and
            // 255.
            putLittleEndian(out, static_cast<std::uint32_t>(scaled(sample, 127.0) + 128), 1);
            break;
        case SampleEncoding::signed16:
            putLittleEndian(out, static_cast<std::uint32_t>(scaled(sample, 32767.0)), 2);
            break;
        case SampleEncoding::signed24:
            putLittleEndian(out, static_cast<std::uint32_t>(scaled(sample, 8388607.0)), 3);
            break;
        case SampleEncoding::float32: {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &sample, sizeof bits);
            putLittleEndian(out, bits, 4);
            break;
        }
        }
    }
    return out;
}

std::string wavFile(const WavLayout& layout, std::string_view data, std::uint32_t claimedDataBytes,
                    std::string_view trailingChunk) {
    const auto sampleBytes = static_cast<std::uint32_t>(bytesPerSample(layout.encoding));
    const auto channels = static_cast<std::uint32_t>(layout.channels);
    const auto rate = static_cast<std::uint32_t>(layout.sampleRate);
    const std::uint32_t blockAlign = channels * sampleBytes;
    // The 8 bytes are the trailing chunk's own id and size field.
    const std::uint32_t trailerBytes =
        trailingChunk.empty() ? 0 : 8 + static_cast<std::uint32_t>(trailingChunk.size());

    std::string out = "RIFF";
    // The RIFF size leaves out its own first 8 bytes, hence 36 of the 44 header bytes. With 1000
    // claimed bytes and a 10-byte trailer it is 36 + 1000 + 18 = 1054.
    putLittleEndian(out, 36 + claimedDataBytes + trailerBytes, 4);
    out += "WAVEfmt ";
    putLittleEndian(out, 16, 4);
    putLittleEndian(out, layout.encoding == SampleEncoding::float32 ? 3 : 1, 2);  // IEEE float : PCM
    putLittleEndian(out, channels, 2);
    putLittleEndian(out, rate, 4);
    putLittleEndian(out, rate * blockAlign, 4);
    putLittleEndian(out, blockAlign, 2);
    putLittleEndian(out, sampleBytes * 8, 2);
    out += "data";
    putLittleEndian(out, claimedDataBytes, 4);
    out += data;
    if (!trailingChunk.empty()) {
        out += "LIST";
        putLittleEndian(out, static_cast<std::uint32_t>(trailingChunk.size()), 4);
        out += trailingChunk;
    }
    return out;
}

std::vector<float> distinctiveSignal(std::size_t frames, int channels) {
    std::vector<float> samples(frames * static_cast<std::size_t>(channels));
    std::uint32_t state = 0x12345678u;
    for (float& sample : samples) {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly, so dividing by 2^24 gives [0, 1) without rounding
        // up to 1, and the result lies in [-0.5, 0.5).
        sample = static_cast<float>(state >> 8) / static_cast<float>(1u << 24) - 0.5f;
    }
    return samples;
}
