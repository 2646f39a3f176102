// SPDX-License-Identifier: MIT
// Makes the README's picture of the page on a phone held sideways, with its touch controls (headless Chromium).
// Usage: node scripts/readme_page_picture.js SITE_DIR SCRIPT FRAME OUT.png   (scripts/readme_pictures.sh runs it)
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const [site, script, frame, out] = process.argv.slice(2);
if (!site || !script || !/^[0-9]+$/.test(frame || '') || !out) {
  console.error('usage: readme_page_picture.js SITE_DIR SCRIPT FRAME OUT.png');
  process.exit(2);
}
const { chromium } = require(path.join(__dirname, '../tests/web/node_modules/playwright-core'));
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

async function main() {
  const server = http.createServer((req, res) => {
    const name = path.basename(decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname)) || 'index.html';
    fs.readFile(name === 'script.txt' ? script : path.join(site, name), (err, buf) => {
      if (err) { res.writeHead(404); res.end(); return; }
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(name)] || 'application/octet-stream' });
      res.end(buf);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args });
  try {
    // A phone held sideways, as a player holds it.
    const context = await browser.newContext({ viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true });
    const page = await context.newPage();
    // The script in real time; the picture once the wanted frame is up.
    await page.goto(`http://127.0.0.1:${server.address().port}/index.html?clock=1700000000&input=/script.txt`);
    await page.waitForFunction((f) => window.voltwing && voltwing.frame >= f, Number(frame), { timeout: 120000, polling: 5 });
    await page.screenshot({ path: out });
  } finally {
    await browser.close();
    server.close();
  }
}
main().catch((e) => { console.error('readme_page_picture: ' + e.message); process.exit(1); });
