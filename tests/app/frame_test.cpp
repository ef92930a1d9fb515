// One frame's clock readings, scripted through the frame clock: the first reading is the frame
// time that deltaTime and lastFrame come from, the second picks the scene, the third is scene 2's
// "time". Real GL, the staged resources, drawn through drawFrame as the piece's loop calls it.
#include "app/frame.h"
#include "app/frame_clock.h"
#include "math/camera.h"
#include "support/scene_fixture.h"

#include <cstddef>

namespace {

// The readings a frame will take, in order; readings past the end fail the test.
const double* scriptedReadings = nullptr;
std::size_t scriptedCount = 0;
std::size_t readingsTaken = 0;

double nextScriptedReading() {
    EXPECT_LT(readingsTaken, scriptedCount) << "more clock readings than the frame should take";
    return readingsTaken < scriptedCount ? scriptedReadings[readingsTaken++] : 0.0;
}

class FrameClockTest : public SceneGlTest {
protected:
    void SetUp() override {
        camera.reset();
        glActiveTexture(GL_TEXTURE0);
    }

    void TearDown() override {
        setFrameClockSource(nullptr);
        camera.reset();
    }

    // Draws one frame whose clock readings are `readings`; returns how many it took.
    template <std::size_t N>
    std::size_t drawFrameReading(const double (&readings)[N], float& lastFrame) {
        scriptedReadings = readings;
        scriptedCount = N;
        readingsTaken = 0;
        setFrameClockSource(nextScriptedReading);
        drawFrame(*scene_, lastFrame);
        setFrameClockSource(nullptr);
        return readingsTaken;
    }

    OffscreenFramebuffer target_{320, 180};
};

TEST_F(FrameClockTest, SceneOneMovesTheCameraByTheFirstReadingsDifference) {
    float lastFrame = 1.0f;
    const double readings[] = {3.0, 7.0};  // the second would move it twice as far
    EXPECT_EQ(drawFrameReading(readings, lastFrame), 2u);

    EXPECT_EQ(deltaTime, 2.0f);
    EXPECT_EQ(lastFrame, 3.0f);
    EXPECT_EQ(camera.position.z, 4.0f);  // 5 - 0.5 * 2
}

TEST_F(FrameClockTest, TheSecondReadingPicksTheSceneAndTheThirdIsTheEndCubesTime) {
    float lastFrame = 0.0f;
    const double readings[] = {27.5, 28.0, 28.25};
    camera.advance(27.0f);  // where scene 1 would have left it
    EXPECT_EQ(drawFrameReading(readings, lastFrame), 3u);

    EXPECT_EQ(lastFrame, 27.5f);
    EXPECT_EQ(camera.position.z, 5.0f) << "scene 2 puts the camera back at its start";
    GLfloat time = 0.0f;
    const GLuint program = scene_->endCubeProgram.programId;
    glGetUniformfv(program, glGetUniformLocation(program, "time"), &time);
    EXPECT_EQ(time, 28.25f);
}

TEST_F(FrameClockTest, TheEmptyEndTakesTwoReadingsAndLeavesTheCamera) {
    float lastFrame = 51.0f;
    const double readings[] = {51.5, 52.0};
    const Vec3 before = camera.position;
    EXPECT_EQ(drawFrameReading(readings, lastFrame), 2u);
    EXPECT_EQ(deltaTime, 0.5f);
    EXPECT_EQ(camera.position.z, before.z);
}

}  // namespace
