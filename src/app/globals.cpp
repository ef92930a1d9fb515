// The program's global objects, defined in one translation unit so that they are built in the
// order written here: the camera reads cameraStartPosition, and cubePositions comes last.
#include "math/camera.h"
#include "render/mesh.h"

const Vec3 cameraStartPosition{0.0f, 0.0f, 5.0f};
Camera camera(cameraStartPosition);

namespace {

std::unique_ptr<const Vec3[]> makeCubePositions() {
    // Entries 3 and 4, and 6 and 7, share +0.8 on purpose: the sign of x does not alternate.
    return std::unique_ptr<const Vec3[]>(new const Vec3[kCubePositionCount]{
        {-0.8f, 0.0f, 0.0f},   {0.8f, 0.0f, -2.0f},  {-0.8f, 0.0f, -4.0f},
        {0.8f, 0.0f, -6.0f},   {0.8f, 0.0f, -8.0f},  {-0.8f, 0.0f, -10.0f},
        {0.8f, 0.0f, -12.0f},  {0.8f, 0.0f, -14.0f}, {-0.8f, 0.0f, -16.0f},
    });
}

}  // namespace

const std::unique_ptr<const Vec3[]> cubePositions = makeCubePositions();
