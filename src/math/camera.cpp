#include "math/camera.h"

#include <cmath>

namespace {

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;
constexpr float kStartYaw = -90.0f;
constexpr float kStartPitch = 0.0f;
constexpr double kSpeed = 0.5;  // world units per second along -z

}  // namespace

Camera::Camera(const Vec3& startPosition)
    : position(startPosition),
      worldUp{0.0f, 1.0f, 0.0f},
      yaw(kStartYaw),
      pitch(kStartPitch) {
    const float yawRadians = yaw * kDegreesToRadians;
    const float pitchRadians = pitch * kDegreesToRadians;
    // Single-precision cosine of -pi/2 is about -4.4e-8, not 0; front and right keep that residue.
    const Vec3 direction{std::cos(yawRadians) * std::cos(pitchRadians), std::sin(pitchRadians),
                         std::sin(yawRadians) * std::cos(pitchRadians)};
    front = normalize(direction);
    right = normalize(cross(front, worldUp));
    up = normalize(cross(right, front));
}

Mat4 Camera::viewMatrix() const { return lookAt(position, position + front, up); }

void Camera::advance(float deltaTime) {
    position.z = static_cast<float>(static_cast<double>(position.z) -
                                    kSpeed * static_cast<double>(deltaTime));
}

void Camera::reset() { position = cameraStartPosition; }
