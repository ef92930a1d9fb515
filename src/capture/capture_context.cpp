#include "capture/capture_context.h"

#include "app/piece_window.h"
#include "render/gl.h"

#include <cstdlib>

namespace {

// A variable set to nothing counts as unset: an empty DISPLAY goes on to the Wayland check.
bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

GLFWwindow* hiddenCoreWindow(int platform) {
    glfwInitHint(GLFW_PLATFORM, platform);
    if (glfwInit() != GLFW_TRUE) {
        return nullptr;
    }
    // Frames go to a framebuffer object; the window's own surface is never drawn to.
    GLFWwindow* window = openCoreWindow(64, 36, "Tessaloom capture", WindowShown::Hidden);
    if (window == nullptr) {
        glfwTerminate();
    }
    return window;
}

}  // namespace

CaptureContext openCaptureContext() {
    CaptureContext context;
    glfwSetErrorCallback(nullptr);
    // Named, not GLFW_ANY_PLATFORM: that would try Wayland first on an X server, which prints.
    if (isSet("DISPLAY")) {
        context.window = hiddenCoreWindow(GLFW_PLATFORM_X11);
        context.platform = "display (X11)";
    } else if (isSet("WAYLAND_DISPLAY")) {
        context.window = hiddenCoreWindow(GLFW_PLATFORM_WAYLAND);
        context.platform = "display (Wayland)";
    }
    if (context.window == nullptr) {
        context.window = hiddenCoreWindow(GLFW_PLATFORM_NULL);
        context.platform = "headless (OSMesa)";
    }
    if (context.window == nullptr) {
        context.error = "no OpenGL 3.3 core context, neither on a display nor headless through OSMesa "
                        "(Debian: apt-get install libosmesa6)";
        return context;
    }
    if (gladLoadGLLoader(glfwGetProcAddress) == 0) {
        closeCaptureContext(context);
        context.error = "the OpenGL entry points could not be loaded";
    }
    return context;
}

// Harmless after a failed open too: the window is null then, and terminating an already terminated
// library does nothing.
void closeCaptureContext(CaptureContext& context) {
    if (context.window != nullptr) {
        glfwDestroyWindow(context.window);
        context.window = nullptr;
    }
    glfwTerminate();
}
