// The scene timeline on a real GL context: single frames at chosen times, rendered into a
// 1920x1080 framebuffer with the piece's own staged shaders and images, and read back.
#include "app/frame.h"
#include "app/scene_resources.h"
#include "app/scene_timeline.h"
#include "math/camera.h"
#include "render/mesh.h"
#include "support/scene_fixture.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr float kTurnRate = 0.5235988f;

bool isClearGrey(const Rgba& pixel) {
    auto near26 = [](int channel) { return std::abs(channel - 26) <= 1; };
    return near26(pixel.r) && near26(pixel.g) && near26(pixel.b);
}

struct ScreenPoint {
    int x;
    int y;  // from the bottom, as GL counts
};

// Where the piece's own camera and projection put a world point, or nothing if behind the eye.
std::optional<ScreenPoint> project(const Vec3& world, const Vec3& eye) {
    const Mat4 view = lookAt(eye, eye + Vec3{0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f});
    const Mat4 projection = perspective(1.0471976f, 16.0f / 9.0f, 0.1f, 400.0f);
    const Mat4 clip = multiply(projection, view);
    float out[4];
    for (int row = 0; row < 4; ++row) {
        out[row] = clip.at(row, 0) * world.x + clip.at(row, 1) * world.y + clip.at(row, 2) * world.z + clip.at(row, 3);
    }
    if (out[3] <= 0.0f) {
        return std::nullopt;
    }
    return ScreenPoint{static_cast<int>((out[0] / out[3] * 0.5f + 0.5f) * kWidth),
                       static_cast<int>((out[1] / out[3] * 0.5f + 0.5f) * kHeight)};
}

class SceneTimelineTest : public SceneGlTest {
protected:
    void SetUp() override {
        camera.reset();
        glActiveTexture(GL_TEXTURE0);
    }

    void TearDown() override { camera.reset(); }

    // One frame as the frame loop draws it, with deltaTime given rather than measured.
    void drawFrameAt(float sceneTime, float frameDelta) {
        deltaTime = frameDelta;
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawScene(*scene_, sceneTime);
    }

    // Scene 1 as it stands at time t: the camera has moved 0.5 t from its start.
    void drawSceneOneAt(float t) { drawFrameAt(t, t); }

    Mat4 uniformMatrix(GLuint program, const char* name) {
        Mat4 value;
        glGetUniformfv(program, glGetUniformLocation(program, name), value.elements);
        return value;
    }

    OffscreenFramebuffer target_{kWidth, kHeight};
};

TEST_F(SceneTimelineTest, SceneOneShowsTheFloorAndBothCubesWhereTheProjectionPutsThem) {
    const float t = 2.0f;
    drawSceneOneAt(t);
    const Vec3 eye{0.0f, 0.0f, 5.0f - 0.5f * t};
    EXPECT_NEAR(camera.position.z, eye.z, 1e-6f);

    // The upper half of each cube's front face stands above the horizon, where only a cube can be.
    for (int i = 0; i < 2; ++i) {
        const Vec3 onFace = cubePositions[i] + Vec3{0.0f, 0.25f, 0.5f};
        const auto point = project(onFace, eye);
        ASSERT_TRUE(point.has_value());
        EXPECT_FALSE(isClearGrey(target_.pixel(point->x, point->y))) << "cube " << i;
        const auto beside = project(onFace + Vec3{i == 0 ? -0.9f : 0.9f, 0.0f, 0.0f}, eye);
        ASSERT_TRUE(beside.has_value());
        EXPECT_TRUE(isClearGrey(target_.pixel(beside->x, beside->y))) << "beside cube " << i;
    }
    // The floor near the eye, between the cubes, and the empty sky above it.
    const auto floor = project({0.0f, -0.5f, eye.z - 1.0f}, eye);
    ASSERT_TRUE(floor.has_value());
    EXPECT_FALSE(isClearGrey(target_.pixel(floor->x, floor->y)));
    EXPECT_TRUE(isClearGrey(target_.pixel(kWidth / 2, kHeight - 10)));

    GLint boundTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    EXPECT_EQ(static_cast<GLuint>(boundTexture), scene_->marbleTexture);
}

TEST_F(SceneTimelineTest, JustBeforeTwentyEightTheCubesArePassedAndOnlyTheFloorRemains) {
    const float t = std::nextafter(28.0f, 0.0f);
    drawSceneOneAt(t);
    EXPECT_NEAR(camera.position.z, -9.0f, 1e-5f);
    const Vec3 eye = camera.position;
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(project(cubePositions[i], eye).has_value()) << "cube " << i << " is behind the eye";
    }
    const auto floor = project({0.0f, -0.5f, eye.z - 2.0f}, eye);
    ASSERT_TRUE(floor.has_value());
    EXPECT_FALSE(isClearGrey(target_.pixel(floor->x, floor->y)));
    for (int x : {0, kWidth / 2, kWidth - 1}) {
        EXPECT_TRUE(isClearGrey(target_.pixel(x, kHeight * 3 / 4))) << "above the horizon at x " << x;
    }
}

TEST_F(SceneTimelineTest, AtTwentyEightSceneTwoBeginsWithTheCameraBackAtTheStart) {
    drawSceneOneAt(20.0f);
    ASSERT_NEAR(camera.position.z, -5.0f, 1e-5f);
    drawFrameAt(28.0f, 0.016f);
    EXPECT_EQ(camera.position.z, 5.0f);
    EXPECT_EQ(camera.position.x, 0.0f);
    EXPECT_EQ(camera.position.y, 0.0f);

    // The cube does not start square: it has already turned two turns and 120 degrees.
    const Mat4 model = uniformMatrix(scene_->endCubeProgram.programId, "model");
    const float turned = 2.0f * 3.14159265f / 3.0f;
    EXPECT_NEAR(model.at(0, 0), 3.5f * std::cos(turned), 1e-4f);
    EXPECT_NEAR(model.at(2, 0), -3.5f * std::sin(turned), 1e-4f);
}

TEST_F(SceneTimelineTest, HalfwayThroughEachQuarterTurnTheEyeIsInsideTheCube) {
    // At 45 degrees past square the eye, 2 units from the centre, is 1.41 units off each face
    // axis, well inside the half-width 1.75: every pixel shows an inner face.
    for (float t : {28.5f, 34.5f, 49.5f}) {
        drawFrameAt(t, 0.016f);
        for (int y : {0, kHeight / 2, kHeight - 1}) {
            for (int x : {0, kWidth / 2, kWidth - 1}) {
                EXPECT_FALSE(isClearGrey(target_.pixel(x, y))) << "at " << t << ": " << x << "," << y;
            }
        }
    }
}

TEST_F(SceneTimelineTest, AtThirtySixTheEndCubeIsScaledAndMovedBehindTheEye) {
    drawFrameAt(36.0f, 0.016f);
    const Mat4 model = uniformMatrix(scene_->endCubeProgram.programId, "model");
    const float expected[16] = {3.5f, 0, 0, 0, 0, 3.5f, 0, 0, 0, 0, 3.5f, 0, 0, 0, 7.0f, 1.0f};
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(model.elements[i], expected[i], 1e-6f) << "element " << i;
    }
    // Square to the axes the cube's near face is at z = 5.25, behind the eye at z = 5: nothing
    // is in view.
    EXPECT_TRUE(isClearGrey(target_.pixel(kWidth / 2, kHeight / 2)));
}

TEST_F(SceneTimelineTest, EndCubeReadsTheCrateOnUnitZeroTheFaceOnUnitOneAndTimeAfterSceneTime) {
    glfwSetTime(30.0);
    const float sceneTime = static_cast<float>(glfwGetTime());
    drawFrameAt(sceneTime, 0.016f);
    const GLuint program = scene_->endCubeProgram.programId;

    GLfloat time = 0.0f;
    glGetUniformfv(program, glGetUniformLocation(program, "time"), &time);
    EXPECT_GE(time, sceneTime);

    GLint samplerUnit[2] = {-1, -1};
    glGetUniformiv(program, glGetUniformLocation(program, "texture1"), &samplerUnit[0]);
    glGetUniformiv(program, glGetUniformLocation(program, "texture2"), &samplerUnit[1]);
    EXPECT_EQ(samplerUnit[0], 0);
    EXPECT_EQ(samplerUnit[1], 1);

    GLint bound[2] = {0, 0};
    for (int unit = 0; unit < 2; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound[unit]);
    }
    EXPECT_EQ(static_cast<GLuint>(bound[0]), scene_->containerTexture);
    EXPECT_EQ(static_cast<GLuint>(bound[1]), scene_->awesomefaceTexture);
}

TEST_F(SceneTimelineTest, FromFiftyTwoOnlyTheClearColourRemains) {
    for (float t : {52.0f, 60.0f, 1000.0f}) {
        drawFrameAt(t, 0.016f);
        for (const Rgba& pixel : target_.pixels()) {
            ASSERT_TRUE(isClearGrey(pixel)) << "at " << t;
        }
    }
}

TEST_F(SceneTimelineTest, AFrameThatJumpsPastBothEndsSkipsSceneTwoAndLeavesTheCamera) {
    drawSceneOneAt(10.0f);
    const float leftAt = camera.position.z;
    drawFrameAt(53.0f, 43.0f);
    EXPECT_EQ(camera.position.z, leftAt);
    EXPECT_TRUE(isClearGrey(target_.pixel(kWidth / 2, kHeight / 2)));
}

TEST_F(SceneTimelineTest, AResizeMovesTheViewportButKeepsTheSixteenByNineProjection) {
    framebufferSizeCallback(window(), 800, 800);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 800);

    drawSceneOneAt(1.0f);
    const Mat4 projection = uniformMatrix(scene_->sceneProgram.programId, "projection");
    EXPECT_NEAR(projection.at(1, 1) / projection.at(0, 0), 16.0f / 9.0f, 1e-6f);
    glViewport(0, 0, kWidth, kHeight);
}

}  // namespace
