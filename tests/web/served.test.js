// The page as a web host serves it, started as a viewer starts it: a real click, then the
// piece's clock and the song running and the scene drawn. The downloads' test runs this
// file against the web download on a plain static host (TESSALOOM_WEB_URL); without that address
// it uses the suite's own server. Everything else about the page is the web preset's to test.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const piece = require('./support');

test('the served page starts from a click and plays: the clock and the song run, the floor is drawn', async (t) => {
  const site = await piece.serveSite();
  const browser = await piece.launchBrowser();
  try {
    const { page, lines } = await piece.openPiece(browser, site.url, '#t=2');
    await piece.clickStart(page);
    await piece.waitForClock(page, 2.5);
    const first = await piece.state(page);
    await piece.waitForClock(page, first.clock + 1);
    const later = await piece.state(page);
    t.diagnostic(`clock ${first.clock.toFixed(3)} -> ${later.clock.toFixed(3)} s, ` +
      `song ${first.songPosition.toFixed(3)} -> ${later.songPosition.toFixed(3)} s`);
    // That the song keeps to the clock is the web preset's sound test; here it must run.
    assert.ok(later.songPosition - first.songPosition >= 0.5, 'the song does not run');
    const frame = await piece.readFrameRows(page);
    assert.equal(piece.classify(frame.rows), 'floor', `the frame at ${frame.clock} s`);
    assert.equal(await page.$eval('#log', (log) => log.textContent), '', lines.join('\n'));
  } finally {
    await browser.close();
    await site.close();
  }
});
