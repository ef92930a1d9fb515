/*
 * Noise computed from its arguments alone, with no state kept between calls. periodicFbm sums
 * periodicNoise over octaves; periodicNoise gets a gradient dot product from cornerDot for each of
 * a cell's four corners and blends them by fade. hash32 and hashUnit sit outside that path, as
 * cornerDot has its own mixer.
 */
#include "noise.h"

#include <cmath>

uint32_t hash32(uint32_t value, uint32_t seed) {
    // Without the added constant, value 0 with seed 0 would stay 0 through every later step.
    uint32_t h = value * 0x9E3779B1u ^ (seed + 0x7F4A7C15u);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

float hashUnit(int32_t a, int32_t b, uint32_t seed) {
    uint32_t h = hash32(static_cast<uint32_t>(a) ^ hash32(static_cast<uint32_t>(b), seed), seed);
    // Keeping 24 bits lets the float hold the integer exactly, so the largest result is
    // 16777215/16777216, below 1.
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

namespace {

// Sixteen evenly spread unit gradients; a table keeps libm's trigonometry out of the pixels.
constexpr float kGradients[16][2] = {{1.0f, 0.0f},
                                     {0.9238795f, 0.3826834f},
                                     {0.7071068f, 0.7071068f},
                                     {0.3826834f, 0.9238795f},
                                     {0.0f, 1.0f},
                                     {-0.3826834f, 0.9238795f},
                                     {-0.7071068f, 0.7071068f},
                                     {-0.9238795f, 0.3826834f},
                                     {-1.0f, 0.0f},
                                     {-0.9238795f, -0.3826834f},
                                     {-0.7071068f, -0.7071068f},
                                     {-0.3826834f, -0.9238795f},
                                     {0.0f, -1.0f},
                                     {0.3826834f, -0.9238795f},
                                     {0.7071068f, -0.7071068f},
                                     {0.9238795f, -0.3826834f}};

// Periods are powers of two, so wrapping is a mask (which also folds negative cells).
uint32_t wrap(int i, int period) {
    // With period 4, cell 4 becomes 0 and cell -1 becomes 3.
    return static_cast<uint32_t>(i & (period - 1));
}

// Slope and curvature are zero at t = 0 and 1, so neighbouring cells join without a visible
// crease.
float fade(float t) {
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

// dx and dy run from this corner to the sample; only the hash sees wrapped coordinates.
float cornerDot(int ix, int iy, float dx, float dy, int period, uint32_t seed) {
    uint32_t h =
        (wrap(ix, period) * 0x8DA6B343u) ^ (wrap(iy, period) * 0xD8163841u) ^ (seed * 0xCB1AB31Fu);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    const float* g = kGradients[h >> 28];
    return g[0] * dx + g[1] * dy;
}

}  // namespace

float periodicNoise(float x, float y, int period, uint32_t seed) {
    // Floor, not truncation: x = -0.25 needs cell -1 with dx = 0.75.
    float fx = std::floor(x);
    float fy = std::floor(y);
    int ix = static_cast<int>(fx);
    int iy = static_cast<int>(fy);
    float dx = x - fx;
    float dy = y - fy;
    float n00 = cornerDot(ix, iy, dx, dy, period, seed);
    float n10 = cornerDot(ix + 1, iy, dx - 1.0f, dy, period, seed);
    float n01 = cornerDot(ix, iy + 1, dx, dy - 1.0f, period, seed);
    float n11 = cornerDot(ix + 1, iy + 1, dx - 1.0f, dy - 1.0f, period, seed);
    float u = fade(dx);
    float v = fade(dy);
    float top = n00 + (n10 - n00) * u;
    float bottom = n01 + (n11 - n01) * u;
    // Gradient noise peaks near +-0.7; scale to about +-1.
    return (top + (bottom - top) * v) * 1.4142135f;
}

float periodicFbm(float x, float y, int period, int octaves, uint32_t seed) {
    float sum = 0.0f;
    float amplitude = 1.0f;
    float total = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * periodicNoise(x, y, period, seed + static_cast<uint32_t>(i) * 1013u);
        total += amplitude;
        x *= 2.0f;
        y *= 2.0f;
        // The period doubles with the coordinates, so each octave still repeats over the first
        // layer's span.
        period *= 2;
        amplitude *= 0.5f;
    }
    // Three octaves divide by 1.75; octaves must be at least 1, or this is 0/0.
    return sum / total;
}
