// How far a browser frame is from the desktop's. SwiftShader and llvmpipe differ by a few levels
// all over textured surfaces, and along edges and at grazing angles they place and filter things
// up to a pixel apart, so a pixel counts as differing only past `level` and only where no pixel
// next to it in the other frame matches either (looked at both ways).
'use strict';

const level = 16;
// The most differing pixels a frame may have and still be the desktop's: 0.3% of it (6,000 of a
// 1920x1080 frame). Several times what the two renderers leave at any moment (1,147 pixels at
// most); a fifth of the smallest fault seen (the page drawing without the depth test, at 2 s).
const boundShare = 6000 / (1920 * 1080);

// a and b: RGBA bytes of two frames of the same size, top row first. Returns the differing
// pixels as above, the pixels past `level` in place, and the mean absolute difference per channel.
function frameDifference(a, b, width, height) {
  const apart = (p, i, q, j) => Math.max(Math.abs(p[i] - q[j]), Math.abs(p[i + 1] - q[j + 1]), Math.abs(p[i + 2] - q[j + 2]));
  const matchesNextTo = (x, y, i) => {
    for (let dy = -1; dy <= 1; ++dy) {
      for (let dx = -1; dx <= 1; ++dx) {
        const nx = x + dx;
        const ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
        const j = (ny * width + nx) * 4;
        if (apart(a, i, b, j) <= level || apart(b, i, a, j) <= level) return true;
      }
    }
    return false;
  };
  let total = 0;
  let over = 0;
  let differing = 0;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const i = (y * width + x) * 4;
      total += Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]);
      if (apart(a, i, b, i) <= level) continue;
      ++over;
      if (!matchesNextTo(x, y, i)) ++differing;
    }
  }
  return { differing, over, mean: total / (width * height * 3) };
}

module.exports = { frameDifference, level, boundShare };
