#version 330 core
// The benchmark's yardstick for scene 1: one read of the marble.
in vec2 TexCoord;

uniform sampler2D texture1;

out vec4 FragColor;

void main() {
    FragColor = texture(texture1, TexCoord);
}
