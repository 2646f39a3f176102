// SPDX-License-Identifier: MIT
// Runs the benchmark page in headless Chromium from a loopback server and prints what it measured.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');

const [dir, slices = '60', modules] = process.argv.slice(2);
if (!dir || !/^[0-9]+$/.test(slices)) {
  console.error('usage: run.js BENCH_DIR [SLICES] [NODE_MODULES]');
  process.exit(2);
}
const { chromium } = require(path.join(modules || path.join(__dirname, '../../tests/web/node_modules'), 'playwright-core'));

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

async function main() {
  // Isolated from other origins, the page's clock is fine-grained (a few microseconds rather
  // than a tenth of a millisecond).
  const server = http.createServer((req, res) => {
    const name = path.basename(decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname)) || 'index.html';
    fs.readFile(path.join(dir, name), (err, buf) => {
      if (err) { res.writeHead(404); res.end(); return; }
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(name)] || 'application/octet-stream',
                           'Cross-Origin-Opener-Policy': 'same-origin',
                           'Cross-Origin-Embedder-Policy': 'require-corp' });
      res.end(buf);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  // Every function compiled by the optimising tier from the start: what a page that has run a
  // few seconds runs, rather than a mix that depends on when each function was promoted.
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--js-flags=--no-liftoff'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'voltwing-bench-'));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args });
  try {
    const page = await browser.newPage();
    page.on('pageerror', (e) => console.error('page error: ' + e.message));
    // Progress and the programs' own warnings, as they come.
    page.on('console', (m) => { if (m.type() !== 'log' || process.env.BENCH_VERBOSE) console.error('  ' + m.text()); });
    await page.goto(`http://127.0.0.1:${server.address().port}/index.html?slices=${slices}`);
    await page.waitForFunction(() => window.benchResult, null, { timeout: 600000, polling: 200 });
    const r = await page.evaluate(() => ({ ...window.benchResult, isolated: window.crossOriginIsolated,
                                           agent: navigator.userAgent }));
    if (r.error) throw new Error('the benchmark page failed: ' + r.error);
    const version = (r.agent.match(/Chrome\/([0-9.]+)/) || [])[1] || '?';
    console.log(`page: Chromium ${version} headless${r.isolated ? '' : ' (clock not isolated: coarse)'}`);
    for (const [name, lines] of Object.entries(r.runs))
      for (const line of lines) console.log(name + ': ' + line);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}
main().catch((e) => { console.error('bench/web: ' + e.message); process.exit(1); });
