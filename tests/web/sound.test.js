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
// Chromium plays the song through Web Audio, sample for sample; Firefox through a media element,
// which rounds some loud samples a level off (the song checker's browser tolerance).
const tolerance = piece.browserName === 'firefox' ? 'browser' : 'exact';

// Plays the page from `hash` for `seconds` of its clock while the sink is recorded; returns the
// song checker's reading, the page's clock readings with the offset that takes their times to the
// monotonic clock, and the time of the click on that clock.
async function playAndListen(browser, site, hash, seconds) {
  const { page, lines } = await piece.openPiece(browser, site.url, hash);
  await page.waitForSelector('#start:not([hidden])');
  const offset = (await piece.state(page)).startOffset;
  let clickedAt;
  const hearing = await piece.listenToSink(tolerance, async () => {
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
  let browser;
  test.before(async () => { site = await piece.serveSite(); browser = await piece.launchBrowser(); });
  test.after(async () => { await browser.close(); await site.close(); });

  const starts = [
    { hash: '', seconds: songSeconds + 0.5, what: 'the whole song from a click at 0 s' },
    { hash: '#t=31.5', seconds: 8, what: 'from a start at 31.5 s' },
  ];
  for (const { hash, seconds, what } of starts) {
    test(`${what}: the sink hears the song from the start time, in order, with the pictures in step`, async (t) => {
      const { offset, hearing, readings, toMonotonic, clickedAt, log } = await playAndListen(browser, site, hash, seconds);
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
    const { hearing, log } = await playAndListen(browser, site, '#t=75', 1.5);  // the song lasts 68.8 s
    assert.equal(hearing.sound, 0, 'sound on the sink');
    assert.equal(log, '', 'the page shows no line');
  });
});
