#include "render/shader_program.h"

#ifdef __EMSCRIPTEN__
#include "render/glsl_es.h"
#endif

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

constexpr GLsizei kInfoLogSize = 512;  // GL cuts longer logs to 511 characters and a zero

// Compiles one stage from source; a failure prints its own group with that shader's log. The
// status and log storage are the constructor's, shared by every query it makes.
GLuint compileStage(GLenum type, const std::string& source, const char* stageName, GLint& status,
                    GLchar* infoLog) {
#ifdef __EMSCRIPTEN__
    const std::string adapted = toGlslEs(source);  // WebGL2 compiles GLSL ES only
    const GLchar* text = adapted.c_str();
#else
    const GLchar* text = source.c_str();
#endif
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 0) {
        glGetShaderInfoLog(shader, kInfoLogSize, nullptr, infoLog);
        std::cout << "ERROR::SHADER::" << stageName << "::COMPILATION_FAILED\n" << infoLog << std::endl;
    }
    return shader;
}

}  // namespace

ShaderProgram::ShaderProgram(const char* vertexShaderPath, const char* fragmentShaderPath) {
    std::string vertexCode;
    std::string fragmentCode;
    std::ifstream vertexFile;
    std::ifstream fragmentFile;
    vertexFile.exceptions(std::ifstream::failbit | std::ifstream::badbit);
    fragmentFile.exceptions(std::ifstream::failbit | std::ifstream::badbit);
    try {
        vertexFile.open(vertexShaderPath);
        fragmentFile.open(fragmentShaderPath);
        std::stringstream vertexStream;
        std::stringstream fragmentStream;
        vertexStream << vertexFile.rdbuf();
        fragmentStream << fragmentFile.rdbuf();
        vertexFile.close();
        fragmentFile.close();
        // Copied last, so a failure anywhere above leaves both texts empty.
        vertexCode = vertexStream.str();
        fragmentCode = fragmentStream.str();
    } catch (const std::ifstream::failure&) {
        std::cout << "ERROR::SHADER::FILE_NOT_READ" << std::endl;
    }

    GLint success = 0;
    GLchar infoLog[kInfoLogSize];
    const GLuint vertexShader = compileStage(GL_VERTEX_SHADER, vertexCode, "VERTEX", success, infoLog);
    const GLuint fragmentShader = compileStage(GL_FRAGMENT_SHADER, fragmentCode, "FRAGMENT", success, infoLog);

    programId = glCreateProgram();
    glAttachShader(programId, vertexShader);
    glAttachShader(programId, fragmentShader);
    glLinkProgram(programId);
    glGetProgramiv(programId, GL_LINK_STATUS, &success);
    if (success == 0) {
        glGetProgramInfoLog(programId, kInfoLogSize, nullptr, infoLog);
        std::cout << "linking failed" << infoLog << std::endl;
    }

    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
}

void ShaderProgram::activate() const { glUseProgram(programId); }

void ShaderProgram::setUniformInt(const char* name, GLint value) const {
    glUniform1i(glGetUniformLocation(programId, name), value);
}

void ShaderProgram::setUniformFloat(const char* name, GLfloat value) const {
    glUniform1f(glGetUniformLocation(programId, name), value);
}

void ShaderProgram::setUniformMat4(const char* name, const Mat4& matrix) const {
    glUniformMatrix4fv(glGetUniformLocation(programId, name), 1, GL_FALSE, matrix.elements);
}
