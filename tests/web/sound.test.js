// The song in the browser: silent until a real click, then running through Web Audio, audible
// at the speakers' end of the graph, and at the position the piece's clock names.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const piece = require('./support');

const heardLead = 0.3;     // seconds the heard song may be from the clock: output buffers and a frame

const quietRms = 0.005;  // the tap's level with nothing playing is exactly 0

test.describe('sound', () => {
  let site;
  let browser;
  test.before(async () => { site = await piece.serveSite(); browser = await piece.launchBrowser(); });
  test.after(async () => { await browser.close(); await site.close(); });

  for (const hash of ['#t=2', '#t=31.5']) {
    test(`a real click at ${hash} starts the song where the clock is, and it reaches the output`, async (t) => {
      const { page } = await piece.openPiece(browser, site.url, hash);
      await page.waitForSelector('#start:not([hidden])');
      await new Promise((resolve) => setTimeout(resolve, 500));
      const before = await page.evaluate(() => ({
        running: window.audioTap.contexts.some((c) => c.state === 'running'), rms: window.audioTap.rms() }));
      assert.deepEqual(before, { running: false, rms: 0 }, 'no sound before the click');

      await piece.clickStart(page);  // DevTools mouse events: a user gesture, no autoplay flag
      const offset = (await piece.state(page)).startOffset;
      await piece.waitForClock(page, offset + 1);
      const after = await page.evaluate(() => ({
        states: window.audioTap.contexts.map((c) => c.state), rms: window.audioTap.rms() }));
      assert.deepEqual(after.states, ['running']);
      assert.ok(after.rms > quietRms, `level ${after.rms} at the output`);

      // The samples reaching the output are the song's own, at the clock's position.
      const heard = await page.evaluate(() => {
        const analyser = window.audioTap.analysers[0];
        const samples = new Float32Array(analyser.fftSize);
        analyser.getFloatTimeDomainData(samples);
        return { samples: Array.from(samples), rate: analyser.context.sampleRate, clock: window.tessaloom.clock };
      });
      const found = piece.locateInSong(heard.samples, heard.clock);
      assert.equal(heard.rate, found.rate);
      t.diagnostic(`heard the song at ${found.end.toFixed(3)} s with the clock at ${heard.clock.toFixed(3)} s ` +
        `(correlation ${found.correlation.toFixed(4)})`);
      assert.ok(found.matches, `heard block matches the song at best ${found.correlation}`);
      assert.ok(Math.abs(found.end - heard.clock) <= heardLead, `heard the song at ${found.end} s, clock ${heard.clock} s`);

      for (let i = 0; i < 5; i += 1) {
        const state = await piece.state(page);
        assert.ok(piece.songFollowsClock(state), `song at ${state.songPosition} s, clock at ${state.clock} s`);
        await new Promise((resolve) => setTimeout(resolve, 200));
      }
      await page.close();
    });
  }
});

test('a start time past the song\'s end plays silence, not the song from its beginning', async () => {
  const browser = await piece.launchBrowser();
  const site = await piece.serveSite();
  try {
    const { page } = await piece.openPiece(browser, site.url, '#t=75');  // the song lasts 68.8 s
    await piece.clickStart(page);
    await piece.waitForClock(page, 76);
    const level = [];
    for (let i = 0; i < 5; i += 1) {
      level.push(await page.evaluate(() => window.audioTap.rms()));
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    assert.ok(await page.evaluate(() => window.audioTap.analysers.length > 0), 'the output is tapped');
    assert.deepEqual(level, [0, 0, 0, 0, 0]);
  } finally {
    await browser.close();
    await site.close();
  }
});

// The agreement check itself, against what it must not let through.
test('songFollowsClock accepts one output buffer ahead and rejects a song out of step', () => {
  const accepted = [
    { clock: 31.5, songPosition: 31.5 },
    { clock: 31.5, songPosition: 31.6 },  // a buffer handed to the output ahead of the clock
    { clock: 2.0, songPosition: 1.9 },
  ];
  const rejected = [
    { clock: 31.6, songPosition: 0.1 },   // the song started from its beginning
    { clock: 31.5, songPosition: 32.5 },  // a second ahead
    { clock: 3.0, songPosition: 2.5 },    // half a second behind
    { clock: 3.0, songPosition: NaN },
  ];
  for (const s of accepted) assert.ok(piece.songFollowsClock(s), JSON.stringify(s));
  for (const s of rejected) assert.ok(!piece.songFollowsClock(s), JSON.stringify(s));
});
