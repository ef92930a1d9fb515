// The paths the piece opens are exactly the files the build stages for it (the one list, in
// cmake/Resources.cmake): a file added, renamed or dropped on one side only fails here.
#include "app/resource_files.h"
#include "audio/music.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(ResourceFilesTest, ThePiecesPathsAreTheStagedListInItsOrder) {
    std::ifstream list(TESSALOOM_RESOURCE_NAMES);
    ASSERT_TRUE(list.is_open()) << TESSALOOM_RESOURCE_NAMES;
    std::vector<std::string> staged;
    for (std::string name; std::getline(list, name);) {
        if (!name.empty()) {
            staged.push_back("resources/" + name);
        }
    }
    const std::vector<std::string> opened = {
        kSceneVertexShaderPath, kSceneFragmentShaderPath, kEndCubeVertexShaderPath, kEndCubeFragmentShaderPath,
        kMarbleImagePath,       kAwesomefaceImagePath,    kContainerImagePath,      songPath,
    };
    EXPECT_EQ(opened, staged);
}

}  // namespace
