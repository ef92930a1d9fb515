// What the piece shows at each moment: scene 1 (a flight over a floor past two cubes) before
// 28 s, scene 2 (a large turning cube) until 52 s, then only the cleared screen.
#pragma once

#include "app/scene_resources.h"

inline constexpr float kSceneOneEnd = 28.0f;  // seconds of the window library's clock
inline constexpr float kSceneTwoEnd = 52.0f;

// Ties each program's samplers to their texture units; leaves endCubeProgram current.
void setSamplerUnits(const SceneResources& scene);

// Start-up up to the music, as every renderer of the piece does it: loadSceneResources, then
// setSamplerUnits. Needs a current GL context with loaded entry points.
SceneResources loadScenes();

// Draws the frame for sceneTime (seconds since the window library started); reads deltaTime and
// moves the camera.
void drawScene(const SceneResources& scene, float sceneTime);
