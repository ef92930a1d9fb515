// A GL program linked from one vertex-shader file and one fragment-shader file.
// Construction never fails outward: problems are printed on standard output and the object
// still holds a program name, so the piece runs on with whatever GL made of the sources.
#pragma once

#include "math/mat4.h"
#include "render/gl.h"

class ShaderProgram {
public:
    GLuint programId = 0;

    // Reads, compiles and links both files; needs a current GL 3.3 core context.
    ShaderProgram(const char* vertexShaderPath, const char* fragmentShaderPath);

    // Makes this program current; the setters below act on the current program.
    void activate() const;

    // Each setter looks the location up by name on every call; an unknown name is ignored.
    void setUniformInt(const char* name, GLint value) const;
    void setUniformFloat(const char* name, GLfloat value) const;
    void setUniformMat4(const char* name, const Mat4& matrix) const;
};
