#version 330 core
// Scene 2: the crate with the painted face bolted over it. The eye passes a fraction of a unit
// from the inner faces, where one texel of the 512-texel images covers some 18 screen pixels, so
// the images give only the broad colour: everything fine is drawn here, in the images' own texel
// coordinates, from the layout the generator used for them (tools/resources/end_cube_layout.h).
// Plank joints, the face's painted edge and the bolt heads are distances with screen-wide
// anti-aliasing, so they stay sharp at any distance, while fibre, pores and brush strokes fade
// out before they are finer than a pixel. Each part sits in a branch where it can show (the wood
// where the paint ends, the bolts near their centres), which a GPU skips. llvmpipe runs both
// sides of every branch, so what pays there is fewer instructions that every fragment runs.
//
// The clock here runs ahead of the song by the desktop's start-up time (a fraction of a second,
// different on every machine), so nothing flashes on the beat: the light swells over four-bar
// phrases and a broad sheen drifts across the faces, changes slow enough that such an offset
// cannot be seen. Everything quick follows the cube's own turning, which the eye sees directly.
in vec2 TexCoord;
in vec3 ViewPos;
flat in vec3 Light;          // phrase swell, drive, sheen position: see endcube.vs

uniform sampler2D texture1;  // the crate
uniform sampler2D texture2;  // the face, alpha marks where it shows

out vec4 FragColor;

const float kTexels = 512.0;     // both images' size, the unit of the layout below
const float kFrame = 58.0;       // crate: frame board width
const float kPlanks = 4.0;
const float kBoltRadius = 12.0;
const float kBoltInset = 29.0;   // crate: bolt centres from the image's edges
const vec2 kFaceCentre = vec2(256.0);
const float kHeadRadius = 238.0;
const float kRimWidth = 10.0;

const vec3 kSeamColour = vec3(1.0, 0.62, 0.25);
const vec3 kDriveSeamColour = vec3(1.0, 0.45, 0.18);
const vec3 kSteel = vec3(0.62, 0.62, 0.65);
const vec3 kRust = vec3(0.45, 0.27, 0.15);

// ---- hashing and value noise ----

// A short hash in float arithmetic: plenty for surface detail, and the same on every driver.
float hash(vec2 cell, uint seed) {
    vec3 p3 = fract(vec3(cell.xyx + float(seed) * vec3(57.31, 113.17, 57.31)) * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}

// Value noise in 0..1 and its gradient (unused gradients cost nothing once inlined).
vec3 noiseD(vec2 x, uint seed) {
    vec2 i = floor(x);
    vec2 f = x - i;
    vec2 u = f * f * (3.0 - 2.0 * f);
    vec2 du = 6.0 * f * (1.0 - f);
    float a = hash(i, seed);
    float b = hash(i + vec2(1.0, 0.0), seed);
    float c = hash(i + vec2(0.0, 1.0), seed);
    float d = hash(i + vec2(1.0, 1.0), seed);
    float k = a - b - c + d;
    return vec3(a + (b - a) * u.x + (c - a) * u.y + k * u.x * u.y,
                du * vec2(b - a + k * u.y, c - a + k * u.x));
}

float noise(vec2 x, uint seed) {
    return noiseD(x, seed).x;
}

// One-dimensional value noise in 0..1 and its slope: half the lookups of the two-dimensional
// kind, for patterns that run along one direction anyway (fibres, brush strokes).
vec2 noise1D(float x, uint seed) {
    float i = floor(x);
    float f = x - i;
    float a = hash(vec2(i, 0.0), seed);
    float b = hash(vec2(i + 1.0, 0.0), seed);
    return vec2(a + (b - a) * f * f * (3.0 - 2.0 * f), (b - a) * 6.0 * f * (1.0 - f));
}

// 1 where a pattern of `cyclesPerTexel` is still coarser than the pixels, 0 once it would alias.
float resolvable(float cyclesPerTexel, float texelsPerPixel) {
    return 1.0 - smoothstep(0.2, 0.45, cyclesPerTexel * texelsPerPixel);
}

// Share of a pixel inside a shape whose signed distance here is `d`, `width` being a pixel.
float cover(float d, float width) {
    return clamp(0.5 - d / width, 0.0, 1.0);
}

// ---- the crate ----

struct Board {
    float along, across;  // texels along and across the grain
    float edge;           // texels to the board's nearest edge
    uint seed;
};

// The same boards as the generator: top and bottom frame boards across the whole face, side
// boards between them, four upright planks inside.
Board boardAt(vec2 p) {
    const float inner = kTexels - kFrame;
    if (p.y < kFrame || p.y >= inner) {
        float across = p.y < kFrame ? p.y : p.y - inner;
        float edge = min(min(across, kFrame - across), min(p.x, kTexels - p.x));
        return Board(p.x, across, edge, p.y < kFrame ? 1u : 2u);
    }
    if (p.x < kFrame || p.x >= inner) {
        float across = p.x < kFrame ? p.x : p.x - inner;
        float edge = min(min(across, kFrame - across), min(p.y - kFrame, inner - p.y));
        return Board(p.y, across, edge, p.x < kFrame ? 3u : 4u);
    }
    const float width = (inner - kFrame) / kPlanks;
    float plank = floor((p.x - kFrame) / width);
    float across = p.x - kFrame - plank * width;
    float edge = min(min(across, width - across), min(p.y - kFrame, inner - p.y));
    return Board(p.y + 37.0 * plank, across, edge, 10u + uint(plank));
}

// Fibre streaks, short pores and the worn, light-catching arris of each board, on top of the
// image's rings and tones.
vec3 wood(vec3 base, vec2 p, float texelsPerPixel) {
    Board board = boardAt(p);
    float fineFibre = noise(vec2(board.along * 0.09, board.across * 2.6), board.seed) - 0.5;
    float fibre = noise(vec2(board.along * 0.03, board.across * 0.7), board.seed + 20u) - 0.5;
    float shade = 1.0 + 0.16 * fineFibre * resolvable(2.6, texelsPerPixel)
                      + 0.14 * fibre * resolvable(0.7, texelsPerPixel);

    // Pores: one short dark dash in some of the cells of a grid stretched along the grain.
    vec2 cellSize = vec2(7.0, 0.8);
    vec2 cellPos = vec2(board.along, board.across) / cellSize;
    vec2 cell = floor(cellPos);
    float pore = step(hash(cell, board.seed + 40u), 0.22);
    vec2 inCell = (cellPos - cell - 0.5) * cellSize;
    float poreDistance = length(inCell / vec2(2.6, 0.16)) - 1.0;
    shade -= 0.22 * pore * cover(poreDistance * 0.16, texelsPerPixel) *
             resolvable(0.6, texelsPerPixel);

    // The joint between boards: a dark gap, then the rounded edge catching the light.
    float aa = max(texelsPerPixel, 1e-4);
    float arris = smoothstep(0.55, 1.2, board.edge) * (1.0 - smoothstep(1.2, 3.2, board.edge));
    shade += 0.2 * arris;
    vec3 colour = base * shade;
    return mix(vec3(0.07, 0.045, 0.025), colour, 1.0 - cover(board.edge - 0.55, aa));
}

// ---- the face ----

struct Paint {
    vec3 colour;
    float alpha;
    vec2 bump;  // height gradient of the paint, in texel units
};

// The face as a coat of paint: its outline and the rim's inner line are redrawn from the
// generator's circle, wobbling by a fraction of a texel like a brush line, with a ridge where the
// paint piles up at each line; the coat itself carries brush strokes.
Paint paint(vec2 p, float texelsPerPixel, vec2 slopeX, vec2 slopeY) {
    vec2 offset = p - kFaceCentre;
    float radius = max(length(offset), 1e-3);
    vec2 outward = offset / radius;
    float aa = max(texelsPerPixel, 1e-4);

    // Colours from the image, each read well away from the other's edge so its own filtering
    // does not smear them together.
    vec2 insideRim = kFaceCentre + outward * min(radius, kHeadRadius - kRimWidth - 3.0);
    vec3 colour = textureGrad(texture2, insideRim / kTexels, slopeX, slopeY).rgb;
    float alpha = 1.0;
    vec2 bump = vec2(0.0);
    if (radius > kHeadRadius - kRimWidth - 3.0) {
        vec2 brushLine = outward * kHeadRadius;
        float wobble = 0.45 * (noise(brushLine * 0.35, 60u) - 0.5) +
                       0.25 * (noise(brushLine * 1.3, 61u) - 0.5);
        float head = radius - kHeadRadius + wobble;  // > 0 outside the painted disc
        float rimLine = head + kRimWidth;            // > 0 on the rim
        // The generator paints the rim one colour (kRim in tools/resources/face.cpp, as bytes): a
        // constant here saves a read that every fragment would pay for.
        const vec3 rim = vec3(107.0, 56.0, 8.0) / 255.0;
        colour = mix(colour, rim, 1.0 - cover(rimLine, aa));
        alpha = cover(head, aa);
        // Ridges where the paint piles up at each line: the slope of a narrow bump, outward.
        float rimRidge = (rimLine + 0.8) / 0.7;
        float edgeRidge = (head + 0.7) / 0.6;
        bump = outward * (-1.2 * rimRidge * exp(-rimRidge * rimRidge) -
                          1.0 * edgeRidge * exp(-edgeRidge * edgeRidge)) *
               resolvable(0.5, texelsPerPixel);
    }

    // Strokes of a flat brush, laid left to right with a slight curve: streaks across the rows,
    // each row broken into strokes of a dozen texels.
    float row = p.y * 0.9 + 1.5 * sin(p.x * 0.04);
    vec2 stroke = noise1D(row, 62u);
    float strokeBreak = noise1D(p.x * 0.08 + floor(row) * 7.31, 63u).x;
    float strokeDetail = resolvable(0.9, texelsPerPixel);
    colour *= 1.0 + (0.07 * (stroke.x - 0.5) + 0.04 * (strokeBreak - 0.5)) * strokeDetail;
    bump += vec2(0.0, 0.4 * stroke.y) * strokeDetail;
    return Paint(colour, alpha, bump);
}

// ---- bolts ----

// The nearest of the generator's eight bolts (corners and side middles of the frame), or a
// point far off in the middle of the face, which has none.
vec2 nearestBolt(vec2 p) {
    vec2 centre = vec2(kBoltInset, kTexels * 0.5);
    vec2 grid = vec2(kBoltInset, kTexels - kBoltInset);
    vec2 bolt;
    bolt.x = p.x < kTexels / 3.0 ? grid.x : (p.x < kTexels * 2.0 / 3.0 ? centre.y : grid.y);
    bolt.y = p.y < kTexels / 3.0 ? grid.x : (p.y < kTexels * 2.0 / 3.0 ? centre.y : grid.y);
    return bolt == vec2(centre.y) ? vec2(-1000.0) : bolt;
}

void main() {
    // The meshes carry no normals or tangents: a flat face gets them from screen-space slopes.
    vec3 dpx = dFdx(ViewPos);
    vec3 dpy = dFdy(ViewPos);
    vec3 normal = normalize(cross(dpx, dpy));
    vec3 toEye = normalize(-ViewPos);
    normal *= sign(dot(normal, toEye) + 1e-6);
    float facing = abs(dot(normal, toEye));

    // Images arrive top row first at t = 0, while the cube's faces put t = 0 at the bottom.
    vec2 uv = vec2(TexCoord.x, 1.0 - TexCoord.y);
    vec2 p = uv * kTexels;
    vec2 dpdx = dFdx(p);
    vec2 dpdy = dFdy(p);
    float texelsPerPixel = max(length(dpdx), length(dpdy));

    // The directions in view space along which the texel coordinates grow.
    vec3 perpY = cross(dpy, normal);
    vec3 perpX = cross(normal, dpx);
    vec3 tangent = perpY * dpdx.x + perpX * dpdy.x;
    vec3 bitangent = perpY * dpdx.y + perpX * dpdy.y;
    float scale = inversesqrt(max(max(dot(tangent, tangent), dot(bitangent, bitangent)), 1e-20));
    tangent *= scale;
    bitangent *= scale;

    // Reads inside the branches below get their slopes from here, where every fragment has them.
    vec2 uvSlopeX = dpdx / kTexels;
    vec2 uvSlopeY = dpdy / kTexels;
    float faceRadius = length(p - kFaceCentre);
    Paint face = Paint(vec3(0.0), 0.0, vec2(0.0));
    if (faceRadius < kHeadRadius + 1.5)
        face = paint(p, texelsPerPixel, uvSlopeX, uvSlopeY);
    vec3 surface = face.colour;
    if (face.alpha < 1.0) {
        // The rings in the crate image are soft ramps a few texels wide. Against a blurred read
        // of the same image their light and dark sides separate cleanly, which gives each grain
        // line a hard edge however far it is magnified.
        vec3 crateImage = textureGrad(texture1, uv, uvSlopeX, uvSlopeY).rgb;
        float level = max(log2(max(texelsPerPixel, 1e-4)), 0.0);
        vec3 crateBlurred = textureLod(texture1, uv, level + 2.5).rgb;
        float luma = dot(crateImage, vec3(0.299, 0.587, 0.114));
        float blurredLuma = max(dot(crateBlurred, vec3(0.299, 0.587, 0.114)), 0.02);
        float grainSide = smoothstep(-0.05, 0.05, luma / blurredLuma - 1.0);
        crateImage *= mix(1.0, mix(0.82, 1.1, grainSide), resolvable(0.25, texelsPerPixel));
        surface = mix(wood(crateImage, p, texelsPerPixel), face.colour, face.alpha);
    }
    float faceAlpha = face.alpha;
    vec3 surfaceNormal = normalize(normal - 0.25 * faceAlpha * (tangent * face.bump.x + bitangent * face.bump.y));
    float gloss = mix(0.06, 0.35, faceAlpha);

    // Slow light: a swell per four-bar phrase, a warmer glow once the drive starts, and a broad
    // sheen that drifts across each face once every two phrases.
    float phrase = Light.x;
    float drive = Light.y;
    float sheenOffset = (uv.x + uv.y) * 0.5 - Light.z;
    float sheen = exp(-sheenOffset * sheenOffset / 0.02);

    // A lamp just above the eye, so highlights slide over the surfaces as the cube turns.
    vec3 toLamp = normalize(vec3(0.0, 0.8, 0.0) - ViewPos);
    vec3 halfway = normalize(toLamp + toEye);
    float lamp = max(dot(surfaceNormal, toLamp), 0.0);
    float h = max(dot(surfaceNormal, halfway), 0.0);
    float h2 = h * h;
    float h8 = h2 * h2 * h2 * h2;
    float h32 = h8 * h8 * h8 * h8;
    float highlight = h32 * h8;  // the 40th power by squaring: cheaper than pow in software

    vec3 colour = surface * (0.42 + 0.5 * facing + 0.12 * lamp) * (0.9 + 0.12 * phrase + 0.1 * sheen);
    colour += vec3(1.0, 0.95, 0.85) * gloss * highlight * (0.7 + 0.3 * phrase);

    // The bolt, dome-headed and slotted, stands over crate and paint alike: it holds the face on.
    vec2 boltCentre = nearestBolt(p);
    vec2 q = (p - boltCentre) / kBoltRadius;
    float boltRadius = length(q);
    float aa = max(texelsPerPixel, 1e-4);
    if (boltRadius * kBoltRadius < kBoltRadius + 7.0) {
        vec2 shadowOffset = p - boltCentre - vec2(2.5, 2.5);
        colour *= 1.0 - 0.5 * (1.0 - smoothstep(kBoltRadius - 1.0, kBoltRadius + 4.0, length(shadowOffset)));
        // A washer under the head, its face turned slightly up toward the lamp at its outer edge.
        float washer = cover(boltRadius * kBoltRadius - kBoltRadius - 2.2, aa);
        float washerSlope = smoothstep(kBoltRadius, kBoltRadius + 2.2, boltRadius * kBoltRadius);
        vec3 washerLit = kSteel * (0.3 + 0.3 * facing + 0.25 * washerSlope * max(-q.y, 0.0));
        colour = mix(colour, washerLit, washer);
        float head = cover((boltRadius - 1.0) * kBoltRadius, aa);
        if (head > 0.0) {
            float dome = sqrt(max(1.0 - boltRadius * boltRadius, 0.0));
            vec3 boltNormal = normalize(tangent * q.x + bitangent * q.y + normal * (dome + 0.05));
            vec2 rustSpace = mat2(0.8, 0.6, -0.6, 0.8) * p;
            float rust = smoothstep(0.5, 0.8, noise(rustSpace * 0.5, 70u));
            vec3 metal = mix(kSteel, kRust, 0.55 * rust);
            vec2 slotDirection = normalize(vec2(hash(boltCentre, 72u), hash(boltCentre, 73u)) - 0.5);
            float slot = cover(abs(dot(q, vec2(-slotDirection.y, slotDirection.x))) * kBoltRadius - 1.1, aa) *
                         cover((boltRadius - 0.78) * kBoltRadius, aa);
            float boltLamp = max(dot(boltNormal, toLamp), 0.0);
            float s = max(dot(boltNormal, halfway), 0.0);
            float s4 = s * s * s * s;
            float s16 = s4 * s4 * s4 * s4;
            float boltShine = s16 * s16 * s16 * s4 * s4 * s4 * (1.0 - rust);  // the 60th power
            vec3 lit = metal * (0.2 + 0.8 * boltLamp) + vec3(1.0, 0.97, 0.9) * 0.9 * boltShine;
            lit *= 1.0 - 0.35 * smoothstep(0.8, 1.0, boltRadius);
            lit = mix(lit, metal * 0.12, slot);
            colour = mix(colour, lit, head);
        }
    }

    // Light leaking in through the joints along the cube's edges: a sharp line, a short glow.
    vec2 edge = min(p, kTexels - p);
    float seamDistance = min(edge.x, edge.y);
    float seam = cover(seamDistance - 0.6, aa) + 0.5 * exp(-seamDistance / 3.0);
    vec3 seamColour = mix(kSeamColour, kDriveSeamColour, drive);
    colour += seamColour * seam * (0.35 + 0.35 * phrase + 0.2 * drive);

    FragColor = vec4(colour, 1.0);
}
