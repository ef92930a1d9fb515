#include "app/scene_timeline.h"

#include "app/frame.h"
#include "app/frame_clock.h"
#include "app/piece_window.h"
#include "math/camera.h"
#include "math/mat4.h"
#include "render/mesh.h"

namespace {

constexpr float kFieldOfView = 1.0471976f;  // pi/3: 60 degrees vertically
// Fixed, the piece's own 16:9: a resized framebuffer stretches the picture.
constexpr float kAspectRatio = static_cast<float>(kPieceWidth) / static_cast<float>(kPieceHeight);
constexpr float kNearPlane = 0.1f;
constexpr float kFarPlane = 400.0f;

// Must not exceed kCubePositionCount, the length of the array that the loop indexes.
constexpr int kSceneOneCubeCount = 2;  // cubePositions entries 0 and 1
constexpr float kEndCubeScale = 3.5f;
constexpr Vec3 kEndCubeOffset{0.0f, 0.0f, 2.0f};
constexpr Vec3 kEndCubeAxis{0.0f, 1.0f, 0.0f};
constexpr float kEndCubeTurnRate = 0.5235988f;  // pi/6 radians (30 degrees) per second

Mat4 projectionMatrix() { return perspective(kFieldOfView, kAspectRatio, kNearPlane, kFarPlane); }

Mat4 endCubeModel(float sceneTime) {
    Mat4 model;
    model.at(0, 0) = kEndCubeScale;
    model.at(1, 1) = kEndCubeScale;
    model.at(2, 2) = kEndCubeScale;
    model.at(3, 3) = 1.0f;
    // The offset is scaled too: 3.5 * 2 puts the cube's centre at z = 7.
    model = translate(model, kEndCubeOffset);
    // The angle comes from the time itself, not from summed steps, so the frame rate cannot alter
    // it: 3 s give 1.5708, a quarter turn, and 12 s a full one.
    return rotate(model, sceneTime * kEndCubeTurnRate, kEndCubeAxis);
}

void drawSceneOne(const SceneResources& scene) {
    // Comes before viewMatrix, so the view already includes this frame's step.
    camera.advance(deltaTime);
    scene.sceneProgram.activate();
    scene.sceneProgram.setUniformMat4("view", camera.viewMatrix());
    scene.sceneProgram.setUniformMat4("projection", projectionMatrix());

    // Unit 0 is already active here: nothing selects another unit before scene 1 ends.
    glBindVertexArray(scene.floorVao);
    glBindTexture(GL_TEXTURE_2D, scene.marbleTexture);
    scene.sceneProgram.setUniformMat4("model", identity());
    glDrawArrays(GL_TRIANGLES, 0, kFloorVertexCount);
    glBindVertexArray(0);

    for (int i = 0; i < kSceneOneCubeCount; ++i) {
        glBindVertexArray(scene.cubeVao);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, scene.marbleTexture);
        scene.sceneProgram.setUniformMat4("model", translate(identity(), cubePositions[i]));
        glDrawArrays(GL_TRIANGLES, 0, kCubeVertexCount);
    }
    glBindVertexArray(0);
}

void drawSceneTwo(const SceneResources& scene, float sceneTime) {
    camera.reset();
    const Mat4 view = camera.viewMatrix();
    const Mat4 projection = projectionMatrix();
    const Mat4 model = endCubeModel(sceneTime);

    scene.endCubeProgram.activate();
    scene.endCubeProgram.setUniformMat4("model", model);
    scene.endCubeProgram.setUniformMat4("view", view);
    scene.endCubeProgram.setUniformMat4("projection", projection);
    // A third reading, taken after sceneTime, so the shader's time never lags the scene's.
    scene.endCubeProgram.setUniformFloat("time", static_cast<float>(readFrameClock()));

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scene.containerTexture);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, scene.awesomefaceTexture);
    glBindVertexArray(scene.cubeVao);
    glDrawArrays(GL_TRIANGLES, 0, kCubeVertexCount);
}

}  // namespace

void setSamplerUnits(const SceneResources& scene) {
    // glUniform writes to the program in use, hence each activate before its samplers. The program
    // keeps the values, so setting them once at start-up serves every frame.
    scene.sceneProgram.activate();
    scene.sceneProgram.setUniformInt("texture1", 0);
    scene.endCubeProgram.activate();
    scene.endCubeProgram.setUniformInt("texture1", 0);
    scene.endCubeProgram.setUniformInt("texture2", 1);
}

SceneResources loadScenes() {
    const SceneResources scene = loadSceneResources();
    setSamplerUnits(scene);
    return scene;
}

// Upper bounds are exclusive: a time equal to kSceneOneEnd draws scene 2, and from kSceneTwoEnd on
// nothing is drawn, which leaves the cleared grey.
void drawScene(const SceneResources& scene, float sceneTime) {
    if (sceneTime < kSceneOneEnd) {
        drawSceneOne(scene);
    } else if (sceneTime < kSceneTwoEnd) {
        drawSceneTwo(scene, sceneTime);
    }
}
