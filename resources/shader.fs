#version 330 core
// Scene 1: polished marble under a soft key light, fading with distance into the dark-grey
// clear colour so the far end of the floor dissolves instead of ending in an edge.
in vec2 TexCoord;
in vec3 WorldPos;
in vec3 ToEye;

uniform sampler2D texture1;

out vec4 FragColor;

const vec3 background = vec3(0.1);           // the frame's clear colour
const vec3 lightDirection = normalize(vec3(-0.4, 1.0, 0.6));
const float fadeDensity = 0.06;              // per world unit

void main() {
    // The meshes carry no normals; each face is flat, so its screen-space slope gives one.
    float distance = length(ToEye);
    vec3 toEye = ToEye / distance;
    vec3 normal = normalize(cross(dFdx(WorldPos), dFdy(WorldPos)));
    normal *= sign(dot(normal, toEye));  // a visible face always faces the eye

    vec3 marble = texture(texture1, TexCoord).rgb;
    float diffuse = max(dot(normal, lightDirection), 0.0);
    float gloss = pow(max(dot(reflect(-lightDirection, normal), toEye), 0.0), 24.0);
    vec3 lit = marble * (0.3 + 0.6 * diffuse) + vec3(0.2) * gloss;

    float fade = exp(-pow(fadeDensity * distance, 1.6));
    FragColor = vec4(mix(background, lit, fade), 1.0);
}
