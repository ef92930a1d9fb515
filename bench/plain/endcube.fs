#version 330 core
// The benchmark's yardstick for scene 2: the face over the crate, one read of each.
in vec2 TexCoord;

uniform sampler2D texture1;
uniform sampler2D texture2;

out vec4 FragColor;

void main() {
    vec4 face = texture(texture2, TexCoord);
    FragColor = vec4(mix(texture(texture1, TexCoord).rgb, face.rgb, face.a), 1.0);
}
