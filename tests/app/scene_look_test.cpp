// How the end cube looks, judged on frames drawn by the piece's own timeline with its staged
// shaders and images: close up it must show fine detail rather than magnified blur, and its light
// must never change faster than the song's phrases, since on the desktop the picture's clock runs
// ahead of the song by an unknown fraction of a second.
#include "app/scene_timeline.h"
#include "capture/held_clock.h"
#include "math/camera.h"
#include "resources/song.h"
#include "support/scene_fixture.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

double luma(const Rgba& pixel) {
    return 0.299 * pixel.r + 0.587 * pixel.g + 0.114 * pixel.b;
}

// Mean luma step to the right and upper neighbours, 0-255 per pixel: what tools/sharpness.py
// reports for a frame.
double meanGradient(const std::vector<Rgba>& pixels, int width, int height) {
    double sum = 0.0;
    for (int y = 0; y + 1 < height; ++y) {
        for (int x = 0; x + 1 < width; ++x) {
            const double here = luma(pixels[static_cast<size_t>(y) * width + x]);
            const double right = luma(pixels[static_cast<size_t>(y) * width + x + 1]);
            const double above = luma(pixels[static_cast<size_t>(y + 1) * width + x]);
            sum += std::hypot(right - here, above - here);
        }
    }
    return sum / (static_cast<double>(width - 1) * (height - 1));
}

double meanLuma(const std::vector<Rgba>& pixels) {
    double sum = 0.0;
    for (const Rgba& pixel : pixels)
        sum += luma(pixel);
    return sum / static_cast<double>(pixels.size());
}

class SceneLookTest : public SceneGlTest {
protected:
    void TearDown() override { camera.reset(); }

    // A scene-2 frame whose cube stands as it does at `sceneTime` and whose shader clock reads
    // `clock`: the frame clock's reading is what the frame passes on as "time".
    void drawSceneTwo(float sceneTime, double clock) {
        holdClock(std::llround(clock * 1e9));
        glActiveTexture(GL_TEXTURE0);
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawScene(*scene_, sceneTime);
        releaseClock();
    }
};

// Halfway through a quarter turn the eye is a fraction of a unit from two inner faces, and one
// texel of the images covers some 18 pixels: magnified images alone give a mean step of about
// 0.25 here, drawn detail about 1.
TEST_F(SceneLookTest, CloseUpsOfTheEndCubeHoldFineDetailAtFullSize) {
    OffscreenFramebuffer target(1920, 1080);
    for (float t : {28.5f, 31.5f, 34.5f}) {
        drawSceneTwo(t, t);
        EXPECT_GT(meanGradient(target.pixels(), target.width(), target.height()), 0.6) << "at " << t;
    }
}

// The cube held at one angle while only the shader's clock moves through the whole scene: a
// beat-locked flash would change the frame's brightness by a quarter or more within a tenth of
// a second; slow swells change it by well under a hundredth.
TEST_F(SceneLookTest, TheLightNeverJumpsWithinATenthOfASecond) {
    OffscreenFramebuffer target(480, 270);
    const float angleOfCloseUp = 28.5f;
    double previous = -1.0;
    double darkest = 255.0, brightest = 0.0;
    for (int step = 0; step <= 240; ++step) {
        const double clock = 28.0 + 0.1 * step;
        drawSceneTwo(angleOfCloseUp, clock);
        const double brightness = meanLuma(target.pixels());
        if (previous > 0.0) {
            EXPECT_LT(std::fabs(brightness - previous) / previous, 0.015) << "at " << clock << " s";
        }
        previous = brightness;
        darkest = std::min(darkest, brightness);
        brightest = std::max(brightest, brightness);
    }
    // It does move with the song, though: not a frozen picture.
    EXPECT_GT(brightest / darkest, 1.03);
}

// The light swells once a phrase and crests just after the song starts one: on the desktop the
// picture runs ahead of the song by its start-up time and what the sink holds, 0.16 to 0.36 s on
// an idle machine and up to 0.92 s on a busy one (docs/look.md), and the crest aims between them. Half a phrase off, it would swell against the music. The phrases come from the
// song generator's own arrangement.
TEST_F(SceneLookTest, TheLightCrestsAsEachPhraseOfTheSongStarts) {
    constexpr double kPictureLead = 0.4;  // seconds the desktop's picture runs ahead of its song
    constexpr double kSceneTwoStart = 28.0, kSceneTwoEnd = 52.0, kStep = 0.05;
    const double phrase = barStartSeconds(kCubeBar + kBarsPerPhrase) - barStartSeconds(kCubeBar);
    // A sheen crosses each face once every two phrases and would pull a single view's brightest
    // moment a second off its crest; the four faces' close-ups together cancel it.
    const float closeUps[] = {28.5f, 31.5f, 34.5f, 37.5f};
    OffscreenFramebuffer target(240, 135);
    std::vector<double> clocks, brightness;
    for (int step = 0; kSceneTwoStart + step * kStep <= kSceneTwoEnd; ++step) {
        const double clock = kSceneTwoStart + step * kStep;
        double sum = 0.0;
        for (float angle : closeUps) {
            drawSceneTwo(angle, clock);
            sum += meanLuma(target.pixels());
        }
        clocks.push_back(clock);
        brightness.push_back(sum / std::size(closeUps));
    }
    // A crest: inside the scene, and brighter than every other reading within a quarter phrase.
    std::vector<double> crests;
    for (size_t i = 1; i + 1 < clocks.size(); ++i) {
        bool highest = true;
        for (size_t j = 0; j < clocks.size() && highest; ++j)
            highest = j == i || std::fabs(clocks[j] - clocks[i]) > phrase / 4 || brightness[j] < brightness[i];
        if (highest)
            crests.push_back(clocks[i]);
    }
    std::vector<double> expected;
    for (int bar = kCubeBar; barStartSeconds(bar) + kPictureLead < kSceneTwoEnd; bar += kBarsPerPhrase)
        expected.push_back(barStartSeconds(bar) + kPictureLead);
    ASSERT_EQ(crests.size(), expected.size()) << "crests found: " << testing::PrintToString(crests);
    for (size_t i = 0; i < expected.size(); ++i) {
        // What is left of the sheen moves a crest by up to 0.1 s; half a phrase would be 3.2 s.
        EXPECT_NEAR(crests[i], expected[i], 0.2) << "the phrase starting at " << expected[i] - kPictureLead << " s";
    }
}

}  // namespace
