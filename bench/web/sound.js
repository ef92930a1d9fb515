// The browser build's song on an idle machine and beside the busy machine the desktop's song is
// measured under (tests/support/busy_machine.py): the seconds of it lost on the test sound
// server's sink over SECONDS, and how far the song as heard is from the pictures' clock, in
// Chromium and Firefox, each beside a page that only plays the song (tests/web/plain-song.html)
// in the same browser. The pages take turns, in the other order each round. Not a test: figures.
// Usage (through bench/web-sound.sh, which builds and starts the servers):
//   node bench/web/sound.js [seconds, default 40] [rounds, default 1]
'use strict';

const path = require('node:path');
const piece = require('../../tests/web/support');

const seconds = Number(process.argv[2] || 40);
const rounds = Number(process.argv[3] || 1);
const rate = 44100;
const start = 2;  // the song's second both pages start at: the flight over the floor, its dearest scene
const browsers = ['chromium', 'firefox'];
const pages = ['piece', 'plain'];

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length === 0 ? NaN : sorted[Math.floor(sorted.length / 2)];
}

// One run: { lost, apart } with apart the song heard after the pictures, in seconds, at the
// median and the largest of the run's ten-second parts (the piece only).
async function run(site, browser, page) {
  const instance = await piece.launchBrowser({ browser });
  try {
    let tab;
    if (page === 'piece') {
      tab = (await piece.openPiece(instance, site.url, `#t=${start}`)).page;
    } else {
      tab = await instance.newPage();
      await tab.goto(`${site.url}plain-song.html#t=${start}`);
    }
    await tab.waitForSelector('#start:not([hidden])', { timeout: 60000 });
    const tolerance = page === 'piece' ? piece.songTolerances[browser] : 'exact';
    const hearing = await piece.listenToSink(async () => {
      await tab.click('#start');
      await new Promise((resolve) => setTimeout(resolve, (seconds + 3) * 1000));
    }, tolerance);
    if (hearing.heard < 0.5 * seconds * rate) throw new Error(`${browser} ${page}: the song heard in order for ${hearing.heard / rate} s`);
    const result = { lost: hearing.behind / rate, apart: null };
    if (page === 'piece') {
      const toMonotonic = await piece.monotonicOffset(tab);
      const readings = await tab.evaluate(() => window.clockReadings);
      const parts = [];
      for (let from = start; from < start + seconds - 10; from += 10) {
        parts.push(piece.songZero(hearing, from, from + 10) - piece.picturesZero(readings, toMonotonic, from, from + 10));
      }
      result.apart = { median: median(parts), largest: parts.reduce((a, b) => (Math.abs(b) > Math.abs(a) ? b : a), 0) };
    }
    return result;
  } finally {
    await instance.close();
  }
}

(async () => {
  const song = path.join(piece.stageDir, 'resources', 'song-150bpm.wav');
  const site = await piece.serveSite({ extra: {
    'plain-song.html': path.join(__dirname, '..', '..', 'tests', 'web', 'plain-song.html'), 'song-150bpm.wav': song } });
  const results = {};
  try {
    for (let round = 0; round < rounds; round += 1) {
      for (const busy of [false, true]) {
        const load = busy ? await piece.busyMachine() : null;
        try {
          for (const browser of round % 2 === 0 ? browsers : [...browsers].reverse()) {
            for (const page of round % 2 === 0 ? pages : [...pages].reverse()) {
              const key = `${browser} ${page} ${busy ? 'busy' : 'idle'}`;
              const result = await run(site, browser, page);
              (results[key] = results[key] || []).push(result);
              console.error(`round ${round + 1}: ${key}: ${result.lost.toFixed(3)} s lost` +
                (result.apart ? `, song heard ${(result.apart.median * 1000).toFixed(1)} ms after the pictures` : ''));
            }
          }
        } finally {
          if (load) await load.close();
        }
      }
    }
  } finally {
    await site.close();
  }
  const cell = (key) => {
    const list = results[key] || [];
    return `${median(list.map((r) => r.lost)).toFixed(3)} s (${list.map((r) => r.lost.toFixed(2)).join(', ')})`;
  };
  const apart = (key) => {
    const list = (results[key] || []).map((r) => r.apart);
    return `${(median(list.map((a) => a.median)) * 1000).toFixed(1)} ms (largest ${list.map((a) => (a.largest * 1000).toFixed(1)).join(', ')} ms)`;
  };
  console.log(`\nThe song from ${start} s, ${seconds} s of it heard on the sink, median of ${rounds} round(s)\n`);
  console.log('| browser | page | lost, idle | lost, busy | song heard after the pictures, idle | busy |');
  console.log('|---|---|---|---|---|---|');
  for (const browser of browsers) {
    for (const page of pages) {
      const name = page === 'piece' ? 'the piece' : 'the song alone';
      const offsets = page === 'piece' ? `${apart(`${browser} piece idle`)} | ${apart(`${browser} piece busy`)}` : '- | -';
      console.log(`| ${browser} | ${name} | ${cell(`${browser} ${page} idle`)} | ${cell(`${browser} ${page} busy`)} | ${offsets} |`);
    }
  }
})().catch((error) => { console.error(error); process.exit(1); });
