// Tessaloom: a full-screen real-time piece with music. Start-up, the frame loop and shutdown.
#include "app/frame.h"
#include "app/library_lines.h"
#include "app/piece_window.h"
#include "app/scene_resources.h"
#include "app/scene_timeline.h"
#include "audio/music.h"
#include "render/gl.h"

#include <GLFW/glfw3.h>

#include <iostream>

int main() {
    // The result is not examined: without a window library the window creation below fails.
    withoutLibraryNoise([] { glfwInit(); });
    GLFWwindow* window = openCoreWindow(kPieceWidth, kPieceHeight, kPieceTitle, WindowShown::FullScreen);
    if (window == nullptr) {
        std::cout << "Failed to create GLFW window" << std::endl;
        glfwTerminate();
        return -1;
    }
    glfwSetFramebufferSizeCallback(window, framebufferSizeCallback);
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
    if (!gladLoadGLLoader(glfwGetProcAddress)) {
        std::cout << "Failed to initialize GLAD" << std::endl;
        glfwTerminate();  // gives the monitor its video mode back
        return -1;
    }
    // The context's first viewport is the size the window was created at. A Wayland compositor
    // gives the full-screen size inside glfwCreateWindow, before the callback exists, and never
    // reports it again; on X11 the change arrives only with the first frame's events.
    int framebufferWidth = 0;
    int framebufferHeight = 0;
    glfwGetFramebufferSize(window, &framebufferWidth, &framebufferHeight);
    framebufferSizeCallback(window, framebufferWidth, framebufferHeight);

    const SceneResources scene = loadScenes();  // programs, textures, meshes, sampler units
    if (const int musicResult = startMusic(); musicResult != 0) {
        glfwTerminate();  // gives the monitor its video mode back
        return musicResult;
    }
    glEnable(GL_DEPTH_TEST);

    float lastFrame = 0.0f;
    while (!glfwWindowShouldClose(window)) {
        if (glfwGetKey(window, GLFW_KEY_ESCAPE) == GLFW_PRESS) {
            glfwSetWindowShouldClose(window, 1);  // this frame is still drawn and presented
        }
        drawFrame(scene, lastFrame);
        glfwSwapBuffers(window);
        glfwPollEvents();
    }

    releaseSceneResources(scene);
    const bool soundReleased = stopMusic();
    glfwTerminate();
    if (!soundReleased) {
        endLeavingSound(0);  // the device left behind: nothing may clean up beside its thread
    }
    return 0;
}
