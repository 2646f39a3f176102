// SPDX-License-Identifier: MIT
// The page as sent and kept: its size, the manifest, the service worker's cache and a visit with no network.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const {
  SITE, CLOCK, FLIGHT_FRAME, env, asked, browserWithoutSimd, open, until, eventually, start, setup,
} = require('./harness');

setup();

test('the page is small: at most 600 KB gzipped; its first picture after navigation (median of 5 loads)', async () => {
  // Both copies are beside every file and hold it exactly; a server sends the brotli one to
  // the browsers that take it (all current ones), else the gzip one.
  const FILES = ['index.html', 'index.js', 'index.wasm', 'index.data', 'audio_worklet.js', 'favicon.ico',
                 ...fs.readdirSync(SITE).filter((f) => /^page_.*\.js$/.test(f))];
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
  // Every server can send gzip: the budget holds with it alone. (The program for browsers
  // without WebAssembly SIMD is sent to them in place of index.js and index.wasm.)
  assert.ok(gzipOnly <= 600000, `the page is ${gzipOnly} bytes gzipped (${JSON.stringify(sizes)})`);
  const gz = (f) => fs.statSync(path.join(SITE, f + '.gz')).size;
  const portable = gzipOnly - gz('index.js') - gz('index.wasm') + gz('index-portable.js') + gz('index-portable.wasm');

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
  console.log(`web: page ${gzipOnly} bytes gzipped (${portable} without WebAssembly SIMD, ` +
              `index-portable.wasm ${gz('index-portable.wasm')}), ${sent} with brotli where there is a copy; first picture ` +
              `${median(first).toFixed(0)} ms after the start key, frame ${FLIGHT_FRAME} ${median(flight).toFixed(0)} ms ` +
              `(medians of 5 loads: ${first.map((x) => x.toFixed(0)).join(', ')})`);
});

// No network: the page, its sound worklet and the game come from the cache.
async function playsOffline(context, page, warnings) {
  await context.setOffline(true);
  await page.reload();
  await start(page);
  await until(page, (f) => voltwing.frame >= f, FLIGHT_FRAME + 2, 15000);
  assert.ok((await page.evaluate(() => voltwing.regionStats(0, 0, 64, 40))).bright > 30, 'no ship offline');
  await context.setOffline(false);
  assert.deepEqual(warnings.filter((w) => /error|offline/i.test(w)), []);
  await context.close();
}

test('offline and installable: a manifest with its icons, a service worker of this build; the second visit starts with no network', async () => {
  const context = await env.browser.newContext({ viewport: { width: 960, height: 720 } });
  // A cache an older build left behind, made on the site before this build's worker comes.
  const old = await context.newPage();
  await old.goto(`${env.base}/tests/whole_loop.txt`);
  await old.evaluate(() => caches.open('voltwing-0123456789abcdef').then((c) => c.put('index.html', new Response('old'))));
  await old.close();

  asked.length = 0;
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
  for (const f of ['index.html', 'index.js', 'index.wasm', 'index.data', 'audio_worklet.js', 'page_input.js'])
    assert.ok(cached.files.includes(f), `${f} is not cached (${cached.files})`);
  // The program for browsers without WebAssembly SIMD is neither kept nor fetched here.
  assert.deepEqual(cached.files.filter((f) => /portable/.test(f)), []);
  assert.deepEqual(asked.filter((f) => /portable/.test(f)), []);
  // The worker names this build: the hash the build wrote.
  const sw = fs.readFileSync(path.join(SITE, 'service_worker.js'), 'utf8');
  assert.ok(new RegExp(`["']${cached.keys[0].slice('voltwing-'.length)}["']`).test(sw), 'the worker names another build');

  await playsOffline(context, page, warnings);
});

test('without WebAssembly SIMD the offline copy keeps the portable program, not the page\'s own; it plays with no network', async () => {
  const context = await (await browserWithoutSimd()).newContext({ viewport: { width: 960, height: 720 } });
  asked.length = 0;
  const { page, warnings } = await open(`clock=${CLOCK}`, null, false, context);
  await until(page, () => navigator.serviceWorker.controller !== null, null, 30000);
  const cached = await page.evaluate(async () => {
    const keys = await caches.keys();
    return (await (await caches.open(keys[0])).keys()).map((r) => new URL(r.url).pathname.slice(1));
  });
  for (const f of ['index-portable.js', 'index-portable.wasm', 'index.data', 'index.html'])
    assert.ok(cached.includes(f), `${f} is not cached (${cached})`);
  assert.deepEqual(cached.filter((f) => f === 'index.js' || f === 'index.wasm'), []);
  assert.deepEqual(asked.filter((f) => f === '/index.js' || f === '/index.wasm'), []);
  await playsOffline(context, page, warnings);
});

// ---- publishing and healing ----
const sha256 = (buf) => crypto.createHash('sha256').update(buf).digest('hex');
// A site as the server publishes it: the build's files (no compressed copies) in a folder of
// their own.
function siteCopy(from) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'voltwing-site-'));
  for (const f of fs.readdirSync(from)) if (!/\.(gz|br)$/.test(f)) fs.copyFileSync(path.join(from, f), path.join(dir, f));
  return dir;
}
// Another build of the page: its index.html marked, and a worker with that file's hash and a
// version of its own, as scripts/web would write them.
function nextBuild(from) {
  const dir = siteCopy(from);
  const html = fs.readFileSync(path.join(dir, 'index.html'));
  const marked = Buffer.from(html.toString().replace('</head>', '<meta name="voltwing-test-build" content="next">\n</head>'));
  fs.writeFileSync(path.join(dir, 'index.html'), marked);
  const sw = fs.readFileSync(path.join(dir, 'service_worker.js'), 'utf8');
  const version = sw.match(/["']([0-9a-f]{16})["']/)[1];
  fs.writeFileSync(path.join(dir, 'service_worker.js'),
                   sw.split(sha256(html)).join(sha256(marked)).split(version).join('feedfacefeedface'));
  return dir;
}
// The site's caches as the page sees them: each cache's name and, per file, its hash.
const cachesOf = (page) => page.evaluate(async () => {
  const out = {};
  for (const k of await caches.keys()) {
    const c = await caches.open(k);
    out[k] = {};
    for (const r of await c.keys()) {
      const body = await (await c.match(r)).arrayBuffer();
      const d = new Uint8Array(await crypto.subtle.digest('SHA-256', body));
      out[k][new URL(r.url).pathname.slice(1)] = Array.from(d, (b) => b.toString(16).padStart(2, '0')).join('');
    }
  }
  return out;
});
// Every file a cache holds is the one that folder publishes.
function sameAs(cache, dir) {
  return Object.entries(cache).every(([f, h]) => h === sha256(fs.readFileSync(path.join(dir, f))));
}

test('publishing: a build half published is never kept; once whole, the visitor moves to it, never a mix', async () => {
  const old = siteCopy(SITE), next = nextBuild(SITE);
  const half = siteCopy(old);
  fs.copyFileSync(path.join(next, 'service_worker.js'), path.join(half, 'service_worker.js'));
  env.site = old;
  const context = await env.browser.newContext({ viewport: { width: 960, height: 720 } });
  try {
    const { page, warnings } = await open(`clock=${CLOCK}`, null, false, context);
    await until(page, () => navigator.serviceWorker.controller !== null, null, 30000);
    const marked = () => page.evaluate(() => !!document.querySelector('meta[name=voltwing-test-build]'));
    const update = () => page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()).then(() => 'ok', (e) => e.message));
    // The new worker with the old index.html: it finds a file that is not its build's and
    // keeps nothing; the old build plays on.
    env.site = half;
    await update();
    // Its install over before anything is published next: an update asked for while it still
    // runs finds the same worker script and is dropped, and nothing would install the whole build.
    await eventually(page, () => navigator.serviceWorker.getRegistration().then((r) => !r.installing && !r.waiting));
    await page.reload();
    await start(page);
    let held = await cachesOf(page);
    assert.deepEqual(Object.keys(held).length, 1, `caches: ${Object.keys(held)}`);
    assert.ok(!Object.keys(held)[0].endsWith('feedfacefeedface'), 'the half-published build was kept');
    assert.ok(sameAs(Object.values(held)[0], old), 'the cache holds a mix of builds');
    assert.equal(await marked(), false);
    // All of it published: the next visit runs the new build, whole.
    env.site = next;
    await update();
    // (Taken over: the old build's cache gone, the page's worker the new one.)
    await eventually(page, () => navigator.serviceWorker.getRegistration().then((r) => r.active && r.active.state === 'activated' &&
      r.active === navigator.serviceWorker.controller && r.active.scriptURL && caches.keys()
        .then((k) => k.join() === 'voltwing-feedfacefeedface')));
    await page.reload();
    await until(page, () => window.voltwing && voltwing.state === 'start');
    assert.equal(await marked(), true, 'the visitor is still on the old build');
    held = await cachesOf(page);
    assert.deepEqual(Object.keys(held), ['voltwing-feedfacefeedface']);
    assert.ok(sameAs(held['voltwing-feedfacefeedface'], next), 'the new cache holds a mix of builds');
    // Every file but the worker and the program for browsers without WebAssembly SIMD.
    assert.equal(Object.keys(held['voltwing-feedfacefeedface']).length, fs.readdirSync(next).length - 3);
    await start(page);
    await until(page, (f) => voltwing.frame >= f, FLIGHT_FRAME + 2, 15000);
    assert.deepEqual(warnings.filter((w) => /error/i.test(w)), []);
  } finally {
    env.site = null;
    await context.close();
  }
});

test('a damaged cached index.wasm heals while the server is up; with no network the page says so in words', async () => {
  const context = await env.browser.newContext({ viewport: { width: 960, height: 720 } });
  const { page, warnings } = await open(`clock=${CLOCK}`, null, false, context);
  await until(page, () => navigator.serviceWorker.controller !== null, null, 30000);
  const wasm = fs.readFileSync(path.join(SITE, 'index.wasm'));
  // The cached program cut to a tenth, as a full disk or a killed browser may leave it.
  const damage = () => page.evaluate(async (n) => {
    const name = (await caches.keys()).find((k) => k.startsWith('voltwing-'));
    const c = await caches.open(name);
    const whole = await (await c.match('index.wasm')).arrayBuffer();
    await c.put('index.wasm', new Response(whole.slice(0, n), { headers: { 'Content-Type': 'application/wasm' } }));
  }, wasm.length / 10 | 0);
  const cachedSize = () => page.evaluate(async () => {
    const name = (await caches.keys()).find((k) => k.startsWith('voltwing-'));
    const hit = await (await caches.open(name)).match('index.wasm');
    return hit ? (await hit.arrayBuffer()).byteLength : 0;
  });
  await damage();
  await page.reload();
  await start(page);
  await until(page, (f) => voltwing.frame >= f, FLIGHT_FRAME + 2, 15000);
  await eventually(page, (n) => caches.keys().then(async (k) => {
    const hit = await (await caches.open(k.find((x) => x.startsWith('voltwing-')))).match('index.wasm');
    return hit && (await hit.arrayBuffer()).byteLength === n;
  }), wasm.length, 15000);
  assert.equal(await cachedSize(), wasm.length);
  // Damaged again, and no network: plain words, no browser error.
  await damage();
  await context.setOffline(true);
  await page.reload();
  await start(page);
  await until(page, () => voltwing.done, null, 30000);
  const said = await page.evaluate(() => ({ reason: voltwing.reason, status: document.getElementById('status').textContent }));
  assert.match(said.status, /Go online once more and reload the page/);
  assert.doesNotMatch(said.status, /WebAssembly|CompileError|TypeError|fetch/);
  // Online again, the page starts.
  await context.setOffline(false);
  await page.reload();
  await start(page);
  await until(page, (f) => voltwing.frame >= f, FLIGHT_FRAME + 2, 15000);
  assert.deepEqual(warnings.filter((w) => /page error/i.test(w)), []);
  await context.close();
});
