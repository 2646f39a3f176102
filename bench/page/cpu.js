// SPDX-License-Identifier: MIT
// The page's CPU per second in headless Chromium, all of the browser's processes: playing a script in turns with the floor page, paused, and a blank tab.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const [site, script, frames = '600', clock = '1700000000', modules] = process.argv.slice(2);
if (!site || !script || !/^[0-9]+$/.test(frames) || !/^[0-9]+$/.test(clock)) {
  console.error('usage: cpu.js SITE_DIR SCRIPT [FRAMES] [CLOCK] [NODE_MODULES]');
  process.exit(2);
}
const { chromium } = require(path.join(modules || path.join(__dirname, '../../tests/web/node_modules'), 'playwright-core'));
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.txt': 'text/plain' };
const TICK = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim()) || 100;

// CPU seconds of every process under this one (the browser and all its helpers), living now.
function treeCpu(byKind) {
  const parent = new Map(), cpu = new Map();
  for (const pid of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(pid)) continue;
    let stat;
    try { stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8'); } catch (e) { continue; }
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');   // from field 3 (state) on
    parent.set(pid, f[1]);
    cpu.set(pid, (Number(f[11]) + Number(f[12])) / TICK);          // utime + stime
  }
  let sum = 0;
  for (const [pid, seconds] of cpu) {
    for (let p = pid; p && p !== '0' && p !== '1'; p = parent.get(p))
      if (p === String(process.pid)) {
        if (pid === String(process.pid)) break;
        sum += seconds;
        if (byKind) {
          let kind = 'browser';
          try { kind = (/--type=([a-z-]+)/.exec(fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1')) || [, 'browser'])[1]; } catch (e) {}
          byKind[kind] = (byKind[kind] || 0) + seconds;
        }
        break;
      }
  }
  return sum;
}
// ms of CPU per second of wall time while `during` runs.
// BREAKDOWN=1 also prints it by kind of process (the browser, renderer, gpu-process, utility).
async function measure(during, what) {
  const k0 = {}, c0 = treeCpu(k0), t0 = Date.now();
  await during();
  const k1 = {}, c1 = treeCpu(k1), seconds = (Date.now() - t0) / 1000;
  if (process.env.BREAKDOWN)
    console.log(`${what} by process: ` + Object.keys(k1).map((k) => `${k} ${((1000 * (k1[k] - (k0[k] || 0))) / seconds).toFixed(1)}`).join(', '));
  return (1000 * (c1 - c0)) / seconds;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// How long the idle pages are watched (the kernel counts CPU in ticks of 10 ms: 2 ms/s over 5 s).
const IDLE_MS = 1000 * Number(process.env.IDLE_SECONDS || 15);

// The median of some numbers.
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2; };
const fixed = (xs) => xs.map((x) => x.toFixed(1)).join(', ');

// The page playing the script, from its first picture to its last frame: [ms/s, pictures not drawn again].
async function pagePlaying(newPage, url) {
  const page = await newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.voltwing && voltwing.firstPictureAt > 0, null, { polling: 10 });
  const t0 = Date.now();
  const cpu = await measure(() => page.waitForFunction(() => voltwing.done, null, { timeout: 600000, polling: 100 }), 'playing');
  const seconds = (Date.now() - t0) / 1000;
  const [ok, same, rows, height] = await page.evaluate(() => [voltwing.result === 0, voltwing.stats.samePictures, voltwing.stats.sharpRows, document.getElementById('screen').height]);
  await page.close();
  if (!ok) throw new Error('the scripted run did not end well');
  return { cpu, same, seconds, rows, height };
}
// The floor page running for as long as the page played, then stopped (no frames, no sound).
async function floorPage(newPage, url, seconds, stopped) {
  const page = await newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.floor && floor.frames > 10 && floor.sound !== 'none', null, { polling: 10 });
  const sound = await page.evaluate(() => floor.sound);
  if (sound !== 'running') throw new Error('the floor page\'s sound did not run: ' + sound);
  const cpu = await measure(() => sleep(1000 * seconds), 'floor');
  let idle = null;
  if (stopped) {
    await page.evaluate(() => floor.stop());
    await sleep(Number(process.env.SETTLE || 500));
    idle = await measure(() => sleep(IDLE_MS), 'floor stopped');
  }
  await page.close();
  return { cpu, idle };
}
// A run someone plays, paused after a few seconds in flight.
async function pagePaused(newPage, url) {
  const page = await newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.voltwing && voltwing.state === 'start');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => voltwing.frame >= 180, null, { polling: 100 });
  await page.evaluate(() => voltwing.pause());
  await sleep(Number(process.env.SETTLE || 500));
  const paused = await measure(() => sleep(IDLE_MS), 'paused');
  await page.close();
  return paused;
}

// TURNS (default 3) of the floor and the page in turns, each turn's ratio of the two; then the
// page paused beside the floor stopped and a blank tab.
async function run(browser, base) {
  const viewport = { width: Number(process.env.VW || 1366), height: Number(process.env.VH || 768) };
  const newPage = async () => {
    const p = await browser.newPage({ viewport });
    // SCALE=whole|smooth|sharp: the page's kept scale mode for the runs.
    if (process.env.SCALE) await p.addInitScript((scale) => localStorage.setItem('voltwing.settings', JSON.stringify({ scale })), process.env.SCALE);
    return p;
  };
  const turns = Number(process.env.TURNS || 3);
  // A blank tab: what the browser spends doing nothing.
  let page = await newPage();
  await sleep(1000);
  const blank = await measure(() => sleep(IDLE_MS), 'blank tab');
  await page.close();
  const played = [], floors = [], ratios = [], before = [], beforeRatios = [], workerFloors = [];
  let same = 0, last = null;
  const query = `index.html?clock=${clock}&frames=${frames}&input=/script.txt`;
  for (let turn = 0; turn < turns; ++turn) {
    // BEFORE=SITE_DIR: another build of the page (before a change) in the same turns.
    const b = process.env.BEFORE ? await pagePlaying(newPage, `${base}/before/${query}`) : null;
    const p = await pagePlaying(newPage, `${base}/${query}`);
    const f = await floorPage(newPage, `${base}/floor.html`, p.seconds, false);
    played.push(p.cpu); floors.push(f.cpu); ratios.push(p.cpu / f.cpu);
    if (b) { before.push(b.cpu); beforeRatios.push(b.cpu / f.cpu); }
    // WORKER_FLOOR=1: the floor again, drawn in a Worker on an OffscreenCanvas.
    if (process.env.WORKER_FLOOR) workerFloors.push((await floorPage(newPage, `${base}/floor.html?worker=1`, p.seconds, false)).cpu / f.cpu);
    same = p.same;
    last = p;
  }
  if (workerFloors.length)
    console.log(`the floor drawn in a worker, to the floor: ${median(workerFloors).toFixed(2)} (${workerFloors.map((r) => r.toFixed(2)).join(', ')})`);
  if (before.length)
    console.log(`before: ${median(before).toFixed(1)} ms/s (${fixed(before)}), to the floor ${median(beforeRatios).toFixed(2)} (${beforeRatios.map((r) => r.toFixed(2)).join(', ')})`);
  console.log(`page playing: ${median(played).toFixed(1)} ms/s (${fixed(played)})`);
  console.log(`floor playing: ${median(floors).toFixed(1)} ms/s (${fixed(floors)})`);
  console.log(`page / floor playing: ${median(ratios).toFixed(2)} (turn by turn ${ratios.map((r) => r.toFixed(2)).join(', ')})`);
  console.log(`pictures equal to the one before, not drawn again: ${same} of ${frames}`);
  if (last.rows) console.log(`shown rows the sharp scale put: ${last.rows} of the ${(frames - same) * last.height} of the pictures drawn (${(100 * last.rows / ((frames - same) * last.height)).toFixed(0)} %)`);
  console.log(`blank tab: ${blank.toFixed(1)} ms/s`);
  if (process.env.PLAYING_ONLY) return;
  const paused = await pagePaused(newPage, `${base}/index.html?clock=${clock}`);
  const stopped = await floorPage(newPage, `${base}/floor.html`, 1, true);
  console.log(`page paused: ${paused.toFixed(1)} ms/s`);
  console.log(`floor stopped: ${stopped.idle.toFixed(1)} ms/s`);
}

async function main() {
  const server = http.createServer((req, res) => {
    const where = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    const name = path.basename(where) || 'index.html';
    const from = where.startsWith('/before/') && process.env.BEFORE ? process.env.BEFORE : site;
    const file = name === 'script.txt' ? script : name === 'floor.html' ? path.join(__dirname, 'floor.html') : path.join(from, name);
    fs.readFile(file, (err, buf) => {
      if (err) { res.writeHead(404); res.end(); return; }
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(name)] || 'application/octet-stream' });
      res.end(buf);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args });
  try {
    await run(browser, base);
  } finally {
    await browser.close();
    server.close();
  }
}
main().catch((e) => { console.error('cpu.js: ' + e.message); process.exit(1); });
