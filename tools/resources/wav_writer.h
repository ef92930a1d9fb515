// Writes 16-bit PCM WAV files: the plain 44-byte RIFF header and interleaved little-endian samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Returns false if the file cannot be written.
bool writeWav(const std::string& path, const std::vector<int16_t>& interleaved, int channels,
              int sampleRate);
