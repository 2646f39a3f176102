// SPDX-License-Identifier: MIT
// The page's CPU per second in headless Chromium, all of the browser's processes: playing a script, paused, and a blank tab.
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
function treeCpu() {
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
      if (p === String(process.pid)) { if (pid !== String(process.pid)) sum += seconds; break; }
  }
  return sum;
}
// ms of CPU per second of wall time while `during` runs.
async function measure(during) {
  const c0 = treeCpu(), t0 = Date.now();
  await during();
  return (1000 * (treeCpu() - c0)) / ((Date.now() - t0) / 1000);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function main() {
  const server = http.createServer((req, res) => {
    const name = path.basename(decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname)) || 'index.html';
    const file = name === 'script.txt' ? script : path.join(site, name);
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
  const newPage = async (options) => {
    const p = await browser.newPage(options);
    // SCALE=whole|smooth|sharp: the page's kept scale mode for the runs.
    if (process.env.SCALE) await p.addInitScript((scale) => localStorage.setItem('voltwing.settings', JSON.stringify({ scale })), process.env.SCALE);
    return p;
  };
  try {
    const viewport = { width: Number(process.env.VW || 1366), height: Number(process.env.VH || 768) };
    // A blank tab: what the browser spends doing nothing.
    let page = await newPage({ viewport });
    await sleep(1000);
    const blank = await measure(() => sleep(5000));
    await page.close();

    // Playing: the script in real time, from the first picture to the last frame.
    page = await newPage({ viewport });
    await page.goto(`${base}/index.html?clock=${clock}&frames=${frames}&input=/script.txt`);
    await page.waitForFunction(() => window.voltwing && voltwing.firstPictureAt > 0, null, { polling: 10 });
    const playing = await measure(() => page.waitForFunction(() => voltwing.done, null, { timeout: 600000, polling: 100 }));
    const ok = await page.evaluate(() => voltwing.result === 0);
    await page.close();
    if (!ok) throw new Error('the scripted run did not end well');

    console.log(`page playing: ${playing.toFixed(1)} ms/s`);
    console.log(`blank tab: ${blank.toFixed(1)} ms/s`);
    if (process.env.PLAYING_ONLY) return;
    // Paused: a run someone plays, paused after a few seconds in flight.
    page = await newPage({ viewport });
    await page.goto(`${base}/index.html?clock=${clock}`);
    await page.waitForFunction(() => window.voltwing && voltwing.state === 'start');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => voltwing.frame >= 180, null, { polling: 100 });
    await page.evaluate(() => voltwing.pause());
    await sleep(500);
    const paused = await measure(() => sleep(5000));
    await page.close();
    console.log(`page paused: ${paused.toFixed(1)} ms/s`);
  } finally {
    await browser.close();
    server.close();
  }
}
main().catch((e) => { console.error('cpu.js: ' + e.message); process.exit(1); });
