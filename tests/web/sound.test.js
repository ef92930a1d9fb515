// The song in the browser as the test sound server's sink hears it: nothing before a real click,
// then the song's own samples from the start time on, whole and in order, and the pictures'
// clock on the song as heard, for the whole piece.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const piece = require('./support');

const rate = 44100;
const inStep = 0.05;     // seconds the pictures' clock may be off the song as heard
const songSeconds = 68.8;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Plays the page from `hash` for `seconds` of its clock while the sink is recorded; returns the
// song checker's reading, the page's clock readings with the offset that takes their times to the
// monotonic clock, and the time of the click on that clock.
async function playAndListen(browser, site, hash, seconds) {
  const { page, lines } = await piece.openPiece(browser, site.url, hash);
  await page.waitForSelector('#start:not([hidden])');
  const offset = (await piece.state(page)).startOffset;
  let clickedAt;
  const hearing = await piece.listenToSink(async () => {
    await sleep(500);  // the sink's silence before the click
    clickedAt = Number(process.hrtime.bigint()) / 1e9;
    await piece.clickStart(page);  // a real click: the user gesture that lets sound start
    await piece.waitForClock(page, offset + seconds, (seconds + 60) * 1000);
  });
  const toMonotonic = await piece.monotonicOffset(page);
  const readings = await page.evaluate(() => window.clockReadings);
  const log = await page.$eval('#log', (l) => l.textContent);
  await page.close();
  return { offset, hearing, readings, toMonotonic, clickedAt, log, lines };
}

test.describe('sound', () => {
  let site;
  test.before(async () => { site = await piece.serveSite(); });
  test.after(async () => { await site.close(); });

  // Each start in a session of its own, as a viewer's link opens it: WebKitGTK's start at 31.5 s
  // has come out altered as a session's second page, never yet as its first (docs/browser.md).
  const playAlone = async (hash, seconds) => {
    const browser = await piece.launchBrowser();
    try {
      return await playAndListen(browser, site, hash, seconds);
    } finally {
      await browser.close();
    }
  };

  const starts = [
    { hash: '', seconds: songSeconds + 0.5, what: 'the whole song from a click at 0 s' },
    { hash: '#t=31.5', seconds: 8, what: 'from a start at 31.5 s' },
  ];
  for (const { hash, seconds, what } of starts) {
    test(`${what}: the sink hears the song from the start time, in order, with the pictures in step`, async (t) => {
      const { offset, hearing, readings, toMonotonic, clickedAt, log } = await playAlone(hash, seconds);
      assert.equal(log, '', 'the page shows no line');
      assert.notEqual(hearing.first, null, `the song is not in the recording: ${JSON.stringify(hearing)}`);
      const firstHeardAt = piece.songZero(hearing) + hearing.first / rate;
      t.diagnostic(`song heard from ${(hearing.first / rate).toFixed(3)} s, ${(firstHeardAt - clickedAt).toFixed(3)} s ` +
        `after the click; ${(hearing.heard / rate).toFixed(2)} s in order, ${(hearing.behind / rate).toFixed(3)} s behind`);
      assert.ok(firstHeardAt > clickedAt, 'sound before the click');
      assert.ok(Math.abs(hearing.first / rate - offset) <= inStep, `the song starts at ${hearing.first / rate} s`);
      const heardTo = Math.min(offset + seconds, songSeconds) - 0.5;
      assert.ok(hearing.end / rate >= heardTo, `the song heard in order to ${hearing.end / rate} s only`);
      assert.ok(hearing.behind / rate <= inStep, `the song fell ${hearing.behind / rate} s behind`);

      // The pictures' clock against the song as heard, ten seconds of the piece at a time.
      for (let from = offset; from < heardTo; from += 10) {
        const to = Math.min(from + 10, heardTo);
        const apart = piece.songZero(hearing, from, to) - piece.picturesZero(readings, toMonotonic, from, to);
        t.diagnostic(`${from.toFixed(1)} s on: the song heard ${(apart * 1000).toFixed(1)} ms after the pictures`);
        assert.ok(Math.abs(apart) <= inStep, `${from} s on: the song heard ${apart} s after the pictures`);
      }
    });
  }

  test('a start past the song\'s end plays nothing, and the clock runs on', async () => {
    const { hearing, log } = await playAlone('#t=75', 1.5);  // the song lasts 68.8 s
    assert.equal(hearing.sound, 0, 'sound on the sink');
    assert.equal(log, '', 'the page shows no line');
  });
});

test.describe('without sound', () => {
  let site;
  test.before(async () => { site = await piece.serveSite(); });
  test.after(async () => { await site.close(); });

  // Installed before the page's scripts: no audio context ever runs and no media element ever
  // plays, as where a browser's output never starts.
  function outputThatNeverStarts() {
    const Context = window.AudioContext;
    window.AudioContext = function (options) {
      const context = new Context(options);
      context.suspend();
      context.resume = () => Promise.resolve();
      return context;
    };
    window.AudioContext.prototype = Context.prototype;
    HTMLMediaElement.prototype.play = () => new Promise(() => {});
  }

  test('where no sound comes out, the pictures wait 3 s for it, then play on and the page says so', async (t) => {
    const browser = await piece.launchBrowser();
    try {
      const { page } = await piece.openPiece(browser, site.url, '#t=2', outputThatNeverStarts);
      await piece.clickStart(page);
      await sleep(2000);
      assert.equal((await piece.state(page)).clock, 2, 'the clock waits for the sound');
      await page.waitForFunction(() => document.getElementById('log').textContent !== '', { timeout: 5000 });
      const waited = (await piece.state(page)).clock;
      const before = Date.now();
      await piece.waitForClock(page, waited + 2, 5000);  // the clock runs at its own pace
      const took = (Date.now() - before) / 1000;
      t.diagnostic(`clock ${waited.toFixed(3)} s when the line came, 2 s on after ${took.toFixed(3)} s`);
      assert.ok(took > 1.5, `2 s of the clock in ${took} s`);
      assert.equal((await piece.state(page)).songPosition, null, 'no song is heard');
      const line = 'The piece plays without sound: the browser\'s audio output did not start.';
      assert.equal(await page.$eval('#log', (l) => l.textContent), `${line}\n`);
      assert.deepEqual(await page.$eval('#notice', (n) => [n.textContent, n.getClientRects().length > 0]), [line, true],
        'the line shows over the playing piece');
    } finally {
      await browser.close();
    }
  });

  // Installed before the page's scripts, after outputThatNeverStarts: the time of the click and
  // every state published while playing, with the page's time it was published at
  // ([performance.now(), clock] pairs in window.silentReadings; the page reads its clock as it
  // publishes).
  function noteClickAndClock() {
    window.silentReadings = [];
    window.addEventListener('click', () => { window.clickedAt = performance.now(); }, { capture: true });
    const noted = Object.getOwnPropertyDescriptor(window, 'tessaloom');
    Object.defineProperty(window, 'tessaloom', {
      configurable: true,
      get: noted.get,
      set: (state) => {
        noted.set(state);
        if (state && state.phase === 'playing') window.silentReadings.push([performance.now(), state.clock]);
      },
    });
  }
  // How late after its 3 s the wait may end: the clock is read once a frame, and the end cube's
  // frames at 31.5 s came up to 0.71 s apart in Chromium (SwiftShader) and 0.10 s in Firefox
  // (llvmpipe) on two cores; the wait ended 3.01 to 3.24 s after the click in six runs. Waits of
  // 6 s give 6.04 and 6.66 s.
  const waitEndsWithin = 1.0;

  test('from a late start where no sound comes out, the clock waits 3 s, then runs on the page\'s own clock from the start time', async (t) => {
    const browser = await piece.launchBrowser();
    try {
      const { page } = await piece.openPiece(browser, site.url, '#t=31.5', [outputThatNeverStarts, noteClickAndClock]);
      await piece.clickStart(page);
      await page.waitForFunction(() => document.getElementById('log').textContent !== '', { timeout: 8000 });
      await sleep(3000);
      const { clickedAt, readings } = await page.evaluate(() => ({ clickedAt: window.clickedAt, readings: window.silentReadings }));
      const waiting = readings.filter(([, clock]) => clock === 31.5);
      const running = readings.slice(waiting.length);
      assert.ok(running.length >= 2, `${running.length} frames after the wait`);
      // Where the clock says it began to run from 31.5 s, on the page's own clock, by each frame.
      const from = running.map(([at, clock]) => at - (clock - 31.5) * 1000);
      const gaps = waiting.slice(1).map(([at], i) => at - waiting[i][0]);
      const waited = (from[0] - clickedAt) / 1000;
      t.diagnostic(`waited ${waited.toFixed(3)} s; ${waiting.length} frames at 31.5 s (at most ` +
        `${(Math.max(...gaps) / 1000).toFixed(3)} s apart), then ${running.length} frames from ` +
        `${running[0][1].toFixed(3)} to ${running[running.length - 1][1].toFixed(3)} s, started ` +
        `${(Math.min(...from) - from[0]).toFixed(3)} to ${(Math.max(...from) - from[0]).toFixed(3)} ms apart`);
      assert.ok(waiting.length >= 1 && waiting[0][0] - clickedAt < 1000, 'the clock does not hold at the start time');
      assert.ok(running[running.length - 1][0] - running[0][0] >= 2000, 'the clock ran less than 2 s of the page\'s');
      for (const [i, at] of from.entries()) {
        assert.ok(Math.abs(at - from[0]) <= 5, `frame ${i} after the wait: ${running[i][1]} s at ` +
          `${((running[i][0] - from[0]) / 1000).toFixed(3)} s of the page's clock after it began to run`);
      }
      assert.ok(waited >= 3 && waited <= 3 + waitEndsWithin, `the clock waited ${waited} s for the sound`);
    } finally {
      await browser.close();
    }
  });

  // WebKitGTK 2.50's page stops answering when the sound server under its Web Audio dies: the
  // page's thread waits on the engine's audio thread for good, which no page can get round.
  const killedServerHangs = piece.browserName === 'webkit' &&
    'WebKitGTK\'s page hangs when its sound server dies (docs/browser.md)';
  test('the sound server killed mid-piece: the pictures go on, with the desktop\'s line', { todo: killedServerHangs }, async (t) => {
    const server = await piece.ownSoundServer();
    const browser = await piece.launchBrowser({ soundServer: server.address });
    try {
      const { page } = await piece.openPiece(browser, site.url, '#t=2');
      await piece.clickStart(page);
      await piece.waitForClock(page, 3);
      assert.notEqual((await piece.state(page)).songPosition, null, 'the song is heard');
      await server.kill();
      const killedAt = (await piece.state(page)).clock;
      await piece.waitForClock(page, killedAt + 4, 15000);
      t.diagnostic(`killed at ${killedAt.toFixed(3)} s of the clock; the log: ${await page.$eval('#log', (l) => l.textContent)}`);
      const log = await page.$eval('#log', (l) => l.textContent);
      // Firefox's media element plays on into an output of its own that keeps time, as with no server.
      assert.ok(log === '' || log === 'Playback device stopped responding.\n', log);
      await piece.holdEscape(page);
      await page.waitForFunction(() => window.tessaloom.phase === 'ended', { timeout: 5000 });
    } finally {
      await browser.close();
      await server.close();
    }
  });

  test('with no sound server the piece plays on silently, saying nothing, as the desktop does', async () => {
    const browser = await piece.launchBrowser({ soundServer: false });
    try {
      const { page } = await piece.openPiece(browser, site.url, '#t=2');
      await piece.clickStart(page);
      await piece.waitForClock(page, 5, 10000);
      assert.equal(await page.$eval('#log', (l) => l.textContent), '');
    } finally {
      await browser.close();
    }
  });
});
