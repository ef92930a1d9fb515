// The framebuffer a capture draws each frame into, and the frame read back from it.
#pragma once

#include "render/gl.h"

#include <cstdint>
#include <vector>

// RGBA pixels, 8 bits a channel, bottom row first as GL reads them.
struct Frame {
    const std::uint8_t* pixels;
    int width;
    int height;
};

// RGBA8 colour and 24-bit depth, like a window's default framebuffer.
struct FrameTarget {
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint depth = 0;
    int width = 0;
    int height = 0;
};

// Creates the target and leaves it bound with the viewport covering it; false if incomplete.
bool createFrameTarget(int width, int height, FrameTarget& target);

// Reads the target's pixels into `pixels` (resized to fit) and returns them as a frame.
Frame readFrame(const FrameTarget& target, std::vector<std::uint8_t>& pixels);

// Deletes the framebuffer and its two renderbuffers.
void deleteFrameTarget(FrameTarget& target);
