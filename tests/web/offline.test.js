// SPDX-License-Identifier: MIT
// The page as sent and kept: its size, the manifest, the service worker's cache and a visit with no network.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const {
  SITE, CLOCK, FLIGHT_FRAME, env, open, until, start, setup,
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

test('offline and installable: a manifest with its icons, a service worker of this build; the second visit starts with no network', async () => {
  const context = await env.browser.newContext({ viewport: { width: 960, height: 720 } });
  // A cache an older build left behind, made on the site before this build's worker comes.
  const old = await context.newPage();
  await old.goto(`${env.base}/tests/whole_loop.txt`);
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
  for (const f of ['index.html', 'index.js', 'index.wasm', 'index.data', 'audio_worklet.js', 'page_input.js'])
    assert.ok(cached.files.includes(f), `${f} is not cached (${cached.files})`);
  // The worker names this build: the hash the build wrote.
  const sw = fs.readFileSync(path.join(SITE, 'service_worker.js'), 'utf8');
  assert.ok(new RegExp(`["']${cached.keys[0].slice('voltwing-'.length)}["']`).test(sw), 'the worker names another build');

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
