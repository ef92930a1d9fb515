/*
 * Builds the whole header in memory, writes it, then converts and writes the samples in blocks
 * through the same byte vector. Sizes are computed up front from the sample count, so nothing is
 * patched afterwards. A failed write ends the loop and returns false, leaving a partial file
 * behind.
 */
#include "wav_writer.h"

#include <cstdio>

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFFu));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFFu));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFFu);
    put16(out, v >> 16);
}

// `tag` must have at least four characters; no terminator is written.
void putTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

bool writeWav(const std::string& path, const std::vector<int16_t>& interleaved, int channels,
              int sampleRate) {
    // The size fields are 32 bits wide, so the samples plus 36 bytes must stay below 4 GiB.
    const uint32_t dataBytes = static_cast<uint32_t>(interleaved.size() * 2);
    const uint32_t blockAlign = static_cast<uint32_t>(channels) * 2u;
    std::vector<uint8_t> bytes;
    putTag(bytes, "RIFF");
    // Counts everything after this field: 4 for WAVE, 24 for the fmt chunk, 8 for the data chunk's
    // header, then the samples.
    put32(bytes, 36u + dataBytes);
    putTag(bytes, "WAVE");
    putTag(bytes, "fmt ");
    put32(bytes, 16u);
    put16(bytes, 1u);  // integer PCM
    put16(bytes, static_cast<uint32_t>(channels));
    put32(bytes, static_cast<uint32_t>(sampleRate));
    // Bytes per second: 44100 Hz stereo gives 44100 * 4 = 176400.
    put32(bytes, static_cast<uint32_t>(sampleRate) * blockAlign);
    put16(bytes, blockAlign);
    put16(bytes, 16u);
    putTag(bytes, "data");
    put32(bytes, dataBytes);

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Little-endian whatever the host, a block at a time.
    constexpr size_t kBlock = 16384;
    for (size_t start = 0; written && start < interleaved.size(); start += kBlock) {
        bytes.clear();
        for (size_t i = start; i < interleaved.size() && i < start + kBlock; ++i) {
            put16(bytes, static_cast<uint16_t>(interleaved[i]));
        }
        written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    // Closing comes first so the file is closed even after a failed write; it also flushes
    // buffered bytes, which can itself fail.
    return std::fclose(file) == 0 && written;
}
