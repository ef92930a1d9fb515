// Where things lie in the crate and face images, in texels from the top left. The end cube's
// fragment shader (resources/endcube.fs) draws the fine detail over the same places and declares
// the same figures; a test holds the two to each other.
#pragma once

constexpr int kEndCubeTexels = 512;  // both images are square, this many texels a side

// The crate: a frame of boards round upright planks, bolted at its corners and side middles.
constexpr float kCrateFrame = 58.0f;  // width of the frame's boards
constexpr int kCratePlanks = 4;
constexpr float kCrateBoltRadius = 12.0f;
constexpr float kCrateBoltInset = kCrateFrame * 0.5f;  // bolt centres from the image's edges

// The face: a painted disc with a dark rim, centred in its image.
constexpr float kFaceCentre = kEndCubeTexels * 0.5f;
constexpr float kFaceRadius = 238.0f;
constexpr float kFaceRimWidth = 10.0f;
