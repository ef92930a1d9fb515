// The seven files the scenes are built from, relative to the working directory. The eighth, the
// song, is the music's own: songPath in audio/music.h.
#pragma once

inline constexpr const char* kSceneVertexShaderPath = "resources/shader.vs";
inline constexpr const char* kSceneFragmentShaderPath = "resources/shader.fs";
inline constexpr const char* kEndCubeVertexShaderPath = "resources/endcube.vs";
inline constexpr const char* kEndCubeFragmentShaderPath = "resources/endcube.fs";
inline constexpr const char* kMarbleImagePath = "resources/marble.jpg";
inline constexpr const char* kAwesomefaceImagePath = "resources/awesomeface.png";
inline constexpr const char* kContainerImagePath = "resources/container.jpg";
