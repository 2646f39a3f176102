// SPDX-License-Identifier: MIT
// Replays and fidelity in the browser: the page's log, pictures and sound against the headless host's, practice,
// refusals, real time, colour assist and the projector view.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {
  ROOT, SITE, ARTEFACTS, CLOCK, LOADING_FRAME, FLIGHT_FRAME, env, served, asked, runHeadless, normalise, logLines,
  readPng, wavSamples, compareSound, writePpm, regionDiff, browserWithoutSimd, open, until, start, setup,
} = require('./harness');

setup();

// A scripted run of the page's program PROGRAM (fetched, and OTHER not) against the headless host.
async function wholeLoopMatches(program, other) {
  const shots = fs.mkdtempSync(path.join(os.tmpdir(), 'voltwing-shots-'));
  const script = path.join(__dirname, 'whole_loop.txt');
  const wav = path.join(shots, 'sound.wav');
  const expected = logLines(runHeadless(['--input', script, '--frames', '6000', '--wav', wav,
                                         '--shots', `${LOADING_FRAME},${FLIGHT_FRAME}`, '--shot-dir', shots]));
  const browser = program === 'index' ? env.browser : await browserWithoutSimd();
  const context = await browser.newContext({ viewport: { width: 960, height: 720 } });
  asked.length = 0;
  const { page, log, warnings } = await open(`headless&clock=${CLOCK}&frames=6000&input=/tests/whole_loop.txt`,
                                             [LOADING_FRAME, FLIGHT_FRAME], true, context);
  await until(page, () => window.voltwing && voltwing.done, null, 120000);
  assert.equal(await page.evaluate(() => voltwing.result), 0, warnings.join('\n'));
  for (const ext of ['.js', '.wasm']) {
    assert.ok(asked.includes(`/${program}${ext}`), `the page did not fetch ${program}${ext}: ${asked}`);
    assert.ok(!asked.includes(`/${other}${ext}`), `the page fetched ${other}${ext} too`);
  }
  // This browser runs the one program and could not run the other.
  const runs = await page.evaluate((names) => Promise.all(names.map((n) => fetch(n).then((r) => r.arrayBuffer())
    .then((b) => WebAssembly.validate(b)))), [`${program}.wasm`, `${other}.wasm`]);
  assert.deepEqual(runs, [true, program === 'index'], 'which program validates here');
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
  const sound = compareSound(blocks, wavSamples(wav));
  // All but the last block or so, and not silence.
  assert.ok(sound.frames > 44100 * 60 && sound.blocks >= blocks.length - 2, `only ${sound.frames} sound frames compared`);
  assert.ok(sound.loud > 100000, 'the sound compared is silent');

  // The loading screen is not the flight scene: the comparison above is not of two blanks.
  const loading = readPng(path.join(shots, '000001.png')), flight = readPng(path.join(shots, '000003.png'));
  assert.ok(regionDiff(loading, flight, [0, 0, 640, 448]) > 1000);
  await context.close();
}
test('a scripted run on virtual time matches the headless host: log, loading and flight pictures, sound',
     () => wholeLoopMatches('index', 'index-portable'));
// The program built without WebAssembly SIMD, which the page runs where its SIMD probe does not
// validate (Safari before 16.4; here Chromium told its CPU has no SSE4.1): the same log,
// pictures and sound.
test('without WebAssembly SIMD the page runs its portable program: the same log, pictures and sound',
     () => wholeLoopMatches('index-portable', 'index'));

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
  const context = await env.browser.newContext({ viewport: { width: 960, height: 720 } });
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
  const port = env.server.address().port;
  const cases = [
    { query: 'input=/tests/bad_script.txt', reason: /line 3/ },
    // ?input= is a path on the page's own site: no scheme, no host, no way round them.
    ...[`//127.0.0.1:${port}/tests/whole_loop.txt`, `${env.base}/tests/whole_loop.txt`, '/\\127.0.0.1/tests/whole_loop.txt',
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
