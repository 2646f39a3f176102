// SPDX-License-Identifier: MIT
// The page in one engine (VOLTWING_ENGINE: chromium, firefox or webkit): start, play, replay, pause, settings, offline.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { launch, open, until, sleep, gathered, hookedHtml, hookedConfig } = require('./driver');
const { SITE, CLOCK, FLIGHT_FRAME, headless, normalise, pngRGB, wavSamples, compareSound, pixelsDiffering } = require('./reference');

const ENGINE = process.env.VOLTWING_ENGINE || 'firefox';
const TESTS = path.resolve(__dirname, '..');

// ---- the site on the loopback, and the test's scripts beside it ----
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.txt': 'text/plain',
                '.png': 'image/png', '.ico': 'image/x-icon', '.webmanifest': 'application/manifest+json' };
const failed = [];   // what the pages asked for that the site does not have
function serve() {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    const file = name.startsWith('/tests/') ? path.join(TESTS, path.basename(name)) : path.join(SITE, path.basename(name) || 'index.html');
    const hooks = hookedConfig(name);
    if (hooks === undefined) { failed.push(name); res.writeHead(400); res.end(); return; }
    fs.readFile(file, (err, buf) => {
      if (err) { failed.push(name); res.writeHead(404); res.end(); return; }
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
      res.end(hooks && path.basename(file) === 'index.html' ? hookedHtml(buf.toString(), hooks) : buf);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}
const address = (server) => `http://127.0.0.1:${server.address().port}`;

let engine, server, base;
test.before(async () => {
  server = await serve();
  base = address(server);
  engine = await launch(ENGINE);
  console.log(`web (${ENGINE}): ${engine.version}`);
});
test.after(async () => {
  if (engine) await engine.stop();
  if (server) { server.close(); server.closeAllConnections(); }
  assert.deepEqual(failed, [], 'the pages asked for files the site does not have');
});

// Opens the page, runs body(page) and closes the page whatever happened (WebKitWebDriver runs
// one session at a time).
async function visit(site, query, options, body) {
  const page = await open(engine, site, query, options);
  try { return await body(page); } finally { await page.close().catch(() => {}); }
}
const errors = async (page) => (await gathered(page)).warnings.filter((w) => /error/i.test(w));
async function powerOn(page) {
  await until(page, () => window.voltwing && voltwing.state === 'start');
  await page.press('Enter');
  await until(page, (f) => voltwing.state === 'running' && voltwing.frame >= f, FLIGHT_FRAME + 2);
}
const shipShown = (page) => page.evaluate(() => voltwing.regionStats(0, 0, 64, 40).bright > 30);

test('the start card, then power-on: the flight is drawn and the sound plays through the worklet', async () => {
  await visit(base, `clock=${CLOCK}`, { hooks: {} }, async (page) => {
    await until(page, () => window.voltwing && voltwing.state === 'start');
    assert.match(await page.evaluate(() => document.getElementById('card').textContent), /VOLTWING.*Tap, press a key or a button to start/s);
    await sleep(300);
    assert.equal(await page.evaluate(() => voltwing.frame), 0, 'the console ran before the start');
    await powerOn(page);
    assert.ok(await shipShown(page), 'no ship in the top-left corner');
    // The console's mix is played: the context runs, the worklet plays it and the output tap
    // hears it.
    const noSound = async (e) => assert.fail(`no sound: ${JSON.stringify(await page.evaluate(() => [voltwing.audioState(), voltwing.stats]))} (${e.message})`);
    await until(page, () => voltwing.audioState() === 'running' && voltwing.stats.played > 0, null, 15000).catch(noSound);
    // None of the opening music is dropped, and once the first second has played the sound
    // never runs dry (the first second's underruns are printed too), unless the device or the
    // page stood still for over 100 ms meanwhile, or the console fell behind the wall clock by
    // half of what gathers before playing (the machine's doing, which no ring kept this short
    // can cover: said, not failed).
    await sleep(1000);
    const now = () => ({ ...voltwing.stats, frame: voltwing.frame, at: performance.now() });
    const early = await page.evaluate(now);
    await until(page, () => voltwing.stats.played > 44100 && voltwing.audioLevel() > 0.001, null, 5000).catch(noSound);
    await sleep(2000);
    const stats = await page.evaluate(now);
    assert.equal(stats.path, 'worklet');
    const longestFrame = await page.evaluate(([from, to]) => {
      const t = voltwing.frameTimes, n = t.length;
      let most = 0;
      for (let f = from + 1; f <= to; ++f) most = Math.max(most, t[f % n] - t[(f - 1) % n]);
      return Math.round(most);
    }, [early.frame, stats.frame]);
    const after = stats.underruns - early.underruns;
    const behind = Math.round((stats.at - early.at) * 44.1 - (stats.pushed - early.pushed));   // frames of sound
    console.log(`web (${ENGINE}): sound after power-on: ${stats.dropped} frames dropped, ${early.underruns} underruns ` +
                `in the first second of sound and ${after} after; the longest frame ${longestFrame} ms, the console ` +
                `${behind} frames behind the wall clock (${JSON.stringify(stats)})`);
    assert.equal(stats.dropped, 0, 'frames of the opening music were dropped');
    const machine = stats.longestWait > 100 ? 'the device stood still' : longestFrame > 100 ? 'the page stood still'
      : behind > stats.startAt / 2 ? 'the console fell behind the wall clock' : '';
    if (after > 0 && machine) console.log(`web (${ENGINE}): the sound ran dry after its first second: ${machine}`);
    else assert.equal(after, 0, 'the sound ran dry after its first second');
    assert.deepEqual(await errors(page), []);
  });
});

test('a replay on virtual time: the log, the pictures, the canvas and the sound equal the headless host\'s', async (t) => {
  const shots = fs.mkdtempSync(path.join(os.tmpdir(), 'voltwing-engine-'));
  t.after(() => fs.rmSync(shots, { recursive: true, force: true }));
  const wav = path.join(shots, 'sound.wav');
  const script = path.join(TESTS, 'whole_loop.txt');
  const expected = headless(['--input', script, '--frames', '6000', '--wav', wav, '--shots', `1,${FLIGHT_FRAME}`, '--shot-dir', shots]);
  const shot = (frame) => pngRGB(path.join(shots, String(frame).padStart(6, '0') + '.png'));
  await visit(base, `headless&clock=${CLOCK}&frames=6000&input=/tests/whole_loop.txt`,
              { hooks: { keep: [1, FLIGHT_FRAME], keepSound: true } }, async (page) => {
    await until(page, () => window.voltwing && voltwing.done, null, 180000, 30000);
    const { log, warnings } = await gathered(page);
    assert.equal(await page.evaluate(() => voltwing.result), 0, warnings.join('\n'));
    assert.ok(log.includes('RIP Player') && log.includes('Generating resistor 0'), 'the whole loop was not played');
    assert.deepEqual(normalise(log), normalise(expected));
    for (const frame of [1, FLIGHT_FRAME]) {
      const k = await page.evaluate((f) => voltwing.keptRGB(f), frame);
      assert.ok(k, `no picture of frame ${frame} kept`);
      const differ = pixelsDiffering({ width: k.width, height: k.height, rgb: Buffer.from(k.rgb, 'base64') }, shot(frame));
      assert.equal(differ, 0, `frame ${frame}: ${differ} pixels differ from the headless host's`);
    }
    const sound = compareSound(await page.evaluate(() => voltwing.soundBlocks), wavSamples(wav));
    assert.ok(sound.frames > 44100 * 60 && sound.loud > 100000, `only ${JSON.stringify(sound)} of the sound compared`);
  });

  // The canvas itself, at whole pixels of 1x, holds the console's picture as drawn.
  await visit(base, `headless&clock=${CLOCK}&frames=${FLIGHT_FRAME}`,
              { viewport: { width: 700, height: 520 }, hooks: {} }, async (small) => {
    await until(small, () => window.voltwing && voltwing.done);
    const drawn = await small.evaluate(() => {
      const c = document.getElementById('screen'), d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let bin = '';
      for (let i = 0; i < d.length; i += 4) bin += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
      return { width: c.width, height: c.height, rgb: btoa(bin) };
    });
    const differ = pixelsDiffering({ ...drawn, rgb: Buffer.from(drawn.rgb, 'base64') }, shot(FLIGHT_FRAME));
    assert.equal(differ, 0, `the canvas: ${differ} pixels differ from the headless host's frame ${FLIGHT_FRAME}`);
    assert.deepEqual(await errors(small), []);
  });
});

test('pause: by P, by the window minimized, by another tab over the page, by another window; nothing runs meanwhile', async () => {
  await visit(base, `clock=${CLOCK}`, { hooks: {} }, async (page) => {
    await powerOn(page);
    await until(page, () => voltwing.audioState() === 'running', null, 15000);
    const causes = {
      P: async () => { await page.press('KeyP'); return async () => {}; },
      minimized: () => page.minimize(),
      'another tab': () => page.otherTab(),
      'another window': () => page.otherWindow(),
    };
    // (Where another window takes no focus, the Chromium suite takes the focus from the page.)
    if (!engine.windowsTakeFocus) delete causes['another window'];
    for (const [cause, act] of Object.entries(causes)) {
      const told = (await gathered(page)).seen.length;
      const back = await act();
      // Seen from the page once it is in front again (WebDriver runs scripts in the front page only).
      await sleep(300);
      await back();
      await until(page, () => voltwing.state === 'paused', null, 5000).catch(() => assert.fail(`${cause} did not pause`));
      // A minimized window hides the page in every engine: the hidden page's pause, for real.
      if (cause === 'minimized')
        assert.ok((await gathered(page)).seen.slice(told).includes('hidden'), 'the page was not told it is hidden');
      // A second measured in the page, with no call of the driver's in between.
      const { before, after } = await page.evaluate(async () => {
        const now = () => ({ frame: voltwing.frame, ms: voltwing.consoleMs, timers: voltwingTest.timers, audio: voltwing.audioState() });
        const then = now(), card = document.getElementById('card').textContent;
        await voltwingTest.wait(1000);
        return { before: { ...then, card }, after: now() };
      });
      assert.deepEqual([after.frame, after.ms], [before.frame, before.ms], `${cause}: the console ran while paused`);
      assert.equal(after.timers, before.timers, `${cause}: the paused page set timers`);
      assert.notEqual(after.audio, 'running', `${cause}: the sound ran on`);
      assert.match(before.card, /Paused.*Resume.*Settings/s, cause);
      await page.press('KeyP');
      await until(page, (f) => voltwing.state === 'running' && voltwing.frame > f + 10, before.frame, 5000);
    }
    // What each engine says when another tab or window comes over the page: hidden, the focus lost, or both.
    const { pauses, seen } = await page.evaluate(() => ({ pauses: voltwing.pauses, seen: voltwingTest.seen }));
    assert.equal(pauses[0], 'key');
    assert.equal(pauses.length, Object.keys(causes).length, `pauses ${pauses}`);
    assert.ok(pauses.slice(1).every((p) => p === 'hidden' || p === 'focus'), `pauses ${pauses}`);
    console.log(`web (${ENGINE}): pauses ${pauses.join(', ')}; the page was told ${seen.join(', ')}`);
    // Each time the console went on with the sound: none of it dropped.
    await sleep(1000);
    const stats = await page.evaluate(() => voltwing.stats);
    console.log(`web (${ENGINE}): the sound over the pauses: ${stats.dropped} frames dropped, ${stats.underruns} underruns`);
    assert.equal(stats.dropped, 0, `the sound over the pauses: ${JSON.stringify(stats)}`);
    assert.deepEqual(await errors(page), []);
  });
});

test('a scripted run in real time goes on while its window is minimized, where the browser shows no frames', async () => {
  // A run nobody plays never pauses: hidden, its animation frames stop (after the few already
  // on their way) and a timer steps it, as slowly as the browser lets a hidden page's timers run.
  await visit(base, `clock=${CLOCK}&input=/tests/whole_loop.txt`, { hooks: {} }, async (page) => {
    await until(page, (f) => window.voltwing && voltwing.frame >= f, FLIGHT_FRAME + 2, 15000);
    await page.evaluate(() => {
      window.framesSeen = [];
      const mark = (what) => framesSeen.push([what, voltwing.frame]);
      document.addEventListener('visibilitychange', () => {
        mark(document.visibilityState);
        if (document.hidden) voltwingTest.wait(1500).then(() => mark('hidden for 1.5 s'));
      });
    });
    const back = await page.minimize();
    await sleep(4000);
    await back();
    await until(page, () => framesSeen.some(([what]) => what === 'visible'), null, 5000);
    const seen = await page.evaluate(() => framesSeen);
    const frame = (what) => (seen.find(([w]) => w === what) || [])[1];
    const later = frame('hidden for 1.5 s'), shown = frame('visible');
    assert.ok(frame('hidden') !== undefined && later !== undefined && shown !== undefined, `the page was told ${JSON.stringify(seen)}`);
    assert.ok(shown > later, `no frame after 1.5 s hidden: ${JSON.stringify(seen)}`);
    console.log(`web (${ENGINE}): minimized for 4 s: ${JSON.stringify(seen)}`);
    assert.equal(await page.evaluate(() => voltwing.state), 'running');
    assert.deepEqual(await errors(page), []);
  });
});

test('settings are kept over a reload: the volume, the colour assist and a rebound key', async () => {
  await visit(base, `clock=${CLOCK}`, {}, async (page) => {
    await powerOn(page);
    await page.press('Minus');
    await page.press('Minus');
    await page.press('F3');
    await until(page, () => /protan/.test(document.getElementById('note').textContent), null, 5000);
    // Fire moves to M in the settings panel, from the pause card.
    await page.press('KeyP');
    await until(page, () => voltwing.state === 'paused');
    await page.click('#card-settings');
    await page.click('[data-rebind="cross"]');
    await page.press('KeyM');
    assert.match(await page.evaluate(() => document.getElementById('set-message').textContent), /M is now cross/);
    await page.click('#set-done');
    await page.press('KeyP');
    await until(page, () => voltwing.state === 'running');

    await page.reload();
    await powerOn(page);
    const kept = await page.evaluate(() => ({ args: voltwing.arguments(), volume: voltwing.settings.volume }));
    assert.deepEqual(kept, { args: ['--clock', String(CLOCK), '--colour-assist', 'protan'], volume: 80 });
    await page.down('KeyM');
    await until(page, () => /\n\d+ cross/.test(voltwing.recording()), null, 5000);
    await page.up('KeyM');
  });
});

test('offline: with the server gone, the second visit starts from the service worker\'s copy', async () => {
  // A server of its own, stopped for real: the site's origin then answers nothing at all.
  // (WebDriver has no offline switch, and this is what a class without a network meets.)
  const own = await serve();
  const stop = () => new Promise((resolve) => { own.close(resolve); own.closeAllConnections(); });
  try {
    await visit(address(own), `clock=${CLOCK}`, {}, async (page) => {
      await until(page, () => navigator.serviceWorker && navigator.serviceWorker.controller !== null, null, 30000);
      const files = await page.evaluate(async () => {
        const c = await caches.open((await caches.keys()).find((k) => k.startsWith('voltwing-')));
        return (await c.keys()).map((r) => new URL(r.url).pathname.slice(1));
      });
      for (const f of ['index.html', 'index.js', 'index.wasm', 'index.data', 'audio_worklet.js'])
        assert.ok(files.includes(f), `${f} is not cached (${files})`);
      // This engine has WebAssembly SIMD: the program built without it is not kept.
      assert.deepEqual(files.filter((f) => /portable/.test(f)), []);
      await stop();
      await page.reload();
      await powerOn(page);
      assert.ok(await shipShown(page), 'no ship offline');
    });
  } finally {
    if (own.listening) await stop();
  }
});
