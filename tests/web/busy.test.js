// The song on a busy machine: beside the load the desktop's song is tested under, the piece must
// lose hardly more of its song on the sink than a page that only plays the song loses in the same
// run (plain-song.html). It loads the machine on purpose, so it runs with no other test beside it.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const piece = require('./support');

const rate = 44100;
const seconds = 20;   // of the song, for each page
// Seconds the piece may lose beyond the plain page, per second of song. The page that fed the song
// from its own thread lost 3 to 11 s of 30 here, and Web Audio's 10 ms buffer in Firefox 0.2 to 0.4 s.
const allowedShare = 0.005;

function lostTooMuch(lost, yardstick) {
  return lost > yardstick + allowedShare * seconds;
}

test('the bound lets through what it must and no more', () => {
  const cases = [
    { name: 'nothing lost', lost: 0, yardstick: 0, tooMuch: false },
    { name: 'a few short gaps', lost: 0.08, yardstick: 0, tooMuch: false },
    { name: 'as much as the plain page, and a little more', lost: 0.35, yardstick: 0.3, tooMuch: false },
    { name: 'Firefox\'s Web Audio on a busy machine', lost: 0.2, yardstick: 0.02, tooMuch: true },
    { name: 'the song fed from the page\'s own thread', lost: 3, yardstick: 0, tooMuch: true },
  ];
  for (const { name, lost, yardstick, tooMuch } of cases) assert.equal(lostTooMuch(lost, yardstick), tooMuch, name);
});

// Seconds the song fell behind over `seconds` of it, started by a real click on `url`'s button.
async function secondsLost(t, browser, url, tolerance) {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForSelector('#start:not([hidden])', { timeout: 60000 });
  const hearing = await piece.listenToSink(async () => {
    await page.click('#start');
    await new Promise((resolve) => setTimeout(resolve, (seconds + 3) * 1000));
  }, tolerance);
  await page.close();
  t.diagnostic(`${url}: ${(hearing.heard / rate).toFixed(2)} s heard in order, ${(hearing.behind / rate).toFixed(3)} s behind`);
  assert.ok(hearing.heard >= 0.8 * seconds * rate, `the song heard in order for ${hearing.heard / rate} s only`);
  return hearing.behind / rate;
}

test('beside a busy machine the piece loses hardly more of the song than a page that only plays it', async (t) => {
  const song = path.join(piece.stageDir, 'resources', 'song-150bpm.wav');
  const site = await piece.serveSite({ extra: { 'plain-song.html': path.join(__dirname, 'plain-song.html'), 'song-150bpm.wav': song } });
  const browser = await piece.launchBrowser();
  const load = await piece.busyMachine();
  try {
    const plain = await secondsLost(t, browser, `${site.url}plain-song.html#t=2`, 'exact');
    const lost = await secondsLost(t, browser, `${site.url}index.html#t=2`);
    assert.ok(!lostTooMuch(lost, plain), `the piece lost ${lost} s, the plain page ${plain} s`);
  } finally {
    await load.close();
    await browser.close();
    await site.close();
  }
});
