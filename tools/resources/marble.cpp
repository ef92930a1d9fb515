// Marble: a milky white-grey ground with soft clouds, a few strong dark veins flowing
// diagonally and a web of fine grey cracks. Everything is built from periodic noise and from
// sines with whole numbers of cycles per tile, so the floor and the cubes repeat it seamlessly.
#include <cmath>

#include "image.h"
#include "noise.h"

namespace {

constexpr int kSize = 1024;
constexpr float kTwoPi = 6.2831853f;

const Rgb kMilk{0.950f, 0.945f, 0.930f};
const Rgb kCloudGrey{0.740f, 0.745f, 0.760f};
const Rgb kVeinDark{0.180f, 0.185f, 0.205f};
const Rgb kVeinGrey{0.560f, 0.565f, 0.585f};

// A thin line where `value` crosses zero: 1 on the line, fading to 0 at `width`.
float line(float value, float width) {
    return 1.0f - smoothStep(0.0f, width, std::fabs(value));
}

// The slowly varying fields, sampled on a coarse grid and interpolated: they make up most of the
// noise work, and at this spacing even their finest octave has four samples per cycle.
constexpr int kCoarse = 256;

struct SlowFields {
    float warpX, warpY, cloud, strength, crackMask;
};

SlowFields slowFieldsAt(float u, float v) {
    SlowFields f;
    // Warp the domain so veins meander instead of running straight.
    f.warpX = periodicFbm(u * 4.0f, v * 4.0f, 4, 3, 11u);
    f.warpY = periodicFbm(u * 4.0f + 7.3f, v * 4.0f + 1.9f, 4, 3, 12u);
    float wu = u + 0.06f * f.warpX;
    float wv = v + 0.06f * f.warpY;
    f.cloud = periodicFbm(wu * 2.0f, wv * 2.0f, 2, 6, 21u);
    f.strength = smoothStep(-0.45f, 0.45f, periodicFbm(wu * 4.0f, wv * 4.0f, 4, 3, 41u));
    f.crackMask = smoothStep(-0.1f, 0.5f, periodicFbm(u * 4.0f, v * 4.0f, 4, 2, 61u));
    return f;
}

std::vector<SlowFields> sampleSlowFields() {
    std::vector<SlowFields> grid(kCoarse * kCoarse);
    for (int y = 0; y < kCoarse; ++y) {
        for (int x = 0; x < kCoarse; ++x) {
            grid[y * kCoarse + x] =
                slowFieldsAt(static_cast<float>(x) / kCoarse, static_cast<float>(y) / kCoarse);
        }
    }
    return grid;
}

// Bilinear lookup that wraps around the grid's edges, like the texture itself.
SlowFields lookup(const std::vector<SlowFields>& grid, int x, int y) {
    constexpr int kStep = kSize / kCoarse;
    const int x0 = x / kStep, y0 = y / kStep;
    const int x1 = (x0 + 1) % kCoarse, y1 = (y0 + 1) % kCoarse;
    const float fx = static_cast<float>(x % kStep) / kStep;
    const float fy = static_cast<float>(y % kStep) / kStep;
    const SlowFields& a = grid[y0 * kCoarse + x0];
    const SlowFields& b = grid[y0 * kCoarse + x1];
    const SlowFields& c = grid[y1 * kCoarse + x0];
    const SlowFields& d = grid[y1 * kCoarse + x1];
    auto blend = [&](float SlowFields::*field) {
        float top = a.*field + (b.*field - a.*field) * fx;
        float bottom = c.*field + (d.*field - c.*field) * fx;
        return top + (bottom - top) * fy;
    };
    return {blend(&SlowFields::warpX), blend(&SlowFields::warpY), blend(&SlowFields::cloud),
            blend(&SlowFields::strength), blend(&SlowFields::crackMask)};
}

Rgb marbleAt(float u, float v, const SlowFields& slow) {
    float wu = u + 0.06f * slow.warpX;
    float wv = v + 0.06f * slow.warpY;

    // Milky ground with grey clouds.
    Rgb colour = mixRgb(kMilk, kCloudGrey, smoothStep(-0.35f, 0.75f, slow.cloud));

    // Main veins: a diagonal sine band (one cycle across, two down) bent by turbulence, their
    // darkness and width changing along their length.
    float turbulence = periodicFbm(wu * 4.0f, wv * 4.0f, 4, 5, 31u);
    float band = std::sin(kTwoPi * (1.0f * wu + 2.0f * wv) + 4.0f * turbulence);
    float core = line(band, 0.015f + 0.05f * slow.strength) * (0.25f + 0.75f * slow.strength);
    float halo = line(band, 0.4f) * (0.15f + 0.35f * slow.strength);

    // A second, fainter family crossing the first, as in Carrara slabs.
    float band2 = std::sin(kTwoPi * (3.0f * wu - 1.0f * wv) + 3.0f * turbulence +
                           2.0f * periodicFbm(wu * 8.0f, wv * 8.0f, 8, 3, 45u));
    float crossing =
        line(band2, 0.04f) * smoothStep(-0.2f, 0.4f, 0.3f * slow.strength - slow.cloud);

    // Fine cracks: zero crossings of a smooth warped field, faded in and out along their length.
    float crackField = periodicFbm(wu * 4.0f + 1.5f * turbulence, wv * 4.0f, 4, 3, 51u);
    float cracks = line(crackField, 0.018f) * slow.crackMask;

    colour = mixRgb(colour, kVeinGrey, halo * halo);
    colour = mixRgb(colour, kVeinGrey, 0.75f * crossing);
    colour = mixRgb(colour, kVeinGrey, cracks * 0.7f);
    return mixRgb(colour, kVeinDark, core);
}

}  // namespace

Image makeMarble() {
    Image image{kSize, kSize, 3, std::vector<uint8_t>(kSize * kSize * 3)};
    const std::vector<SlowFields> slow = sampleSlowFields();
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            Rgb c = marbleAt(static_cast<float>(x) / kSize, static_cast<float>(y) / kSize,
                             lookup(slow, x, y));
            // Grain too fine to see alone keeps large flat areas from looking printed.
            c = scaleRgb(c, 0.99f + 0.02f * hashUnit(x, y, 71u));
            uint8_t* p = &image.pixels[(static_cast<size_t>(y) * kSize + x) * 3];
            p[0] = toByte(c.r);
            p[1] = toByte(c.g);
            p[2] = toByte(c.b);
        }
    }
    return image;
}
