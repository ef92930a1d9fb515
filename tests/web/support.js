// What the browser tests share: a static server for the built site on 127.0.0.1 (optionally with
// one resource taken out of the data package), Debian's Chromium driven by puppeteer-core, the
// audio tap, real key and mouse input, and the desktop suite's classification of screenshots.
'use strict';

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const { PNG } = require('pngjs');

const siteDir = process.env.TESSALOOM_WEB_SITE ||
  path.join(__dirname, '..', '..', 'build', 'web', 'site');
const chromium = process.env.TESSALOOM_CHROMIUM || '/usr/bin/chromium';
const python = '/usr/bin/python3';  // Debian's, which has python3-xlib for the frames module
const testSupport = path.join(__dirname, '..', 'support');

// classify.py, which reads the grid and names a picture with the desktop tests' frames module.
function classifier(args, input) {
  return execFileSync(python, [path.join(__dirname, 'classify.py'), ...args],
    { input, env: { ...process.env, PYTHONPATH: testSupport } });
}

const contentTypes = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
};

// Removes one file's entry from the package list in index.js: the page then starts with that
// resource missing, as a desktop run does without the file.
function withoutPackagedFile(script, name) {
  // Emscripten 3.1.6 (Debian 12) writes the list as JSON; 3.1.69 (Debian 13) with bare keys.
  const entry = `\\{"?filename"?:"/resources/${name.replace('.', '\\.')}","?start"?:\\d+,"?end"?:\\d+\\}`;
  const withComma = new RegExp(`${entry},|,${entry}`);
  if (!withComma.test(script)) throw new Error(`${name} is not in the package list`);
  return script.replace(withComma, '');
}

// Serves the site on a free port of 127.0.0.1. options.missing names a resource to leave out;
// options.extra maps more file names to paths to serve beside the site (the benchmark's floor).
// With TESSALOOM_WEB_URL set, the site as a web host already serves it is used instead, for
// every page that needs no file changed.
async function serveSite(options = {}) {
  if (process.env.TESSALOOM_WEB_URL && !options.missing && !options.extra) {
    return { url: process.env.TESSALOOM_WEB_URL, close: async () => {} };
  }
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname).slice(1) || 'index.html';
    const extra = options.extra || {};
    const file = extra[path.basename(name)] || path.join(siteDir, path.basename(name));
    fs.readFile(file, (error, body) => {
      if (error) { response.writeHead(404); response.end(); return; }
      if (options.missing && path.basename(file) === 'index.js') {
        body = withoutPackagedFile(body.toString(), options.missing);
      }
      response.writeHead(200, { 'Content-Type': contentTypes[path.extname(file)] || 'application/octet-stream' });
      response.end(body);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) };
}

// A fresh headless Chromium with WebGL2 on SwiftShader and no outside connections; extraArgs
// are more command-line switches.
async function launchBrowser(extraArgs = []) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tessaloom-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: profile,
    defaultViewport: { width: 1920, height: 1080 },
    args: ['--no-sandbox', '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
      '--no-first-run', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--disable-quic', '--window-size=1920,1080', ...extraArgs],
  });
  const close = browser.close.bind(browser);
  browser.close = async () => { await close(); fs.rmSync(profile, { recursive: true, force: true }); };
  return browser;
}

// Installed before the page's own scripts: everything connected to the audio destination also
// feeds an analyser, so a test can hear what reaches the speakers.
function installAudioTap() {
  const connect = AudioNode.prototype.connect;
  window.audioTap = { contexts: [], analysers: [] };
  AudioNode.prototype.connect = function (target, ...rest) {
    if (target instanceof AudioDestinationNode) {
      const analyser = this.context.createAnalyser();
      analyser.fftSize = 2048;
      connect.call(this, analyser);
      window.audioTap.analysers.push(analyser);
      if (!window.audioTap.contexts.includes(this.context)) window.audioTap.contexts.push(this.context);
    }
    return connect.call(this, target, ...rest);
  };
  // The loudest RMS any tapped signal shows right now.
  window.audioTap.rms = () => Math.max(0, ...window.audioTap.analysers.map((analyser) => {
    const samples = new Float32Array(analyser.fftSize);
    analyser.getFloatTimeDomainData(samples);
    return Math.sqrt(samples.reduce((sum, s) => sum + s * s, 0) / samples.length);
  }));
}

// Opens the page at the given address hash and waits for its title frame. before, if given,
// is a function or a list of them to run in the page ahead of its own scripts.
async function openPiece(browser, url, hash = '', before = []) {
  const page = await browser.newPage();
  const lines = [];
  page.on('console', (message) => lines.push(message.text()));
  await page.evaluateOnNewDocument(installAudioTap);
  for (const script of [before].flat()) await page.evaluateOnNewDocument(script);
  await page.goto(url + hash);
  await page.waitForFunction(() => window.tessaloom && window.tessaloom.phase !== undefined, { timeout: 30000 });
  return { page, lines };
}

function state(page) { return page.evaluate(() => window.tessaloom); }

// A real mouse click on the start button.
async function clickStart(page) {
  await page.waitForSelector('#start:not([hidden])', { timeout: 30000 });
  await page.click('#start');
}

// Waits until the piece's clock reaches the given second.
function waitForClock(page, seconds, timeout = 60000) {
  return page.waitForFunction((s) => window.tessaloom.phase === 'playing' && window.tessaloom.clock >= s,
    { timeout, polling: 50 }, seconds);
}

// Holds Escape as a real key: down, then up once the piece has ended or after holdLimit ms.
// The piece reads the key's state once a frame, as the desktop does, so a press must last
// across a frame: at the software renderer's few frames a second in scene 1 that is longer
// than a quick tap.
async function holdEscape(page, holdLimit = 3000) {
  const session = await page.createCDPSession();
  const key = { key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27, nativeVirtualKeyCode: 27 };
  await session.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...key });
  await page.waitForFunction(() => window.tessaloom.phase === 'ended', { timeout: holdLimit, polling: 20 })
    .catch(() => {});
  await session.send('Input.dispatchKeyEvent', { type: 'keyUp', ...key });
  await session.detach();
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

// Installed before the page's own scripts: its WebGL2 canvas keeps what was drawn after it is
// shown instead of being cleared, so the title frame, drawn once, can still be read back later.
function keepDrawingBuffer() {
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, attributes) {
    return getContext.call(this, kind, kind === 'webgl2' ? { ...attributes, preserveDrawingBuffer: true } : attributes);
  };
}

// Installed before the page's own scripts: performance.now returns window.heldNow while a test
// sets it. Emscripten's emscripten_get_now calls performance.now on every call, so the piece's
// clock (startOffset plus the time since the click) stands still at whatever it read then; set
// before the click, every playing frame is drawn at exactly the start offset.
function holdableClock() {
  const now = performance.now.bind(performance);
  performance.now = () => (window.heldNow === undefined ? now() : window.heldNow);
}

const repo = path.join(__dirname, '..', '..');
const captureTool = process.env.TESSALOOM_CAPTURE ||
  path.join(repo, 'build', 'release', 'src', 'capture', 'tessaloom-capture');
const stageDir = process.env.TESSALOOM_STAGE_DIR || path.join(repo, 'build', 'release', 'stage');

// The desktop piece's frame at exactly the given second, drawn by the capture tool (the same
// start-up and frame code as the desktop binary, offscreen): the decoded PNG, RGBA top row first.
function desktopFrame(seconds) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tessaloom-desktop-frame-'));
  try {
    execFileSync(captureTool, ['--frames-dir', folder, '--from', String(seconds),
      '--to', String(seconds + 0.005), '--fps', '200', '--size', '1920x1080'],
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

// Where in the song a block of heard mono samples (at the song's rate) fits best, within `span`
// seconds of `around`, by the one song checker (tests/support/song_hearing.py): { time, end,
// correlation, matches, rate }; `matches` when the correlation is the checker's match floor or above.
function locateInSong(samples, around, span = 1) {
  const song = path.join(stageDir, 'resources', 'song-150bpm.wav');
  const checker = path.join(testSupport, 'song_hearing.py');
  return JSON.parse(execFileSync(python, [checker, 'locate', song, '-', '--around', String(around),
    '--span', String(span)], { input: JSON.stringify(Array.from(samples)) }).toString());
}

// Whether the song's published position is where the clock says the piece is. The position is
// what has been handed to the audio output, which runs up to one output buffer ahead of the
// clock; tolerance covers that buffer and a frame.
function songFollowsClock({ clock, songPosition }, tolerance = 0.3) {
  return Math.abs(songPosition - clock) <= tolerance;
}

module.exports = {
  serveSite, launchBrowser, openPiece, state, clickStart, waitForClock, holdEscape, sampleRows,
  readFrameRows, readFrame, keepDrawingBuffer, holdableClock, desktopFrame, desktopFrameRows, classify,
  songFollowsClock, locateInSong, withoutPackagedFile, siteDir,
};
