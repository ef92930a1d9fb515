// How long the piece's song plays, for a capture that runs to its end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The song's length in whole nanoseconds, or nothing if the file cannot be decoded.
std::optional<std::int64_t> songLengthNs(const std::string& path);
