// Standard error kept to the piece's own lines while a library starts. Debian's GLFW opens
// libdecor for a Wayland window's decorations, which a full-screen window never shows, and
// libdecor says so on standard error where none of its plugins is installed; the piece keeps
// libdecor, since without it that GLFW gives the window no geometry and weston ends the
// connection on outputs smaller than the window.
#pragma once

#include <functional>

// Lines a library writes that say nothing to a viewer of a full-screen piece.
bool isLibraryNoise(const char* line);

// Runs `step` with standard error collected, then writes back every line it got but
// isLibraryNoise's. Where the collecting cannot be set up, runs `step` as it is.
void withoutLibraryNoise(const std::function<void()>& step);
