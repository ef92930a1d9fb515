#version 330 core
// Scene 1: the marble floor and cubes. Passes the world position on for flat shading and the
// direction to the eye for the gloss and the fade into the background.
layout (location = 0) in vec3 aPos;
layout (location = 1) in vec2 aTexCoord;

uniform mat4 model;
uniform mat4 view;
uniform mat4 projection;

out vec2 TexCoord;
out vec3 WorldPos;
out vec3 ToEye;

void main() {
    vec4 world = model * vec4(aPos, 1.0);
    vec4 viewPos = view * world;
    gl_Position = projection * viewPos;
    TexCoord = aTexCoord;
    WorldPos = world.xyz;
    // The view is a rotation and a translation (a look-at), so the eye sits at -R^T t: a transpose
    // and one product instead of a general 4x4 inverse to compile and run.
    ToEye = -(transpose(mat3(view)) * view[3].xyz) - world.xyz;
}
