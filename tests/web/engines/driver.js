// SPDX-License-Identifier: MIT
// One way to drive the page in every engine: Chromium and Firefox through puppeteer-core, WebKitGTK through WebKitWebDriver.
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// What a script, a page load and any one command to the browser may take. WebDriver answers
// the first two itself with an error; the third is the test's own limit on a driver (or a
// browser) that stops answering, which then fails in words rather than holding the case.
const SCRIPT_MS = 30000, PAGE_LOAD_MS = 60000, COMMAND_MS = 90000;
// A program by name on PATH, as a full path (puppeteer takes no bare names).
function onPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const file = path.join(dir, name);
    try { fs.accessSync(file, fs.constants.X_OK); return file; } catch (e) { /* the next one */ }
  }
  return name;
}

// What a test needs in the page before the page's own scripts run: the pictures and sound to
// keep, the console log and warnings gathered, the timers the page sets counted. Runs in the page.
function installHooks(config) {
  if (config.keep) window.voltwingKeep = config.keep;
  if (config.keepSound) window.voltwingKeepSound = true;
  const t = window.voltwingTest = { log: [], warnings: [], timers: 0, seen: [] };
  // What the page was told of itself: hidden, shown, the focus lost or back.
  document.addEventListener('visibilitychange', () => t.seen.push(document.visibilityState));
  window.addEventListener('blur', () => t.seen.push('blur'));
  window.addEventListener('focus', () => t.seen.push('focus'));
  const { log, warn } = console;
  console.log = function (...words) { t.log.push(words.map(String).join(' ')); return log.apply(this, words); };
  console.warn = function (...words) { t.warnings.push(words.map(String).join(' ')); return warn.apply(this, words); };
  window.addEventListener('error', (e) => t.warnings.push('page error: ' + e.message));
  window.addEventListener('unhandledrejection', (e) => t.warnings.push('page error: ' + ((e.reason && e.reason.message) || e.reason)));
  // A wait of the test's own, not counted (a driver's call may set a timer of its own, too).
  const wait = window.setTimeout;
  t.wait = (ms) => new Promise((r) => wait(r, ms));
  for (const name of ['setTimeout', 'setInterval', 'requestAnimationFrame']) {
    const old = window[name];
    window[name] = function (...args) { ++t.timers; return old.apply(this, args); };
  }
  // A page the test server rewrote is not the build's: it must not install the offline copy.
  if (config.noWorker) delete Navigator.prototype.serviceWorker;
}
// The page as the test server sends it where the engine cannot run a script before the page's:
// the hooks first in its head.
function hookedHtml(html, config) {
  const words = JSON.stringify({ ...config, noWorker: true }).replace(/</g, '\\u003c');   // no </script> inside
  const script = `<script>(${installHooks})(${words});</script>`;
  return html.replace(/<head>/i, (head) => head + script);
}
// Where the test server sends the hooked page (any other file below it is the site's).
const HOOKED = '/hooked/';
// The hooks a path below it asks for: null for the plain site, undefined for a damaged path.
function hookedConfig(pathname) {
  const m = pathname.match(/^\/hooked\/([A-Za-z0-9_-]*)\//);
  if (!m) return null;
  try {
    const config = JSON.parse(Buffer.from(m[1], 'base64url').toString());
    return config && typeof config === 'object' && !Array.isArray(config) ? config : undefined;
  } catch (e) { return undefined; }
}

// ---- Chromium and Firefox: puppeteer-core (DevTools protocol and WebDriver BiDi) ----
class PuppeteerPage {
  constructor(context, page, hooks) { this.context = context; this.page = page; this.hooks = hooks; }
  goto(url) { return this.page.goto(url); }
  reload() { return this.page.reload(); }
  evaluate(fn, arg) { return this.page.evaluate(fn, arg); }
  press(code) { return this.page.keyboard.press(code); }
  down(code) { return this.page.keyboard.down(code); }
  up(code) { return this.page.keyboard.up(code); }
  click(selector) { return this.page.click(selector); }
  // Another tab or another window brought over the page; each returns the way back.
  async otherTab() { return this.other({}); }
  async otherWindow() { return this.other({ type: 'window' }); }
  async other(how) {
    const other = await this.context.newPage(how);
    await other.bringToFront();
    return async () => { await other.close(); await this.page.bringToFront(); };
  }
  // The page's window minimized; returns the way back to the state it had.
  async minimize() {
    const browser = this.context.browser(), id = await this.page.windowId();
    const { windowState } = await browser.getWindowBounds(id);
    await browser.setWindowBounds(id, { windowState: 'minimized' });
    return async () => {
      await browser.setWindowBounds(id, { windowState: windowState === 'minimized' ? 'normal' : windowState });
      await this.page.bringToFront();
    };
  }
  close() { return this.context.close(); }
}
class PuppeteerEngine {
  // Headless Chromium keeps every window focused: another one takes nothing from the page.
  constructor(name) { this.name = name; this.windowsTakeFocus = name !== 'chromium'; }
  async start() {
    const puppeteer = require('puppeteer-core');
    if (this.name === 'firefox') {
      this.browser = await puppeteer.launch({
        browser: 'firefox', executablePath: process.env.FIREFOX || onPath('firefox-esr'), headless: true,
        protocolTimeout: COMMAND_MS,
        // The loopback server only: no updates, no telemetry, sound allowed without a gesture.
        extraPrefsFirefox: { 'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0,
                             'app.update.enabled': false, 'network.proxy.type': 0 },
      });
    } else {
      const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                    '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'];
      if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
      this.browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || onPath('chromium'), headless: true, args,
                                             protocolTimeout: COMMAND_MS });
    }
    this.version = await this.browser.version();
  }
  // A page in a browser context of its own: its own storage and service worker.
  async open(url, { viewport, hooks }) {
    const context = await this.browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport(viewport);
    if (hooks) await page.evaluateOnNewDocument(installHooks, hooks);
    const p = new PuppeteerPage(context, page, hooks);
    await p.goto(url);
    return p;
  }
  async stop() { if (this.browser) await this.browser.close(); }
}

// ---- WebKitGTK: the W3C WebDriver protocol of WebKitWebDriver, which starts MiniBrowser ----
// Keys by KeyboardEvent.code, as WebDriver types them (its own code points for the named keys).
const WEBDRIVER_KEYS = { Enter: '\uE007', Escape: '\uE00C', Space: ' ', Backspace: '\uE003', Tab: '\uE004',
                         ArrowUp: '\uE013', ArrowDown: '\uE015', ArrowLeft: '\uE012', ArrowRight: '\uE014',
                         F3: '\uE033', Minus: '-', Equal: '=' };
function webdriverKey(code) {
  if (WEBDRIVER_KEYS[code]) return WEBDRIVER_KEYS[code];
  const m = code.match(/^(?:Key([A-Z])|Digit([0-9]))$/);
  if (!m) throw new Error(`no WebDriver key for ${code}`);
  return (m[1] || m[2]).toLowerCase();
}
class WebDriverPage {
  constructor(engine, session, hooks) { this.engine = engine; this.session = session; this.hooks = hooks; }
  call(method, what, body) { return this.engine.call(method, `/session/${this.session}${what}`, body); }
  goto(url) { return this.call('POST', '/url', { url }); }
  reload() { return this.call('POST', '/refresh', {}); }
  // The function's source, called with its argument; a promise it returns is awaited.
  evaluate(fn, arg) {
    return this.call('POST', '/execute/sync', { script: `return (${fn})(arguments[0]);`, args: [arg === undefined ? null : arg] });
  }
  keys(actions) { return this.call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] }); }
  press(code) { const value = webdriverKey(code); return this.keys([{ type: 'keyDown', value }, { type: 'keyUp', value }]); }
  down(code) { return this.keys([{ type: 'keyDown', value: webdriverKey(code) }]); }
  up(code) { return this.keys([{ type: 'keyUp', value: webdriverKey(code) }]); }
  async click(selector) {
    const found = await this.call('POST', '/element', { using: 'css selector', value: selector });
    await this.call('POST', `/element/${Object.values(found)[0]}/click`, {});
  }
  async otherTab() { return this.other('tab'); }
  async otherWindow() { return this.other('window'); }
  async other(type) {
    const me = await this.call('GET', '/window');
    const { handle } = await this.call('POST', '/window/new', { type });
    await this.call('POST', '/window', { handle });
    return async () => {
      await this.call('DELETE', '/window');
      await this.call('POST', '/window', { handle: me });
    };
  }
  async minimize() {
    const { width, height } = await this.call('GET', '/window/rect');
    await this.call('POST', '/window/minimize', {});
    return async () => { await this.call('POST', '/window/rect', { width, height }); };
  }
  async close() { await this.call('DELETE', ''); this.engine.sessions.delete(this.session); }
}
function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}
class WebDriverEngine {
  constructor(name) { this.name = name; this.sessions = new Set(); this.windowsTakeFocus = true; }
  async start() {
    this.port = await freePort();
    // What the driver and its browsers print (GTK's and GStreamer's chatter) goes to a file.
    this.logDir = fs.mkdtempSync(path.join(os.tmpdir(), 'voltwing-webkit-'));
    this.output = fs.openSync(path.join(this.logDir, 'driver.log'), 'w');
    this.driver = spawn(process.env.WEBKIT_WEBDRIVER || 'WebKitWebDriver', [`--port=${this.port}`, '--host=127.0.0.1'],
                        { stdio: ['ignore', this.output, this.output] });
    this.exited = new Promise((r) => this.driver.once('exit', r));
    // The driver listens once it is up: until then its port refuses.
    for (let i = 0; ; ++i) {
      try { await this.call('GET', '/status'); break; } catch (e) {
        if (i >= 100 || this.driver.exitCode !== null) {
          const said = this.lastWords(1);
          throw new Error(`WebKitWebDriver did not start: ${e.message}${said ? ` (${said})` : ''}`);
        }
        await sleep(50);
      }
    }
    const s = await this.newSession();
    this.version = `MiniBrowser/${s.capabilities.browserVersion}`;
    await this.call('DELETE', `/session/${s.sessionId}`);
  }
  // One command; a driver that gives no answer in `ms` fails it in words.
  async call(method, what, body, ms = COMMAND_MS) {
    const said = `WebDriver ${method} ${what}`;
    let r, answer;
    try {
      r = await fetch(`http://127.0.0.1:${this.port}${what}`, {
        method, headers: { 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(ms),
      });
      answer = await r.json();
    } catch (e) {
      if (e.name !== 'TimeoutError') throw e;
      throw new Error(`${said}: no answer in ${ms / 1000} s: WebKitWebDriver has stopped answering`);
    }
    if (!r.ok || (answer.value && answer.value.error)) {
      const why = answer.value ? `${answer.value.error}: ${answer.value.message}` : r.status;
      // A page that crashed or hung: what the driver and the browser last printed says more.
      throw new Error(`${said}: ${why}${/crash|hang/.test(why) ? `\n${this.lastWords()}` : ''}`);
    }
    return answer.value;
  }
  // The last lines the driver and its browsers printed.
  lastWords(lines = 30) {
    try {
      return fs.readFileSync(path.join(this.logDir, 'driver.log'), 'utf8').trim().split('\n').slice(-lines).join('\n');
    } catch (e) { return `(no driver log: ${e.message})`; }
  }
  // Each page is a session of its own: a browser process with its own storage.
  newSession() {
    return this.call('POST', '/session', { capabilities: { alwaysMatch: {
      'webkitgtk:browserOptions': { args: ['--automation'] }, pageLoadStrategy: 'normal',
      timeouts: { script: SCRIPT_MS, pageLoad: PAGE_LOAD_MS } } } });
  }
  async open(url, { viewport, hooks }, hookedUrl) {
    const s = await this.newSession();
    this.sessions.add(s.sessionId);
    const p = new WebDriverPage(this, s.sessionId, hooks);
    // The window's outer size, then grown by what its frame takes, so the page sees the viewport.
    await p.call('POST', '/window/rect', viewport);
    const inner = await p.evaluate(() => [window.innerWidth, window.innerHeight]);
    await p.call('POST', '/window/rect', { width: 2 * viewport.width - inner[0], height: 2 * viewport.height - inner[1] });
    await p.goto(hooks ? hookedUrl : url);
    return p;
  }
  async stop() {
    if (!this.driver) return;
    // A session still open is a browser the driver would leave running.
    for (const id of this.sessions) await this.call('DELETE', `/session/${id}`, undefined, 10000).catch(() => {});
    if (this.driver.exitCode === null) this.driver.kill();
    await this.exited;
    fs.closeSync(this.output);
    fs.rmSync(this.logDir, { recursive: true, force: true });
  }
}

// The engine by name: chromium, firefox or webkit.
async function launch(name) {
  const engine = name === 'webkit' ? new WebDriverEngine(name) : new PuppeteerEngine(name);
  try { await engine.start(); } catch (e) { await engine.stop(); throw e; }
  return engine;
}
// Opens the page at `query` on the site at `base`: its viewport, and `hooks` ({keep, keepSound})
// where the test reads the log or kept pictures, or counts timers.
async function open(engine, base, query, { viewport = { width: 960, height: 720 }, hooks = null } = {}) {
  const hookedUrl = hooks && `${base}${HOOKED}${Buffer.from(JSON.stringify(hooks)).toString('base64url')}/index.html?${query}`;
  const page = await engine.open(`${base}/index.html?${query}`, { viewport, hooks }, hookedUrl);
  return page;
}
// Where the console stands, for a wait that failed: its state and frame, and whether the page
// is shown (a hidden page's timers are slowed, and a replay on virtual time with them).
const standing = (page) => page.evaluate(() => window.voltwing &&
  { state: voltwing.state, frame: voltwing.frame, done: voltwing.done, page: document.visibilityState })
  .then(JSON.stringify, (e) => `no answer (${e.message})`);
// Waits until fn(arg), evaluated in the page, is true; fails naming what it waited for and
// where the console stood, so a page that stopped tells itself apart from a driver that did.
// With `still` (ms), fails as soon as the console's frame has not moved for that long.
async function until(page, fn, arg, timeout = 30000, still = 0) {
  const end = Date.now() + timeout;
  let frame = -1, movedAt = Date.now();
  for (;;) {
    const v = await page.evaluate(fn, arg);
    if (v) return v;
    if (still) {
      const now = await page.evaluate(() => window.voltwing ? voltwing.frame : -1);
      if (now !== frame) { frame = now; movedAt = Date.now(); }
      if (Date.now() - movedAt > still) throw new Error(`the console stopped at frame ${frame} for ${still} ms, waiting for ${fn}: ${await standing(page)}`);
    }
    if (Date.now() > end) throw new Error(`waited ${timeout} ms for ${fn}: the console ${await standing(page)}`);
    await sleep(20);
  }
}
// What the hooks gathered: the console log, the warnings, the timers set.
const gathered = (page) => page.evaluate(() => window.voltwingTest);

module.exports = { launch, open, until, sleep, gathered, hookedHtml, hookedConfig };
