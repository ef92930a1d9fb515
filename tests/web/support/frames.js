// The piece's frames in the browser: read back from its canvas with the clock they were drawn for,
// or from a screenshot, sampled at the desktop suite's rows and columns; and the desktop piece's
// frame for the same moment, drawn by the capture tool, and named by the desktop suite's reading.
'use strict';

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { PNG } = require('pngjs');
const { captureTool, stageDir, pieceWidth, pieceHeight } = require('./build');
const { python, testSupport } = require('./programs');

// classify.py, which reads the grid and names a picture with the desktop tests' frames module.
function classifier(args, input) {
  return execFileSync(python, [path.join(__dirname, '..', 'classify.py'), ...args],
    { input, env: { ...process.env, PYTHONPATH: testSupport } });
}

const grid = JSON.parse(classifier(['--grid']).toString());

// The screenshot's pixels at the desktop suite's sample rows and columns.
async function sampleRows(page) {
  const png = PNG.sync.read(Buffer.from(await page.screenshot({ type: 'png' })));
  return grid.rows.map((y) => grid.columns.map((x) => {
    const i = (png.width * y + x) * 4;
    return [png.data[i], png.data[i + 1], png.data[i + 2]];
  }));
}

// Reads the canvas right after the next frame function returns (emscripten's postMainLoop hook),
// with the clock that frame was drawn for. Unlike a screenshot, which lags the clock by its own
// duration on a software renderer, the picture and its time belong to the same frame. grid, if
// given, picks the sample rows and columns; without it the whole frame comes back as base64
// RGBA, bottom row first as GL reads it (one string: an array of 8 million numbers would not
// cross to node in reasonable time).
function readAfterFrame(page, grid) {
  return page.evaluate((grid) => new Promise((resolve) => {
    const afterFrame = () => {
      const gl = document.getElementById('canvas').getContext('webgl2');
      const width = gl.drawingBufferWidth;
      const height = gl.drawingBufferHeight;
      const clock = window.tessaloom.frameTime;
      if (grid === null) {
        const pixels = new Uint8Array(width * height * 4);
        gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
        let text = '';
        for (let i = 0; i < pixels.length; i += 0x8000) {
          text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
        }
        resolve({ clock, width, height, rgba: btoa(text) });
        return;
      }
      const line = new Uint8Array(width * 4);
      const rows = grid.rows.map((y) => {
        gl.readPixels(0, height - 1 - y, width, 1, gl.RGBA, gl.UNSIGNED_BYTE, line);
        return grid.columns.map((x) => [line[4 * x], line[4 * x + 1], line[4 * x + 2]]);
      });
      resolve({ clock, rows });
    };
    // Emscripten 3.1.6 calls Module.postMainLoop after every frame; 3.1.69 reads it once at
    // start-up into its MainLoop's list, so there the hook joins that list for one frame.
    if (typeof MainLoop !== 'undefined' && Array.isArray(MainLoop.postMainLoop)) {
      const once = () => {
        MainLoop.postMainLoop = MainLoop.postMainLoop.filter((hook) => hook !== once);
        afterFrame();
      };
      MainLoop.postMainLoop.push(once);
    } else {
      Module.postMainLoop = () => { Module.postMainLoop = undefined; afterFrame(); };
    }
  }), grid);
}

// The frame the piece has just drawn at the sample rows and columns, with its clock.
function readFrameRows(page) { return readAfterFrame(page, grid); }

// The whole frame the piece has just drawn, with its clock: { clock, width, height, data } with
// data RGBA, top row first as in a PNG. The title phase draws no frames, so its still frame is
// there to read only on a page that keeps its drawing buffer (keepDrawingBuffer).
async function readFrame(page) {
  const { clock, width, height, rgba } = await readAfterFrame(page, null);
  const bottomUp = Buffer.from(rgba, 'base64');
  const data = Buffer.alloc(bottomUp.length);
  const stride = width * 4;
  for (let y = 0; y < height; ++y) bottomUp.copy(data, y * stride, (height - 1 - y) * stride, (height - y) * stride);
  return { clock, width, height, data };
}

// The desktop piece's frame at exactly the given second, drawn by the capture tool (the same
// start-up and frame code as the desktop binary, offscreen): the decoded PNG, RGBA top row first.
function desktopFrame(seconds) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tessaloom-desktop-frame-'));
  try {
    execFileSync(captureTool, ['--frames-dir', folder, '--from', String(seconds),
      '--to', String(seconds + 0.005), '--fps', '200', '--size', `${pieceWidth}x${pieceHeight}`],
    { cwd: stageDir, stdio: ['ignore', 'ignore', 'pipe'] });
    return PNG.sync.read(fs.readFileSync(path.join(folder, 'frame-00000.png')));
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

// The desktop piece's frame at the given second, sampled like the browser's.
function desktopFrameRows(seconds) {
  const png = desktopFrame(seconds);
  return grid.rows.map((y) => grid.columns.map((x) => {
    const i = (png.width * y + x) * 4;
    return [png.data[i], png.data[i + 1], png.data[i + 2]];
  }));
}

// The desktop acceptance suite's name for what the rows show: clear, crate, floor, other, ...
function classify(rows) {
  return classifier([], JSON.stringify({ rows })).toString().trim();
}

module.exports = {
  sampleRows, readFrameRows, readFrame, desktopFrame, desktopFrameRows, classify,
};
