/*
 * Brings up the GL context first, then loads the scenes once; later suites find the pointer set
 * and reuse them.
 */
#include "support/scene_fixture.h"

#include "app/scene_timeline.h"

#include <filesystem>

const SceneResources* SceneGlTest::scene_ = nullptr;

void SceneGlTest::SetUpTestSuite() {
    GlTest::SetUpTestSuite();
    if (scene_ == nullptr) {
        std::filesystem::current_path(TESSALOOM_STAGE_DIR);
        scene_ = new SceneResources(loadScenes());
        glEnable(GL_DEPTH_TEST);
    }
}
