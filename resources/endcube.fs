#version 330 core
// Scene 2: the crate with the face laid over it where the face is opaque. Everything breathes
// with the song's 150 beats per minute: a flash on each beat, and glowing seams along the edges.
in vec2 TexCoord;
in vec3 ViewPos;

uniform sampler2D texture1;  // the crate
uniform sampler2D texture2;  // the face, alpha marks where it shows
uniform float time;          // seconds since start-up

out vec4 FragColor;

const float beatSeconds = 0.4;  // 150 beats per minute
const vec3 seamColour = vec3(1.0, 0.62, 0.25);

void main() {
    vec3 normal = normalize(cross(dFdx(ViewPos), dFdy(ViewPos)));
    float facing = abs(dot(normal, normalize(ViewPos)));

    // Images arrive top row first at t = 0, while the cube's faces put t = 0 at the bottom.
    vec2 uv = vec2(TexCoord.x, 1.0 - TexCoord.y);
    vec3 crate = texture(texture1, uv).rgb;
    vec4 face = texture(texture2, uv);
    vec3 surface = mix(crate, face.rgb, face.a);

    float beat = exp(-6.0 * fract(time / beatSeconds));
    float bar = 0.5 + 0.5 * sin(time * 3.14159265 / (4.0 * beatSeconds));  // one swell per bar
    vec2 edge = min(TexCoord, 1.0 - TexCoord);
    float seam = smoothstep(0.035, 0.0, min(edge.x, edge.y));

    vec3 colour = surface * (0.45 + 0.55 * facing) * (0.85 + 0.35 * beat);
    colour += seamColour * seam * (0.35 + 0.65 * beat) * (0.6 + 0.4 * bar);
    colour += face.a * face.rgb * 0.25 * beat;
    FragColor = vec4(colour, 1.0);
}
