/*
 * Checks the camera's start orientation, view matrix, forward motion and reset, comparing bit
 * patterns where the result should be exact and using a tolerance where rounding builds up. Tests
 * that use the global camera run under GlobalCameraTest, while the others build their own. The
 * frame-rate test replays the clock arithmetic of a frame loop and checks where the camera ends
 * up.
 */
#include "float_bits.h"
#include "math/camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The single-precision cosine of -pi/2 that front.x and right.z carry instead of 0.
constexpr float kCosineResidue = -4.371139e-8f;

void expectSameCamera(const Camera& actual, const Camera& expected) {
    expectSameBits(actual.position, expected.position);
    expectSameBits(actual.front, expected.front);
    expectSameBits(actual.up, expected.up);
    expectSameBits(actual.right, expected.right);
    expectSameBits(actual.worldUp, expected.worldUp);
    EXPECT_EQ(bitsOf(actual.yaw), bitsOf(expected.yaw));
    EXPECT_EQ(bitsOf(actual.pitch), bitsOf(expected.pitch));
}

// The global camera is shared by every test in the process; put it back however a test ends.
class GlobalCameraTest : public ::testing::Test {
protected:
    // Only the position is restored, so a test here that changed yaw, pitch or a direction vector
    // would affect later tests.
    void TearDown() override { camera.position = savedPosition_; }

private:
    // Initialised when the fixture is constructed, once per test and before its body, so it holds
    // the position from before the test's changes.
    Vec3 savedPosition_ = camera.position;
};

TEST(CameraTest, ConstructionGivesTheStartOrientation) {
    const Camera c(Vec3{0, 0, 5});
    expectSameBits(c.position, Vec3{0, 0, 5});
    expectSameBits(c.front, Vec3{kCosineResidue, 0, -1});
    expectSameBits(c.right, Vec3{1, 0, kCosineResidue});
    // EXPECT_EQ treats 0 and -0 as equal, unlike expectSameBits, so the sign of the zeros in up is
    // left open.
    EXPECT_EQ(c.up.x, 0.0f);
    EXPECT_EQ(c.up.y, 1.0f);
    EXPECT_EQ(c.up.z, 0.0f);
    expectSameBits(c.worldUp, Vec3{0, 1, 0});
    EXPECT_EQ(c.yaw, -90.0f);
    EXPECT_EQ(c.pitch, 0.0f);
}

TEST(CameraTest, OrientationDoesNotDependOnTheStartPosition) {
    const Camera reference(Vec3{0, 0, 5});
    const Vec3 starts[] = {{0, 0, 0}, {-3, 7.5f, 1e6f}, {0.1f, -0.2f, -0.3f}};
    for (const Vec3& start : starts) {
        Camera c(start);
        expectSameBits(c.position, start);
        // With the positions made equal, expectSameCamera can differ only in the orientation.
        c.position = reference.position;
        expectSameCamera(c, reference);
    }
}

TEST_F(GlobalCameraTest, GlobalIsBuiltFromTheStartPosition) {
    expectSameBits(cameraStartPosition, Vec3{0, 0, 5});
    expectSameCamera(camera, Camera(cameraStartPosition));
}

TEST(CameraTest, ViewAtTheStartShiftsTheWorldFiveUnitsAway) {
    const Camera c(cameraStartPosition);
    Mat4 expected = identity();
    expected.at(2, 3) = -5.0f;
    // The tolerance has to admit the cosine residue scaled by the distance: 5 * 4.371139e-8 is
    // about 2.19e-7, just inside it.
    EXPECT_TRUE(matricesNear(c.viewMatrix(), expected, 2.2e-7f));
    EXPECT_TRUE(matricesEqual(c.viewMatrix(), lookAt(c.position, c.position + c.front, c.up)));
}

TEST(CameraTest, ViewFollowsThePosition) {
    Camera c(cameraStartPosition);
    c.position = Vec3{1, -2, -3};
    // The point lies 10 units ahead of the camera, from z = -3 to z = -13, so view space must put
    // it at z = -10.
    const Vec3 ahead = transformPoint(c.viewMatrix(), Vec3{1, -2, -13});
    EXPECT_TRUE(vectorsNear(ahead, Vec3{0, 0, -10}, 1e-5f));
}

TEST(CameraTest, AdvanceMovesHalfAUnitPerSecondAlongMinusZ) {
    Camera c(Vec3{2, -1, 5});
    c.advance(1.0f);
    // Half a unit and then an eighth are exact in binary (5 to 4.5 to 4.375), so bit equality is a
    // fair demand.
    expectSameBits(c.position, Vec3{2, -1, 4.5f});
    c.advance(0.25f);
    expectSameBits(c.position, Vec3{2, -1, 4.375f});
}

struct FrameRateCase {
    const char* name;
    double firstFrame;  // seconds of start-up before the first frame
    double framesPerSecond;
};

const FrameRateCase kFrameRates[] = {
    {"30 fps", 1.0 / 30.0, 30.0},
    {"60 fps", 1.0 / 60.0, 60.0},
    {"144 fps", 1.0 / 144.0, 144.0},
    {"1000 fps", 0.001, 1000.0},
    {"60 fps after a 2.3 s start-up", 2.3, 60.0},
    {"75 fps after a 9.9 s start-up", 9.9, 75.0},
};

TEST(CameraTest, TenSecondsOfSceneOneEndNearTheOriginAtAnyFrameRate) {
    for (const FrameRateCase& rate : kFrameRates) {
        SCOPED_TRACE(rate.name);
        Camera c(cameraStartPosition);
        // As the frame loop does it: float clock readings, the first delta measured from 0.
        float lastFrame = 0.0f;
        for (long frame = 0;; ++frame) {
            const double clock = rate.firstFrame + static_cast<double>(frame) / rate.framesPerSecond;
            // Clamping makes the last reading exactly 10, so the deltas add up to ten seconds at
            // each rate. At 75 fps from 9.9 s, frame 8 would read about 10.007 and is cut to 10.
            // Ten seconds at half a unit per second take z from 5 to 0.
            const float frameTime = static_cast<float>(std::fmin(clock, 10.0));
            const float deltaTime = frameTime - lastFrame;
            lastFrame = frameTime;
            c.advance(deltaTime);
            if (frameTime >= 10.0f) {
                break;
            }
        }
        EXPECT_NEAR(c.position.z, 0.0f, 1e-3f);
        // Exact zero shows that motion ignores the residue in front.x; following front would leave
        // about 5 * 4.4e-8 = 2.2e-7 here.
        EXPECT_EQ(c.position.x, 0.0f);
        EXPECT_EQ(c.position.y, 0.0f);
    }
}

TEST_F(GlobalCameraTest, ResetReturnsToTheStartPosition) {
    // Moves z from 5 to -4, so the reset has something to undo.
    camera.advance(18.0f);
    ASSERT_NE(camera.position.z, cameraStartPosition.z);
    camera.reset();
    expectSameBits(camera.position, Vec3{0, 0, 5});
    expectSameCamera(camera, Camera(cameraStartPosition));

    // The start position, not wherever this camera was built.
    Camera elsewhere(Vec3{3, -2, 40});
    elsewhere.reset();
    expectSameBits(elsewhere.position, cameraStartPosition);
}

}  // namespace
