/*
 * Gathers the GL handles into one struct returned by value. Copying it copies texture and mesh
 * names, not GPU objects, so a release through one copy ends the cube mesh for them all.
 */
#include "app/scene_resources.h"

#include "app/resource_files.h"
#include "render/mesh.h"
#include "render/texture.h"

SceneResources loadSceneResources() {
    const ShaderProgram sceneProgram(kSceneVertexShaderPath, kSceneFragmentShaderPath);
    const ShaderProgram endCubeProgram(kEndCubeVertexShaderPath, kEndCubeFragmentShaderPath);
    const GLuint marbleTexture = loadTexture(kMarbleImagePath);
    const GLuint awesomefaceTexture = loadTexture(kAwesomefaceImagePath);
    const GLuint containerTexture = loadTexture(kContainerImagePath);
    GLuint cubeVao = 0, cubeVbo = 0, floorVao = 0, floorVbo = 0;
    createMesh(cubeVertices, sizeof cubeVertices, cubeVao, cubeVbo);
    createMesh(floorVertices, sizeof floorVertices, floorVao, floorVbo);
    // Filled by position: the order must match the struct's fields, since two swapped GLuints
    // would still compile.
    return {sceneProgram, endCubeProgram, marbleTexture, awesomefaceTexture, containerTexture,
            cubeVao, cubeVbo, floorVao, floorVbo};
}

void releaseSceneResources(const SceneResources& scene) {
    glDeleteVertexArrays(1, &scene.cubeVao);
    glDeleteBuffers(1, &scene.cubeVbo);
}
