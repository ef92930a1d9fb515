// Images to GL textures: mipmapped, repeating, trilinear.
#pragma once

#include "render/gl.h"

// Decodes the image at path and uploads it, leaving it bound on the active unit. A file that
// cannot be read or decoded prints "Texture loading failed : <path>" and still yields a name.
GLuint loadTexture(const char* path);
