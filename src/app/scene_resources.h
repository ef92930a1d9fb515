// The GPU objects the scenes draw with, made once at start-up and kept to the end.
#pragma once

#include "render/gl.h"
#include "render/shader_program.h"

struct SceneResources {
    ShaderProgram sceneProgram;
    ShaderProgram endCubeProgram;
    GLuint marbleTexture;
    GLuint awesomefaceTexture;
    GLuint containerTexture;
    GLuint cubeVao;
    GLuint cubeVbo;
    GLuint floorVao;
    GLuint floorVbo;
};

// Builds both programs, the three textures and the two meshes, in that order; shader and image
// failures are printed and loading goes on. Needs a current GL context with loaded entry points.
SceneResources loadSceneResources();

// Deletes the cube's vertex array, then its buffer; the rest goes with the GL context.
void releaseSceneResources(const SceneResources& scene);
