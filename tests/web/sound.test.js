// The song in the browser: silent until a real click, then running through Web Audio, audible
// at the speakers' end of the graph, and at the position the piece's clock names.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const piece = require('./support');

const quietRms = 0.005;  // the tap's level with nothing playing is exactly 0

test.describe('sound', () => {
  let site;
  let browser;
  test.before(async () => { site = await piece.serveSite(); browser = await piece.launchBrowser(); });
  test.after(async () => { await browser.close(); await site.close(); });

  for (const hash of ['#t=2', '#t=31.5']) {
    test(`a real click at ${hash} starts the song where the clock is, and it reaches the output`, async () => {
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

      for (let i = 0; i < 5; i += 1) {
        const state = await piece.state(page);
        assert.ok(piece.songFollowsClock(state), `song at ${state.songPosition} s, clock at ${state.clock} s`);
        await new Promise((resolve) => setTimeout(resolve, 200));
      }
      await page.close();
    });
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
