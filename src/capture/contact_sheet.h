// A contact sheet: one small picture per second of a capture, taken from the middle of that
// second, left to right and top to bottom in rows of eight, on a dark background, as one PNG.
#pragma once

#include "capture/frame_target.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kSheetColumns = 8;
inline constexpr int kThumbnailWidth = 240;
inline constexpr int kSheetGap = 4;  // pixels between and around the thumbnails

struct ContactSheet {
    int thumbnailCount = 0;
    int thumbnailWidth = 0;
    int thumbnailHeight = 0;  // keeps the frames' aspect
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // top row first
};

// An empty sheet with room for `count` thumbnails of frames of the given size.
ContactSheet makeContactSheet(int count, int frameWidth, int frameHeight);

// Shrinks the frame (each thumbnail pixel averages the frame pixels it covers) into place `index`.
void placeThumbnail(ContactSheet& sheet, int index, const Frame& frame);

// Writes the sheet under a temporary name, then renames it to `path`; false if either fails.
bool writeContactSheet(const ContactSheet& sheet, const std::string& path);
