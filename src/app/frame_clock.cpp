/*
 * One file-local pointer decides at each call where the reading comes from; nothing is cached.
 */
#include "app/frame_clock.h"

#include <GLFW/glfw3.h>

namespace {

ClockSource frameClockSource = nullptr;

}  // namespace

double readFrameClock() { return frameClockSource != nullptr ? frameClockSource() : glfwGetTime(); }

void setFrameClockSource(ClockSource source) { frameClockSource = source; }
