// Crate face: four upright planks inside a frame of darker boards (top and bottom running
// across, the sides between them), the joints shaded as if the boards had thickness, and
// round-headed bolts at the frame's corners and halfway along each side. The end cube is seen
// from very close, mostly the middle of its side edges, so the side bolts matter.
#include <cmath>

#include "end_cube_layout.h"
#include "image.h"
#include "noise.h"

namespace {

constexpr int kSize = kEndCubeTexels;
constexpr float kFrame = kCrateFrame;
constexpr int kPlanks = kCratePlanks;
constexpr float kBoltRadius = kCrateBoltRadius;

const Rgb kWoodLight{0.760f, 0.560f, 0.330f};
const Rgb kWoodDark{0.520f, 0.340f, 0.170f};
const Rgb kGap{0.090f, 0.060f, 0.035f};
const Rgb kSteel{0.640f, 0.640f, 0.660f};
const Rgb kRust{0.450f, 0.270f, 0.150f};

// One board's wood at `along` (pixels along the grain) and `across` (pixels across it).
Rgb woodAt(float along, float across, uint32_t seed) {
    float warp = periodicFbm(along * 0.004f, across * 0.02f, 64, 4, seed);
    float rings = across * 0.09f + 4.0f * warp + 0.6f * std::sin(along * 0.011f + across * 0.002f);
    float ring = rings - std::floor(rings);
    // Late wood is a narrow dark band, early wood wide and light.
    float lateWood = smoothStep(0.55f, 0.8f, ring) * (1.0f - smoothStep(0.85f, 1.0f, ring));
    float fibre = periodicNoise(along * 0.03f, across * 0.9f, 1024, seed + 7u);
    float tone = 0.5f + 0.5f * periodicFbm(along * 0.002f, across * 0.004f, 64, 3, seed + 13u);
    Rgb colour = mixRgb(kWoodLight, kWoodDark, 0.25f * tone + 0.6f * lateWood);
    return scaleRgb(colour, 1.0f + 0.07f * fibre);
}

// Darkening near a board's edges, as if its corners were worn round: 1 inside, less at the edge.
float bevel(float distanceToEdge) {
    return 0.55f + 0.45f * smoothStep(0.0f, 5.0f, distanceToEdge);
}

struct Board {
    Rgb colour;
    float edgeDistance;  // pixels to the nearest edge of this board
};

Board boardAt(float x, float y) {
    const float inner = kSize - kFrame;
    if (y < kFrame || y >= inner) {  // top and bottom boards run across the whole face
        uint32_t seed = y < kFrame ? 101u : 102u;
        float across = y < kFrame ? y : y - inner;
        float edge = std::fmin(std::fmin(across, kFrame - across), std::fmin(x, kSize - x));
        return {scaleRgb(woodAt(x, across + seed, seed), 0.72f), edge};
    }
    if (x < kFrame || x >= inner) {  // side boards stand between them
        uint32_t seed = x < kFrame ? 103u : 104u;
        float across = x < kFrame ? x : x - inner;
        float edge =
            std::fmin(std::fmin(across, kFrame - across), std::fmin(y - kFrame, inner - y));
        return {scaleRgb(woodAt(y, across + seed, seed), 0.72f), edge};
    }
    const float plankWidth = (inner - kFrame) / kPlanks;
    int plank = static_cast<int>((x - kFrame) / plankWidth);
    float across = x - kFrame - plank * plankWidth;
    float edge =
        std::fmin(std::fmin(across, plankWidth - across), std::fmin(y - kFrame, inner - y));
    uint32_t seed = 200u + static_cast<uint32_t>(plank);
    float tint = 0.92f + 0.16f * hashUnit(plank, 0, 5u);
    return {scaleRgb(woodAt(y + 37.0f * plank, across + 13.0f * plank, seed), tint), edge};
}

// The frame stands proud of the planks, so it throws a soft shadow onto them.
float frameShadow(float x, float y) {
    const float inner = kSize - kFrame;
    if (x < kFrame || x >= inner || y < kFrame || y >= inner)
        return 1.0f;
    float d = std::fmin(std::fmin(x - kFrame, inner - x), std::fmin(y - kFrame, inner - y));
    return 0.6f + 0.4f * smoothStep(0.0f, 14.0f, d);
}

// Blends a lit dome-shaped bolt head over `colour`, with its shadow falling to the lower right.
Rgb addBolt(Rgb colour, float x, float y, float cx, float cy, uint32_t seed) {
    float sx = x - cx - 3.0f;
    float sy = y - cy - 3.0f;
    float shadowDistance = std::sqrt(sx * sx + sy * sy);
    colour = scaleRgb(
        colour,
        1.0f - 0.55f * (1.0f - smoothStep(kBoltRadius - 2.0f, kBoltRadius + 4.0f, shadowDistance)));
    float dx = (x - cx) / kBoltRadius;
    float dy = (y - cy) / kBoltRadius;
    float r2 = dx * dx + dy * dy;
    float coverage = clamp01((1.0f - std::sqrt(r2)) * kBoltRadius + 0.5f);
    if (coverage <= 0.0f)
        return colour;
    float nz = std::sqrt(std::fmax(0.0f, 1.0f - r2));
    // Light from the upper left, slightly in front.
    float diffuse = clamp01(-0.45f * dx - 0.45f * dy + 0.77f * nz);
    float highlight = std::pow(clamp01(-0.35f * dx - 0.35f * dy + 0.87f * nz), 24.0f);
    float rust = smoothStep(0.1f, 0.7f, periodicNoise(x * 0.25f, y * 0.25f, 256, seed));
    Rgb metal = mixRgb(kSteel, kRust, 0.6f * rust);
    Rgb lit = scaleRgb(metal, 0.25f + 0.85f * diffuse);
    lit = mixRgb(lit, Rgb{1.0f, 1.0f, 0.97f}, 0.8f * highlight);
    float rim = smoothStep(0.75f, 1.0f, std::sqrt(r2));
    lit = scaleRgb(lit, 1.0f - 0.4f * rim);
    return mixRgb(colour, lit, coverage);
}

Rgb crateAt(float x, float y) {
    Board board = boardAt(x, y);
    Rgb colour = scaleRgb(board.colour, bevel(board.edgeDistance) * frameShadow(x, y));
    colour = mixRgb(kGap, colour, smoothStep(0.0f, 1.5f, board.edgeDistance));
    // Grime gathers toward the outer rim.
    float rimDistance = std::fmin(std::fmin(x, kSize - x), std::fmin(y, kSize - y));
    float grime = (1.0f - smoothStep(0.0f, 40.0f, rimDistance)) *
                  (0.5f + 0.5f * periodicFbm(x * 0.02f, y * 0.02f, 64, 3, 300u));
    colour = scaleRgb(colour, 1.0f - 0.25f * grime);

    const float near = kCrateBoltInset;
    const float far = kSize - near;
    const float middle = kSize * 0.5f;
    const float bolts[8][2] = {{near, near},   {far, near},   {near, far},    {far, far},
                               {middle, near}, {middle, far}, {near, middle}, {far, middle}};
    for (int i = 0; i < 8; ++i) {
        colour = addBolt(colour, x, y, bolts[i][0], bolts[i][1], 400u + static_cast<uint32_t>(i));
    }
    return colour;
}

}  // namespace

Image makeCrate() {
    Image image{kSize, kSize, 3, std::vector<uint8_t>(kSize * kSize * 3)};
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            Rgb c = crateAt(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            uint8_t* p = &image.pixels[(static_cast<size_t>(y) * kSize + x) * 3];
            p[0] = toByte(c.r);
            p[1] = toByte(c.g);
            p[2] = toByte(c.b);
        }
    }
    return image;
}
