// SPDX-License-Identifier: MIT
// What the browser tests share: the loopback server, the headless host to compare with, pictures and sound read, the browser, the page opened.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { chromium } = require('playwright-core');

const ROOT = path.resolve(__dirname, '../..');
const BUILD = process.env.BUILD_WEB || path.join(ROOT, 'build-web');
const SITE = path.join(BUILD, 'site');
const NATIVE = process.env.VOLTWING_NATIVE || path.join(BUILD, 'native', 'voltwing');
const ARTEFACTS = process.env.WEB_ARTEFACTS || path.join(BUILD, 'e2e');
const CLOCK = 1700000000;
const LOADING_FRAME = 1, FLIGHT_FRAME = 3;   // the headless host shows these pictures there

// ---- a static server on the loopback, for the page and the test's scripts ----
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.txt': 'text/plain', '.data': 'application/octet-stream', '.ico': 'image/x-icon',
                '.png': 'image/png', '.webmanifest': 'application/manifest+json' };
const served = {};   // scripts the test makes as it goes (/tests/made/NAME), by name
const failed = [];   // every request the server could not answer (a page must ask for nothing missing)
const asked = [];    // every file asked for, in turn (a test empties it to watch a visit)
function serve() {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const name = decodeURIComponent(url.pathname);
    asked.push(name);
    // A server that hangs up: the page must say the fetch failed, and why.
    if (name === '/tests/hang-up') { req.socket.destroy(); return; }
    if (name.startsWith('/tests/made/') && served[path.basename(name)] !== undefined) {
      res.writeHead(200, { 'Content-Type': 'text/plain' }); res.end(served[path.basename(name)]); return;
    }
    const file = name.startsWith('/tests/') ? path.join(__dirname, path.basename(name))
                                            : path.join(env.site || SITE, path.basename(name) || 'index.html');
    fs.readFile(file, (err, buf) => {
      if (err) {
        if (!/missing/.test(name)) failed.push(name);
        res.writeHead(404); res.end(); return;
      }
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
      res.end(buf);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// ---- the headless host's side ----
function runHeadless(args) {
  const r = spawnSync(NATIVE, ['--headless', '--clock', String(CLOCK), ...args],
                      { encoding: 'latin1', maxBuffer: 64 << 20 });
  assert.equal(r.status, 0, `headless host failed: ${r.stderr}`);
  return r.stdout;
}
// The heap address the game prints is the one line that depends on the machine.
function normalise(lines) {
  return lines.map((l) => l.replace(/^Malloc returned .*/, 'Malloc returned <address>'));
}
function logLines(stdout) {
  const lines = stdout.split('\n');
  if (lines[lines.length - 1] === '') lines.pop();
  return lines;
}

// An 8-bit RGB or RGBA PNG (no interlace: as the headless host and the browser write them), to
// raw RGB bytes.
function readPng(file) {
  return decodePng(fs.readFileSync(file));
}
function decodePng(buf) {
  let bpp = 3;
  let at = 8, width = 0, height = 0;
  const idat = [];
  while (at < buf.length) {
    const len = buf.readUInt32BE(at), type = buf.toString('latin1', at + 4, at + 8);
    const body = buf.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0); height = body.readUInt32BE(4);
      assert.equal(body[8], 8, 'bit depth'); assert.ok(body[9] === 2 || body[9] === 6, 'colour type RGB or RGBA');
      bpp = body[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') idat.push(body);
    at += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * bpp, out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const f = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= bpp ? out[y * stride + x - bpp] : 0, b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y > 0 ? out[(y - 1) * stride + x - bpp] : 0;
      let p = line[x];
      if (f === 1) p += a; else if (f === 2) p += b; else if (f === 3) p += (a + b) >> 1;
      else if (f === 4) { const q = a + b - c, pa = Math.abs(q - a), pb = Math.abs(q - b), pc = Math.abs(q - c);
        p += pa <= pb && pa <= pc ? a : pb <= pc ? b : c; }
      out[y * stride + x] = p & 0xff;
    }
  }
  if (bpp === 3) return { width, height, rgb: out };
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0, j = 0; i < out.length; i += 4) { rgb[j++] = out[i]; rgb[j++] = out[i + 1]; rgb[j++] = out[i + 2]; }
  return { width, height, rgb };
}
// The 16-bit samples of a WAV file's data chunk.
function wavSamples(file) {
  const buf = fs.readFileSync(file);
  assert.equal(buf.toString('latin1', 0, 4), 'RIFF');
  for (let at = 12; at + 8 <= buf.length;) {
    const id = buf.toString('latin1', at, at + 4), len = buf.readUInt32LE(at + 4);
    if (id === 'data') return new Int16Array(buf.buffer.slice(buf.byteOffset + at + 8, buf.byteOffset + at + 8 + len));
    at += 8 + len + (len & 1);
  }
  assert.fail(`${file} has no data chunk`);
}
// The page's sound blocks ([frames, FNV-1a hash of the samples], voltwing.soundBlocks) held
// against the WAV file's samples in turn: how many sound frames and blocks matched, and how many
// samples were loud.
function compareSound(blocks, samples) {
  let at = 0, compared = 0, loud = 0;
  for (const [frames, hash] of blocks) {
    if (at + frames * 2 > samples.length) break;
    let h = 0x811c9dc5;
    for (let i = at; i < at + frames * 2; ++i) {
      h = Math.imul(h ^ (samples[i] & 0xffff), 16777619) >>> 0;
      if (Math.abs(samples[i]) > 1000) ++loud;
    }
    assert.equal(hash, h, `the page's sound parts from the headless host's at frame ${at / 2} of the sound`);
    at += frames * 2;
    ++compared;
  }
  return { frames: at / 2, blocks: compared, loud };
}
// A picture for a person to look at when a comparison fails (PPM: any viewer reads it).
function writePpm(file, pic) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, Buffer.concat([Buffer.from(`P6\n${pic.width} ${pic.height}\n255\n`), pic.rgb]));
}
function regionDiff(a, b, [x0, y0, w, h]) {
  let differ = 0;
  for (let y = y0; y < y0 + h; ++y)
    for (let x = x0; x < x0 + w; ++x) {
      const i = (y * a.width + x) * 3;
      if (a.rgb[i] !== b.rgb[i] || a.rgb[i + 1] !== b.rgb[i + 1] || a.rgb[i + 2] !== b.rgb[i + 2]) ++differ;
    }
  return differ;
}

// ---- the browser ----
function onPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const file = path.join(dir, name);
    try { fs.accessSync(file, fs.constants.X_OK); return file; } catch (e) { /* next */ }
  }
  return name;
}
// What setup() opens for a test file: the browser, the server and its address, and the folder
// the server publishes (the build's site unless a test publishes another).
const env = { browser: null, server: null, base: '', site: null, withoutSimd: null };
const FLAGS = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
               '--disable-background-networking', '--disable-component-update', '--disable-sync',
               '--autoplay-policy=no-user-gesture-required'];

// The browser the tests drive: the only part that knows which engine it is.
function launch(extra = []) {
  const args = [...FLAGS, ...extra];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: process.env.CHROMIUM || onPath('chromium'), headless: true, args });
}
// A test file's server and browser, for all of its tests. Each page is in a context of its own
// (its own storage and service worker) unless a test asks for one context across reloads.
function setup() {
  test.before(async () => {
    env.server = await serve();
    env.base = `http://127.0.0.1:${env.server.address().port}`;
    env.browser = await launch();
  });
  test.after(async () => {
    if (env.browser) await env.browser.close();
    if (env.withoutSimd) await (await env.withoutSimd).close();
    if (env.server) env.server.close();
    assert.deepEqual(failed, [], 'the pages asked for files the site does not have');
  });
}

// The same browser without WebAssembly SIMD, as Safari before 16.4: V8 gives WebAssembly SIMD
// only to a CPU with SSE4.1, and is told this one has none. Started on first use, once.
function browserWithoutSimd() {
  if (!env.withoutSimd) env.withoutSimd = launch(['--js-flags=--no-enable-sse4-1']);
  return env.withoutSimd;
}

// Opens the page with address parameters; gathers its console log and warnings. `context`
// (optional) is a browser context to open it in, for a viewport, touch or storage of its own.
async function open(query, keep, keepSound, context) {
  const page = context ? await context.newPage() : await env.browser.newPage({ viewport: { width: 960, height: 720 } });
  const log = [], warnings = [];
  page.on('console', (m) => (m.type() === 'log' ? log : warnings).push(m.text()));
  page.on('pageerror', (e) => warnings.push('page error: ' + e.message));
  if (keep) await page.addInitScript((frames) => { window.voltwingKeep = frames; }, keep);
  if (keepSound) await page.addInitScript(() => { window.voltwingKeepSound = true; });
  // The deprecated main-thread sound node must not come back.
  await page.addInitScript(() => {
    const AC = window.AudioContext;
    if (!AC) return;
    const old = AC.prototype.createScriptProcessor;
    AC.prototype.createScriptProcessor = function (...args) { window.usedScriptProcessor = true; return old.apply(this, args); };
  });
  const started = Date.now();
  await page.goto(`${env.base}/index.html?${query}`);
  return { page, log, warnings, started };
}
const until = (page, fn, arg, timeout = 30000) =>
  page.waitForFunction(fn, arg, { timeout, polling: 10 });
// The same for a condition the page answers by a promise (waitForFunction takes a promise for true).
async function eventually(page, fn, arg, timeout = 30000) {
  const end = Date.now() + timeout;
  for (;;) {
    if (await page.evaluate(fn, arg)) return;
    if (Date.now() > end) throw new Error(`timed out after ${timeout} ms waiting for ${fn}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}
// An interactive run waits on its start card for a first key.
async function start(page, key = 'Enter') {
  await until(page, () => window.voltwing && voltwing.state === 'start');
  await page.keyboard.press(key);
  await until(page, () => voltwing.state === 'running' || voltwing.done);
}


// The viewports a class meets, with touch where the device has it.
const DEVICES = {
  tablet: { viewport: { width: 1024, height: 768 }, hasTouch: true, isMobile: true },
  'phone upright': { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true },
  'phone sideways': { viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true },
  laptop: { viewport: { width: 1366, height: 768 } },
};
const LABELS = ['Up', 'Down', 'Left', 'Right', 'Cross', 'Triangle', 'Start', 'Select', 'Pause'];
// Touch points by CDP, as a touch screen sends them: [{x, y, id}] or [] to lift every finger.
async function touches(cdp, type, points) {
  await cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map((p) => ({ x: p.x, y: p.y, id: p.id })) });
}
const centre = (r) => ({ x: r.x + r.width / 2, y: r.y + r.height / 2 });
// The pad's recorded states as a list of button sets after `from` lines.
const recordedStates = (text) => text.split('\n').filter((l) => /^\d+( |$)/.test(l) && !/ end$/.test(l))
  .map((l) => l.split(' ').slice(1).filter((w) => !w.includes('=')).sort().join(' '));


module.exports = {
  ROOT, BUILD, SITE, NATIVE, ARTEFACTS, CLOCK, LOADING_FRAME, FLIGHT_FRAME, env, served, asked, setup,
  runHeadless, normalise, logLines, readPng, decodePng, wavSamples, compareSound, writePpm, regionDiff,
  browserWithoutSimd, open, until, eventually, start, DEVICES, LABELS, touches, centre, recordedStates,
};
