// The one camera of the piece: a fixed orientation looking down -z, and a position that the
// scene timeline moves forward in scene 1 and puts back at the start in scene 2.
#pragma once

#include "math/mat4.h"
#include "math/vec3.h"

struct Camera {
    Vec3 position;
    Vec3 front;
    Vec3 up;
    Vec3 right;
    Vec3 worldUp;
    float yaw;    // degrees; -90 faces -z
    float pitch;  // degrees above the x-z plane

    // Builds the orientation from yaw -90 and pitch 0 around startPosition.
    explicit Camera(const Vec3& startPosition);

    // lookAt(position, position + front, up).
    Mat4 viewMatrix() const;

    // Moves 0.5 units per second along -z; the step is formed in double precision.
    void advance(float deltaTime);

    // Puts the camera back at cameraStartPosition.
    void reset();
};

extern const Vec3 cameraStartPosition;  // (0, 0, 5)
extern Camera camera;
