// Ending the piece in the browser: Escape held as a real key ends it as on the desktop, and the
// page offers to play again, from the same start time.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const piece = require('./support');

test.describe('ending', () => {
  let site;
  let browser;
  test.before(async () => { site = await piece.serveSite(); browser = await piece.launchBrowser(); });
  test.after(async () => { await browser.close(); await site.close(); });

  test('Escape held ends the piece, silences the song and offers to play again', async () => {
    const { page } = await piece.openPiece(browser, site.url, '#t=2');
    await piece.clickStart(page);
    await piece.waitForClock(page, 2.3);
    assert.equal(await page.evaluate(() => document.fullscreenElement && document.fullscreenElement.id), 'stage',
      'the click asked for full screen');
    await piece.holdEscape(page);
    await page.waitForFunction(() => window.tessaloom.phase === 'ended', { timeout: 5000 });
    const ended = await piece.state(page);
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal((await piece.state(page)).clock, ended.clock, 'the clock stops at the end');
    assert.equal(await page.$eval('#start', (b) => (b.hidden ? '' : b.textContent)), 'Play again');
    // The song's audio context is closed at the end (an analyser then keeps its last block), or
    // whatever is still open carries silence.
    const after = await page.evaluate(() => ({
      closed: window.audioTap.contexts.every((c) => c.state === 'closed'), rms: window.audioTap.rms() }));
    assert.ok(after.closed || after.rms === 0, `sound after the end: ${JSON.stringify(after)}`);

    await piece.clickStart(page);
    await piece.waitForClock(page, 2.3);
    const again = await piece.state(page);
    assert.ok(again.clock < ended.clock + 1 && piece.songFollowsClock(again),
      `played again from the start time: ${JSON.stringify(again)}`);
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
