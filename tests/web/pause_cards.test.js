// SPDX-License-Identifier: MIT
// Gamepads on the cards and in play, and pause by a hidden tab, lost focus, P and the touch button.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const {
  CLOCK, FLIGHT_FRAME, env, until, start, DEVICES, setup,
} = require('./harness');

setup();

test('gamepads: a standard one starts, fires, steers and pauses with Guide; another is refused with a note; plug notes', async () => {
  const page = await env.browser.newPage({ viewport: { width: 960, height: 720 } });
  const warnings = [];
  page.on('pageerror', (e) => warnings.push('page error: ' + e.message));
  // The Gamepad API of a page with two pads plugged in, which the test moves: one in the
  // standard layout, one not (listed first, so the page must pass it over).
  await page.addInitScript(() => {
    const make = (mapping, id) => ({ id, connected: true, mapping, axes: [0, 0, 0, 0],
                                     buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) });
    const pad = make('standard', 'Test pad (standard)'), odd = make('', 'Odd stick');
    odd.buttons[0].pressed = true; odd.axes[1] = -1;   // held, and never seen
    window.fakePad = pad;
    window.oddPad = odd;
    navigator.getGamepads = () => [odd, pad, null, null];
  });
  await page.goto(`${env.base}/index.html?clock=${CLOCK}`);
  const noteText = () => page.evaluate(() => document.getElementById('note').textContent);
  // Plugging in says so; the odd pad is named as unreadable.
  await until(page, () => window.voltwing && voltwing.state === 'start');
  await page.evaluate(() => { const e = new Event('gamepadconnected'); e.gamepad = fakePad; window.dispatchEvent(e); });
  assert.match(await noteText(), /^Gamepad: Test pad \(standard\)$/);
  await page.evaluate(() => { const e = new Event('gamepadconnected'); e.gamepad = oddPad; window.dispatchEvent(e); });
  await until(page, () => /Odd stick has no standard layout/.test(document.getElementById('note').textContent));
  // The south button powers the console on from the start card.
  await page.evaluate(() => { fakePad.buttons[0].pressed = true; });
  await until(page, () => voltwing.state === 'running', null, 5000);
  await page.evaluate(() => { fakePad.buttons[0].pressed = false; });
  await until(page, (f) => voltwing.frame >= f, FLIGHT_FRAME + 2);
  await page.evaluate(() => { fakePad.buttons[0].pressed = true; });
  await until(page, () => voltwing.regionStats(80, 0, 400, 40).bright > 10, null, 5000);
  await page.evaluate(() => { fakePad.buttons[0].pressed = false; fakePad.axes[1] = 1; });
  await until(page, () => voltwing.regionStats(0, 0, 64, 40).bright < 5 &&
                          voltwing.regionStats(0, 120, 64, 328).bright > 30, null, 5000);
  await page.evaluate(() => { fakePad.axes[1] = 0; });
  // Guide pauses; pressed again (read by the page's watch while no frame reads the pad) it resumes.
  await page.evaluate(() => { fakePad.buttons[16].pressed = true; });
  await until(page, () => voltwing.state === 'paused', null, 5000);
  await page.evaluate(() => { fakePad.buttons[16].pressed = false; });
  await new Promise((r) => setTimeout(r, 300));
  await page.evaluate(() => { fakePad.buttons[16].pressed = true; });
  await until(page, () => voltwing.state === 'running', null, 5000);
  // Nothing of the odd pad reached the console: no Up from its stick, no Cross held throughout.
  assert.ok(!/ly=0|up/.test(await page.evaluate(() => voltwing.recording())), 'the odd pad drove the console');
  await page.evaluate(() => window.dispatchEvent(new Event('gamepaddisconnected')));
  assert.match(await noteText(), /^Gamepad unplugged: plug it back in or use the keyboard$/);
  assert.deepEqual(warnings, []);
  await page.close();
});

test('pause: a hidden tab, the focus lost, P and the touch button stop the console clock and take no timers', async () => {
  const context = await env.browser.newContext(DEVICES['phone sideways']);
  const page = await context.newPage();
  // Count the timers and frames the page asks for.
  await page.addInitScript(() => {
    window.timerCalls = 0;
    for (const name of ['setTimeout', 'setInterval', 'requestAnimationFrame']) {
      const old = window[name];
      window[name] = function (...args) { ++window.timerCalls; return old.apply(this, args); };
    }
  });
  await page.goto(`${env.base}/index.html?clock=${CLOCK}`);
  await start(page);
  await until(page, (f) => voltwing.frame >= f, FLIGHT_FRAME + 30);
  const hide = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  const causes = {
    hidden: async () => hide(true),
    focus: async () => page.evaluate(() => window.dispatchEvent(new Event('blur'))),
    key: async () => page.keyboard.press('KeyP'),
    touch: async () => page.touchscreen.tap(...Object.values(await page.evaluate(() => {
      const r = document.querySelector('#touch [aria-label="Pause"]').getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    }))),
  };
  for (const [cause, act] of Object.entries(causes)) {
    await act();
    await until(page, () => voltwing.state === 'paused', null, 5000);
    await page.waitForTimeout(100);   // a frame already on its way
    const before = await page.evaluate(() => ({ frame: voltwing.frame, ms: voltwing.consoleMs, timers: window.timerCalls,
                                                 played: voltwing.stats.played, card: document.getElementById('card').textContent }));
    await page.waitForTimeout(1000);
    const after = await page.evaluate(() => ({ frame: voltwing.frame, ms: voltwing.consoleMs, timers: window.timerCalls,
                                                audio: voltwing.audioState() }));
    assert.equal(after.frame, before.frame, `${cause}: frames went on while paused`);
    assert.equal(after.ms, before.ms, `${cause}: the console's clock ran while paused`);
    assert.equal(after.timers, before.timers, `${cause}: the paused page set timers`);
    assert.notEqual(after.audio, 'running', `${cause}: the sound ran on`);
    // The pause card: the keys in force and how to go on.
    assert.match(before.card, /Paused.*Resume.*Settings/s, cause);
    assert.match(before.card, /Fire.*Space, X, J/s, cause);
    if (cause === 'hidden') await hide(false);
    if (cause === 'touch') await page.click('#card-resume'); else await page.keyboard.press('KeyP');
    await until(page, (f) => voltwing.state === 'running' && voltwing.frame > f + 10, before.frame, 5000);
  }
  assert.deepEqual(await page.evaluate(() => voltwing.pauses), ['hidden', 'focus', 'key', 'key']);
  await context.close();
});
