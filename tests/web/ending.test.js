// Ending the piece in the browser: Escape held as a real key ends it as on the desktop, and the
// page offers to play again, from the same start time.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const piece = require('./support');

const rate = 44100;
// How far past the end the song may still be heard: the sound already handed to the sound server.
const stopsWithin = 0.3;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

test.describe('ending', () => {
  let site;
  let browser;
  test.before(async () => { site = await piece.serveSite(); browser = await piece.launchBrowser(); });
  test.after(async () => { await browser.close(); await site.close(); });

  test('Escape held ends the piece, silences the song and offers to play again', async (t) => {
    const { page } = await piece.openPiece(browser, site.url, '#t=2');
    let ended;
    const hearing = await piece.listenToSink(async () => {
      await piece.clickStart(page);
      await piece.waitForClock(page, 3);
      assert.equal(await page.evaluate(() => document.fullscreenElement && document.fullscreenElement.id), 'stage',
        'the click asked for full screen');
      await piece.holdEscape(page);
      await page.waitForFunction(() => window.tessaloom.phase === 'ended', { timeout: 5000 });
      ended = await piece.state(page);
      await sleep(1000);
    });
    assert.equal((await piece.state(page)).clock, ended.clock, 'the clock stops at the end');
    assert.equal(await page.$eval('#start', (b) => (b.hidden ? '' : b.textContent)), 'Play again');
    // The song stops where the piece ended, and nothing sounds after it.
    const stoppedAt = hearing.end / rate;
    t.diagnostic(`the song heard to ${stoppedAt.toFixed(3)} s; the piece ended at ${ended.clock.toFixed(3)} s`);
    assert.ok(stoppedAt >= 2.5 && stoppedAt <= ended.clock + stopsWithin,
      `the song heard to ${stoppedAt} s, the piece ended at ${ended.clock} s`);
    assert.equal(hearing.stray, 0, `sound after the song: ${JSON.stringify(hearing)}`);

    // Judged by the first clock published with the song heard again, not by a later look, which
    // a slow round trip to the page can make as late as it likes.
    const readBefore = await page.evaluate(() => window.clockReadings.length);
    await piece.clickStart(page);
    await page.waitForFunction((n) => window.clockReadings.length > n, { timeout: 30000 }, readBefore);
    const [, firstClock] = await page.evaluate((n) => window.clockReadings[n], readBefore);
    assert.ok(firstClock >= 2 && firstClock < 2.5, `played again from ${firstClock} s, not from the start time 2 s`);
    await page.close();
  });

  // Where full screen is refused (an embedding frame, a browser setting), Escape reaches the
  // piece itself rather than the browser's full-screen handling.
  test('Escape held ends the piece where full screen is refused', async () => {
    const { page: refused } = await piece.openPiece(browser, site.url, '#t=2', () => {
      Element.prototype.requestFullscreen = () => Promise.reject(new TypeError('refused'));
    });
    await piece.clickStart(refused);
    await piece.waitForClock(refused, 2.3);
    assert.equal(await refused.evaluate(() => document.fullscreenElement), null);
    await piece.holdEscape(refused);
    await refused.waitForFunction(() => window.tessaloom.phase === 'ended', { timeout: 5000 });
    await refused.close();
  });

  test('leaving full screen ends the piece', async () => {
    const { page } = await piece.openPiece(browser, site.url, '#t=2');
    await piece.clickStart(page);
    await piece.waitForClock(page, 2.3);
    await page.evaluate(() => document.exitFullscreen());
    await page.waitForFunction(() => window.tessaloom.phase === 'ended', { timeout: 5000 });
    assert.equal(await page.$eval('#start', (b) => (b.hidden ? '' : b.textContent)), 'Play again');
    await page.close();
  });

  test('without Escape the piece plays on', async () => {
    const { page } = await piece.openPiece(browser, site.url, '#t=2');
    await piece.clickStart(page);
    await piece.waitForClock(page, 3);
    assert.equal((await piece.state(page)).phase, 'playing');
    await page.close();
  });
});
