// The browser build's song in fresh browser sessions, one after another: for each start time,
// how many sessions heard the song on the test sound server's sink from that time, in order,
// with nothing lost, the page saying nothing, and how far the song as heard was from the
// pictures' clock. A start that works only some of the time shows here, where one test run
// would pass or fail by luck. Not a test: figures.
// Usage (with the test servers, after tools/build-web.sh and the release build's resources):
//   tools/with-test-servers.sh /usr/bin/node bench/web/sessions.js BROWSER [sessions] [seconds] [hash...]
// BROWSER as TESSALOOM_BROWSER; sessions 10, seconds of song 12 and hashes "" #t=5 #t=30 #t=53
// unless given. TESSALOOM_WEB_SITE picks another built site (an older page) to measure.
'use strict';

const piece = require('../../tests/web/support');

const [browser, sessionsArg, secondsArg, ...hashArgs] = process.argv.slice(2);
const sessions = Number(sessionsArg || 10);
const seconds = Number(secondsArg || 12);
const hashes = hashArgs.length > 0 ? hashArgs.map((h) => (h === '0' ? '' : h)) : ['', '#t=5', '#t=30', '#t=53'];
const rate = 44100;
const songSeconds = 68.8;
const inStep = 0.05;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length === 0 ? NaN : sorted[Math.floor(sorted.length / 2)];
}

// One fresh session from `hash`: { clean, what, apart } with apart the song heard after the
// pictures in seconds, the median of the run's readings.
async function session(site, hash) {
  const instance = await piece.launchBrowser({ browser });
  try {
    const { page } = await piece.openPiece(instance, site.url, hash);
    await page.waitForSelector('#start:not([hidden])', { timeout: 60000 });
    const offset = (await piece.state(page)).startOffset;
    const playFor = Math.min(seconds, songSeconds - offset);
    const hearing = await piece.listenToSink(async () => {
      await new Promise((resolve) => setTimeout(resolve, 300));
      await page.click('#start');
      await page.waitForFunction((s) => window.tessaloom.phase === 'playing' && window.tessaloom.clock >= s,
        { timeout: (playFor + 30) * 1000, polling: 50 }, offset + playFor);
    }, piece.songTolerances[browser]);
    const log = await page.$eval('#log', (l) => l.textContent);
    const heardTo = offset + playFor - 0.5;
    if (hearing.first === null) return { clean: false, what: `silent${log ? `: ${log.trim()}` : ''}`, apart: NaN };
    const toMonotonic = await piece.monotonicOffset(page);
    const readings = await page.evaluate(() => window.clockReadings);
    const apart = piece.songZero(hearing) - piece.picturesZero(readings, toMonotonic, offset, heardTo);
    const what = `from ${(hearing.first / rate).toFixed(3)} s to ${(hearing.end / rate).toFixed(2)} s, ` +
      `${(hearing.behind / rate).toFixed(3)} s behind, stray ${hearing.stray}, ${(apart * 1000).toFixed(1)} ms after the pictures` +
      `${log ? `; the page: ${log.trim()}` : ''}`;
    const clean = Math.abs(hearing.first / rate - offset) <= inStep && hearing.end / rate >= heardTo &&
      hearing.behind / rate <= inStep && Math.abs(apart) <= inStep && log === '';
    return { clean, what, apart };
  } finally {
    await instance.close();
  }
}

(async () => {
  const site = await piece.serveSite();
  const rows = [];
  try {
    for (const hash of hashes) {
      const results = [];
      for (let i = 0; i < sessions; i += 1) {
        const result = await session(site, hash).catch((error) => ({ clean: false, what: `failed: ${error.message}`, apart: NaN }));
        results.push(result);
        console.error(`${browser} ${hash || '#t=0'} session ${i + 1}: ${result.clean ? 'clean' : 'NOT clean'}: ${result.what}`);
      }
      const aparts = results.map((r) => r.apart).filter((a) => !Number.isNaN(a));
      rows.push(`| ${browser} | ${hash || 'from 0 s'} | ${results.filter((r) => r.clean).length} of ${sessions} | ` +
        `${(median(aparts) * 1000).toFixed(1)} ms [${(Math.min(...aparts) * 1000).toFixed(1)}, ${(Math.max(...aparts) * 1000).toFixed(1)}] |`);
    }
  } finally {
    await site.close();
  }
  console.log(`\nFresh sessions, ${seconds} s of the song each (to its end where less is left)\n`);
  console.log('| browser | start | clean | song heard after the pictures, median [range] |');
  console.log('|---|---|---|---|');
  for (const row of rows) console.log(row);
})().catch((error) => { console.error(error); process.exit(1); });
