#include "support/gl_context.h"

#include "app/piece_window.h"

#include <cstdlib>
#include <cstring>

namespace {

GLFWwindow* sharedWindow = nullptr;

void createSharedContext() {
    glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_NULL);
    ASSERT_EQ(glfwInit(), GLFW_TRUE) << "GLFW's null platform did not start";
    sharedWindow = openCoreWindow(kPieceWidth, kPieceHeight, "Tessaloom tests", WindowShown::Hidden);
    ASSERT_NE(sharedWindow, nullptr) << "no GL 3.3 core context (is libosmesa6 installed?)";
    ASSERT_NE(gladLoadGLLoader(glfwGetProcAddress), 0);
    std::atexit(glfwTerminate);
}

}  // namespace

void GlTest::SetUpTestSuite() {
    // Runs for each suite; if no window was created, the next suite tries again.
    if (sharedWindow == nullptr) {
        createSharedContext();
    }
}

GLFWwindow* GlTest::window() { return sharedWindow; }

OffscreenFramebuffer::OffscreenFramebuffer(int width, int height) {
    EXPECT_TRUE(createFrameTarget(width, height, target_)) << "framebuffer incomplete";
}

OffscreenFramebuffer::~OffscreenFramebuffer() { deleteFrameTarget(target_); }

Rgba OffscreenFramebuffer::pixel(int x, int y) const {
    Rgba value{};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target_.framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &value);
    return value;
}

std::vector<Rgba> OffscreenFramebuffer::pixels() const {
    static_assert(sizeof(Rgba) == 4, "one RGBA8 pixel");
    std::vector<std::uint8_t> bytes;
    const Frame frame = readFrame(target_, bytes);
    std::vector<Rgba> values(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
    std::memcpy(values.data(), frame.pixels, bytes.size());
    return values;
}
