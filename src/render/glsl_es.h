// The shader files are written for GLSL 3.30 core. WebGL2 compiles only GLSL ES 3.00, which
// differs in the version line and in needing default precisions; the rest of our shaders is
// common to both. The browser build adapts each file's text at load time with this, so the
// desktop and the browser read the same files.
#pragma once

#include <string>

// Replaces a first line "#version 330 core" with "#version 300 es", high-precision defaults for
// float, int and sampler2D, and "#line 2" so the compiler's line numbers still match the file.
// Any other text (empty, cut short, another version) is returned unchanged, so the browser's
// compiler reports on it as the desktop's does.
std::string toGlslEs(const std::string& source);
