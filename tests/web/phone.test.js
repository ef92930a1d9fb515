// The page on a phone as a viewer holds it, and in every window from a small phone's to a 4K
// screen's: the picture the largest 16:9 box, the title, the lines and the button inside it,
// none cut or over another (and on a touch screen held upright, the line asking for it turned
// under the picture); a tap starts the piece; and a viewer without a keyboard can
// always end it: where it plays in the page (a phone's browser without element full screen) by a
// tap on the picture or by leaving the page, where it has full screen by leaving that. Chromium
// emulates the phone (touch, three device pixels to the CSS pixel, an iPhone's user agent);
// other browsers give the page the phone's size and the viewer a mouse.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const piece = require('./support');

const turnLine = 'Turn the screen sideways for a larger picture.';

// `phone` screens are emulated as a phone's where the browser can; the others are a desktop's
// window. `upright`: held so, a touch screen gets the line asking for it turned.
const screens = [
  { width: 360, height: 640, phone: true, upright: true },
  { width: 393, height: 852, phone: true, upright: true },
  { width: 768, height: 1024, phone: true, upright: true },   // a tablet: 3:4
  { width: 640, height: 360, phone: true, upright: false },
  { width: 852, height: 393, phone: true, upright: false },
  { width: 1000, height: 1000, phone: false, upright: false },
  { width: 1920, height: 1080, phone: false, upright: false },
  { width: 3840, height: 2160, phone: false, upright: false },
];
const portrait = screens[1];
const landscape = screens[4];

// A tap where the browser emulates touch, otherwise a mouse click, at the middle of a box.
async function tapAt(page, touch, { left, top, right, bottom }) {
  const [x, y] = [(left + right) / 2, (top + bottom) / 2];
  if (touch) await page.touchscreen.tap(x, y);
  else await page.mouse.click(x, y);
}

async function boxOf(page, selector) {
  return page.$eval(selector, (e) => {
    const { left, top, right, bottom } = e.getBoundingClientRect();
    return { left, top, right, bottom };
  });
}

async function tapStart(page, touch) {
  await page.waitForSelector('#start:not([hidden])', { timeout: 30000 });
  await tapAt(page, touch, await boxOf(page, '#start'));
}

const tapPicture = (page, touch) => boxOf(page, '#canvas').then((box) => tapAt(page, touch, box));

// The page hidden, as a phone's viewer switching to another app hides it; then shown again.
async function hidePage(page) {
  const show = await piece.hidePage(page);
  // A hidden page draws no frames: the waits poll by time.
  await page.waitForFunction(() => document.visibilityState === 'hidden', { timeout: 5000, polling: 50 });
  await page.waitForFunction(() => window.tessaloom.phase !== 'playing', { timeout: 5000, polling: 50 }).catch(() => {});
  await show();
}

const leaveFullscreen = (page) => page.evaluate(() => document.exitFullscreen());

// Installed before the page's own scripts: no element full screen, as in an iPhone's Safari.
function withoutFullscreen() {
  for (const prototype of [Element.prototype, Document.prototype]) {
    for (const name of ['requestFullscreen', 'webkitRequestFullscreen', 'webkitRequestFullScreen',
      'exitFullscreen', 'webkitExitFullscreen', 'fullscreenElement', 'webkitFullscreenElement',
      'fullscreenEnabled', 'webkitFullscreenEnabled']) delete prototype[name];
  }
}

// Opens the piece and gives it the screen: { page, touch }.
async function openOnScreen(browser, url, hash, screen, before = []) {
  const { page } = await piece.openPiece(browser, url, hash, before);
  const { touch } = await setScreen(page, screen);
  await page.waitForFunction(() => window.tessaloom && window.tessaloom.phase !== undefined, { timeout: 30000 });
  if (touch) assert.match(await page.evaluate(() => navigator.userAgent), /iPhone/);
  return { page, touch };
}

async function setScreen(page, { width, height, phone }) {
  if (phone) return piece.emulatePhone(page, width, height);
  await piece.resizeViewport(page, width, height);
  return { touch: false };
}

// Where the page's title, lines and button are, with the canvas and the screen: boxes as
// { left, top, right, bottom } in CSS pixels, for each element shown with text in it the box
// of the element and of its text, and its font size.
function layout() {
  const box = (r) => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
  const shown = [...document.querySelectorAll('#panel > *, #turn')].filter((e) => e.getClientRects().length > 0 &&
    getComputedStyle(e).visibility !== 'hidden' && e.textContent.trim() !== '');
  return {
    canvas: box(document.getElementById('canvas').getBoundingClientRect()),
    screen: { left: 0, top: 0, right: innerWidth, bottom: innerHeight },
    items: shown.map((e) => {
      const text = document.createRange();
      text.selectNodeContents(e);
      return { text: e.textContent.trim(), box: box(e.getBoundingClientRect()),
        textBox: box(text.getBoundingClientRect()), fontSize: parseFloat(getComputedStyle(e).fontSize) };
    }),
  };
}

const inside = (inner, outer) => inner.left >= outer.left - 0.5 && inner.top >= outer.top - 0.5 &&
  inner.right <= outer.right + 0.5 && inner.bottom <= outer.bottom + 0.5;
const overlap = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
const smallestFont = 12;  // CSS pixels: below this a phone's viewer can no longer read a line

// The page's boxes on one screen, against the rules above; `lines` the texts it must show.
async function checkLayout(page, touch, screen, lines) {
  const { width, height } = screen;
  const where = `${width}x${height}`;
  const shown = await page.evaluate(layout);
  const pictureWidth = Math.min(width, height * 16 / 9);
  const expected = { left: (width - pictureWidth) / 2, top: (height - pictureWidth * 9 / 16) / 2 };
  Object.assign(expected, { right: width - expected.left, bottom: height - expected.top });
  for (const side of ['left', 'top', 'right', 'bottom']) {
    assert.ok(Math.abs(shown.canvas[side] - expected[side]) <= 1,
      `${where}: the picture at ${JSON.stringify(shown.canvas)}, not the largest 16:9 box ${JSON.stringify(expected)}`);
  }
  const asksToTurn = touch && screen.upright;
  assert.deepEqual(shown.items.map((item) => item.text), asksToTurn ? [...lines, turnLine] : lines, where);
  for (const { text, box, textBox, fontSize } of shown.items) {
    const what = `${where}: "${text}" at ${JSON.stringify(box)} (its text ${JSON.stringify(textBox)})`;
    assert.ok(inside(textBox, box), `${what} is cut: its text outside its box`);
    if (text === turnLine) {
      // On the black under the picture.
      assert.ok(inside(box, shown.screen) && !overlap(box, shown.canvas), `${what} is not under the picture ${JSON.stringify(shown.canvas)}`);
    } else {
      assert.ok(inside(box, shown.canvas), `${what} is not inside the picture ${JSON.stringify(shown.canvas)}`);
    }
    assert.ok(fontSize >= smallestFont, `${what} at ${fontSize} px`);
  }
  shown.items.forEach((a, i) => shown.items.slice(i + 1).forEach((b) => {
    assert.ok(!overlap(a.box, b.box), `${where}: "${a.text}" ${JSON.stringify(a.box)} over "${b.text}" ${JSON.stringify(b.box)}`);
  }));
}

const songLine = 'Could not load file: resources/song-150bpm.flac';
// The panel's states, each with the lines it shows and how the viewer gets there from the title.
const states = [
  { name: 'the title', hash: '', lines: ['TESSALOOM', 'Click to start'] },
  { name: 'the title from 30 s', hash: '#t=30', lines: ['TESSALOOM', 'From 30 s', 'Click to start'] },
  { name: 'the ended piece', hash: '#t=2', lines: ['TESSALOOM', 'The piece has ended.', 'Play again'],
    reach: async (page, touch) => {
      await tapStart(page, touch);
      await piece.waitForClock(page, 2.2);
      await piece.holdEscape(page);
    } },
  { name: 'the failed start', hash: '#t=2', missing: 'song-150bpm.flac',
    lines: ['TESSALOOM', 'The piece could not start.', 'Try again', songLine],
    reach: async (page, touch) => {
      await tapStart(page, touch);
      await page.waitForFunction(() => window.tessaloom.phase === 'failed', { timeout: 10000 });
    } },
];

// The ways a viewer without a keyboard ends the piece, with element full screen or without; in
// full screen a stray tap does not (`ends` false).
const endings = [
  { fullscreen: false, how: 'a tap on the picture', end: tapPicture },
  { fullscreen: false, how: 'a tap on the picture after the song\'s end', hash: '#t=68', after: 69.5, end: tapPicture },
  { fullscreen: false, how: 'the page hidden', end: hidePage },
  { fullscreen: true, how: 'leaving full screen', end: leaveFullscreen },
  { fullscreen: true, how: 'the page hidden', end: hidePage },
  { fullscreen: true, how: 'a tap on the picture', end: tapPicture, ends: false },
];

test.describe('phone', () => {
  let browser;
  test.before(async () => { browser = await piece.launchBrowser(); });
  test.after(async () => { await browser.close(); });

  for (const { name, hash, missing, lines, reach } of states) {
    for (const phone of [true, false]) {
      const group = screens.filter((screen) => screen.phone === phone);
      test(`${name} fits ${group.map(({ width, height }) => `${width}x${height}`).join(', ')}`, async () => {
        const site = await piece.serveSite({ missing });
        try {
          const { page, touch } = await openOnScreen(browser, site.url, hash, group[0]);
          if (reach) await reach(page, touch);
          await page.waitForSelector('#start:not([hidden])', { timeout: 30000 });
          for (const screen of group) {
            await setScreen(page, screen);
            await checkLayout(page, touch, screen, lines);
          }
          await page.close();
        } finally {
          await site.close();
        }
      });
    }
  }

  test.describe('ending without a keyboard', () => {
    let site;
    test.before(async () => { site = await piece.serveSite(); });
    test.after(async () => { await site.close(); });

    for (const { fullscreen, how, hash = '#t=2', after, end, ends = true } of endings) {
      for (const screen of [portrait, landscape]) {
        const held = screen.height > screen.width ? 'upright' : 'sideways';
        const input = piece.phoneEmulated ? 'a tap' : 'a click';
        test(`${fullscreen ? 'in full screen' : 'without element full screen'}, held ${held}: ${input} starts it and ${how.replace('a tap', input)} ${ends ? 'ends it' : 'does not end it'}`, async () => {
          const { page, touch } = await openOnScreen(browser, site.url, hash, screen, fullscreen ? [] : withoutFullscreen);
          const offset = (await piece.state(page)).startOffset;
          await tapStart(page, touch);
          await piece.waitForClock(page, offset + 0.3, 30000);
          if (fullscreen) {
            await page.waitForFunction(() => document.fullscreenElement && document.fullscreenElement.id === 'stage', { timeout: 5000 });
          } else {
            assert.equal(await page.evaluate(() => typeof document.fullscreenElement), 'undefined');
          }
          if (after === undefined) {
            // It plays with its song: the output says where the song is at the speaker.
            await page.waitForFunction(() => window.tessaloom.songPosition !== null, { timeout: 10000 });
          } else {
            await piece.waitForClock(page, after, 30000);
          }
          await end(page, touch);
          if (!ends) {
            await new Promise((resolve) => setTimeout(resolve, 1000));
            assert.equal((await piece.state(page)).phase, 'playing');
            await page.close();
            return;
          }
          await page.waitForFunction(() => window.tessaloom.phase === 'ended', { timeout: 5000 });
          const ended = await piece.state(page);
          await new Promise((resolve) => setTimeout(resolve, 500));
          assert.equal((await piece.state(page)).clock, ended.clock, 'the clock stops at the end');
          assert.equal(await page.$eval('#status', (s) => s.textContent), 'The piece has ended.');
          assert.equal(await page.$eval('#start', (b) => (b.hidden ? '' : b.textContent)), 'Play again');
          await page.close();
        });
      }
    }
  });
});
