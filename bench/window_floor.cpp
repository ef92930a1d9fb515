// The least a frame of the piece can cost on this machine: the same full-screen OpenGL 3.3 core
// window on the primary monitor, cleared to the piece's grey (colour and depth, as the piece
// clears) and swapped every frame, until Escape or a close request. Its time from exec to the
// first presented frame is the start-up floor, its peak resident memory the memory floor, and its
// frames the floor of the piece's empty end.
//
// Only the two GL entry points it calls are looked up: a full loader would be work the floor
// does not need.
#include "app/piece_window.h"

#include <GLFW/glfw3.h>

namespace {

constexpr unsigned int kColourBufferBit = 0x00004000;
constexpr unsigned int kDepthBufferBit = 0x00000100;
constexpr float kClearGrey = 0.1f;

using ClearColorFunction = void (*)(float, float, float, float);
using ClearFunction = void (*)(unsigned int);

}  // namespace

int main() {
    glfwInit();
    GLFWwindow* window = openCoreWindow(kPieceWidth, kPieceHeight, kPieceTitle, WindowShown::FullScreen);
    if (window == nullptr) {
        glfwTerminate();
        return 1;
    }
    // As the piece does. It matters to the frame: Xvfb's software cursor costs every swap.
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
    const auto clearColor = reinterpret_cast<ClearColorFunction>(glfwGetProcAddress("glClearColor"));
    const auto clear = reinterpret_cast<ClearFunction>(glfwGetProcAddress("glClear"));
    if (clearColor == nullptr || clear == nullptr) {
        glfwTerminate();
        return 1;
    }

    while (!glfwWindowShouldClose(window)) {
        if (glfwGetKey(window, GLFW_KEY_ESCAPE) == GLFW_PRESS) {
            glfwSetWindowShouldClose(window, 1);
        }
        static_cast<void>(glfwGetTime());  // the piece reads its clock every frame too
        clearColor(kClearGrey, kClearGrey, kClearGrey, 1.0f);
        clear(kColourBufferBit | kDepthBufferBit);
        glfwSwapBuffers(window);
        glfwPollEvents();
    }
    glfwTerminate();
    return 0;
}
