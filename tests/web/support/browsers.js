// The browsers the tests drive, by TESSALOOM_BROWSER: Debian's Chromium headless or Debian's
// Firefox ESR in a window on the test X server, driven by puppeteer-core; or Debian's WebKitGTK in
// a window there, driven over WebDriver classic. A page's size, and a phone's screen.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const puppeteer = require('puppeteer-core');
const { KnownDevices } = require('puppeteer-core');
const webdriver = require('selenium-webdriver');
const webdriverHttp = require('selenium-webdriver/http');
const { pieceWidth, pieceHeight } = require('./build');
const { keepScriptsBefore } = require('./site');

// The browser every test of this run drives: "chromium", "firefox" or "webkit".
const browserName = process.env.TESSALOOM_BROWSER || 'chromium';
const executables = {
  chromium: '/usr/bin/chromium', firefox: '/usr/bin/firefox-esr',
  webkit: '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
};
const webKitDriver = '/usr/bin/WebKitWebDriver';  // which starts WebKit's MiniBrowser
if (!(browserName in executables)) throw new Error(`TESSALOOM_BROWSER=${browserName}: chromium, firefox or webkit`);

// A fresh browser with a profile of its own and no outside connections, its sound not muted
// (it goes to the sound server of PULSE_SERVER). Chromium runs headless with WebGL2 on
// SwiftShader; Firefox in a window on the X server of DISPLAY, since headless Firefox has no
// WebGL2, with WebGL2 on Mesa's llvmpipe. options.webgl2 false takes WebGL2 away;
// options.soundServer is another sound server's address, or false for one where none answers;
// options.browser names another browser than the run's. WebKit runs as Chromium and Firefox do
// from the tests' side (webKitBrowser, below).
async function launchBrowser(options = {}) {
  const name = options.browser || browserName;
  if (name === 'webkit') return webKitBrowser(options);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `tessaloom-${name}-`));
  const soundServer = options.soundServer === false ? `unix:${profile}/no-server` : options.soundServer;
  const env = soundServer === undefined ? process.env : { ...process.env, PULSE_SERVER: soundServer };
  const common = { executablePath: executables[name], userDataDir: profile, env,
    defaultViewport: { width: pieceWidth, height: pieceHeight } };
  const browser = name === 'firefox'
    ? await puppeteer.launch({ ...common, browser: 'firefox', headless: false,
      args: [`--width=${pieceWidth}`, `--height=${pieceHeight}`],
      extraPrefsFirefox: options.webgl2 === false ? { 'webgl.enable-webgl2': false } : {} })
    : await puppeteer.launch({ ...common, headless: true, ignoreDefaultArgs: ['--mute-audio'],
      args: [...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), '--use-gl=angle',
        '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync',
        '--disable-quic', `--window-size=${pieceWidth},${pieceHeight}`, ...(options.webgl2 === false ? ['--disable-webgl2'] : [])] });
  const close = browser.close.bind(browser);
  browser.close = async () => { await close(); fs.rmSync(profile, { recursive: true, force: true }); };
  return browser;
}

// WebKit: Debian's WebKitGTK MiniBrowser in a window on the X server of DISPLAY (WebGL2 on
// Mesa's llvmpipe), driven by WebKitWebDriver over WebDriver classic with selenium-webdriver.
// The tests speak to every browser through the few calls of puppeteer's browser and page that
// they use; this gives WebKit's window those calls: newPage() and close() on the browser;
// goto, evaluate, waitForFunction, waitForSelector, $eval, click, mouse.click, keyboard.down/up,
// screenshot, setViewport, evaluateOnNewDocument, on('console') and close on its page. One page
// at a time: the session's one window, which hidePage() hides by minimizing it. Scripts to run
// before the page's own go into the page as the site's server serves it (WebDriver classic
// cannot install them), and console lines are gathered in the page and brought back with each
// call.
async function webKitBrowser(options = {}) {
  const soundServer = options.soundServer === false ? `unix:${os.tmpdir()}/tessaloom-no-server` : options.soundServer;
  // MiniBrowser's toolbar would keep its window 447 pixels wide or more: its own widgets drawn
  // as small as GTK allows, the window takes a phone's 360. The page's fonts are WebKit's own.
  const config = fs.mkdtempSync(path.join(os.tmpdir(), 'tessaloom-webkit-'));
  fs.mkdirSync(path.join(config, 'gtk-3.0'));
  fs.writeFileSync(path.join(config, 'gtk-3.0', 'gtk.css'),
    '* { min-width: 0; min-height: 0; padding: 0; margin: 0; border-width: 0; font-size: 1px; }\n');
  const env = { ...process.env, XDG_CONFIG_HOME: config,
    ...(soundServer === undefined ? {} : { PULSE_SERVER: soundServer }) };
  const args = ['--automation', ...(options.webgl2 === false ? ['--enable-webgl=false'] : [])];
  const port = await new Promise((resolve) => {
    const probe = http.createServer().listen(0, '127.0.0.1', () => {
      const { port: free } = probe.address();
      probe.close(() => resolve(free));
    });
  });
  // In a process group of its own, with the browser it starts, to end them together.
  const driverProcess = spawn(webKitDriver, [`--port=${port}`, '--host=127.0.0.1'],
    { env, stdio: ['ignore', 'ignore', 'inherit'], detached: true });
  const endDriver = () => {
    try { process.kill(-driverProcess.pid, 'SIGKILL'); } catch (error) { /* gone */ }
    fs.rmSync(config, { recursive: true, force: true });
  };
  const exited = new Promise((resolve) => driverProcess.on('exit', resolve));
  const url = `http://127.0.0.1:${port}`;
  for (let tries = 0; ; tries += 1) {
    const ready = await fetch(`${url}/status`).then((r) => r.ok, () => false);
    if (ready) break;
    if (tries > 200 || driverProcess.exitCode !== null) throw new Error('WebKitWebDriver did not start');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  let driver;
  try {
    driver = await webdriver.WebDriver.createSession(
      new webdriverHttp.Executor(new webdriverHttp.HttpClient(url)),
      new webdriver.Capabilities({ 'webkitgtk:browserOptions': { binary: executables.webkit, args } }));
    await driver.manage().setTimeouts({ script: 600000, pageLoad: 60000 });
    await driver.manage().window().setRect({ x: 0, y: 0, width: pieceWidth, height: pieceHeight });
  } catch (error) {
    endDriver();
    throw error;
  }
  let page = null;
  return {
    newPage: async () => {
      // A test that failed before closing its page leaves it open: the new page takes the
      // window, so that one failure is not also charged to every test after it.
      if (page !== null) await page.close();
      page = new WebKitPage(driver, () => { page = null; });
      await page.setViewport({ width: pieceWidth, height: pieceHeight });
      return page;
    },
    // A browser whose page hangs does not answer the quit: it ends with its driver after 10 s.
    close: async () => {
      await Promise.race([driver.quit().catch(() => {}), new Promise((resolve) => setTimeout(resolve, 10000))]);
      endDriver();
      await exited;
    },
  };
}

// Installed before the page's own scripts in WebKit: what the page writes to its console, kept
// for the tests to collect.
function gatherConsoleLines() {
  window.consoleLines = [];
  for (const kind of ['log', 'info', 'warn', 'error']) {
    const write = console[kind].bind(console);
    console[kind] = (...items) => { window.consoleLines.push(items.join(' ')); write(...items); };
  }
}

class WebKitPage {
  constructor(driver, closed) {
    this.driver = driver;
    this.closed = closed;
    this.before = [`(${gatherConsoleLines})();`];
    this.listeners = [];
    this.keyboard = {
      down: (key) => this.driver.actions({ async: true }).keyDown(webKitKeys[key]).perform(),
      up: (key) => this.driver.actions({ async: true }).keyUp(webKitKeys[key]).perform(),
    };
    this.mouse = {
      click: (x, y) => this.driver.actions({ async: true })
        .move({ x: Math.round(x), y: Math.round(y), origin: webdriver.Origin.VIEWPORT }).click().perform(),
    };
  }

  // Minimizes the window; returns a function that gives it back its place and size.
  async hide() {
    const window = this.driver.manage().window();
    const rect = await window.getRect();
    await window.minimize();
    return () => window.setRect(rect);
  }

  on(event, listener) { if (event === 'console') this.listeners.push(listener); }

  async evaluateOnNewDocument(script, ...args) {
    this.before.push(`(${script})(...${JSON.stringify(args)});`);
  }

  async goto(url) {
    const key = keepScriptsBefore(this.before);
    const address = new URL(url);
    address.searchParams.set('before', key);
    await this.driver.get(address.href);
  }

  // Runs fn(...args) in the page, awaiting what it returns; hands on the console's new lines.
  async evaluate(fn, ...args) {
    const outcome = await this.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const lines = () => (window.consoleLines ? window.consoleLines.splice(0) : []);
      Promise.resolve().then(() => (${fn})(...${JSON.stringify(args)}))
        .then((value) => done({ value: value === undefined ? null : value, lines: lines() }),
          (error) => done({ error: String(error), lines: lines() }));`);
    for (const line of outcome.lines) for (const listener of this.listeners) listener({ text: () => line });
    if ('error' in outcome) throw new Error(outcome.error);
    return outcome.value;
  }

  // Polls fn(...args) in the page every options.polling ms (100 unless given) until it holds;
  // a page that does not answer fails it too, 5 s after the timeout.
  async waitForFunction(fn, options = {}, ...args) {
    const timeout = options.timeout ?? 30000;
    let unanswered;
    const held = await Promise.race([new Promise((resolve) => { unanswered = setTimeout(resolve, timeout + 5000, false); }), this.evaluate((source, polling, limit, values) => new Promise((resolve) => {
      const test = eval(`(${source})`);  // eslint-disable-line no-eval
      const until = performance.now() + limit;
      const poll = () => {
        let value = false;
        try { value = test(...values); } catch (error) { value = false; }
        if (value) resolve(true);
        else if (performance.now() > until) resolve(false);
        else setTimeout(poll, polling);
      };
      poll();
    }), fn.toString(), options.polling ?? 100, timeout, args)]);
    clearTimeout(unanswered);
    if (!held) throw new Error(`Waiting failed: ${timeout}ms exceeded: ${fn}`);
  }

  waitForSelector(selector, options = {}) {
    return this.waitForFunction((s) => document.querySelector(s) !== null, options, selector);
  }

  $eval(selector, fn, ...args) {
    return this.evaluate((s, source, values) => {
      const element = document.querySelector(s);
      if (element === null) throw new Error(`no element ${s}`);
      return eval(`(${source})`)(element, ...values);  // eslint-disable-line no-eval
    }, selector, fn.toString(), args);
  }

  async click(selector) { await (await this.driver.findElement(webdriver.By.css(selector))).click(); }

  async screenshot() { return Buffer.from(await this.driver.takeScreenshot(), 'base64'); }

  // Sizes the window so that the page's viewport is width x height. The page takes the window's
  // new size a moment after the window has it: until then the two do not add up, and the window
  // is not sized on them.
  async setViewport({ width, height }) {
    const window = this.driver.manage().window();
    const sizes = () => Promise.all([
      this.driver.executeScript('return [window.innerWidth, window.innerHeight];'), window.getRect()]);
    for (let tries = 0; tries < 10; tries += 1) {
      const [inner, outer] = await sizes();
      if (inner[0] === width && inner[1] === height) return;
      const rect = { width: outer.width + width - inner[0], height: outer.height + height - inner[1] };
      if (rect.width >= width && rect.height >= height) {
        await window.setRect(rect);
        for (let waits = 0; waits < 20 && String((await sizes())[0]) === String(inner); waits += 1) {
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
      } else {
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    }
  }

  async close() {
    await this.driver.get('about:blank');
    this.closed();
  }
}

const webKitKeys = { Escape: webdriver.Key.ESCAPE };

// Gives the page a viewport of `width` x `height`, and waits until the page has that size.
// Firefox ESR 140 (Debian 12's, without its security archive) has no screen orientation
// override, which puppeteer asks for beside the size: the size is set all the same.
async function resizeViewport(page, width, height) {
  await page.setViewport({ width, height }).catch((error) => {
    if (!/unknown command emulation\.setScreenOrientationOverride/.test(error.message)) throw error;
  });
  await page.waitForFunction((w, h) => window.innerWidth === w && window.innerHeight === h,
    { timeout: 10000 }, width, height);
}

// Hides the page, as a viewer switching to another app does; returns a function that shows it
// again. Another tab brought to the front, or WebKit's one window minimized.
async function hidePage(page) {
  if (page instanceof WebKitPage) return page.hide();
  const other = await page.browser().newPage();
  await other.bringToFront();
  return async () => {
    await other.close();
    await page.bringToFront();
  };
}

// Whether this run's browser emulates a phone's touch screen: Chromium does; Firefox ignores
// device emulation under puppeteer.
const phoneEmulated = browserName === 'chromium';

// Gives the page a phone's screen of `width` x `height` as far as the browser can emulate one:
// Chromium's device emulation (touch, three device pixels to the CSS pixel, the page's own
// viewport line honoured, an iPhone's user agent); elsewhere the size alone. A page loaded
// before it is loaded again under the emulation. Returns { touch }: whether the viewer's taps
// are real touches there.
async function emulatePhone(page, width, height) {
  if (!phoneEmulated) {
    await resizeViewport(page, width, height);
    return { touch: false };
  }
  await page.setUserAgent(KnownDevices['iPhone 15'].userAgent);
  await page.setViewport({ width, height, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
    isLandscape: width > height });
  return { touch: true };
}

module.exports = {
  browserName, launchBrowser, resizeViewport, emulatePhone, phoneEmulated, hidePage,
};
