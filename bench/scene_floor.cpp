// The least a frame of scene 1 or scene 2 can cost on this machine: the same window, the piece's
// own shader files, images and meshes (loaded by the piece's own start-up functions), and exactly
// the draws of one scene, with every
// uniform location looked up once, the matrices that never change uploaded once and the rest
// written straight into arrays. The camera and the cube follow the piece's clock (scene 1 over
// its 28 seconds, scene 2 over its 24, round and round) so that the pictures cost what the
// piece's cost over the same stretch. Scene 2 can also be held at one moment, so that every
// frame is a close-up (the camera inside the cube) rather than half of them the dark of a turn.
//
//   bench_scene_floor scene1|scene2 [held second of scene 2]
//   run from the folder that holds resources/
#include "app/piece_window.h"
#include "app/resource_files.h"
#include "render/gl.h"
#include "render/mesh.h"
#include "render/shader_program.h"
#include "render/texture.h"

#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr float kClearGrey = 0.1f;
constexpr double kSceneOneLength = 28.0;
constexpr double kSceneTwoStart = 28.0;
constexpr double kSceneTwoLength = 24.0;
constexpr float kTurnRate = 0.5235988f;  // radians per second
constexpr float kEndCubeScale = 3.5f;

// perspective(pi/3, 16/9, 0.1, 400), column-major.
constexpr float kProjection[16] = {
    0.97427857f, 0, 0, 0,  //
    0, 1.7320508f, 0, 0,   //
    0, 0, -1.0005001f, -1, //
    0, 0, -0.20005001f, 0,
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "scene floor: %s\n", message.c_str());
    glfwTerminate();
    std::exit(1);
}

GLuint meshOf(const float* vertices, GLsizeiptr bytes) {
    GLuint vao = 0;
    GLuint vbo = 0;
    createMesh(vertices, bytes, vao, vbo);
    return vao;
}

struct Translation {
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Translation(float x, float y, float z) {
        matrix[12] = x;
        matrix[13] = y;
        matrix[14] = z;
    }
};

void runSceneOne(GLFWwindow* window) {
    const GLuint program = ShaderProgram(kSceneVertexShaderPath, kSceneFragmentShaderPath).programId;
    const GLuint marble = loadTexture(kMarbleImagePath);
    const GLuint cube = meshOf(cubeVertices, sizeof cubeVertices);
    const GLuint floor = meshOf(floorVertices, sizeof floorVertices);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "texture1"), 0);
    glUniformMatrix4fv(glGetUniformLocation(program, "projection"), 1, GL_FALSE, kProjection);
    const GLint viewAt = glGetUniformLocation(program, "view");
    const GLint modelAt = glGetUniformLocation(program, "model");
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, marble);
    glEnable(GL_DEPTH_TEST);

    const Translation floorModel(0, 0, 0);
    const Translation cubeModels[2] = {{-0.8f, 0, 0}, {0.8f, 0, -2}};
    Translation view(0, 0, 0);
    while (!glfwWindowShouldClose(window)) {
        if (glfwGetKey(window, GLFW_KEY_ESCAPE) == GLFW_PRESS) {
            glfwSetWindowShouldClose(window, 1);
        }
        const double t = std::fmod(glfwGetTime(), kSceneOneLength);
        view.matrix[14] = -(5.0f - 0.5f * static_cast<float>(t));  // the camera flies along -z
        glClearColor(kClearGrey, kClearGrey, kClearGrey, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUniformMatrix4fv(viewAt, 1, GL_FALSE, view.matrix);
        glBindVertexArray(floor);
        glUniformMatrix4fv(modelAt, 1, GL_FALSE, floorModel.matrix);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        glBindVertexArray(cube);
        for (const Translation& model : cubeModels) {
            glUniformMatrix4fv(modelAt, 1, GL_FALSE, model.matrix);
            glDrawArrays(GL_TRIANGLES, 0, 36);
        }
        glfwSwapBuffers(window);
        glfwPollEvents();
    }
}

void runSceneTwo(GLFWwindow* window, std::optional<double> heldAt) {
    const GLuint program = ShaderProgram(kEndCubeVertexShaderPath, kEndCubeFragmentShaderPath).programId;
    const GLuint container = loadTexture(kContainerImagePath);
    const GLuint face = loadTexture(kAwesomefaceImagePath);
    const GLuint cube = meshOf(cubeVertices, sizeof cubeVertices);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "texture1"), 0);
    glUniform1i(glGetUniformLocation(program, "texture2"), 1);
    glUniformMatrix4fv(glGetUniformLocation(program, "projection"), 1, GL_FALSE, kProjection);
    glUniformMatrix4fv(glGetUniformLocation(program, "view"), 1, GL_FALSE,
                       Translation(0, 0, -5).matrix);
    const GLint modelAt = glGetUniformLocation(program, "model");
    const GLint timeAt = glGetUniformLocation(program, "time");
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, container);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, face);
    glBindVertexArray(cube);
    glEnable(GL_DEPTH_TEST);

    // Scale by 3.5, move by (0, 0, 2), turn about y: the translation column is 3.5 * (0, 0, 2).
    float model[16] = {0, 0, 0, 0, 0, kEndCubeScale, 0, 0, 0, 0, 0, 0, 0, 0, 7, 1};
    while (!glfwWindowShouldClose(window)) {
        if (glfwGetKey(window, GLFW_KEY_ESCAPE) == GLFW_PRESS) {
            glfwSetWindowShouldClose(window, 1);
        }
        const double now = glfwGetTime();
        const double moment = heldAt.value_or(kSceneTwoStart + std::fmod(now, kSceneTwoLength));
        const float t = static_cast<float>(moment);
        const float angle = t * kTurnRate;
        const float c = kEndCubeScale * std::cos(angle);
        const float s = kEndCubeScale * std::sin(angle);
        model[0] = c;
        model[2] = -s;
        model[8] = s;
        model[10] = c;
        glClearColor(kClearGrey, kClearGrey, kClearGrey, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUniformMatrix4fv(modelAt, 1, GL_FALSE, model);
        glUniform1f(timeAt, t);
        glDrawArrays(GL_TRIANGLES, 0, 36);
        glfwSwapBuffers(window);
        glfwPollEvents();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view scene = argc >= 2 ? argv[1] : "";
    std::optional<double> heldAt;
    if (argc == 3 && scene == "scene2") {
        heldAt = std::atof(argv[2]);
    }
    if ((scene != "scene1" && scene != "scene2") || argc > 2 + heldAt.has_value()) {
        std::fprintf(stderr, "usage: %s scene1|scene2 [held second of scene 2]\n", argv[0]);
        return 2;
    }
    glfwInit();
    GLFWwindow* window = openCoreWindow(kPieceWidth, kPieceHeight, kPieceTitle, WindowShown::FullScreen);
    if (window == nullptr) {
        fail("no window");
    }
    // As the piece does. It matters to the frame: Xvfb's software cursor costs every swap.
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
    if (gladLoadGLLoader(glfwGetProcAddress) == 0) {
        fail("no GL entry points");
    }
    // For the benchmark's note of the machine.
    std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::fflush(stdout);
    if (scene == "scene1") {
        runSceneOne(window);
    } else {
        runSceneTwo(window, heldAt);
    }
    glfwTerminate();
    return 0;
}
