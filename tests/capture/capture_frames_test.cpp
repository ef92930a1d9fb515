// The capture program's frames against the live frame code: the program writes PNG frames of a
// short stretch, and this process draws the same frames through drawFrame on the GL test context,
// its clock held at each frame's time as the live loop would read it. The program runs in the
// test's own environment: on the test X server under the test command, headless otherwise.
#include "app/frame.h"
#include "app/scene_resources.h"
#include "app/scene_timeline.h"
#include "capture/held_clock.h"
#include "math/camera.h"
#include "support/scene_fixture.h"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 270;

struct Stretch {
    const char* name;
    double from;
    double to;
    int fps;
    int frames;
};

// Each stretch holds a frame at exactly a scene boundary; the first also one on the beat at 28.4 s,
// with the cube in view, where a clock a few microseconds late would already show the beat's flash.
constexpr Stretch kStretches[] = {
    {"the cut from scene 1 to scene 2 at 28 s", 27.9, 28.45, 20, 11},
    {"the end of scene 2 at 52 s", 51.9, 52.1, 20, 4},
};

int runCapture(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

class CaptureFramesTest : public SceneGlTest {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("tessaloom-capture-test-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }

    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
    OffscreenFramebuffer target_{kWidth, kHeight};
};

TEST_F(CaptureFramesTest, FramesAreWhatTheLiveFrameCodeDrawsAtTheSameTimes) {
    for (const Stretch& stretch : kStretches) {
        SCOPED_TRACE(stretch.name);
        const std::filesystem::path frames = folder_ / stretch.name;
        ASSERT_EQ(runCapture({TESSALOOM_CAPTURE_BINARY, "--from", decimal(stretch.from), "--to", decimal(stretch.to),
                              "--fps", std::to_string(stretch.fps), "--size",
                              std::to_string(kWidth) + "x" + std::to_string(kHeight), "--frames-dir", frames.string()}),
                  0);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(frames), {}), stretch.frames);

        // A fresh run of the live loop: the camera at its start, the first frame measured from 0.
        camera.reset();
        glActiveTexture(GL_TEXTURE0);
        float lastFrame = 0.0f;
        for (int i = 0; i < stretch.frames; ++i) {
            const double time = stretch.from + static_cast<double>(i) / stretch.fps;
            holdClock(std::llround(time * 1e9));
            drawFrame(*scene_, lastFrame);
            releaseClock();
            const std::vector<Rgba> expected = target_.pixels();

            char name[32];
            std::snprintf(name, sizeof name, "frame-%05d.png", i);
            int width = 0;
            int height = 0;
            int channels = 0;
            stbi_uc* written = stbi_load((frames / name).c_str(), &width, &height, &channels, 3);
            ASSERT_NE(written, nullptr) << name;
            ASSERT_EQ(width, kWidth);
            ASSERT_EQ(height, kHeight);

            int worst = 0;
            int differing = 0;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const Rgba& live = expected[static_cast<std::size_t>(y * kWidth + x)];  // bottom row first
                    const stbi_uc* pixel = written + 3 * ((kHeight - 1 - y) * kWidth + x);  // top row first
                    const int difference = std::max({std::abs(live.r - pixel[0]), std::abs(live.g - pixel[1]),
                                                      std::abs(live.b - pixel[2])});
                    worst = std::max(worst, difference);
                    differing += difference > 0 ? 1 : 0;
                }
            }
            stbi_image_free(written);
            EXPECT_LE(worst, 1) << "frame " << i << " at " << time << " s: " << differing << " pixels differ";
        }
    }
}

}  // namespace
