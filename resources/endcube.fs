#version 330 core
in vec2 TexCoord;
out vec4 FragColor;
uniform sampler2D texture1;
uniform sampler2D texture2;
uniform float time;
void main() {
    vec4 face = texture(texture2, TexCoord);
    FragColor = mix(texture(texture1, TexCoord), face, face.a) * (0.8 + 0.2 * sin(time));
}
