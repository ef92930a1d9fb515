// Images to GL textures: mipmapped, repeating, trilinear.
#pragma once

#include "render/gl.h"

// Decodes the image at path and uploads it, leaving it bound on the active unit. A file that
// cannot be read or decoded prints "Texture loading failed : path" directly followed by the path
// (for example "Texture loading failed : pathresources/marble.jpg") and still yields a name, one
// that was never bound.
// Grey-with-alpha images become GL_RG textures swizzled so shaders read (grey, grey, grey, alpha).
// Rows whose byte length is not a multiple of 4 are uploaded with an unpack alignment of 1, which
// is put back right after; every other upload leaves the pixel-store state untouched.
GLuint loadTexture(const char* path);
