#version 330 core
// Scene 2: the large turning cube.
layout (location = 0) in vec3 aPos;
layout (location = 1) in vec2 aTexCoord;

uniform mat4 model;
uniform mat4 view;
uniform mat4 projection;
uniform float time;  // seconds since start-up

const float kPhraseSeconds = 6.4;  // four bars at 150 beats per minute
// The song's phrases start at 28.0 s of its own time; the picture shows that moment 0.2 to 0.6 s
// later on its clock, so the swell peaks in the middle of that range.
const float kPhraseStart = 28.4;
const float kDriveStart = 41.2;    // the cube section's second half (bar 25, 40.8 s) + 0.4 s

out vec2 TexCoord;
out vec3 ViewPos;
// The slow light depends on the clock alone, the same for every fragment of a draw: worked out
// here, per vertex, rather than once per fragment.
flat out vec3 Light;  // phrase swell, drive, where the sheen stands across the faces

void main() {
    vec4 viewPos = view * model * vec4(aPos, 1.0);
    gl_Position = projection * viewPos;
    TexCoord = aTexCoord;
    ViewPos = viewPos.xyz;
    // A swell per four-bar phrase, a warmer glow once the drive starts, and a broad sheen that
    // drifts across each face once every two phrases.
    Light = vec3(0.5 + 0.5 * cos(6.2831853 * (time - kPhraseStart) / kPhraseSeconds),
                 smoothstep(kDriveStart - 1.5, kDriveStart + 1.5, time),
                 fract((time - kPhraseStart) / (2.0 * kPhraseSeconds)) * 1.6 - 0.3);
}
