// The piece's page as the tests drive it: opened with scripts of theirs ahead of its own, its
// state and clock as it publishes them, a real click on its button and a held Escape.
'use strict';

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

// The same for the pictures: when their clock was at 0 s, by the clock readings the page
// published from `from` to `to` seconds of the piece (noteClockReadings) and the page's
// monotonicOffset: their median.
function picturesZero(readings, offset, from = 0, to = Infinity) {
  const zeros = readings.filter(([, clock]) => clock >= from && clock < to)
    .map(([time, clock]) => time / 1000 + offset - clock).sort((a, b) => a - b);
  return zeros.length === 0 ? NaN : zeros[Math.floor(zeros.length / 2)];
}

module.exports = {
  openPiece, state, clickStart, waitForClock, holdEscape, monotonicOffset, keepDrawingBuffer, holdableClock, picturesZero,
};
