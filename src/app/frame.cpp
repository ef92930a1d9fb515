/*
 * Sets the frame's step before drawing, because scene 1 moves the camera by deltaTime inside
 * drawScene.
 */
#include "app/frame.h"

#include "app/frame_clock.h"
#include "app/scene_timeline.h"
#include "render/gl.h"

float deltaTime = 0.0f;

namespace {

constexpr float kClearGrey = 0.1f;

}  // namespace

void framebufferSizeCallback(GLFWwindow* /*window*/, int width, int height) {
    glViewport(0, 0, width, height);
}

void drawFrame(const SceneResources& scene, float& lastFrame) {
    const float frameTime = static_cast<float>(readFrameClock());
    const float sceneTime = static_cast<float>(readFrameClock());
    // The caller's lastFrame starts at 0, so the first step is the whole first reading: 1.5 s
    // gives 1.5.
    deltaTime = frameTime - lastFrame;
    lastFrame = frameTime;

    glClearColor(kClearGrey, kClearGrey, kClearGrey, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawScene(scene, sceneTime);
}
