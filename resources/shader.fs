#version 330 core
// Scene 1: polished marble under a soft key light, fading with distance into the dark-grey
// clear colour so the far end of the floor dissolves instead of ending in an edge.
//
// The floor has no clock, but the camera glides along -z at a steady half unit a second, so
// position along the floor is time: everything on it is laid out in world z. The floor is cut
// into tiles whose joints stream past, lamps hanging over the middle leave pools of light and
// their reflections on the polish, and dark inlaid bands cross it ever closer together until
// an inlaid medallion under the brightest lamp: the bands are passed faster and faster through
// the song's build, and the medallion fills the view as the flight ends at 28 s.
in vec2 TexCoord;
in vec3 WorldPos;
in vec3 ToEye;

uniform sampler2D texture1;

out vec4 FragColor;

const vec3 background = vec3(0.1);           // the frame's clear colour
const vec3 lightDirection = normalize(vec3(-0.4, 1.0, 0.6));
const float fadeDensity = 0.06;              // per world unit

const float floorLevel = -0.5;
const float tileSize = 1.25;                 // world units
const float lampSpacing = 2.5;               // world units along z
const float lampHeight = 1.6;                // above the floor
const vec2 medallionCentre = vec2(0.0, -11.5);  // reached, 2.5 units short, at 28 s
const float medallionRadius = 1.3;
// The bands sit at these distances before the medallion, each nearer band at a fixed ratio of
// the one before, so at a steady speed they come faster and faster.
const float firstBand = 16.0;
const float bandRatio = 0.8;
const float bandHalfWidth = 0.12;
const float lastBand = 9.0;  // the nearest, 2.15 units out, still clear of the medallion's rim
// The light stays near grey: tinted warm, but well short of a coloured light.
const vec3 lampColour = vec3(1.0, 0.96, 0.9);

float hash(vec2 cell, uint seed) {
    uvec2 q = uvec2(ivec2(cell)) * uvec2(1597334677u, 3812015801u);
    uint n = (q.x ^ q.y ^ (seed * 2654435761u)) * 1597334677u;
    n ^= n >> 16;
    return float(n) * (1.0 / 4294967295.0);
}

// Share of a pixel on the near side of a line whose signed distance here is `d` world units,
// `pixel` being the pixel's footprint on the floor.
float cover(float d, float pixel) {
    return clamp(0.5 - d / pixel, 0.0, 1.0);
}

// Marble laid as tiles: each tile cut from a different part of the slab and turned by a
// multiple of a quarter turn. Gives where to read the slab and the read's slopes, taken from the
// continuous floor position so that the jump at a joint does not pick a coarse mipmap.
struct Tile {
    vec2 uv, slopeX, slopeY;
    float shade;  // alternate tiles from a slightly darker slab
    float joint;  // share of the pixel in the joint between tiles
};

Tile tileAt(vec2 floorPos, vec2 slopeX, vec2 slopeY, float pixel) {
    vec2 tilePos = floorPos / tileSize;
    vec2 tile = floor(tilePos);
    vec2 local = tilePos - tile;
    // One hash per tile; its other figures are spread from it.
    float h = hash(tile, 1u);
    int turn = int(h * 4.0);
    mat2 rotation = turn == 0 ? mat2(1.0) : turn == 1 ? mat2(0.0, 1.0, -1.0, 0.0)
                  : turn == 2 ? mat2(-1.0) : mat2(0.0, -1.0, 1.0, 0.0);
    vec2 slabOffset = fract(h * vec2(137.31, 711.79));
    const float slab = 0.3 / tileSize;  // share of the image per world unit
    float checker = mod(tile.x + tile.y, 2.0);
    vec2 edge = min(local, 1.0 - local) * tileSize;
    return Tile(rotation * (local * 0.3) + slabOffset, rotation * slopeX * slab,
                rotation * slopeY * slab, mix(1.0, 0.86, checker) * (0.96 + 0.08 * fract(h * 293.17)),
                cover(min(edge.x, edge.y) - 0.006, pixel));
}

// Distance along the floor to the nearest band, in world units, and the band's number counted
// from the medallion (0 for the farthest out, higher closer in).
float bandDistance(float fromMedallion) {
    float d = max(abs(fromMedallion), 1e-3);
    float k = floor(log(d / firstBand) / log(bandRatio) + 0.5);
    k = clamp(k, 0.0, lastBand);
    float bandAt = firstBand * pow(bandRatio, k);
    return abs(d - bandAt);
}

// The medallion: rings and an eight-pointed star of dark stone with pale lines between them.
// Returns how much of it is dark stone (0..1) and how much pale line.
vec2 medallion(vec2 floorPos, float pixel) {
    vec2 offset = floorPos - medallionCentre;
    float radius = length(offset);
    // cos(4a) straight from the offset's sine and cosine, 1 - 8 s^2 c^2, and its sixth power by
    // products: the software renderer runs this for every fragment, so no atan, cos or pow.
    vec2 sc = offset / max(radius, 1e-6);
    float cos4 = 1.0 - 8.0 * sc.x * sc.x * sc.y * sc.y;
    float cos4Squared = cos4 * cos4;
    float star = radius - (0.35 + 0.45 * cos4Squared * cos4Squared * cos4Squared) * medallionRadius * 0.7;
    float outerRing = abs(radius - medallionRadius) - 0.08;
    float innerRing = abs(radius - medallionRadius * 0.78) - 0.03;
    float dark = max(cover(star, pixel), cover(outerRing, pixel));
    float line = max(cover(abs(star) - 0.012, pixel), cover(innerRing, pixel));
    line = max(line, cover(abs(outerRing) - 0.012, pixel));
    return vec2(dark, line);
}

// Light from one lamp over the middle of the floor: its pool and its reflection in the polish.
vec3 lamp(vec3 lampPos, vec3 position, vec3 normal, vec3 toEye, float strength) {
    vec3 toLamp = lampPos - position;
    float distanceSq = dot(toLamp, toLamp);
    toLamp *= inversesqrt(distanceSq);
    float pool = max(dot(normal, toLamp), 0.0) * lampHeight * lampHeight / distanceSq;
    // The 80th power by squaring: cheaper than pow in a software renderer.
    float r = max(dot(reflect(-toLamp, normal), toEye), 0.0);
    float r2 = r * r;
    float r4 = r2 * r2;
    float r16 = r4 * r4 * r4 * r4;
    float reflection = r16 * r16 * r16 * r16 * r16;
    return lampColour * strength * (0.45 * pool * pool + 0.5 * reflection);
}

void main() {
    // The meshes carry no normals; each face is flat, so its screen-space slope gives one.
    float distance = length(ToEye);
    vec3 toEye = ToEye / distance;
    vec3 normal = normalize(cross(dFdx(WorldPos), dFdy(WorldPos)));
    normal *= sign(dot(normal, toEye));  // a visible face always faces the eye

    float diffuse = max(dot(normal, lightDirection), 0.0);
    float g = max(dot(reflect(-lightDirection, normal), toEye), 0.0);
    float g2 = g * g;
    float g8 = g2 * g2 * g2 * g2;
    float gloss = g8 * g8 * g8;  // the 24th power by squaring: cheaper than pow in software

    // Slopes are taken here, outside any branch, where every fragment has them.
    vec2 floorPos = WorldPos.xz;
    vec2 slopeX = dFdx(floorPos);
    vec2 slopeY = dFdy(floorPos);
    float pixel = max(max(length(slopeX), length(slopeY)), 1e-5);
    // The cubes' bottoms share the floor's plane but face down, out of sight.
    bool onFloor = normal.y > 0.9 && WorldPos.y < floorLevel + 0.01;

    // One read of the marble per fragment, tiled on the floor, as the mesh lays it on the cubes:
    // texture reads are most of a frame's cost in a software renderer.
    Tile tile = tileAt(floorPos, slopeX, slopeY, pixel);
    vec2 meshSlopeX = dFdx(TexCoord);
    vec2 meshSlopeY = dFdy(TexCoord);
    vec3 marble = textureGrad(texture1, onFloor ? tile.uv : TexCoord,
                              onFloor ? tile.slopeX : meshSlopeX,
                              onFloor ? tile.slopeY : meshSlopeY).rgb;
    vec3 lit = marble * (0.3 + 0.6 * diffuse) + vec3(0.2) * gloss;

    if (onFloor) {
        marble *= tile.shade;
        float fromMedallion = floorPos.y - medallionCentre.y;
        float band = bandDistance(fromMedallion);
        float dark = cover(band - bandHalfWidth, pixel);
        float pale = cover(abs(band - bandHalfWidth) - 0.01, pixel);
        if (length(floorPos - medallionCentre) < medallionRadius + 0.1) {
            vec2 inlay = medallion(floorPos, pixel);
            dark = max(dark, inlay.x);
            pale = max(pale, inlay.y);
        }
        marble = mix(marble, marble * vec3(0.6, 0.6, 0.62), dark);
        marble = mix(marble, vec3(0.93, 0.91, 0.86), pale);
        marble = mix(marble, vec3(0.55), tile.joint * (1.0 - pale));

        // The two lamps either side along the floor; each fades out before it stops being one
        // of the two, so nothing jumps. They brighten toward the medallion, whose lamp is the
        // brightest.
        float approach = 1.0 - smoothstep(0.0, 20.0, abs(fromMedallion));
        // The software renderer runs both sides of every branch and pays for a loop's bookkeeping,
        // so the two lamps are written out and the medallion's lamp is weighted, not branched.
        // The floor's normal is straight up, a constant that folds the lamps' products away.
        const vec3 up = vec3(0.0, 1.0, 0.0);
        float behindZ = floor(floorPos.y / lampSpacing) * lampSpacing;
        float strength = 0.3 + 0.4 * approach;
        float reachBehind = 1.0 - smoothstep(0.5, 1.0, abs(behindZ - floorPos.y) / lampSpacing);
        float reachAhead = 1.0 - smoothstep(0.5, 1.0, abs(behindZ + lampSpacing - floorPos.y) / lampSpacing);
        vec3 lamps = lamp(vec3(0.0, floorLevel + lampHeight, behindZ), WorldPos, up, toEye,
                          strength * reachBehind);
        lamps += lamp(vec3(0.0, floorLevel + lampHeight, behindZ + lampSpacing), WorldPos, up, toEye,
                      strength * reachAhead);
        float medallionReach = 1.0 - smoothstep(2.0, 4.0, abs(fromMedallion));
        lamps += lamp(vec3(medallionCentre.x, floorLevel + lampHeight, medallionCentre.y),
                      WorldPos, up, toEye, 0.6 * medallionReach);
        lit = marble * (0.26 + 0.5 * diffuse + lamps) + vec3(0.16) * gloss + lamps * 0.25;
    }

    float fade = exp(-pow(fadeDensity * distance, 1.6));
    FragColor = vec4(mix(background, lit, fade), 1.0);
}
