// The three phases in the browser, started at chosen times through the address, named by the
// desktop acceptance suite's own classification of the same sample rows of each frame drawn,
// and the desktop piece's frames at the same moments named the same.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const piece = require('./support');

// Readings over one quarter turn of the end cube (3 s) from each start time. As in the desktop
// acceptance suite, the camera is inside the turning crate for part of every quarter turn and
// sees only the clear colour for the rest, so scene 2 shows nothing but crate or clear; scene 1
// always shows the floor, the end only the clear grey. Every reading must also be what the
// desktop piece shows at the same moment. A software renderer may draw the detailed end cube at
// under one frame a second, so its few frames can all fall where the camera sees only the clear
// colour: that scene 2 does show the crate at 31.5 s is checked on the title frame, held there.
const readingSeconds = 3.2;

function describe(readings) {
  return readings.map(({ clock, look }) => `${clock.toFixed(3)} s: ${look}`).join(', ');
}
const cases = [
  { hash: '#t=2', required: 'floor', allowed: ['floor'], what: 'the marble floor and the cubes' },
  { hash: '#t=31.5', required: null, allowed: ['crate', 'clear'], what: 'the turning crate cube' },
  { hash: '#t=53', required: 'clear', allowed: ['clear'], what: 'only the clear grey' },
];

test.describe('phases', () => {
  let site;
  let browser;
  test.before(async () => { site = await piece.serveSite(); browser = await piece.launchBrowser(); });
  test.after(async () => { await browser.close(); await site.close(); });

  for (const { hash, required, allowed, what } of cases) {
    test(`${hash} shows ${what}`, async () => {
      const { page, lines } = await piece.openPiece(browser, site.url, hash);
      const offset = (await piece.state(page)).startOffset;
      await piece.clickStart(page);
      await piece.waitForClock(page, offset + 0.1);
      const readings = [];
      for (let clock = offset; clock < offset + readingSeconds;) {
        const frame = await piece.readFrameRows(page);
        const look = piece.classify(frame.rows);
        clock = frame.clock;
        readings.push({ clock, look });
        assert.ok(allowed.includes(look), `${describe(readings)}\n${lines.join('\n')}`);
      }
      if (required !== null) {
        assert.ok(readings.some((r) => r.look === required), describe(readings));
      }
      await page.close();

      // The desktop piece at the same moments: every reading of a slow renderer, otherwise the
      // first and last readings and the first that showed the required picture.
      const chosen = readings.length <= 4 ? readings
        : [...new Set([readings[0], readings.find((r) => r.look === required), readings.at(-1)])];
      for (const { clock, look } of chosen.filter((r) => r !== undefined)) {
        assert.equal(piece.classify(piece.desktopFrameRows(clock)), look, `desktop at ${clock} s`);
      }
    });
  }

  test('the title frame is the piece held at its start time, under the start button', async () => {
    const { page } = await piece.openPiece(browser, site.url, '#t=31.5');
    await page.waitForSelector('#start:not([hidden])');
    assert.equal((await piece.state(page)).phase, 'title');
    // Without the panel over it, the still frame is the crate phase; the clock waits at 31.5 s.
    await page.evaluate(() => { document.getElementById('panel').style.visibility = 'hidden'; });
    assert.equal(piece.classify(await piece.sampleRows(page)), 'crate');
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal((await piece.state(page)).clock, 31.5);
    await page.close();
  });
});
