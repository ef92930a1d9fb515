// A resource missing from the page's package: the page shows the line the desktop prints for
// it, and the piece goes on without it or does not start, as the desktop does.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const piece = require('./support');

// Images and shaders are read while the page loads, so their lines are on the title screen
// before the click, and the piece then plays without them; the song is opened at the click, so
// its line comes with the failed start.
const cases = [
  { missing: 'marble.jpg', line: 'Texture loading failed : pathresources/marble.jpg', shownAt: 'title', then: 'playing' },
  { missing: 'container.jpg', line: 'Texture loading failed : pathresources/container.jpg', shownAt: 'title', then: 'playing' },
  { missing: 'shader.fs', line: 'ERROR::SHADER::FILE_NOT_READ', shownAt: 'title', then: 'playing' },
  { missing: 'endcube.vs', line: 'ERROR::SHADER::FILE_NOT_READ', shownAt: 'title', then: 'playing' },
  { missing: 'song-150bpm.flac', line: 'Could not load file: resources/song-150bpm.flac', shownAt: 'failed', then: 'failed' },
];

// The lines the page shows, if the viewer can see them.
function visibleLines(page) {
  return page.$eval('#log', (log) => (log.getClientRects().length > 0 && log.offsetParent !== null
    ? log.textContent.split('\n') : []));
}

test.describe('failures', () => {
  let browser;
  test.before(async () => { browser = await piece.launchBrowser(); });
  test.after(async () => { await browser.close(); });

  for (const { missing, line, shownAt, then } of cases) {
    test(`without ${missing} the page shows "${line}"`, async () => {
      const site = await piece.serveSite({ missing });
      try {
        const { page } = await piece.openPiece(browser, site.url, '#t=2');
        await page.waitForSelector('#start:not([hidden])');
        if (shownAt === 'title') {
          const shown = await visibleLines(page);
          assert.ok(shown.includes(line), `title screen shows:\n${shown.join('\n')}`);
        }
        await piece.clickStart(page);
        await page.waitForFunction((p) => window.tessaloom.phase === p, { timeout: 10000 }, then);
        if (shownAt === 'failed') {
          const shown = await visibleLines(page);
          assert.ok(shown.includes(line), `page shows:\n${shown.join('\n')}`);
          assert.equal(await page.$eval('#status', (s) => s.textContent), 'The piece could not start.');
        }
        await page.close();
      } finally {
        await site.close();
      }
    });
  }

  test('a complete package shows no failure line', async () => {
    const site = await piece.serveSite();
    try {
      const { page } = await piece.openPiece(browser, site.url, '#t=2');
      await piece.clickStart(page);
      await piece.waitForClock(page, 2.2);
      assert.equal(await page.$eval('#log', (log) => log.textContent), '');
      await page.close();
    } finally {
      await site.close();
    }
  });

  test('the package list edit refuses a name that is not packed', () => {
    assert.throws(() => piece.withoutPackagedFile('{"files":[]}', 'marble.jpg'), /not in the package list/);
  });
});

test('a browser without WebGL2 gets one sentence saying so, and no start button', async () => {
  const browser = await piece.launchBrowser({ webgl2: false });
  const site = await piece.serveSite();
  try {
    const page = await browser.newPage();
    await page.goto(site.url);
    await page.waitForFunction(() => window.tessaloom && window.tessaloom.phase === 'failed', { timeout: 30000 });
    assert.equal(await page.$eval('#status', (s) => s.textContent),
      'This browser has no WebGL2, which the piece needs to draw.');
    assert.equal(await page.$eval('#start', (b) => b.hidden), true);
    await new Promise((resolve) => setTimeout(resolve, 1000));  // the module loaded by now does not run
    assert.equal(await page.evaluate(() => window.tessaloom.phase), 'failed');
  } finally {
    await browser.close();
    await site.close();
  }
});
