#include "render/texture.h"

#include <stb_image.h>

#include <iostream>

namespace {

GLenum formatForChannels(int channels) {
    switch (channels) {
    case 1:
        return GL_RED;
    case 2:
        return GL_RG;
    case 3:
        return GL_RGB;
    default:
        return GL_RGBA;
    }
}

}  // namespace

GLuint loadTexture(const char* path) {
    GLuint texture = 0;
    glGenTextures(1, &texture);

    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* pixels = stbi_load(path, &width, &height, &channels, 0);
    if (pixels == nullptr) {
        // The line reads "...: path" and then the path itself; scripts that watch the output match it whole.
        std::cout << "Texture loading failed : path" << path << std::endl;
        return texture;
    }

    const GLenum format = formatForChannels(channels);
    glBindTexture(GL_TEXTURE_2D, texture);

    // stb packs rows without padding; GL's default unpack alignment of 4 would skew any other
    // row length and read past the end of the array, so only those uploads go byte by byte.
    const bool rowsAligned = (width * channels) % 4 == 0;
    GLint previousAlignment = 4;
    if (!rowsAligned) {
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format,
                 GL_UNSIGNED_BYTE, pixels);
    if (!rowsAligned) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
    }
    glGenerateMipmap(GL_TEXTURE_2D);

    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (channels == 2) {
        // Grey and alpha are stored as red and green; shaders see (grey, grey, grey, alpha).
        const GLint greyAlpha[4] = {GL_RED, GL_RED, GL_RED, GL_GREEN};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, greyAlpha);
    }

    stbi_image_free(pixels);
    return texture;
}
