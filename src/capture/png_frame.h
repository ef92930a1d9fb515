// Frames as PNG files, top row first, RGB (the alpha channel is dropped, as the video drops it).
#pragma once

#include "capture/frame_target.h"

#include <cstdint>
#include <string>

// DIR/frame-NNNNN.png for frame `index` of a capture.
std::string framePngPath(const std::string& folder, std::int64_t index);

// Writes the frame under a temporary name, then renames it to `path`; false if either fails.
bool writeFramePng(const std::string& path, const Frame& frame);
