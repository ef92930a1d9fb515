// The clock every frame reads: seconds since the window library started. The piece reads the
// window library's own clock; offline rendering and tests put a source of their own in its place,
// so that every reading of a frame returns exactly the time they ask for.
#pragma once

using ClockSource = double (*)();

// One reading, in seconds: glfwGetTime, or the source set below. Each call is one reading.
double readFrameClock();

// Makes readFrameClock call `source` from now on; nullptr puts the window library's clock back.
void setFrameClockSource(ClockSource source);
