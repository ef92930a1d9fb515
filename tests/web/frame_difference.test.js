// The browser-against-desktop comparison forgives what two software renderers do to the same
// picture (a few levels everywhere, edges a pixel apart) and must still see what a fault does:
// a part drawn wrong, a picture moved or scaled, the light changed. Synthetic frames, each case
// against a textured original.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { frameDifference, level, boundShare } = require('./frame_difference');

const width = 320;
const height = 180;

// A picture like the piece's floor: tiles, veins and a fine grain two pixels across.
function grain(x, y) {
  const cell = Math.imul(Math.floor(x / 2) * 73856093 ^ Math.floor(y / 2) * 19349663, 0x5bd1e995);
  return ((cell >>> 13) % 21) - 10;
}
function original(x, y) {
  const tile = (Math.floor(x / 40) + Math.floor(y / 40)) % 2 ? 150 : 90;
  const vein = Math.abs(Math.sin(x * 0.21 + y * 0.05) * Math.sin(y * 0.17)) < 0.08 ? -60 : 0;
  const g = grain(x, y);
  return [tile + vein + g, tile + vein + g, 120 + g / 2];
}

function frame(colourAt) {
  const data = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const [r, g, b] = colourAt(x, y).map((c) => Math.max(0, Math.min(255, Math.round(c))));
      data.set([r, g, b, 255], (y * width + x) * 4);
    }
  }
  return data;
}

const differing = (colourAt) => frameDifference(frame(colourAt), frame(original), width, height).differing;
const area = width * height;
// Each fault must go past the bound several times over, not just reach it.
const farPastBound = 4 * boundShare * area;

test('forgives what two renderers do to one picture', () => {
  const cases = [
    ['the same picture', original],
    [`every channel off by ${level} levels`, (x, y) => original(x, y).map((c, i) => c + (i === 1 ? -level : level))],
    ['everything a pixel to the right', (x, y) => original(Math.max(x - 1, 0), y)],
    ['everything a pixel down and left', (x, y) => original(Math.min(x + 1, width - 1), Math.max(y - 1, 0))],
  ];
  for (const [name, colourAt] of cases) assert.equal(differing(colourAt), 0, name);
});

test('sees a part drawn wrong, a moved picture and changed light', () => {
  const cases = [
    // A cube's far face over its near one, as without the depth test: a patch of other colour.
    ['a 40x40 patch showing another part of the picture', (x, y) => (x >= 100 && x < 140 && y >= 60 && y < 100 ? original(x + 80, y + 40) : original(x, y))],
    // The camera flown too far: the same floor, moved or seen larger.
    ['everything 12 pixels (a third of a tile) to the right', (x, y) => original(Math.max(x - 12, 0), y)],
    ['everything scaled by 10% about the centre', (x, y) => original(160 + (x - 160) / 1.1, 90 + (y - 90) / 1.1)],
    ['the light a tenth brighter', (x, y) => original(x, y).map((c) => c * 1.1 + 4)],
  ];
  for (const [name, colourAt] of cases) {
    const count = differing(colourAt);
    assert.ok(count >= farPastBound, `${name}: ${count} of ${area} pixels differ, the bound is ${boundShare * area}`);
  }
});
