// The page around the piece: the start time read from the address, nothing asked of the host
// that it does not have, the canvas kept at its 1920x1080 drawing size and letterboxed to 16:9
// whatever the window's shape, and the pointer hidden over the playing piece.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const piece = require('./support');

const offsets = [
  { hash: '#t=31.5', expected: 31.5 },
  { hash: '#t=0', expected: 0 },
  { hash: '#x=1&t=12', expected: 12 },
  { hash: '#t=-3', expected: 0 },
  { hash: '#t=soon', expected: 0 },
  { hash: '#t=', expected: 0 },
  { hash: '', expected: 0 },
];

const windows = [
  { width: 1920, height: 1080, box: [0, 0, 1920, 1080] },
  { width: 1000, height: 1000, box: [0, 218.75, 1000, 562.5] },  // bars above and below
  { width: 1600, height: 600, box: [266.5, 0, 1066.5, 600] },    // bars left and right, rounded below
];

test.describe('page', () => {
  let site;
  let browser;
  test.before(async () => { site = await piece.serveSite(); browser = await piece.launchBrowser(); });
  test.after(async () => { await browser.close(); await site.close(); });

  for (const { hash, expected } of offsets) {
    test(`address "${hash}" starts the piece at ${expected} s`, async () => {
      const { page } = await piece.openPiece(browser, site.url, hash);
      assert.equal((await piece.state(page)).startOffset, expected);
      await page.close();
    });
  }

  test('the page asks its host only for the files it has, an icon of its own included', async () => {
    const { page, lines } = await piece.openPiece(browser, site.url, '#t=2');
    await piece.clickStart(page);
    await piece.waitForClock(page, 2.5);
    assert.ok(await page.$eval('link[rel=icon]', (icon) => icon.href.startsWith('data:image/svg+xml,')));
    const failed = site.requests.filter(([, status]) => status !== 200);
    assert.deepEqual(failed, [], `requests: ${JSON.stringify(site.requests)}\n${lines.join('\n')}`);
    assert.deepEqual(lines.filter((line) => /failed to load/i.test(line)), []);
    await page.close();
  });

  test('the canvas keeps 1920x1080 and is letterboxed to 16:9 as the window is resized', async () => {
    // In a window, not full screen, whose size the browser keeps to the screen's.
    const { page } = await piece.openPiece(browser, site.url, '#t=2', () => {
      Element.prototype.requestFullscreen = () => Promise.reject(new TypeError('refused'));
    });
    await piece.clickStart(page);
    await piece.waitForClock(page, 2.2);
    for (const { width, height, box } of windows) {
      await piece.resizeViewport(page, width, height);
      await new Promise((resolve) => setTimeout(resolve, 300));
      const shown = await page.evaluate(() => {
        const canvas = document.getElementById('canvas');
        const r = canvas.getBoundingClientRect();
        return { size: [canvas.width, canvas.height], box: [r.x, r.y, r.width, r.height] };
      });
      assert.deepEqual(shown.size, [1920, 1080], `drawing size in a ${width}x${height} window`);
      shown.box.forEach((value, i) => assert.ok(Math.abs(value - box[i]) <= 1,
        `box ${shown.box} in a ${width}x${height} window, expected ${box}`));
    }
    assert.equal((await piece.state(page)).phase, 'playing');
    await page.close();
  });

  test('the pointer shows over the start button and is hidden anywhere over the playing piece', async () => {
    const { page } = await piece.openPiece(browser, site.url, '#t=2');
    await piece.resizeViewport(page, 1000, 1000);  // with bars above and below the picture
    // What the browser would draw under the pointer: the computed cursor of the topmost element.
    const cursorsAt = (points) => page.evaluate((xy) => xy.map(([x, y]) =>
      getComputedStyle(document.elementFromPoint(x, y)).cursor), points);
    await page.waitForSelector('#start:not([hidden])');
    const button = await page.$eval('#start', (b) => { const r = b.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; });
    assert.deepEqual(await cursorsAt([button]), ['pointer']);
    await piece.clickStart(page);
    await piece.waitForClock(page, 2.2);
    // The picture's middle and a corner, and the black bar above it.
    assert.deepEqual(await cursorsAt([[500, 500], [5, 225], [500, 100]]), ['none', 'none', 'none']);
    await page.close();
  });
});
