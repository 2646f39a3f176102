// SPDX-License-Identifier: MIT
// The page's settings: kept across a reload, set in the panel, damaged records ignored with a warning.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const {
  CLOCK, FLIGHT_FRAME, env, open, until, start, setup,
} = require('./harness');

setup();

test('settings are kept across a reload: volume, colour assist, scale, a rebound key; damaged ones are ignored with a warning', async () => {
  const context = await env.browser.newContext({ viewport: { width: 960, height: 720 } });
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
     [/stored volume is not a whole number/, /stored colourAssist is not one of/, /stored projector is not true or false/, /stored scale is not one of/, /stored keys were ignored: no key for up/]],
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

test('settings in two tabs: each change is merged into the record, the other tab takes it; a newer page\'s fields and keys stay', async () => {
  const context = await env.browser.newContext({ viewport: { width: 960, height: 720 } });
  const first = await open(`clock=${CLOCK}`, null, false, context);
  // A newer page's record: a field and a button this page does not know.
  await first.page.evaluate(() => {
    const keys = { ...VoltwingSettings.DEFAULT_KEYS, KeyZ: 'turbo' };
    localStorage.setItem('voltwing.settings', JSON.stringify({ volume: 100, future: { on: true }, keys }));
  });
  await first.page.reload();
  const second = await open(`clock=${CLOCK}`, null, false, context);
  for (const { page } of [first, second]) await start(page);
  // Tab A: the volume to 80; tab B: F3 (protan).
  await first.page.keyboard.press('Minus');
  await first.page.keyboard.press('Minus');
  // (Tab B hears of it by the storage event; a change made in the same instant in two tabs
  // could still lose one, as localStorage reaches other tabs a moment later.)
  await until(second.page, () => voltwing.settings.volume === 80, null, 5000);
  await second.page.bringToFront();
  await second.page.keyboard.press('F3');
  await until(second.page, () => voltwing.settings.colourAssist === 'protan', null, 5000);
  const stored = await first.page.evaluate(() => JSON.parse(localStorage.getItem('voltwing.settings')));
  assert.deepEqual([stored.volume, stored.colourAssist, stored.future, stored.keys.KeyZ, stored.keys.Space],
                   [80, 'protan', { on: true }, 'turbo', 'cross']);
  // Tab A took B's change.
  await until(first.page, () => voltwing.settings.colourAssist === 'protan', null, 5000);
  // The rest of the key map plays.
  await first.page.bringToFront();
  if (await first.page.evaluate(() => voltwing.state === 'paused')) await first.page.keyboard.press('KeyP');
  await first.page.keyboard.down('KeyX');
  await until(first.page, () => /\d+ cross/.test(voltwing.recording()), null, 5000);
  await first.page.keyboard.up('KeyX');
  for (const { warnings } of [first, second]) assert.deepEqual(warnings.filter((w) => /settings|stored|error/.test(w)), []);
  await context.close();
});
