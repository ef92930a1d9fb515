// Frames per second of the browser build at 1920x1080 in headless Chromium (SwiftShader), for
// each phase, against a page that only clears the same canvas, as ratios. Not a test: figures
// on a shared machine with no GPU, to read beside the desktop benchmark.
// Usage: node bench/web/fps.js [seconds per measurement, default 5] [rounds, default 3]
'use strict';

const path = require('node:path');
const piece = require('../../tests/web/support');

const seconds = Number(process.argv[2] || 5);
const rounds = Number(process.argv[3] || 3);
const phases = [
  { name: 'scene 1 (floor and cubes)', hash: '#t=2' },
  { name: 'scene 2 (turning crate)', hash: '#t=29' },
  { name: 'end (clear grey)', hash: '#t=53' },
];

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// Frames the page's own frame function ran during the measurement, per second.
async function measure(page, countFrames) {
  const start = await page.evaluate(countFrames);
  const t0 = Date.now();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const end = await page.evaluate(countFrames);
  return (end - start) / ((Date.now() - t0) / 1000);
}

async function pieceFps(browser, site, hash) {
  const { page } = await piece.openPiece(browser, site.url, hash);
  await piece.clickStart(page);
  const offset = (await piece.state(page)).startOffset;
  await piece.waitForClock(page, offset + 0.5);
  await page.evaluate(() => {
    window.benchFrames = 0;
    Module.postMainLoop = () => { window.benchFrames += 1; };
  });
  const fps = await measure(page, () => window.benchFrames);
  await page.close();
  return fps;
}

async function floorFps(browser, site) {
  const page = await browser.newPage();
  await page.goto(`${site.url}clear-floor.html`);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const fps = await measure(page, () => window.frames);
  await page.close();
  return fps;
}

(async () => {
  const site = await piece.serveSite({ extra: { 'clear-floor.html': path.join(__dirname, 'clear-floor.html') } });
  const browser = await piece.launchBrowser();
  try {
    const floor = [];
    const results = phases.map(() => []);
    for (let round = 0; round < rounds; round += 1) {
      // The floor between the scenes, so a drift in the machine's load touches both alike.
      for (const [i, { hash }] of phases.entries()) {
        if (i === 1) floor.push(await floorFps(browser, site));
        results[i].push(await pieceFps(browser, site, hash));
      }
    }
    const floorMedian = median(floor);
    console.log(`1920x1080, headless Chromium on SwiftShader, median of ${rounds} rounds of ${seconds} s`);
    console.log(`clear-only page: ${floorMedian.toFixed(1)} frames/s`);
    for (const [i, { name }] of phases.entries()) {
      const fps = median(results[i]);
      const low = Math.min(...results[i]);
      const high = Math.max(...results[i]);
      console.log(`${name}: ${fps.toFixed(1)} frames/s [${low.toFixed(1)}-${high.toFixed(1)}], ` +
        `${(fps / floorMedian).toFixed(2)}x the clear-only page`);
    }
  } finally {
    await browser.close();
    await site.close();
  }
})().catch((error) => { console.error(error); process.exit(1); });
