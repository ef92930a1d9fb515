// Smiling face: a glossy yellow disc with a dark rim, oval eyes with catch-lights, rosy cheeks
// and a wide open grin with teeth and tongue. Each shape is a signed distance in pixels, so
// coverage at every edge (the alpha rim included) comes out anti-aliased without supersampling.
// Transparent pixels carry the rim's colour: the texture is filtered with straight alpha, and
// black there would bleed a dark halo into the edge.
#include <cmath>

#include "end_cube_layout.h"
#include "image.h"

namespace {

constexpr int kSize = kEndCubeTexels;
constexpr float kCentre = kFaceCentre;
constexpr float kHeadRadius = kFaceRadius;
constexpr float kRimWidth = kFaceRimWidth;

const Rgb kRim{0.420f, 0.220f, 0.030f};
const Rgb kYellowCentre{1.000f, 0.900f, 0.260f};
const Rgb kYellowEdge{0.980f, 0.640f, 0.060f};
const Rgb kInk{0.200f, 0.100f, 0.040f};
const Rgb kCheek{1.000f, 0.450f, 0.350f};
const Rgb kMouth{0.350f, 0.060f, 0.050f};
const Rgb kTongue{0.900f, 0.300f, 0.300f};
const Rgb kTeeth{1.000f, 0.980f, 0.930f};

float length(float x, float y) {
    return std::sqrt(x * x + y * y);
}

float circle(float x, float y, float cx, float cy, float r) {
    return length(x - cx, y - cy) - r;
}

// Close to a true distance for the gently elongated ovals used here.
float ellipse(float x, float y, float cx, float cy, float rx, float ry) {
    return (length((x - cx) / rx, (y - cy) / ry) - 1.0f) * std::fmin(rx, ry);
}

// Share of a pixel inside a shape whose signed distance at the pixel centre is `d`.
float coverage(float d) {
    return clamp01(0.5f - d);
}

struct Pixel {
    Rgb colour;
    float alpha;
};

Pixel faceAt(float x, float y) {
    float head = circle(x, y, kCentre, kCentre, kHeadRadius);
    // Lit from the upper left: the disc is brightest there and deepens toward its rim.
    float shade = clamp01(length(x - kCentre + 60.0f, y - kCentre + 70.0f) / (kHeadRadius * 1.25f));
    Rgb colour = mixRgb(kYellowCentre, kYellowEdge, shade * shade);

    for (float side : {-1.0f, 1.0f}) {
        float cheek = length(x - kCentre - side * 128.0f, (y - 318.0f) * 1.4f);
        colour = mixRgb(colour, kCheek, 0.45f * (1.0f - smoothStep(0.0f, 52.0f, cheek)));
        float eyeX = kCentre + side * 84.0f;
        colour = mixRgb(colour, kInk, coverage(ellipse(x, y, eyeX, 182.0f, 30.0f, 48.0f)));
        colour = mixRgb(colour, kTeeth, coverage(circle(x, y, eyeX - 9.0f, 164.0f, 10.0f)));
    }

    // The grin: inside a low circle and outside a higher, larger one.
    float lower = circle(x, y, kCentre, 232.0f, 150.0f);
    float upper = circle(x, y, kCentre, 150.0f, 186.0f);
    float mouth = std::fmax(lower, -upper);
    float teeth = std::fmax(mouth, std::fmax(upper - 14.0f, std::fabs(x - kCentre) - 100.0f));
    float tongue = std::fmax(mouth + 4.0f, circle(x, y, kCentre, 414.0f, 62.0f));
    colour = mixRgb(colour, kInk, coverage(mouth));
    colour = mixRgb(colour, kMouth, coverage(mouth + 4.0f));
    colour = mixRgb(colour, kTeeth, coverage(teeth + 1.0f));
    colour = mixRgb(colour, kTongue, coverage(tongue));

    // A soft gloss on the upper left, kept off the eyes by its placement.
    float gloss = ellipse(x, y, 150.0f, 112.0f, 58.0f, 30.0f);
    colour =
        mixRgb(colour, Rgb{1.0f, 1.0f, 0.92f}, 0.55f * (1.0f - smoothStep(-20.0f, 14.0f, gloss)));

    colour = mixRgb(colour, kRim, coverage(-(head + kRimWidth)));
    float alpha = coverage(head);
    return {alpha > 0.0f ? colour : kRim, alpha};
}

}  // namespace

Image makeFace() {
    Image image{kSize, kSize, 4, std::vector<uint8_t>(kSize * kSize * 4)};
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            Pixel px = faceAt(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            uint8_t* p = &image.pixels[(static_cast<size_t>(y) * kSize + x) * 4];
            p[0] = toByte(px.colour.r);
            p[1] = toByte(px.colour.g);
            p[2] = toByte(px.colour.b);
            p[3] = toByte(px.alpha);
        }
    }
    return image;
}
