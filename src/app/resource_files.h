// The eight files the piece reads at start-up, relative to the working directory.
#pragma once

inline constexpr const char* kSceneVertexShaderPath = "resources/shader.vs";
inline constexpr const char* kSceneFragmentShaderPath = "resources/shader.fs";
inline constexpr const char* kEndCubeVertexShaderPath = "resources/endcube.vs";
inline constexpr const char* kEndCubeFragmentShaderPath = "resources/endcube.fs";
inline constexpr const char* kMarbleImagePath = "resources/marble.jpg";
inline constexpr const char* kAwesomefaceImagePath = "resources/awesomeface.png";
inline constexpr const char* kContainerImagePath = "resources/container.jpg";
inline constexpr const char* kSongFilePath = "resources/song-150bpm.wav";
