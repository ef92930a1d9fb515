// What the browser tests share: a static server for the built site on 127.0.0.1 (optionally with
// one resource taken out of the data package), the browser (Debian's Chromium headless or
// Debian's Firefox ESR in a window on the test X server, driven by puppeteer-core; or Debian's
// WebKitGTK in a window there, driven over WebDriver classic; by TESSALOOM_BROWSER), the page's
// clock as it is read, real key and mouse input,
// the sink of the test sound server heard by the one song checker, and the desktop suite's
// classification of screenshots.
'use strict';

const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const puppeteer = require('puppeteer-core');
const { KnownDevices } = require('puppeteer-core');
const { PNG } = require('pngjs');
const webdriver = require('selenium-webdriver');
const webdriverHttp = require('selenium-webdriver/http');

const siteDir = process.env.TESSALOOM_WEB_SITE ||
  path.join(__dirname, '..', '..', 'build', 'web', 'site');
// The browser every test of this run drives: "chromium", "firefox" or "webkit".
const browserName = process.env.TESSALOOM_BROWSER || 'chromium';
const executables = {
  chromium: '/usr/bin/chromium', firefox: '/usr/bin/firefox-esr',
  webkit: '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
};
const webKitDriver = '/usr/bin/WebKitWebDriver';  // which starts WebKit's MiniBrowser
if (!(browserName in executables)) throw new Error(`TESSALOOM_BROWSER=${browserName}: chromium, firefox or webkit`);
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

// Scripts to run in a page ahead of its own, for browsers whose driver cannot install them
// (WebDriver classic): the site's server writes them into the page it serves for an address
// with "?before=<key>".
const scriptsBefore = new Map();
let scriptsBeforeCount = 0;
function withScriptsBefore(html, key) {
  const scripts = scriptsBefore.get(key);
  if (scripts === undefined) throw new Error(`no scripts under ${key}`);
  return html.replace('<head>', () => `<head>\n<script>${scripts.join('\n')}</script>`);
}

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
// .requests lists the path and status of every request answered.
// With TESSALOOM_WEB_URL set, the site as a web host already serves it is used instead, for
// every page that needs no file changed.
async function serveSite(options = {}) {
  if (process.env.TESSALOOM_WEB_URL && !options.missing && !options.extra) {
    return { url: process.env.TESSALOOM_WEB_URL, close: async () => {} };
  }
  const requests = [];  // [path, status] of every request answered
  const server = http.createServer((request, response) => {
    const address = new URL(request.url, 'http://127.0.0.1');
    const name = decodeURIComponent(address.pathname).slice(1) || 'index.html';
    const extra = options.extra || {};
    const file = extra[path.basename(name)] || path.join(siteDir, path.basename(name));
    fs.readFile(file, (error, body) => {
      requests.push([request.url, error ? 404 : 200]);
      if (error) { response.writeHead(404); response.end(); return; }
      if (options.missing && path.basename(file) === 'index.js') {
        body = withoutPackagedFile(body.toString(), options.missing);
      }
      if (address.searchParams.has('before') && path.extname(file) === '.html') {
        body = withScriptsBefore(body.toString(), address.searchParams.get('before'));
      }
      response.writeHead(200, { 'Content-Type': contentTypes[path.extname(file)] || 'application/octet-stream' });
      response.end(body);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, requests, close: () => new Promise((r) => server.close(r)) };
}

// A fresh browser with a profile of its own and no outside connections, its sound not muted
// (it goes to the sound server of PULSE_SERVER). Chromium runs headless with WebGL2 on
// SwiftShader; Firefox in a window on the X server of DISPLAY, since headless Firefox has no
// WebGL2, with WebGL2 on Mesa's llvmpipe. options.webgl2 false takes WebGL2 away;
// options.soundServer is another sound server's address, or false for one where none answers;
// options.browser names another browser than the run's. WebKit runs as Chromium and Firefox do
// from the tests' side (webKitBrowser, below).
async function launchBrowser(options = {}) {
  const name = options.browser || browserName;
  if (name === 'webkit') return webKitBrowser(options);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `tessaloom-${name}-`));
  const soundServer = options.soundServer === false ? `unix:${profile}/no-server` : options.soundServer;
  const env = soundServer === undefined ? process.env : { ...process.env, PULSE_SERVER: soundServer };
  const common = { executablePath: executables[name], userDataDir: profile, env,
    defaultViewport: { width: 1920, height: 1080 } };
  const browser = name === 'firefox'
    ? await puppeteer.launch({ ...common, browser: 'firefox', headless: false,
      args: ['--width=1920', '--height=1080'],
      extraPrefsFirefox: options.webgl2 === false ? { 'webgl.enable-webgl2': false } : {} })
    : await puppeteer.launch({ ...common, headless: true, ignoreDefaultArgs: ['--mute-audio'],
      args: [...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), '--use-gl=angle',
        '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync',
        '--disable-quic', '--window-size=1920,1080', ...(options.webgl2 === false ? ['--disable-webgl2'] : [])] });
  const close = browser.close.bind(browser);
  browser.close = async () => { await close(); fs.rmSync(profile, { recursive: true, force: true }); };
  return browser;
}

// WebKit: Debian's WebKitGTK MiniBrowser in a window on the X server of DISPLAY (WebGL2 on
// Mesa's llvmpipe), driven by WebKitWebDriver over WebDriver classic with selenium-webdriver.
// The tests speak to every browser through the few calls of puppeteer's browser and page that
// they use; this gives WebKit's window those calls: newPage() and close() on the browser;
// goto, evaluate, waitForFunction, waitForSelector, $eval, click, keyboard.down/up, screenshot,
// setViewport, evaluateOnNewDocument, on('console') and close on its page. One page at a time:
// the session's one window. Scripts to run before the page's own go into the page as the
// site's server serves it (WebDriver classic cannot install them), and console lines are
// gathered in the page and brought back with each call.
async function webKitBrowser(options = {}) {
  const soundServer = options.soundServer === false ? `unix:${os.tmpdir()}/tessaloom-no-server` : options.soundServer;
  const env = soundServer === undefined ? process.env : { ...process.env, PULSE_SERVER: soundServer };
  const args = ['--automation', ...(options.webgl2 === false ? ['--enable-webgl=false'] : [])];
  const port = await new Promise((resolve) => {
    const probe = http.createServer().listen(0, '127.0.0.1', () => {
      const { port: free } = probe.address();
      probe.close(() => resolve(free));
    });
  });
  // In a process group of its own, with the browser it starts, to end them together.
  const driverProcess = spawn(webKitDriver, [`--port=${port}`, '--host=127.0.0.1'],
    { env, stdio: ['ignore', 'ignore', 'inherit'], detached: true });
  const endDriver = () => { try { process.kill(-driverProcess.pid, 'SIGKILL'); } catch (error) { /* gone */ } };
  const exited = new Promise((resolve) => driverProcess.on('exit', resolve));
  const url = `http://127.0.0.1:${port}`;
  for (let tries = 0; ; tries += 1) {
    const ready = await fetch(`${url}/status`).then((r) => r.ok, () => false);
    if (ready) break;
    if (tries > 200 || driverProcess.exitCode !== null) throw new Error('WebKitWebDriver did not start');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  let driver;
  try {
    driver = await webdriver.WebDriver.createSession(
      new webdriverHttp.Executor(new webdriverHttp.HttpClient(url)),
      new webdriver.Capabilities({ 'webkitgtk:browserOptions': { binary: executables.webkit, args } }));
    await driver.manage().setTimeouts({ script: 600000, pageLoad: 60000 });
    await driver.manage().window().setRect({ x: 0, y: 0, width: 1920, height: 1080 });
  } catch (error) {
    endDriver();
    throw error;
  }
  let page = null;
  return {
    newPage: async () => {
      // A test that failed before closing its page leaves it open: the new page takes the
      // window, so that one failure is not also charged to every test after it.
      if (page !== null) await page.close();
      page = new WebKitPage(driver, () => { page = null; });
      await page.setViewport({ width: 1920, height: 1080 });
      return page;
    },
    // A browser whose page hangs does not answer the quit: it ends with its driver after 10 s.
    close: async () => {
      await Promise.race([driver.quit().catch(() => {}), new Promise((resolve) => setTimeout(resolve, 10000))]);
      endDriver();
      await exited;
    },
  };
}

// Installed before the page's own scripts in WebKit: what the page writes to its console, kept
// for the tests to collect.
function gatherConsoleLines() {
  window.consoleLines = [];
  for (const kind of ['log', 'info', 'warn', 'error']) {
    const write = console[kind].bind(console);
    console[kind] = (...items) => { window.consoleLines.push(items.join(' ')); write(...items); };
  }
}

class WebKitPage {
  constructor(driver, closed) {
    this.driver = driver;
    this.closed = closed;
    this.before = [`(${gatherConsoleLines})();`];
    this.listeners = [];
    this.keyboard = {
      down: (key) => this.driver.actions({ async: true }).keyDown(webKitKeys[key]).perform(),
      up: (key) => this.driver.actions({ async: true }).keyUp(webKitKeys[key]).perform(),
    };
  }

  on(event, listener) { if (event === 'console') this.listeners.push(listener); }

  async evaluateOnNewDocument(script, ...args) {
    this.before.push(`(${script})(...${JSON.stringify(args)});`);
  }

  async goto(url) {
    scriptsBeforeCount += 1;
    const key = `page${scriptsBeforeCount}`;
    scriptsBefore.set(key, this.before);
    const address = new URL(url);
    address.searchParams.set('before', key);
    await this.driver.get(address.href);
  }

  // Runs fn(...args) in the page, awaiting what it returns; hands on the console's new lines.
  async evaluate(fn, ...args) {
    const outcome = await this.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const lines = () => (window.consoleLines ? window.consoleLines.splice(0) : []);
      Promise.resolve().then(() => (${fn})(...${JSON.stringify(args)}))
        .then((value) => done({ value: value === undefined ? null : value, lines: lines() }),
          (error) => done({ error: String(error), lines: lines() }));`);
    for (const line of outcome.lines) for (const listener of this.listeners) listener({ text: () => line });
    if ('error' in outcome) throw new Error(outcome.error);
    return outcome.value;
  }

  // Polls fn(...args) in the page every options.polling ms (100 unless given) until it holds;
  // a page that does not answer fails it too, 5 s after the timeout.
  async waitForFunction(fn, options = {}, ...args) {
    const timeout = options.timeout ?? 30000;
    let unanswered;
    const held = await Promise.race([new Promise((resolve) => { unanswered = setTimeout(resolve, timeout + 5000, false); }), this.evaluate((source, polling, limit, values) => new Promise((resolve) => {
      const test = eval(`(${source})`);  // eslint-disable-line no-eval
      const until = performance.now() + limit;
      const poll = () => {
        let value = false;
        try { value = test(...values); } catch (error) { value = false; }
        if (value) resolve(true);
        else if (performance.now() > until) resolve(false);
        else setTimeout(poll, polling);
      };
      poll();
    }), fn.toString(), options.polling ?? 100, timeout, args)]);
    clearTimeout(unanswered);
    if (!held) throw new Error(`Waiting failed: ${timeout}ms exceeded: ${fn}`);
  }

  waitForSelector(selector, options = {}) {
    return this.waitForFunction((s) => document.querySelector(s) !== null, options, selector);
  }

  $eval(selector, fn, ...args) {
    return this.evaluate((s, source, values) => {
      const element = document.querySelector(s);
      if (element === null) throw new Error(`no element ${s}`);
      return eval(`(${source})`)(element, ...values);  // eslint-disable-line no-eval
    }, selector, fn.toString(), args);
  }

  async click(selector) { await (await this.driver.findElement(webdriver.By.css(selector))).click(); }

  async screenshot() { return Buffer.from(await this.driver.takeScreenshot(), 'base64'); }

  // Sizes the window so that the page's viewport is width x height.
  async setViewport({ width, height }) {
    const window = this.driver.manage().window();
    for (let tries = 0; tries < 3; tries += 1) {
      const [inner, outer] = await Promise.all([
        this.driver.executeScript('return [window.innerWidth, window.innerHeight];'), window.getRect()]);
      if (inner[0] === width && inner[1] === height) return;
      await window.setRect({ width: outer.width + width - inner[0], height: outer.height + height - inner[1] });
    }
  }

  async close() {
    await this.driver.get('about:blank');
    this.closed();
  }
}

const webKitKeys = { Escape: webdriver.Key.ESCAPE };

// Gives the page a viewport of `width` x `height`, and waits until the page has that size.
// Firefox ESR 140 (Debian 12's, without its security archive) has no screen orientation
// override, which puppeteer asks for beside the size: the size is set all the same.
async function resizeViewport(page, width, height) {
  await page.setViewport({ width, height }).catch((error) => {
    if (!/unknown command emulation\.setScreenOrientationOverride/.test(error.message)) throw error;
  });
  await page.waitForFunction((w, h) => window.innerWidth === w && window.innerHeight === h,
    { timeout: 10000 }, width, height);
}

// Whether this run's browser emulates a phone's touch screen: Chromium does; Firefox ignores
// device emulation under puppeteer.
const phoneEmulated = browserName === 'chromium';

// Gives the page a phone's screen of `width` x `height` as far as the browser can emulate one:
// Chromium's device emulation (touch, three device pixels to the CSS pixel, the page's own
// viewport line honoured, an iPhone's user agent); elsewhere the size alone. A page loaded
// before it is loaded again under the emulation. Returns { touch }: whether the viewer's taps
// are real touches there.
async function emulatePhone(page, width, height) {
  if (!phoneEmulated) {
    await resizeViewport(page, width, height);
    return { touch: false };
  }
  await page.setUserAgent(KnownDevices['iPhone 15'].userAgent);
  await page.setViewport({ width, height, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
    isLandscape: width > height });
  return { touch: true };
}

// Installed before the page's own scripts: each state the page publishes while the song is
// heard is noted with the time it was published at (window.clockReadings: [performance.now(),
// clock] pairs), so that the clock can be set against a recording (monotonicOffset).
function noteClockReadings() {
  window.clockReadings = [];
  let published;
  Object.defineProperty(window, 'tessaloom', {
    configurable: true,
    get: () => published,
    set: (state) => {
      published = state;
      if (state && state.phase === 'playing' && state.songPosition !== null) {
        window.clockReadings.push([performance.now(), state.clock]);
      }
    },
  });
}

// Seconds to add to the page's performance.now() / 1000 for the system's monotonic clock, which
// the browsers' performance.now() counts on and the recordings are stamped with: from the
// quickest of a few round trips to the page.
async function monotonicOffset(page) {
  let best = { trip: Infinity, offset: NaN };
  for (let i = 0; i < 5; i += 1) {
    const before = process.hrtime.bigint();
    const pageNow = await page.evaluate(() => performance.now());
    const after = process.hrtime.bigint();
    const trip = Number(after - before) / 1e9;
    if (trip < best.trip) best = { trip, offset: Number(before + after) / 2e9 - pageNow / 1000 };
  }
  return best.offset;
}

// Opens the page at the given address hash and waits for its title frame. before, if given,
// is a function or a list of them to run in the page ahead of its own scripts.
async function openPiece(browser, url, hash = '', before = []) {
  const page = await browser.newPage();
  const lines = [];
  page.on('console', (message) => lines.push(message.text()));
  await page.evaluateOnNewDocument(noteClockReadings);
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
// than a quick tap. (In full screen Firefox keeps Escape to itself and leaves full screen when it
// is released, which ends the piece.)
async function holdEscape(page, holdLimit = 3000) {
  await page.keyboard.down('Escape');
  await page.waitForFunction(() => window.tessaloom.phase === 'ended', { timeout: holdLimit, polling: 20 })
    .catch(() => {});
  await page.keyboard.up('Escape');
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

// Installed before the page's own scripts: while a test sets window.heldNow, performance.now
// returns it and the page hears no sound (an audio context's output has played nothing and its
// time stands at 0, a media element does not start). The piece's clock then stands at the start offset, where it waits
// for the song, and the wait for a silent output never runs out: set before the click, every
// playing frame is drawn at exactly the start offset.
function holdableClock() {
  const now = performance.now.bind(performance);
  const held = () => window.heldNow !== undefined;
  performance.now = () => (held() ? window.heldNow : now());
  const contextTime = Object.getOwnPropertyDescriptor(BaseAudioContext.prototype, 'currentTime');
  Object.defineProperty(BaseAudioContext.prototype, 'currentTime', {
    configurable: true, get() { return held() ? 0 : contextTime.get.call(this); },
  });
  const outputTimestamp = AudioContext.prototype.getOutputTimestamp;
  AudioContext.prototype.getOutputTimestamp = function () {
    return held() ? { contextTime: 0, performanceTime: 0 } : outputTimestamp.call(this);
  };
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () { return held() ? Promise.resolve() : play.call(this); };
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

// How closely the sink follows the piece's song in each browser: Chromium plays it through Web
// Audio, sample for sample; Firefox through a media element, which rounds some loud samples a
// level off (the song checker's tolerances).
const songTolerances = { chromium: 'exact', firefox: 'browser', webkit: 'exact' };

// Records the test sound server's sink (PULSE_SERVER) while `during` runs, then reads the
// recording with the one song checker (tests/support/sound_server.py listen): the reading, with
// zeros, for each second of the song heard in order, that second and the monotonic clock's time
// at which the song's first frame would have been heard.
async function listenToSink(during, tolerance = songTolerances[browserName]) {
  const song = path.join(stageDir, 'resources', 'song-150bpm.wav');
  const listener = supportProgram('sound_server.py', 'listen', song, '--tolerance', tolerance);
  const first = await listener.nextLine();
  if (first !== 'listening') throw new Error(`sound_server.py listen said "${first}" for "listening"`);
  let result;
  try {
    await during();
  } finally {
    result = await listener.finish();
  }
  if (result.code !== 0) throw new Error(`sound_server.py listen ended with ${result.code}`);
  return JSON.parse(result.output);
}

// A program of tests/support beside the test, spoken to a line at a time: nextLine() is the next
// line it prints, send(line) writes one to it, finish() closes its input and gives { code,
// output }: its exit status and all it printed that nextLine did not take.
function supportProgram(script, ...args) {
  const program = spawn(python, [path.join(testSupport, script), ...args], { stdio: ['pipe', 'pipe', 'inherit'] });
  const ended = new Promise((resolve) => program.on('close', resolve));
  const lines = readline.createInterface({ input: program.stdout })[Symbol.asyncIterator]();
  return {
    nextLine: async () => {
      const { value, done } = await lines.next();
      if (done) throw new Error(`${script} ${args[0] || ''} ended with ${await ended} before its next line`);
      return value;
    },
    send: (line) => program.stdin.write(`${line}\n`),
    finish: async () => {
      program.stdin.end();
      const rest = [];
      for (let next = await lines.next(); !next.done; next = await lines.next()) rest.push(next.value);
      return { code: await ended, output: rest.join('\n') };
    },
  };
}

// A sound server of the test's own (tests/support/sound_server.py serve): { address, kill(),
// close() }, kill() ending it as a desktop's restart does.
async function ownSoundServer() {
  const server = supportProgram('sound_server.py', 'serve');
  const address = await server.nextLine();
  return {
    address,
    kill: async () => { server.send('kill'); await server.nextLine(); },
    close: () => server.finish(),
  };
}

// A busy machine (tests/support/busy_machine.py) from now until its close().
async function busyMachine() {
  const load = supportProgram('busy_machine.py');
  await load.nextLine();
  return { close: () => load.finish() };
}

// The monotonic clock's time in seconds at which the song's first frame would have been heard,
// by a listenToSink reading of the song's seconds from `from` to `to`: the earliest of theirs.
function songZero(hearing, from = 0, to = Infinity) {
  return Math.min(...hearing.zeros.filter(([second]) => second >= from && second < to).map(([, zero]) => zero));
}

// The same for the pictures: when their clock was at 0 s, by the clock readings the page
// published from `from` to `to` seconds of the piece (noteClockReadings) and the page's
// monotonicOffset: their median.
function picturesZero(readings, offset, from = 0, to = Infinity) {
  const zeros = readings.filter(([, clock]) => clock >= from && clock < to)
    .map(([time, clock]) => time / 1000 + offset - clock).sort((a, b) => a - b);
  return zeros.length === 0 ? NaN : zeros[Math.floor(zeros.length / 2)];
}

module.exports = {
  serveSite, launchBrowser, resizeViewport, emulatePhone, phoneEmulated, openPiece, state, clickStart, waitForClock, holdEscape, sampleRows,
  readFrameRows, readFrame, keepDrawingBuffer, holdableClock, desktopFrame, desktopFrameRows, classify,
  listenToSink, ownSoundServer, busyMachine, monotonicOffset, picturesZero, songZero, withoutPackagedFile, siteDir, stageDir, browserName, songTolerances,
};
