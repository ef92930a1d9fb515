#include "render/shader_program.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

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
    GLchar infoLog[512];

    const GLchar* vertexSource = vertexCode.c_str();
    const GLuint vertexShader = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(vertexShader, 1, &vertexSource, nullptr);
    glCompileShader(vertexShader);
    glGetShaderiv(vertexShader, GL_COMPILE_STATUS, &success);
    if (success == 0) {
        glGetShaderInfoLog(vertexShader, 512, nullptr, infoLog);
        std::cout << "ERROR::SHADER::VERTEX::COMPILATION_FAILED\n" << infoLog << std::endl;
    }

    const GLchar* fragmentSource = fragmentCode.c_str();
    const GLuint fragmentShader = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(fragmentShader, 1, &fragmentSource, nullptr);
    glCompileShader(fragmentShader);
    glGetShaderiv(fragmentShader, GL_COMPILE_STATUS, &success);
    if (success == 0) {
        glGetShaderInfoLog(fragmentShader, 512, nullptr, infoLog);
        std::cout << "ERROR::SHADER::FRAGMENT::COMPILATION_FAILED\n" << infoLog << std::endl;
    }

    programId = glCreateProgram();
    glAttachShader(programId, vertexShader);
    glAttachShader(programId, fragmentShader);
    glLinkProgram(programId);
    glGetProgramiv(programId, GL_LINK_STATUS, &success);
    if (success == 0) {
        glGetProgramInfoLog(programId, 512, nullptr, infoLog);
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
