// SPDX-License-Identifier: MIT
// End-to-end test of the browser build in headless Chromium: pictures, keys, sound, the log.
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
                '.txt': 'text/plain', '.data': 'application/octet-stream', '.ico': 'image/x-icon' };
const failed = [];   // every request the server could not answer (a page must ask for nothing missing)
function serve() {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const name = decodeURIComponent(url.pathname);
    const file = name.startsWith('/tests/') ? path.join(__dirname, path.basename(name))
                                            : path.join(SITE, path.basename(name) || 'index.html');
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
let browser, server, base;
const FLAGS = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
               '--disable-background-networking', '--disable-component-update', '--disable-sync',
               '--autoplay-policy=no-user-gesture-required'];

test.before(async () => {
  server = await serve();
  base = `http://127.0.0.1:${server.address().port}`;
  const args = [...FLAGS];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'voltwing-chromium-'));
  browser = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM || onPath('chromium'), headless: true, args,
    viewport: { width: 960, height: 720 },
  });
});
test.after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  assert.deepEqual(failed, [], 'the pages asked for files the site does not have');
});

// Opens the page with address parameters; gathers its console log and warnings.
async function open(query, keep, keepSound) {
  const page = await browser.newPage();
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
  await page.goto(`${base}/index.html?${query}`);
  return { page, log, warnings, started };
}
const until = (page, fn, arg, timeout = 30000) =>
  page.waitForFunction(fn, arg, { timeout, polling: 10 });

test('a scripted run on virtual time matches the headless host: log, loading and flight pictures', async () => {
  const shots = fs.mkdtempSync(path.join(os.tmpdir(), 'voltwing-shots-'));
  const script = path.join(__dirname, 'whole_loop.txt');
  const wav = path.join(shots, 'sound.wav');
  const expected = logLines(runHeadless(['--input', script, '--frames', '6000', '--wav', wav,
                                         '--shots', `${LOADING_FRAME},${FLIGHT_FRAME}`, '--shot-dir', shots]));
  const { page, log, warnings } = await open(`headless&clock=${CLOCK}&frames=6000&input=/tests/whole_loop.txt`,
                                             [LOADING_FRAME, FLIGHT_FRAME], true);
  await until(page, () => window.voltwing && voltwing.done, null, 120000);
  assert.equal(await page.evaluate(() => voltwing.result), 0, warnings.join('\n'));
  // The whole loop was played: a crash, the repair's resistors, and the quit.
  for (const line of ['RIP Player', 'Generating resistor 0'])
    assert.ok(log.includes(line), `no "${line}" in the page's log`);
  assert.deepEqual(normalise(log), normalise(expected));

  // The console's own pixels, exactly as the headless host drew them.
  const regions = {
    [LOADING_FRAME]: { whole: [0, 0, 640, 448], text: [200, 200, 240, 48] },
    [FLIGHT_FRAME]: { whole: [0, 0, 640, 448], ship: [0, 0, 80, 48], score: [200, 0, 240, 40] },
  };
  for (const frame of [LOADING_FRAME, FLIGHT_FRAME]) {
    const k = await page.evaluate((f) => voltwing.keptRGB(f), frame);
    assert.ok(k, `the page kept no picture of frame ${frame}`);
    const got = { width: k.width, height: k.height, rgb: Buffer.from(k.rgb, 'base64') };
    const want = readPng(path.join(shots, String(frame).padStart(6, '0') + '.png'));
    assert.equal(got.width, want.width); assert.equal(got.height, want.height);
    for (const [name, rect] of Object.entries(regions[frame])) {
      const differ = regionDiff(got, want, rect);
      if (differ) {
        writePpm(path.join(ARTEFACTS, `frame${frame}-page.ppm`), got);
        writePpm(path.join(ARTEFACTS, `frame${frame}-headless.ppm`), want);
      }
      assert.equal(differ, 0, `frame ${frame}, ${name}: ${differ} pixels differ (pictures in ${ARTEFACTS})`);
    }
  }
  // The sound, sample for sample: the page's blocks against the WAV file's samples in turn.
  const blocks = await page.evaluate(() => voltwing.soundBlocks);
  const samples = wavSamples(wav);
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
  // All but the last block or so, and not silence.
  assert.ok(at / 2 > 44100 * 60 && compared >= blocks.length - 2, `only ${at / 2} sound frames compared`);
  assert.ok(loud > 100000, 'the sound compared is silent');

  // The loading screen is not the flight scene: the comparison above is not of two blanks.
  const loading = readPng(path.join(shots, '000001.png')), flight = readPng(path.join(shots, '000003.png'));
  assert.ok(regionDiff(loading, flight, [0, 0, 640, 448]) > 1000);
  await page.close();
});

test('refusals before power-on: a bad script, an option the page does not take, a control character', async () => {
  const cases = [
    { query: 'input=/tests/bad_script.txt', reason: /line 3/ },
    { query: 'input=/tests/missing.txt', reason: /missing\.txt/ },
    { query: 'shots=5', reason: /does not take --shots/ },
    { query: 'frames=many', reason: /frames/ },
    // A newline in a value must not pass for more options.
    { query: 'clock=1%0A--without%0Arom0:PADMAN', reason: /control character in the value of --clock/ },
    { query: 'pad%0A--frames=1', reason: /control character in an option's name/ },
  ];
  for (const c of cases) {
    const { page } = await open(c.query);
    await until(page, () => window.voltwing && voltwing.done);
    const { result, reason } = await page.evaluate(() => ({ result: voltwing.result, reason: voltwing.reason }));
    assert.equal(result, 2, c.query);
    assert.match(reason, c.reason, c.query);
    await page.close();
  }
});

test('the picture at the largest whole scale with square pixels; ?smooth=1; the favicon', async () => {
  const pictureBox = (page) => page.evaluate(() => {
    const c = document.getElementById('screen'), r = c.getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height, rendering: getComputedStyle(c).imageRendering };
  });
  // [viewport, option, shown size]: the keys' line below keeps 20 pixels of the height.
  const cases = [
    [{ width: 960, height: 720 }, '', [640, 448]],
    [{ width: 1400, height: 1000 }, '', [1280, 896]],
    [{ width: 1400, height: 915 }, '', [640, 448]],      // 2x needs 916 pixels of height
    [{ width: 500, height: 400 }, '', [500, 350]],       // smaller than the picture: shrunk to fit
    [{ width: 960, height: 720 }, '&smooth=1', [960, 672]],
  ];
  // The new size has reached the page and its resize handler has run (before the next frames).
  const settle = async (page, viewport) => {
    await until(page, ([vw, vh]) => window.innerWidth === vw && window.innerHeight === vh, [viewport.width, viewport.height]);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  };
  const pages = {};
  for (const [viewport, option, [w, h]] of cases) {
    if (!pages[option]) {
      const { page } = await open(`headless&clock=${CLOCK}&frames=${FLIGHT_FRAME}${option}`, [FLIGHT_FRAME]);
      await until(page, () => window.voltwing && voltwing.done);
      pages[option] = page;
    }
    const page = pages[option];
    await page.setViewportSize(viewport);
    await settle(page, viewport);
    const box = await pictureBox(page);
    const what = `${viewport.width}x${viewport.height}${option}`;
    assert.deepEqual([box.width, box.height], [w, h], what);
    assert.equal(box.rendering, option ? 'auto' : 'pixelated', what);
    assert.equal(box.x, Math.floor((viewport.width - w) / 2), what);
  }
  // At 2x every console pixel is a 2x2 block of its own colour on the screen (the top rows:
  // the ship and the score, clear of the page's closing message).
  const page = pages[''];
  await page.setViewportSize({ width: 1400, height: 1000 });
  await settle(page, { width: 1400, height: 1000 });
  const box = await pictureBox(page);
  const shot = decodePng(await page.screenshot({ clip: { x: box.x, y: box.y, width: 1280, height: 80 } }));
  const k = await page.evaluate((f) => voltwing.keptRGB(f), FLIGHT_FRAME);
  const want = { width: 1280, height: 80, rgb: Buffer.alloc(1280 * 80 * 3) };
  const console_ = Buffer.from(k.rgb, 'base64');
  for (let y = 0; y < 80; ++y)
    for (let x = 0; x < 1280; ++x)
      console_.copy(want.rgb, (y * 1280 + x) * 3, ((y >> 1) * 640 + (x >> 1)) * 3, ((y >> 1) * 640 + (x >> 1)) * 3 + 3);
  const differ = regionDiff(shot, want, [0, 0, 1280, 80]);
  if (differ) { writePpm(path.join(ARTEFACTS, 'scaled-page.ppm'), shot); writePpm(path.join(ARTEFACTS, 'scaled-want.ppm'), want); }
  assert.equal(differ, 0, `${differ} screen pixels are not their console pixel at 2x (pictures in ${ARTEFACTS})`);
  assert.ok(regionDiff(want, { width: 1280, height: 80, rgb: Buffer.alloc(1280 * 80 * 3) }, [0, 0, 1280, 80]) > 1000);

  // The favicon the page names is there and is an icon of the game's PNGs.
  const icon = await page.evaluate(async () => {
    const r = await fetch(document.querySelector('link[rel=icon]').href);
    return { status: r.status, bytes: Array.from(new Uint8Array(await r.arrayBuffer())) };
  });
  assert.equal(icon.status, 200);
  const ico = Buffer.from(icon.bytes);
  assert.equal(ico.readUInt32LE(0), 0x10000, 'not an icon file');
  const sizes = [];
  for (let i = 0; i < ico.readUInt16LE(4); ++i) {
    const entry = 6 + 16 * i, at = ico.readUInt32LE(entry + 12);
    assert.equal(ico.toString('latin1', at + 1, at + 4), 'PNG', `image ${i} is not a PNG`);
    assert.equal(ico.readUInt32BE(at + 16), ico[entry] || 256, `image ${i}'s size`);
    sizes.push(ico[entry]);
  }
  assert.ok(sizes.includes(16) && sizes.includes(32), `icon sizes ${sizes}`);
  for (const p of Object.values(pages)) await p.close();
});

test('the page is small: at most 600 KB gzipped; its first picture after navigation (median of 5 loads)', async () => {
  // Both copies are beside every file and hold it exactly; a server sends the brotli one to
  // the browsers that take it (all current ones), else the gzip one.
  const FILES = ['index.html', 'index.js', 'index.wasm', 'index.data', 'audio_worklet.js', 'favicon.ico'];
  const sizes = {};
  let sent = 0, gzipOnly = 0;
  for (const f of FILES) {
    const size = (ext) => { try { return fs.statSync(path.join(SITE, f + ext)).size; } catch (e) { return 0; } };
    const gz = size('.gz'), br = size('.br');
    assert.ok(gz > 0, `no ${f}.gz beside ${f}`);
    assert.deepEqual(zlib.gunzipSync(fs.readFileSync(path.join(SITE, f + '.gz'))), fs.readFileSync(path.join(SITE, f)), `${f}.gz`);
    if (br) assert.deepEqual(zlib.brotliDecompressSync(fs.readFileSync(path.join(SITE, f + '.br'))), fs.readFileSync(path.join(SITE, f)), `${f}.br`);
    sizes[f] = { raw: fs.statSync(path.join(SITE, f)).size, gz, br };
    sent += br || gz;
    gzipOnly += gz;
  }
  // Every server can send gzip: the budget holds with it alone.
  assert.ok(gzipOnly <= 600000, `the page is ${gzipOnly} bytes gzipped (${JSON.stringify(sizes)})`);

  // Timing is printed, never asserted: a loaded machine says nothing about the page.
  const first = [], flight = [];
  for (let i = 0; i < 5; ++i) {
    const { page } = await open(`clock=${CLOCK}&frames=${FLIGHT_FRAME}`);
    await until(page, () => window.voltwing && voltwing.done);
    const t = await page.evaluate((f) => [voltwing.firstPictureAt, voltwing.frameTimes[f]], FLIGHT_FRAME);
    first.push(t[0]); flight.push(t[1]);
    await page.close();
  }
  const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];
  console.log(`web: page ${gzipOnly} bytes gzipped, ${sent} with brotli where there is a copy; first picture ` +
              `${median(first).toFixed(0)} ms after navigation, frame ${FLIGHT_FRAME} ${median(flight).toFixed(0)} ms ` +
              `(medians of 5 loads: ${first.map((x) => x.toFixed(0)).join(', ')})`);
});

test('a gamepad in the standard layout: the south button fires, the left stick steers', async () => {
  const page = await browser.newPage();
  // The Gamepad API of a page with one pad plugged in, which the test moves.
  await page.addInitScript(() => {
    const pad = { connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
                  buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
    window.fakePad = pad;
    navigator.getGamepads = () => [pad, null, null, null];
  });
  await page.goto(`${base}/index.html?clock=${CLOCK}`);
  await until(page, (f) => window.voltwing && voltwing.frame >= f, FLIGHT_FRAME + 2);
  await page.evaluate(() => { fakePad.buttons[0].pressed = true; });
  await until(page, () => voltwing.regionStats(80, 0, 400, 40).bright > 10, null, 5000);
  await page.evaluate(() => { fakePad.buttons[0].pressed = false; fakePad.axes[1] = 1; });
  await until(page, () => voltwing.regionStats(0, 0, 64, 40).bright < 5 &&
                          voltwing.regionStats(0, 120, 64, 328).bright > 30, null, 5000);
  await page.close();
});

test('the keyboard plays the whole loop in real time, with sound, at the console rate', async () => {
  // The same script in real time, beside it: pacing must not change what the game does.
  const expected = logLines(runHeadless(['--input', path.join(__dirname, 'whole_loop.txt'), '--frames', '6000']));
  const scripted = await open(`clock=${CLOCK}&frames=6000&input=/tests/whole_loop.txt`);
  const scriptedDone = until(scripted.page, () => window.voltwing && voltwing.done, null, 150000);

  const { page, log, warnings } = await open(`clock=${CLOCK}`);
  await until(page, (f) => window.voltwing && voltwing.frame >= f, FLIGHT_FRAME + 2);
  fs.mkdirSync(ARTEFACTS, { recursive: true });
  await page.screenshot({ path: path.join(ARTEFACTS, 'flight.png') });
  const firstFlight = await page.evaluate((f) => voltwing.frameTimes[f], FLIGHT_FRAME);
  const stats = (x, y, w, h) => page.evaluate((r) => voltwing.regionStats(...r), [x, y, w, h]);

  // Fire: a bullet leaves the ship, which sits in the top-left corner.
  assert.ok((await stats(0, 0, 64, 40)).bright > 30, 'no ship in the top-left corner');
  await page.keyboard.down('Space');
  await until(page, () => voltwing.regionStats(80, 0, 400, 40).bright > 10, null, 5000);
  await page.keyboard.up('Space');

  // Down moves the ship: the corner empties and the ship is further down the left side.
  await page.keyboard.down('ArrowDown');
  await until(page, () => voltwing.regionStats(0, 0, 64, 40).bright < 5 &&
                          voltwing.regionStats(0, 120, 64, 328).bright > 30, null, 5000);
  // Held down at the bottom the ship meets the gears.
  const crash = Date.now();
  await new Promise((resolve) => {
    const t = setInterval(() => { if (log.includes('RIP Player') || Date.now() - crash > 60000) { clearInterval(t); resolve(); } }, 50);
  });
  await page.keyboard.up('ArrowDown');
  assert.ok(log.includes('RIP Player'), 'the ship never crashed');

  // The ship falls, the explanation comes up, and Start (Enter) opens the repair bench, which
  // is green. Start does nothing in flight or during the fall, so it is pressed until then.
  const bench = () => page.evaluate(() => { const s = voltwing.regionStats(20, 200, 100, 100); return s.mean[1] > s.mean[0] + 40; });
  const fallen = Date.now();
  while (!(await bench()) && Date.now() - fallen < 30000)
    await page.keyboard.press('Enter', { delay: 100 });
  assert.ok(await bench(), 'Start never opened the repair bench');
  await page.screenshot({ path: path.join(ARTEFACTS, 'repair.png') });

  // The console's rate, measured over the repair's countdown.
  const rate0 = await page.evaluate(() => [voltwing.frame, performance.now()]);
  await new Promise((r) => setTimeout(r, 5000));
  const rate1 = await page.evaluate(() => [voltwing.frame, performance.now()]);
  const fps = (rate1[0] - rate0[0]) / ((rate1[1] - rate0[1]) / 1000);
  assert.ok(Math.abs(fps - 59.94) < 2, `the page ran at ${fps.toFixed(2)} frames a second`);

  // Sound: the mix reaches the output, music and effects alike.
  let level = 0;
  for (let i = 0; i < 20 && level < 0.002; ++i) {
    level = Math.max(level, await page.evaluate(() => voltwing.audioLevel()));
    await new Promise((r) => setTimeout(r, 50));
  }
  const audio = await page.evaluate(() => ({ state: voltwing.audioState(), scriptProcessor: !!window.usedScriptProcessor,
                                               ...voltwing.stats }));
  assert.equal(audio.state, 'running');
  // What was played is the worklet's own count, on the audio thread.
  assert.equal(audio.path, 'worklet');
  assert.equal(audio.scriptProcessor, false, 'the page made a ScriptProcessorNode');
  assert.ok(audio.pushedPeak > 100, `the console's mix is silent (peak ${audio.pushedPeak})`);
  assert.ok(audio.played > 44100 && audio.playedPeak > 0.003, 'nothing non-silent was played');
  assert.ok(level > 0.002, `the output tap hears nothing (level ${level})`);

  // The countdown runs out: the game-over screen (dark again); Triangle quits.
  await until(page, () => { const s = voltwing.regionStats(20, 200, 100, 100); return s.mean[1] < 40; }, null, 90000);
  await page.screenshot({ path: path.join(ARTEFACTS, 'game-over.png') });
  await page.keyboard.press('KeyI', { delay: 120 });
  await until(page, () => voltwing.done, null, 10000);
  assert.equal(await page.evaluate(() => voltwing.result), 0, warnings.join('\n'));

  await scriptedDone;
  assert.deepEqual(normalise(scripted.log), normalise(expected), 'the real-time scripted run logged otherwise');

  const sizes = Object.fromEntries(['index.html', 'index.js', 'index.wasm', 'index.data']
    .map((f) => [f, fs.statSync(path.join(SITE, f)).size]));
  console.log(`web: page files ${JSON.stringify(sizes)}; first flight frame ${firstFlight.toFixed(0)} ms ` +
              `after navigation; ${fps.toFixed(2)} frames/s; audio ${JSON.stringify(audio)}`);
  await scripted.page.close();
  await page.close();
});

// ---- colour assist: how far apart the digit colours look through each deficiency ----
// Full-severity dichromacy (Machado, Oliveira and Fernandes 2009) on linear-light RGB, then
// CIE L*a*b* (D65) and the 1976 difference.
const DICHROMACY = {
  none: [[1, 0, 0], [0, 1, 0], [0, 0, 1]],
  protan: [[0.152286, 1.052583, -0.204868], [0.114503, 0.786281, 0.099216], [-0.003882, -0.048116, 1.051998]],
  deutan: [[0.367322, 0.860646, -0.227968], [0.280085, 0.672501, 0.047413], [-0.011820, 0.042940, 0.968881]],
  tritan: [[1.255528, -0.076749, -0.178779], [-0.078411, 0.930809, 0.147602], [0.004733, 0.691367, 0.303900]],
};
function seenLab(rgb, kind) {
  const lin = rgb.map((c) => { c /= 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; });
  const s = DICHROMACY[kind].map((row) => Math.min(1, Math.max(0, row[0] * lin[0] + row[1] * lin[1] + row[2] * lin[2])));
  const X = 0.4124564 * s[0] + 0.3575761 * s[1] + 0.1804375 * s[2];
  const Y = 0.2126729 * s[0] + 0.7151522 * s[1] + 0.0721750 * s[2];
  const Z = 0.0193339 * s[0] + 0.1191920 * s[1] + 0.9503041 * s[2];
  const f = (t) => (t > 216 / 24389 ? Math.cbrt(t) : (24389 / 27 * t + 16) / 116);
  const fx = f(X / 0.95047), fy = f(Y), fz = f(Z / 1.08883);
  return [116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)];
}
function closestDigits(colours, kind) {
  const labs = colours.map((c) => seenLab(c, kind));
  let best = Infinity;
  for (let i = 0; i < labs.length; ++i)
    for (let j = i + 1; j < labs.length; ++j)
      best = Math.min(best, Math.hypot(labs[i][0] - labs[j][0], labs[i][1] - labs[j][1], labs[i][2] - labs[j][2]));
  return best;
}
// The legend's rows for the digits 0 to 9, sampled left of their text.
const DIGIT_ROW_TOPS = [26, 64, 104, 144, 184, 224, 264, 304, 344, 384];
const REPAIR_FRAME = 600;   // of whole_loop.txt: the repair bench, its legend whole

test('colour assist: on the canvas the digit colours are at least 20 apart through each deficiency', async () => {
  const rows = (page) => page.evaluate((tops) => tops.map((t) => voltwing.regionStats(336, t + 2, 40, 6).mean), DIGIT_ROW_TOPS);
  const results = {};
  for (const kind of ['none', 'protan', 'deutan', 'tritan']) {
    const { page, warnings } = await open(`headless&clock=${CLOCK}&frames=${REPAIR_FRAME}&input=/tests/whole_loop.txt` +
                                          `&colour-assist=${kind}`);
    await until(page, () => window.voltwing && voltwing.done, null, 60000);
    assert.equal(await page.evaluate(() => voltwing.result), 0, warnings.join('\n'));
    results[kind] = await rows(page);
    await page.close();
  }
  // Through each deficiency: under 20 as the console draws them, at least 20 with the filter.
  const figures = {};
  for (const kind of ['protan', 'deutan', 'tritan']) {
    figures[kind] = [closestDigits(results.none, kind), closestDigits(results[kind], kind)];
    assert.ok(figures[kind][0] < 20, `${kind}: the unfiltered legend is already ${figures[kind][0].toFixed(1)} apart`);
    assert.ok(figures[kind][1] >= 20, `${kind}: the filtered legend's closest digits are ${figures[kind][1].toFixed(1)} apart`);
  }
  console.log(`web: closest digit colours, unfiltered / filtered: ${JSON.stringify(figures)}`);
});

test('colour assist: F3 switches the filter on the page and names it in a note', async () => {
  const { page, warnings } = await open(`clock=${CLOCK}`);
  await until(page, () => window.voltwing && voltwing.firstPictureAt > 0);
  await page.keyboard.press('F3');
  await until(page, () => !document.getElementById('note').hidden, null, 5000);
  assert.match(await page.evaluate(() => document.getElementById('note').textContent), /protan/);
  await page.keyboard.press('F3');
  await until(page, () => /deutan/.test(document.getElementById('note').textContent), null, 5000);
  await page.close();
  assert.deepEqual(warnings.filter((w) => /error/i.test(w)), []);
});
