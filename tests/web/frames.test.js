// The browser's frames beside the desktop's: the whole 1920x1080 picture read back from the
// canvas, against the capture tool's frame for the same moment. The page's clock is held, so a
// playing frame is drawn at exactly its start offset and the camera has flown exactly as far as
// the desktop's; whatever differs beyond two software renderers' rounding means the page sets
// up GL, the camera or the clock unlike the desktop.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { PNG } = require('pngjs');
const piece = require('./support');
const { frameDifference, level, boundShare } = require('./frame_difference');

const moments = [
  { seconds: 2, what: 'the flight over the floor' },
  { seconds: 10.5, what: 'the flight past a cube' },
  { seconds: 31.5, what: 'the turning crate' },
  { seconds: 53, what: 'the clear grey after the scenes' },
];

// Fails unless the browser's frame is the desktop's within `bound` differing pixels. The figures
// go to the test's output either way; on failure both frames are kept for a look.
function assertLikeDesktop(t, label, frame, desktop) {
  assert.deepEqual([frame.width, frame.height], [desktop.width, desktop.height], `${label}: frame size`);
  const { width, height } = frame;
  const { differing, over, mean } = frameDifference(frame.data, desktop.data, width, height);
  const bound = Math.round(boundShare * width * height);
  const figures = `${label}: ${differing} pixels differ (bound ${bound}); ${over} differ by more than ` +
    `${level} levels in place; mean absolute difference ${mean.toFixed(3)}`;
  t.diagnostic(figures);
  if (differing > bound) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tessaloom-frames-'));
    const browserPng = new PNG({ width, height });
    frame.data.copy(browserPng.data);
    fs.writeFileSync(path.join(folder, 'browser.png'), PNG.sync.write(browserPng));
    fs.writeFileSync(path.join(folder, 'desktop.png'), PNG.sync.write(desktop));
    assert.fail(`${figures}; both frames are in ${folder}`);
  }
}

test.describe('frames', () => {
  let site;
  let browser;
  test.before(async () => { site = await piece.serveSite(); browser = await piece.launchBrowser(); });
  test.after(async () => { await browser.close(); await site.close(); });

  // The page at the given start time, its title frame kept to be read and its clock holdable.
  async function open(seconds) {
    const { page } = await piece.openPiece(browser, site.url, `#t=${seconds}`,
      [piece.keepDrawingBuffer, piece.holdableClock]);
    await page.waitForSelector('#start:not([hidden])', { timeout: 30000 });
    return page;
  }

  // Holds the clock, clicks the start button and reads the first frame played.
  async function startHeld(page, seconds) {
    await page.evaluate(() => { window.heldNow = performance.now(); });
    await piece.clickStart(page);
    const frame = await piece.readFrame(page);
    assert.equal(frame.clock, seconds, 'the frame is drawn at the held start time');
    return frame;
  }

  for (const { seconds, what } of moments) {
    test(`${seconds} s, ${what}: the title frame and a playing frame are the desktop's`, async (t) => {
      const desktop = piece.desktopFrame(seconds);
      const page = await open(seconds);
      const title = await piece.readFrame(page);
      assert.equal(title.clock, seconds, 'the title frame is held at the start time');
      assertLikeDesktop(t, `title frame at ${seconds} s`, title, desktop);
      assertLikeDesktop(t, `playing frame at ${seconds} s`, await startHeld(page, seconds), desktop);
      await page.close();
    });
  }

  test('Play again flies from the start time again', async (t) => {
    const seconds = 2;
    const desktop = piece.desktopFrame(seconds);
    const page = await open(seconds);
    assertLikeDesktop(t, 'first play', await startHeld(page, seconds), desktop);
    await piece.holdEscape(page);
    await page.waitForFunction(() => window.tessaloom.phase === 'ended', { timeout: 5000 });
    assertLikeDesktop(t, 'after Play again', await startHeld(page, seconds), desktop);
    await page.close();
  });
});
