// The program's one way into OpenGL: the loader generated at build time for 3.3 core.
#pragma once

#include <glad/gl.h>

// The generated loader's entry point is gladLoadGL; the program loads through this older name.
// Returns 0 when the GL entry points could not be loaded.
inline int gladLoadGLLoader(GLADloadfunc load) { return gladLoadGL(load); }
