// The three procedural images of the piece, as 8-bit pixel arrays ready for stb's writers.
#pragma once

#include <cstdint>
#include <vector>

struct Image {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> pixels;  // rows top first, no padding between rows
};

struct Rgb {
    float r, g, b;  // 0..1
};

inline Rgb mixRgb(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
inline Rgb scaleRgb(Rgb c, float s) {
    return {c.r * s, c.g * s, c.b * s};
}

inline uint8_t toByte(float v) {
    float scaled = v * 255.0f + 0.5f;
    return static_cast<uint8_t>(scaled < 0.0f ? 0.0f : (scaled > 255.0f ? 255.0f : scaled));
}

inline float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

inline float smoothStep(float edge0, float edge1, float x) {
    float t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

// Polished white-grey marble with dark veins, 1024 x 1024 RGB, tiling in both directions.
Image makeMarble();
// A wooden crate face, 512 x 512 RGB: planks, a darker frame and bolts.
Image makeCrate();
// A bright smiling face on a transparent background, 512 x 512 RGBA.
Image makeFace();
