#include "support/gl_context.h"

#include <cstdlib>

namespace {

GLFWwindow* sharedWindow = nullptr;

void createSharedContext() {
    glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_NULL);
    ASSERT_EQ(glfwInit(), GLFW_TRUE) << "GLFW's null platform did not start";
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    sharedWindow = glfwCreateWindow(1920, 1080, "Tessaloom tests", nullptr, nullptr);
    ASSERT_NE(sharedWindow, nullptr) << "no GL 3.3 core context (is libosmesa6 installed?)";
    glfwMakeContextCurrent(sharedWindow);
    ASSERT_NE(gladLoadGLLoader(glfwGetProcAddress), 0);
    std::atexit(glfwTerminate);
}

}  // namespace

void GlTest::SetUpTestSuite() {
    if (sharedWindow == nullptr) {
        createSharedContext();
    }
}

GLFWwindow* GlTest::window() { return sharedWindow; }

OffscreenFramebuffer::OffscreenFramebuffer(int width, int height) : width_(width), height_(height) {
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glGenRenderbuffers(1, &colour_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, width, height);
}

OffscreenFramebuffer::~OffscreenFramebuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &depth_);
    glDeleteRenderbuffers(1, &colour_);
    glDeleteFramebuffers(1, &framebuffer_);
}

Rgba OffscreenFramebuffer::pixel(int x, int y) const {
    Rgba value{};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &value);
    return value;
}

std::vector<Rgba> OffscreenFramebuffer::pixels() const {
    std::vector<Rgba> values(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, values.data());
    return values;
}
