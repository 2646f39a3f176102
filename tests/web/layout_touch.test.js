// SPDX-License-Identifier: MIT
// The picture's size and scale per window, the favicon, and the touch controls on tablets, phones and a laptop.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const {
  ARTEFACTS, CLOCK, FLIGHT_FRAME, env, decodePng, writePpm, regionDiff, open, until, start,
  DEVICES, LABELS, touches, centre, recordedStates, setup,
} = require('./harness');

setup();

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

test('the sharp scale drawn by the program, row band by row band in play, is the browser\'s two draws of the last picture up to rounding', async () => {
  // 960 x 720: the sharp scale, prescale 2 shown at 960 x 672; the scripted flight and repair
  // stopped at frames of each, every picture drawn only where its rows changed.
  for (const frames of [250, 600]) {
    const { page, warnings } = await open(`headless&clock=${CLOCK}&frames=${frames}&input=/tests/whole_loop.txt`);
    await until(page, () => window.voltwing && voltwing.done, null, 60000);
    await compareWithDraws(page, warnings, frames);
  }
});
async function compareWithDraws(page, warnings, frames) {
  const canvas = () => page.evaluate(() => {
    const c = document.getElementById('screen');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  });
  const banded = await canvas();
  // The console gone, a new layout draws the kept picture by the browser's two draws.
  await page.setViewportSize({ width: 960, height: 721 });
  await until(page, () => window.innerHeight === 721);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  assert.deepEqual(await page.evaluate(() => [voltwing.layout.prescale, voltwing.layout.box.width]), [2, 960]);
  const drawn = await canvas();
  assert.equal(banded.length, drawn.length);
  let differ = 0, worst = 0;
  for (let i = 0; i < banded.length; i += 4) {
    const d = Math.max(...[0, 1, 2].map((j) => Math.abs(banded[i + j] - drawn[i + j])));
    differ += d > 0;
    worst = Math.max(worst, d);
  }
  // The two round the weights of a soft edge otherwise (the browser's in sixteenths), nothing more.
  assert.ok(worst <= 16 && differ < banded.length / 4 / 20, `frame ${frames}: ${differ} pixels differ, by up to ${worst}`);
  assert.deepEqual(warnings.filter((w) => /^page error/.test(w)), []);
  await page.close();
}

test('touch controls and layout on a tablet, a phone upright and sideways, and a 1366 x 768 laptop', async () => {
  const figures = {};
  for (const [name, device] of Object.entries(DEVICES)) {
    const context = await env.browser.newContext(device);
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
