// Tests that draw the piece's scenes: the staged shaders and images loaded once per test process
// through the piece's own start-up, with depth testing on, as the piece draws.
#pragma once

#include "app/scene_resources.h"
#include "support/gl_context.h"

class SceneGlTest : public GlTest {
protected:
    // Also makes the staged folder the working directory, since the piece reads resources/ from it.
    static void SetUpTestSuite();

    static const SceneResources* scene_;
};
