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
float line(float value, float width) { return 1.0f - smoothStep(0.0f, width, std::fabs(value)); }

Rgb marbleAt(float u, float v) {
  // Warp the domain so veins meander instead of running straight.
  float warpX = periodicFbm(u * 4.0f, v * 4.0f, 4, 3, 11u);
  float warpY = periodicFbm(u * 4.0f + 7.3f, v * 4.0f + 1.9f, 4, 3, 12u);
  float wu = u + 0.06f * warpX;
  float wv = v + 0.06f * warpY;

  // Milky ground with grey clouds and a faint mottle.
  float cloud = periodicFbm(wu * 2.0f, wv * 2.0f, 2, 6, 21u);
  Rgb colour = mixRgb(kMilk, kCloudGrey, smoothStep(-0.35f, 0.75f, cloud));

  // Main veins: a diagonal sine band (one cycle across, two down) bent by turbulence, their
  // darkness and width changing along their length.
  float turbulence = periodicFbm(wu * 4.0f, wv * 4.0f, 4, 5, 31u);
  float band = std::sin(kTwoPi * (1.0f * wu + 2.0f * wv) + 4.0f * turbulence);
  float strength = smoothStep(-0.45f, 0.45f, periodicFbm(wu * 4.0f, wv * 4.0f, 4, 3, 41u));
  float core = line(band, 0.015f + 0.05f * strength) * (0.25f + 0.75f * strength);
  float halo = line(band, 0.4f) * (0.15f + 0.35f * strength);

  // A second, fainter family crossing the first, as in Carrara slabs.
  float band2 = std::sin(kTwoPi * (3.0f * wu - 1.0f * wv) + 3.0f * turbulence +
                         2.0f * periodicFbm(wu * 8.0f, wv * 8.0f, 8, 3, 45u));
  float crossing = line(band2, 0.04f) * smoothStep(-0.2f, 0.4f, 0.3f * strength - cloud);

  // Fine cracks: zero crossings of a smooth warped field, faded in and out along their length.
  float crackField = periodicFbm(wu * 4.0f + 1.5f * turbulence, wv * 4.0f, 4, 3, 51u);
  float crackMask = smoothStep(-0.1f, 0.5f, periodicFbm(u * 4.0f, v * 4.0f, 4, 2, 61u));
  float cracks = line(crackField, 0.018f) * crackMask;

  colour = mixRgb(colour, kVeinGrey, halo * halo);
  colour = mixRgb(colour, kVeinGrey, 0.75f * crossing);
  colour = mixRgb(colour, kVeinGrey, cracks * 0.7f);
  colour = mixRgb(colour, kVeinDark, core);
  return colour;
}

}  // namespace

Image makeMarble() {
  Image image{kSize, kSize, 3, std::vector<uint8_t>(kSize * kSize * 3)};
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      Rgb c = marbleAt(static_cast<float>(x) / kSize, static_cast<float>(y) / kSize);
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
