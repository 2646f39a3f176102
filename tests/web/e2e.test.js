// SPDX-License-Identifier: MIT
// End-to-end test of the browser build in headless Chromium: pictures, keys, touch, sound, the log, pause, settings, offline.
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
function serve() {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const name = decodeURIComponent(url.pathname);
    // A server that hangs up: the page must say the fetch failed, and why.
    if (name === '/tests/hang-up') { req.socket.destroy(); return; }
    if (name.startsWith('/tests/made/') && served[path.basename(name)] !== undefined) {
      res.writeHead(200, { 'Content-Type': 'text/plain' }); res.end(served[path.basename(name)]); return;
    }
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
  // Each page in a context of its own (its own storage and service worker) unless a test asks
  // for one context across reloads.
  browser = await chromium.launch({ executablePath: process.env.CHROMIUM || onPath('chromium'), headless: true, args });
});
test.after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  assert.deepEqual(failed, [], 'the pages asked for files the site does not have');
});

// Opens the page with address parameters; gathers its console log and warnings. `context`
// (optional) is a browser context to open it in, for a viewport, touch or storage of its own.
async function open(query, keep, keepSound, context) {
  const page = context ? await context.newPage() : await browser.newPage({ viewport: { width: 960, height: 720 } });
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
// An interactive run waits on its start card for a first key.
async function start(page, key = 'Enter') {
  await until(page, () => window.voltwing && voltwing.state === 'start');
  await page.keyboard.press(key);
  await until(page, () => voltwing.state === 'running' || voltwing.done);
}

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

test('practice: a practice recording replays as headless does, and the summary card is on the canvas only', async () => {
  const clock = 1700000309, over = 2884;   // tests/e2e/scripts/practice.txt: the game over from 2884
  served['practice.txt'] = fs.readFileSync(path.join(ROOT, 'tests/e2e/scripts/practice.txt'), 'utf8');
  const shots = fs.mkdtempSync(path.join(os.tmpdir(), 'voltwing-practice-'));
  // Stopped while the game-over screen, and so the card, is up.
  const expected = logLines(runHeadless(['--clock', String(clock), '--input', path.join(ROOT, 'tests/e2e/scripts/practice.txt'),
                                         '--frames', '2950', '--shots', String(over + 10), '--shot-dir', shots]));
  const { page, log, warnings } = await open(`headless&clock=${clock}&frames=2950&input=/tests/made/practice.txt`, [over + 10]);
  await until(page, () => window.voltwing && voltwing.done, null, 120000);
  assert.equal(await page.evaluate(() => voltwing.result), 0, warnings.join('\n'));
  assert.ok(!log.includes('RIP Player'), 'a practice crashed');
  assert.deepEqual(normalise(log), normalise(expected));
  const k = await page.evaluate((f) => voltwing.keptRGB(f), over + 10);
  const want = readPng(path.join(shots, String(over + 10).padStart(6, '0') + '.png'));
  assert.equal(regionDiff({ width: k.width, height: k.height, rgb: Buffer.from(k.rgb, 'base64') }, want, [0, 0, 640, 448]), 0,
               'the console\'s picture of the game over is not the headless one');
  // The card the host sent, and its yellow title drawn over the page's copy.
  const card = await page.evaluate(() => voltwing.summaryShown);
  assert.ok(card && card[0] === 'What was learnt (practice)' && card.includes('10 Ohm    Brown Black Black') &&
            card.includes('Wrong checks: 1'), JSON.stringify(card));
  const yellow = await page.evaluate(() => {
    const c = document.getElementById('screen'), k = c.width / 640;
    const d = c.getContext('2d').getImageData(96 * k, 130 * k, 300 * k, 20 * k).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) n += d[i] > 200 && d[i + 1] > 170 && d[i + 2] < 140;
    return n;
  });
  assert.ok(yellow > 40, `the card's title is not on the canvas (${yellow} yellow pixels)`);
  await page.close();
});

test('practice: the start card\'s buttons start one and show the last session; a bad ?practice= or stored one is said, and the game starts', async () => {
  const context = await browser.newContext({ viewport: { width: 960, height: 720 } });
  await context.addInitScript(() => {
    if (!sessionStorage.getItem('seeded')) {
      localStorage.setItem('voltwing.settings', JSON.stringify({ practice: 'fast', lastSession: ['What was learnt', 'Wrong checks: 3'] }));
      sessionStorage.setItem('seeded', '1');
    }
  });
  let { page, log, warnings } = await open(`clock=${CLOCK}`, null, false, context);
  await until(page, () => window.voltwing && voltwing.state === 'start');
  assert.ok(warnings.some((w) => /stored practice is not one of off, practice, relaxed/.test(w)), warnings.join('\n'));
  await page.click('#card-last');
  assert.match(await page.evaluate(() => document.getElementById('card-last-session').textContent), /Wrong checks: 3/);
  await page.click('#card-practice');
  await until(page, () => voltwing.frame >= 200);
  assert.ok(log.includes('Generating resistor 0') && !log.includes('RIP Player'), 'the button started no practice');
  assert.match(await page.evaluate(() => voltwing.recording()), /^# recorded by the page\npractice\n/);
  await page.close();
  ({ page, log, warnings } = await open(`headless&clock=${CLOCK}&frames=200&practice=fast`, null, false, context));
  await until(page, () => window.voltwing && voltwing.done, null, 60000);
  assert.ok(warnings.some((w) => /\?practice=fast is not practice, relaxed or off; the game starts as usual/.test(w)), warnings.join('\n'));
  assert.equal(await page.evaluate(() => voltwing.result), 0);
  assert.ok(!log.includes('Generating resistor 0'), 'a bad ?practice= started a practice');
  await page.close();
  await context.close();
});

test('refusals before power-on: a bad script, a script from elsewhere or not there, an option the page does not take, a control character', async () => {
  const port = server.address().port;
  const cases = [
    { query: 'input=/tests/bad_script.txt', reason: /line 3/ },
    // ?input= is a path on the page's own site: no scheme, no host, no way round them.
    ...[`//127.0.0.1:${port}/tests/whole_loop.txt`, `${base}/tests/whole_loop.txt`, '/\\127.0.0.1/tests/whole_loop.txt',
        'javascript:1', 'tests//whole_loop.txt'].map((a) => (
      { query: 'input=' + encodeURIComponent(a), reason: new RegExp('own site only: ' + JSON.stringify(a).replace(/[\\^$.*+?()[\]{}|/]/g, '\\$&') + ' is not a path there') })),
    // A fetch that fails says which address and why.
    { query: 'input=/tests/missing.txt', reason: /controller script "\/tests\/missing\.txt": HTTP 404/ },
    { query: 'input=/tests/hang-up', reason: /controller script "\/tests\/hang-up": network error/ },
    // ... naming a long address in part only.
    { query: 'input=/missing' + 'a'.repeat(4000), reason: /^cannot fetch the controller script "\/missinga{192}…": HTTP 404 .{0,40}$/ },
    { query: 'shots=5', reason: /does not take --shots/ },
    { query: 'frames=many', reason: /frames/ },
    // A newline in a value must not pass for more options.
    { query: 'clock=1%0A--without%0Arom0:PADMAN', reason: /control character in the value of --clock/ },
    { query: 'pad%0A--frames=1', reason: /control character in an option's name/ },
  ];
  for (const c of cases) {
    const { page } = await open(c.query);
    if (!/input=/.test(c.query)) await start(page);
    await until(page, () => window.voltwing && voltwing.done);
    const { result, reason } = await page.evaluate(() => ({ result: voltwing.result, reason: voltwing.reason }));
    assert.equal(result, 2, c.query);
    assert.match(reason, c.reason, c.query);
    await page.close();
  }
});

test('the picture: square whole pixels where they fill 85 %, else a sharp scale; whole only; ?smooth=1; the favicon', async () => {
  const pictureBox = (page) => page.evaluate(() => {
    const c = document.getElementById('screen'), r = c.getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height, rendering: getComputedStyle(c).imageRendering,
             backing: [c.width, c.height] };
  });
  // [viewport, page, shown size, rendering, backing store]: the keys' line below keeps 20
  // pixels of the height. 'whole' is the kept scale mode "whole pixels only".
  const cases = [
    [{ width: 960, height: 720 }, '', [960, 672], 'auto', [960, 672]],       // 1x would fill 67 %
    [{ width: 1400, height: 1000 }, '', [1280, 896], 'pixelated', [640, 448]], // 2x fills 91 %
    [{ width: 1400, height: 915 }, '', [1278, 895], 'auto', [1278, 895]],      // 2x needs 916 pixels of height
    [{ width: 1366, height: 768 }, '', [1068, 748], 'auto', [1068, 748]],      // a Chromebook: all of the height
    [{ width: 500, height: 400 }, '', [500, 350], 'auto', [640, 448]],         // smaller than the picture: shrunk
    [{ width: 1400, height: 915 }, 'whole', [640, 448], 'pixelated', [640, 448]],
    [{ width: 500, height: 400 }, 'whole', [500, 350], 'pixelated', [640, 448]],
    [{ width: 960, height: 720 }, '&smooth=1', [960, 672], 'auto', [640, 448]],
  ];
  // The new size has reached the page and its resize handler has run (before the next frames).
  const settle = async (page, viewport) => {
    await until(page, ([vw, vh]) => window.innerWidth === vw && window.innerHeight === vh, [viewport.width, viewport.height]);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  };
  const pages = {};
  for (const [viewport, option, [w, h], rendering, backing] of cases) {
    if (!pages[option]) {
      const { page } = await open(`headless&clock=${CLOCK}&frames=${FLIGHT_FRAME}${option === 'whole' ? '' : option}`, [FLIGHT_FRAME]);
      if (option === 'whole') {
        await page.evaluate(() => localStorage.setItem('voltwing.settings', JSON.stringify({ scale: 'whole' })));
        await page.reload();
      }
      await until(page, () => window.voltwing && voltwing.done);
      pages[option] = page;
    }
    const page = pages[option];
    await page.setViewportSize(viewport);
    await settle(page, viewport);
    const box = await pictureBox(page);
    const what = `${viewport.width}x${viewport.height} ${option}`;
    assert.deepEqual([box.width, box.height], [w, h], what);
    assert.equal(box.rendering, rendering, what);
    assert.deepEqual(box.backing, backing, what);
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
  const FILES = ['index.html', 'index.js', 'index.wasm', 'index.data', 'page_lesson.js', 'page_settings.js', 'page_layout.js',
                 'page_touch.js', 'audio_worklet.js', 'favicon.ico'];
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

  // Timing is printed, never asserted: a loaded machine says nothing about the page. It is
  // counted from the key on the start card.
  const first = [], flight = [];
  for (let i = 0; i < 5; ++i) {
    const { page } = await open(`clock=${CLOCK}&frames=${FLIGHT_FRAME}`);
    await start(page);
    await until(page, () => window.voltwing && voltwing.done);
    const t = await page.evaluate((f) => [voltwing.firstPictureAt - voltwing.poweredAt, voltwing.frameTimes[f] - voltwing.poweredAt], FLIGHT_FRAME);
    first.push(t[0]); flight.push(t[1]);
    await page.close();
  }
  const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];
  console.log(`web: page ${gzipOnly} bytes gzipped, ${sent} with brotli where there is a copy; first picture ` +
              `${median(first).toFixed(0)} ms after the start key, frame ${FLIGHT_FRAME} ${median(flight).toFixed(0)} ms ` +
              `(medians of 5 loads: ${first.map((x) => x.toFixed(0)).join(', ')})`);
});

test('gamepads: a standard one starts, fires, steers and pauses with Guide; another is refused with a note; plug notes', async () => {
  const page = await browser.newPage({ viewport: { width: 960, height: 720 } });
  const warnings = [];
  page.on('pageerror', (e) => warnings.push('page error: ' + e.message));
  // The Gamepad API of a page with two pads plugged in, which the test moves: one in the
  // standard layout, one not (listed first, so the page must pass it over).
  await page.addInitScript(() => {
    const make = (mapping, id) => ({ id, connected: true, mapping, axes: [0, 0, 0, 0],
                                     buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) });
    const pad = make('standard', 'Test pad (standard)'), odd = make('', 'Odd stick');
    odd.buttons[0].pressed = true; odd.axes[1] = -1;   // held, and never seen
    window.fakePad = pad;
    window.oddPad = odd;
    navigator.getGamepads = () => [odd, pad, null, null];
  });
  await page.goto(`${base}/index.html?clock=${CLOCK}`);
  const noteText = () => page.evaluate(() => document.getElementById('note').textContent);
  // Plugging in says so; the odd pad is named as unreadable.
  await until(page, () => window.voltwing && voltwing.state === 'start');
  await page.evaluate(() => { const e = new Event('gamepadconnected'); e.gamepad = fakePad; window.dispatchEvent(e); });
  assert.match(await noteText(), /^Gamepad: Test pad \(standard\)$/);
  await page.evaluate(() => { const e = new Event('gamepadconnected'); e.gamepad = oddPad; window.dispatchEvent(e); });
  await until(page, () => /Odd stick has no standard layout/.test(document.getElementById('note').textContent));
  // The south button powers the console on from the start card.
  await page.evaluate(() => { fakePad.buttons[0].pressed = true; });
  await until(page, () => voltwing.state === 'running', null, 5000);
  await page.evaluate(() => { fakePad.buttons[0].pressed = false; });
  await until(page, (f) => voltwing.frame >= f, FLIGHT_FRAME + 2);
  await page.evaluate(() => { fakePad.buttons[0].pressed = true; });
  await until(page, () => voltwing.regionStats(80, 0, 400, 40).bright > 10, null, 5000);
  await page.evaluate(() => { fakePad.buttons[0].pressed = false; fakePad.axes[1] = 1; });
  await until(page, () => voltwing.regionStats(0, 0, 64, 40).bright < 5 &&
                          voltwing.regionStats(0, 120, 64, 328).bright > 30, null, 5000);
  await page.evaluate(() => { fakePad.axes[1] = 0; });
  // Guide pauses; pressed again (read by the page's watch while no frame reads the pad) it resumes.
  await page.evaluate(() => { fakePad.buttons[16].pressed = true; });
  await until(page, () => voltwing.state === 'paused', null, 5000);
  await page.evaluate(() => { fakePad.buttons[16].pressed = false; });
  await new Promise((r) => setTimeout(r, 300));
  await page.evaluate(() => { fakePad.buttons[16].pressed = true; });
  await until(page, () => voltwing.state === 'running', null, 5000);
  // Nothing of the odd pad reached the console: no Up from its stick, no Cross held throughout.
  assert.ok(!/ly=0|up/.test(await page.evaluate(() => voltwing.recording())), 'the odd pad drove the console');
  await page.evaluate(() => window.dispatchEvent(new Event('gamepaddisconnected')));
  assert.match(await noteText(), /^Gamepad unplugged: plug it back in or use the keyboard$/);
  assert.deepEqual(warnings, []);
  await page.close();
});

test('the keyboard plays the whole loop in real time, with sound, at the console rate; its recording replays it; Quit, then Play again', async () => {
  // The same script in real time, beside it: pacing must not change what the game does.
  const expected = logLines(runHeadless(['--input', path.join(__dirname, 'whole_loop.txt'), '--frames', '6000']));
  const scripted = await open(`clock=${CLOCK}&frames=6000&input=/tests/whole_loop.txt`);
  const scriptedDone = until(scripted.page, () => window.voltwing && voltwing.done, null, 150000);

  const { page, log, warnings } = await open(`clock=${CLOCK}`);
  await start(page);
  await until(page, (f) => window.voltwing && voltwing.frame >= f, FLIGHT_FRAME + 2);
  fs.mkdirSync(ARTEFACTS, { recursive: true });
  await page.screenshot({ path: path.join(ARTEFACTS, 'flight.png') });
  const firstFlight = await page.evaluate((f) => voltwing.frameTimes[f], FLIGHT_FRAME);
  const stats = (x, y, w, h) => page.evaluate((r) => voltwing.regionStats(...r), [x, y, w, h]);

  // Fire: a bullet leaves the ship, which sits in the top-left corner.
  assert.ok((await stats(0, 0, 64, 40)).bright > 30, 'no ship in the top-left corner');
  // A tap that comes and goes between two reads of the pad is held for one frame, and the
  // recording says so.
  await page.evaluate(() => {
    window.dispatchEvent(new KeyboardEvent('keydown', { code: 'KeyX', key: 'x' }));
    window.dispatchEvent(new KeyboardEvent('keyup', { code: 'KeyX', key: 'x' }));
  });
  await until(page, () => /\n\d+ cross\n\d+\n/.test(voltwing.recording()), null, 5000);
  const [, tapAt, releasedAt] = (await page.evaluate(() => voltwing.recording())).match(/\n(\d+) cross\n(\d+)\n/);
  assert.equal(Number(releasedAt), Number(tapAt) + 1, 'the tap was not held for exactly one frame');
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

  // The recording replays the run exactly on the headless host: the same log.
  const recording = await page.evaluate(() => voltwing.recording());
  const recorded = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'voltwing-rec-')), 'page.txt');
  fs.writeFileSync(recorded, recording);
  assert.deepEqual(normalise(logLines(runHeadless(['--input', recorded]))), normalise(log), 'the recording replays otherwise');

  // Quit leaves a card that powers the console on again in the same page, fresh.
  await until(page, () => voltwing.state === 'ended' && !document.getElementById('card').hidden);
  assert.match(await page.evaluate(() => document.getElementById('card').textContent), /Play again/);
  const firstRun = log.length;
  await page.keyboard.press('Enter');
  await until(page, (f) => voltwing.runs === 2 && voltwing.frame >= f, FLIGHT_FRAME + 2, 10000);
  assert.ok((await stats(0, 0, 64, 40)).bright > 30, 'the second run has no ship in the top-left corner');
  assert.deepEqual(normalise(log.slice(firstRun, firstRun + 10)), normalise(log.slice(0, 10)), 'the second power-on starts otherwise');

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
  await start(page);
  await until(page, () => window.voltwing && voltwing.firstPictureAt > 0);
  await page.keyboard.press('F3');
  await until(page, () => !document.getElementById('note').hidden, null, 5000);
  assert.match(await page.evaluate(() => document.getElementById('note').textContent), /protan/);
  await page.keyboard.press('F3');
  await until(page, () => /deutan/.test(document.getElementById('note').textContent), null, 5000);
  await page.close();
  assert.deepEqual(warnings.filter((w) => /error/i.test(w)), []);
});

test('projector view: the legend\'s brown row lightened on the canvas; F4 switches it and the settings keep it', async () => {
  const { page, warnings } = await open(`headless&clock=${CLOCK}&frames=${REPAIR_FRAME}&input=/tests/whole_loop.txt&projector`);
  await until(page, () => window.voltwing && voltwing.done, null, 60000);
  assert.equal(await page.evaluate(() => voltwing.result), 0, warnings.join('\n'));
  const brown = await page.evaluate((t) => voltwing.regionStats(336, t + 2, 40, 6).mean, DIGIT_ROW_TOPS[1]);
  await page.close();
  // The projector's brown, 4.8:1 under the row's black text (the game's is 102, 50, 52).
  brown.forEach((c, i) => assert.ok(Math.abs(c - [168, 104, 84][i]) < 1, `the brown row is ${brown}`));

  const played = await open(`clock=${CLOCK}`);
  await start(played.page);
  await until(played.page, () => window.voltwing && voltwing.firstPictureAt > 0);
  await played.page.keyboard.press('F4');
  await until(played.page, () => /Projector view: on/.test(document.getElementById('note').textContent), null, 5000);
  await until(played.page, () => JSON.parse(localStorage.getItem('voltwing.settings') || '{}').projector === true, null, 5000);
  await played.page.close();
  assert.deepEqual(played.warnings.filter((w) => /error/i.test(w)), []);
});

// ---- the page around the console: touch, layout, pause, settings, offline ----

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

test('touch controls and layout on a tablet, a phone upright and sideways, and a 1366 x 768 laptop', async () => {
  const figures = {};
  for (const [name, device] of Object.entries(DEVICES)) {
    const context = await browser.newContext(device);
    const { page, warnings } = await open(`clock=${CLOCK}`, null, false, context);
    // The start card: the game's name, what to do, a how-to line.
    await until(page, () => window.voltwing && voltwing.state === 'start');
    const cardText = await page.evaluate(() => document.getElementById('card').textContent);
    assert.match(cardText, /VOLTWING.*Tap, press a key or a button to start/s, name);
    assert.equal(await page.evaluate(() => voltwing.frame), 0, `${name}: the console ran before the start`);
    if (device.hasTouch) await page.touchscreen.tap(200, 200); else await page.keyboard.press('Space');
    await until(page, (f) => voltwing.state === 'running' && voltwing.frame >= f, FLIGHT_FRAME + 2);
    const shot = await page.evaluate((labels) => {
      const rect = (el) => { const r = el.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; };
      const controls = {};
      for (const l of labels) {
        const el = document.querySelector(`#touch [aria-label="${l}"]`);
        controls[l] = el && { ...rect(el), visible: el.offsetParent !== null && !document.getElementById('touch').hidden,
                              touchAction: getComputedStyle(el).touchAction, select: getComputedStyle(el).userSelect };
      }
      return { picture: rect(document.getElementById('screen')), controls, layout: voltwing.layout,
               view: [window.visualViewport.width, window.visualViewport.height],
               scrollWidth: document.documentElement.scrollWidth, bodyTouch: getComputedStyle(document.body).touchAction };
    }, LABELS);
    const [vw, vh] = shot.view, p = shot.picture;
    figures[name] = `${Math.round(p.width)}x${Math.round(p.height)} in ${vw}x${vh}, ${(shot.layout.fill * 100).toFixed(0)} % ` +
                    `(${shot.layout.rendering}${shot.layout.prescale > 1 ? ', prescale ' + shot.layout.prescale : ''}, controls ${shot.layout.controls})`;
    // The whole picture inside the viewport, filling at least 85 % of its limiting side; the
    // page no wider than the screen.
    assert.ok(p.x >= 0 && p.y >= 0 && p.x + p.width <= vw + 0.01 && p.y + p.height <= vh + 0.01, `${name}: ${JSON.stringify(p)}`);
    assert.ok(shot.layout.fill >= 0.85, `${name}: the picture fills ${shot.layout.fill}`);
    assert.ok(shot.scrollWidth <= vw, `${name}: the page is ${shot.scrollWidth} wide`);
    for (const l of LABELS) {
      const c = shot.controls[l];
      assert.ok(c, `${name}: no control named ${l}`);
      assert.equal(c.visible, !!device.hasTouch, `${name}: ${l} shown`);
      if (!device.hasTouch) continue;
      // Thumb-sized, inside the screen, beside or below the picture, never over it here.
      assert.ok(c.width >= 44 && c.height >= 44, `${name}: ${l} is ${c.width}x${c.height}`);
      assert.ok(c.x >= 0 && c.y >= 0 && c.x + c.width <= vw && c.y + c.height <= vh, `${name}: ${l} off the screen`);
      const apart = c.x >= p.x + p.width || c.x + c.width <= p.x || c.y >= p.y + p.height || c.y + c.height <= p.y;
      assert.ok(apart, `${name}: ${l} covers the picture`);
      assert.equal(c.touchAction, 'none', `${name}: ${l} lets the page pan or zoom`);
      assert.equal(c.select, 'none', `${name}: ${l} can be selected`);
    }
    assert.equal(shot.bodyTouch, 'none', name);
    if (device.hasTouch) {
      assert.equal(shot.layout.controls, vw > vh ? 'side' : 'below', name);
      const cdp = await context.newCDPSession(page);
      const at = (label) => centre(shot.controls[label]);
      // Two fingers: Down held on the d-pad and Cross at once; then the finger slides from
      // Down across to Right, and Cross lifts.
      await touches(cdp, 'touchStart', [{ ...at('Down'), id: 1 }]);
      await touches(cdp, 'touchStart', [{ ...at('Down'), id: 1 }, { ...at('Cross'), id: 2 }]);
      await until(page, () => /\n\d+ down cross\n/.test(voltwing.recording()), null, 5000);
      for (let i = 1; i <= 4; ++i) {
        const t = i / 4, a = at('Down'), b = at('Right');
        await touches(cdp, 'touchMove', [{ x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t, id: 1 }, { ...at('Cross'), id: 2 }]);
        await page.waitForTimeout(40);
      }
      await touches(cdp, 'touchEnd', []);
      await until(page, () => /\n\d+\n\d+ end\n$/.test(voltwing.recording()), null, 5000);
      const states = recordedStates(await page.evaluate(() => voltwing.recording()));
      assert.ok(states.includes('cross down'), `${name}: no Down and Cross at once (${states})`);
      assert.ok(states.includes('cross right'), `${name}: the finger slid to Right unseen (${states})`);
      assert.ok(states.indexOf('cross down') < states.indexOf('cross right'), `${name}: ${states}`);
      assert.equal(states[states.length - 1], '', `${name}: a button stayed held (${states})`);
      // A quick tap on Triangle is seen: at least one frame of it.
      await touches(cdp, 'touchStart', [{ ...at('Triangle'), id: 3 }]);
      await touches(cdp, 'touchEnd', []);
      await until(page, () => /\d+ triangle\n/.test(voltwing.recording()), null, 5000);
      // Nothing scrolled or zoomed, and the long-press menu is held back.
      const after = await page.evaluate(() => {
        const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
        document.querySelector('#touch [aria-label="Cross"]').dispatchEvent(e);
        return { scroll: [window.scrollX, window.scrollY], zoom: window.visualViewport.scale, menu: e.defaultPrevented };
      });
      assert.deepEqual(after, { scroll: [0, 0], zoom: 1, menu: true }, name);
      await cdp.detach();
    }
    assert.deepEqual(warnings.filter((w) => /error/i.test(w)), [], name);
    await context.close();
  }
  console.log(`web: the picture per viewport: ${JSON.stringify(figures)}`);
});

test('pause: a hidden tab, the focus lost, P and the touch button stop the console clock and take no timers', async () => {
  const context = await browser.newContext(DEVICES['phone sideways']);
  const page = await context.newPage();
  // Count the timers and frames the page asks for.
  await page.addInitScript(() => {
    window.timerCalls = 0;
    for (const name of ['setTimeout', 'setInterval', 'requestAnimationFrame']) {
      const old = window[name];
      window[name] = function (...args) { ++window.timerCalls; return old.apply(this, args); };
    }
  });
  await page.goto(`${base}/index.html?clock=${CLOCK}`);
  await start(page);
  await until(page, (f) => voltwing.frame >= f, FLIGHT_FRAME + 30);
  const hide = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  const causes = {
    hidden: async () => hide(true),
    focus: async () => page.evaluate(() => window.dispatchEvent(new Event('blur'))),
    key: async () => page.keyboard.press('KeyP'),
    touch: async () => page.touchscreen.tap(...Object.values(await page.evaluate(() => {
      const r = document.querySelector('#touch [aria-label="Pause"]').getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    }))),
  };
  for (const [cause, act] of Object.entries(causes)) {
    await act();
    await until(page, () => voltwing.state === 'paused', null, 5000);
    await page.waitForTimeout(100);   // a frame already on its way
    const before = await page.evaluate(() => ({ frame: voltwing.frame, ms: voltwing.consoleMs, timers: window.timerCalls,
                                                 played: voltwing.stats.played, card: document.getElementById('card').textContent }));
    await page.waitForTimeout(1000);
    const after = await page.evaluate(() => ({ frame: voltwing.frame, ms: voltwing.consoleMs, timers: window.timerCalls,
                                                audio: voltwing.audioState() }));
    assert.equal(after.frame, before.frame, `${cause}: frames went on while paused`);
    assert.equal(after.ms, before.ms, `${cause}: the console's clock ran while paused`);
    assert.equal(after.timers, before.timers, `${cause}: the paused page set timers`);
    assert.notEqual(after.audio, 'running', `${cause}: the sound ran on`);
    // The pause card: the keys in force and how to go on.
    assert.match(before.card, /Paused.*Resume.*Settings/s, cause);
    assert.match(before.card, /Fire.*Space, X, J/s, cause);
    if (cause === 'hidden') await hide(false);
    if (cause === 'touch') await page.click('#card-resume'); else await page.keyboard.press('KeyP');
    await until(page, (f) => voltwing.state === 'running' && voltwing.frame > f + 10, before.frame, 5000);
  }
  assert.deepEqual(await page.evaluate(() => voltwing.pauses), ['hidden', 'focus', 'key', 'key']);
  await context.close();
});

test('settings are kept across a reload: volume, colour assist, scale, a rebound key; damaged ones are ignored with a warning', async () => {
  const context = await browser.newContext({ viewport: { width: 960, height: 720 } });
  let { page, log, warnings } = await open(`clock=${CLOCK}`, null, false, context);
  await start(page);
  await until(page, (f) => voltwing.frame >= f, FLIGHT_FRAME + 2);
  // Volume down twice, with its bar; F3 once (protan).
  await page.keyboard.press('Minus');
  await page.keyboard.press('Minus');
  assert.match(await page.evaluate(() => document.getElementById('volume').textContent), /80 %/);
  await page.keyboard.press('F3');
  await until(page, () => /protan/.test(document.getElementById('note').textContent), null, 5000);
  // Tab moves the focus and is no Select any more; Backspace still is.
  await page.keyboard.down('Tab');
  await page.waitForTimeout(100);
  await page.keyboard.up('Tab');
  assert.ok(!/select/.test(await page.evaluate(() => voltwing.recording())), 'Tab was Select');
  // (The focus may have left the page with it, which pauses: back to the picture and on.)
  await page.focus('#screen');
  if (await page.evaluate(() => voltwing.state === 'paused')) await page.keyboard.press('KeyP');
  await page.keyboard.down('Backspace');
  await until(page, () => /select/.test(voltwing.recording()), null, 5000);
  await page.keyboard.up('Backspace');
  // The settings panel from the pause card, by keyboard: Fire (Cross) moves to KeyM, the
  // scale to whole pixels only.
  await page.keyboard.press('KeyP');
  await until(page, () => voltwing.state === 'paused');
  await page.click('#card-settings');
  await page.focus('[data-rebind="cross"]');
  await page.keyboard.press('Enter');
  await page.keyboard.press('KeyM');
  assert.match(await page.evaluate(() => document.getElementById('set-message').textContent), /M is now cross/);
  // A key the page keeps, and a rebinding that would leave a button with no key, are refused.
  await page.focus('[data-rebind="start"]');
  await page.keyboard.press('Enter');
  await page.keyboard.press('KeyP');
  assert.match(await page.evaluate(() => document.getElementById('set-message').textContent), /KeyP is kept by the page/);
  await page.selectOption('#set-scale', 'whole');
  await page.click('#set-done');
  await page.keyboard.press('KeyP');
  await until(page, () => voltwing.state === 'running');
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('voltwing.settings')));
  assert.deepEqual({ volume: stored.volume, colourAssist: stored.colourAssist, scale: stored.scale, m: stored.keys.KeyM },
                   { volume: 80, colourAssist: 'protan', scale: 'whole', m: 'cross' });
  await page.close();

  // The next visit: all of it in force (the filter from the first frame on).
  ({ page, log, warnings } = await open(`clock=${CLOCK}`, null, false, context));
  await start(page);
  await until(page, (f) => voltwing.frame >= f, FLIGHT_FRAME + 2);
  const kept = await page.evaluate(() => ({ args: voltwing.arguments(), volume: voltwing.settings.volume,
                                             rendering: document.getElementById('screen').style.imageRendering }));
  assert.deepEqual(kept, { args: ['--clock', String(CLOCK), '--colour-assist', 'protan'], volume: 80, rendering: 'pixelated' });
  await page.keyboard.down('KeyM');
  await until(page, () => /\d+ cross/.test(voltwing.recording()), null, 5000);
  await page.keyboard.up('KeyM');
  assert.deepEqual(warnings.filter((w) => /settings|stored/.test(w)), []);
  await page.close();

  // Damaged or foreign values: each is reported and left at its default; the page starts.
  const damaged = [
    ['{"volume": 250, "scale": "huge", "colourAssist": 3, "projector": "yes", "keys": {"KeyM": "fire"}}',
     [/stored volume is not a whole number/, /stored colourAssist is not one of/, /stored projector is not true or false/, /stored scale is not one of/, /stored keys were ignored: KeyM names no console button/]],
    ['{"keys": {"KeyM": "start"}}', [/stored keys were ignored: no key for up/]],
    ['{"keys": {"KeyM": "toString", "Tab": "cross"}}', [/stored keys were ignored: KeyM names no console button/]],
    ['not json {', [/stored settings are damaged/]],
    ['[1, 2]', [/stored settings are damaged \(not a record\)/]],
  ];
  for (const [text, expected] of damaged) {
    ({ page, log, warnings } = await open(`clock=${CLOCK}&frames=${FLIGHT_FRAME}`, null, false, context));
    await page.evaluate((t) => localStorage.setItem('voltwing.settings', t), text);
    await page.reload();
    await start(page);
    await until(page, () => voltwing.done);
    assert.equal(await page.evaluate(() => voltwing.result), 0, text);
    for (const re of expected) assert.ok(warnings.some((w) => re.test(w)), `${text}: no warning ${re} in ${warnings}`);
    const s = await page.evaluate(() => voltwing.settings);
    assert.ok(s.volume >= 0 && s.volume <= 100 && ['sharp', 'whole', 'smooth'].includes(s.scale) && s.keys.Space === 'cross' && s.projector === false, text);
    await page.close();
  }
  // Clearing the site's data resets them.
  ({ page } = await open(`clock=${CLOCK}`, null, false, context));
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await until(page, () => window.voltwing && voltwing.state === 'start');
  assert.deepEqual(await page.evaluate(() => [voltwing.settings.volume, voltwing.settings.scale, voltwing.arguments()]),
                   [100, 'sharp', ['--clock', String(CLOCK)]]);
  await context.close();
});

test('offline and installable: a manifest with its icons, a service worker of this build; the second visit starts with no network', async () => {
  const context = await browser.newContext({ viewport: { width: 960, height: 720 } });
  // A cache an older build left behind, made on the site before this build's worker comes.
  const old = await context.newPage();
  await old.goto(`${base}/tests/whole_loop.txt`);
  await old.evaluate(() => caches.open('voltwing-0123456789abcdef').then((c) => c.put('index.html', new Response('old'))));
  await old.close();

  const { page, warnings } = await open(`clock=${CLOCK}`, null, false, context);
  const manifest = await page.evaluate(async () => {
    const r = await fetch(document.querySelector('link[rel=manifest]').href);
    return r.json();
  });
  assert.equal(manifest.name, 'Voltwing');
  assert.ok(manifest.short_name && manifest.start_url && manifest.theme_color && manifest.background_color);
  assert.ok(['standalone', 'fullscreen'].includes(manifest.display));
  for (const size of [192, 512]) {
    const icon = manifest.icons.find((i) => i.sizes === `${size}x${size}`);
    assert.ok(icon, `no ${size} px icon`);
    const png = fs.readFileSync(path.join(SITE, icon.src));
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [size, size], icon.src);
  }
  await until(page, () => navigator.serviceWorker.controller !== null, null, 30000);
  const cached = await page.evaluate(async () => {
    const keys = await caches.keys();
    const c = await caches.open(keys.find((k) => k.startsWith('voltwing-')));
    return { keys, files: (await c.keys()).map((r) => new URL(r.url).pathname.slice(1)).sort() };
  });
  assert.equal(cached.keys.length, 1, `caches: ${cached.keys}`);
  assert.notEqual(cached.keys[0], 'voltwing-0123456789abcdef', 'the old build\'s cache stayed');
  for (const f of ['index.html', 'index.js', 'index.wasm', 'index.data', 'audio_worklet.js', 'page_touch.js'])
    assert.ok(cached.files.includes(f), `${f} is not cached (${cached.files})`);
  // The worker names this build: the hash the build wrote.
  const sw = fs.readFileSync(path.join(SITE, 'service_worker.js'), 'utf8');
  assert.ok(sw.includes(`'${cached.keys[0].slice('voltwing-'.length)}'`));

  // No network: the page, its sound worklet and the game come from the cache.
  await context.setOffline(true);
  await page.reload();
  await start(page);
  await until(page, (f) => voltwing.frame >= f, FLIGHT_FRAME + 2, 15000);
  assert.ok((await page.evaluate(() => voltwing.regionStats(0, 0, 64, 40))).bright > 30, 'no ship offline');
  await context.setOffline(false);
  assert.deepEqual(warnings.filter((w) => /error|offline/i.test(w)), []);
  await context.close();
});
