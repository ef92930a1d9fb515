// One frame of the piece between reading input and presenting: the clock, the clear, the scene.
#pragma once

#include "app/scene_resources.h"

#include <GLFW/glfw3.h>

extern float deltaTime;  // seconds between this frame's first clock reading and the last frame's

// Keeps the GL viewport equal to the window's framebuffer.
void framebufferSizeCallback(GLFWwindow* window, int width, int height);

// Reads the frame clock twice (frame time, then scene time), updates deltaTime and lastFrame,
// clears to dark grey and draws the scene for that time.
void drawFrame(const SceneResources& scene, float& lastFrame);
