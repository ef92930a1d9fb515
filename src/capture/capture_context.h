// A hidden GL 3.3 core context to render the piece offscreen: on the display when there is one,
// otherwise on GLFW's null platform through Mesa's OSMesa, so that a headless server will do.
#pragma once

#include <GLFW/glfw3.h>

#include <string>

struct CaptureContext {
    GLFWwindow* window = nullptr;  // nullptr when no context could be made
    std::string platform;          // where it renders, for the run's report
    std::string error;             // why there is no context
};

// Starts the window library, creates a hidden window with a current 3.3 core context and loads
// the GL entry points. On failure the window library is terminated again.
CaptureContext openCaptureContext();

// Destroys the context and terminates the window library.
void closeCaptureContext(CaptureContext& context);
