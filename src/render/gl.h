// The program's one way into OpenGL: the loader generated at build time for 3.3 core on the
// desktop; in the browser, WebGL2 through the OpenGL ES 3.0 header, whose entry points the
// toolchain links directly (a 3.3 core loader would leave the 3.1-3.3 ones null there).
#pragma once

#ifdef __EMSCRIPTEN__

#include <GLES3/gl3.h>

// WebGL2 has no texture swizzle. The name exists so the grey-with-alpha branch of loadTexture
// compiles; the browser rejects it, which leaves such images red and green. The piece's own
// images are RGB and RGBA and never take that branch.
#ifndef GL_TEXTURE_SWIZZLE_RGBA
#define GL_TEXTURE_SWIZZLE_RGBA 0x8E46
#endif

#else

#include <glad/gl.h>

// The generated loader's entry point is gladLoadGL; the program loads through this older name.
// Returns 0 when the GL entry points could not be loaded.
inline int gladLoadGLLoader(GLADloadfunc load) { return gladLoadGL(load); }

#endif
