// The piece's window: its size and title, and the one way the piece, the capture tool, the GL
// tests and the benchmark's floors open a window with an OpenGL 3.3 core context.
#pragma once

#include <GLFW/glfw3.h>

constexpr int kPieceWidth = 1920;  // the picture as drawn; a screen of other proportions letterboxes it
constexpr int kPieceHeight = 1080;
constexpr const char* kPieceTitle = "Tessaloom";

enum class WindowShown {
    FullScreen,  // on the primary monitor, which switches to its mode closest to the window's size
    Hidden,      // never shown: frames are drawn to framebuffer objects
};

// Opens a window of `width` x `height` titled `title` with an OpenGL 3.3 core context and makes
// that context current. The window library must be initialised. Null when it gives no window.
GLFWwindow* openCoreWindow(int width, int height, const char* title, WindowShown shown);
