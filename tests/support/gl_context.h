// Real GL for tests: one hidden GL 3.3 core window per test process (GLFW's null platform with
// Mesa's OSMesa, so no X server is needed) and offscreen framebuffers to draw into and read back.
#pragma once

#include "capture/frame_target.h"
#include "render/gl.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

struct Rgba {
    std::uint8_t r, g, b, a;
};

// Base fixture: the context is current before each test. Tests that change global GL state they
// rely on (bindings, the current program) set it themselves.
class GlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static GLFWwindow* window();
};

// The capture tool's offscreen target, bound with the viewport on it while it lives.
class OffscreenFramebuffer {
public:
    OffscreenFramebuffer(int width, int height);
    ~OffscreenFramebuffer();
    OffscreenFramebuffer(const OffscreenFramebuffer&) = delete;
    OffscreenFramebuffer& operator=(const OffscreenFramebuffer&) = delete;

    // x and y count from the bottom-left corner, as GL does.
    Rgba pixel(int x, int y) const;
    // All pixels, bottom row first.
    std::vector<Rgba> pixels() const;

    int width() const { return target_.width; }
    int height() const { return target_.height; }

private:
    FrameTarget target_;
};
