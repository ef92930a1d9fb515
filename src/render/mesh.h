// The two meshes the scenes draw and the places where scene 1 can set a cube.
// Vertex format: x, y, z at attribute 0 and u, v at attribute 1, five floats (20 bytes) a vertex.
#pragma once

#include "math/vec3.h"
#include "render/gl.h"

#include <memory>

inline constexpr int kFloatsPerVertex = 5;
inline constexpr GLsizei kCubeVertexCount = 36;
inline constexpr GLsizei kFloorVertexCount = 6;

// A cube of edge 1 centred on the origin, faces in the order -z, +z, -x, +x, -y, +y.
extern const float cubeVertices[kCubeVertexCount * kFloatsPerVertex];

// A 10 x 150 rectangle at y = -0.5 whose texture repeats twice along each side.
extern const float floorVertices[kFloorVertexCount * kFloatsPerVertex];

inline constexpr int kCubePositionCount = 9;
extern const std::unique_ptr<const Vec3[]> cubePositions;  // nine entries, built before main

// Uploads sizeInBytes of vertices into a new buffer described by a new vertex array, and leaves
// no vertex array bound; needs a current GL context.
void createMesh(const float* vertices, GLsizeiptr sizeInBytes, GLuint& vao, GLuint& vbo);
