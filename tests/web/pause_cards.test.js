// SPDX-License-Identifier: MIT
// Gamepads on the cards and in play, and pause by a hidden tab, lost focus, P and the touch button.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const {
  CLOCK, FLIGHT_FRAME, env, open, until, start, DEVICES, setup,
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

test('on every card the browser keeps its keys, and none powers on; Full screen on the cards and by the touch controls', async () => {
  const context = await env.browser.newContext(DEVICES.tablet);
  const { page, warnings } = await open(`clock=${CLOCK}&frames=${FLIGHT_FRAME + 60}`, null, false, context);
  // Each key as the browser hands it to the page: was it held back, and did a console start?
  const BROWSER_KEYS = [{ code: 'F5' }, { code: 'KeyR', ctrlKey: true }, { code: 'KeyR', metaKey: true }, { code: 'F11' },
                        { code: 'F12' }, { code: 'Escape' }, { code: 'F1' }, { code: 'KeyT', ctrlKey: true },
                        { code: 'ArrowLeft', altKey: true }];
  const tryKeys = (keys) => page.evaluate((list) => list.map((k) => {
    const e = new KeyboardEvent('keydown', { ...k, key: k.code, bubbles: true, cancelable: true });
    window.dispatchEvent(e);
    return e.defaultPrevented ? `${JSON.stringify(k)} held back` : '';
  }).filter(Boolean), keys);
  const onCard = async (state, runs) => {
    assert.deepEqual(await tryKeys(BROWSER_KEYS), [], state);
    await page.waitForTimeout(100);
    assert.deepEqual(await page.evaluate(() => [voltwing.state, voltwing.runs]), [state, runs], `a browser key left the ${state} card`);
  };
  const full = () => page.evaluate(() => !!document.fullscreenElement);
  await until(page, () => window.voltwing && voltwing.state === 'start');
  await onCard('start', 0);
  // Full screen from the start card, without starting; and back.
  await page.click('#card-fullscreen');
  await until(page, () => !!document.fullscreenElement, null, 5000);
  assert.equal(await page.evaluate(() => voltwing.state), 'start');
  await page.click('#card-fullscreen');
  await until(page, () => !document.fullscreenElement, null, 5000);
  await page.click('#card-play');
  await until(page, (f) => voltwing.state === 'running' && voltwing.frame >= f, FLIGHT_FRAME);
  // Paused: the card's Full screen; by the touch controls too.
  await page.keyboard.press('KeyP');
  await until(page, () => voltwing.state === 'paused');
  await onCard('paused', 1);
  await page.click('#card-fullscreen');
  await until(page, () => !!document.fullscreenElement, null, 5000);
  await page.click('#card-fullscreen');
  await until(page, () => !document.fullscreenElement, null, 5000);
  await page.keyboard.press('KeyP');
  await until(page, () => voltwing.state === 'running');
  const button = await page.evaluate(() => {
    const r = document.querySelector('#touch [aria-label="Full screen"]').getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2, width: r.width, height: r.height };
  });
  assert.ok(button.width >= 44 && button.height >= 44, `the touch Full screen is ${button.width}x${button.height}`);
  await page.touchscreen.tap(button.x, button.y);
  await until(page, () => !!document.fullscreenElement, null, 5000);
  assert.equal(await full(), true);
  await page.evaluate(() => document.exitFullscreen());
  // The end card (the run stops by frames=): the same.
  await until(page, () => voltwing.state === 'ended', null, 15000);
  await onCard('ended', 1);
  assert.deepEqual(warnings.filter((w) => /error/i.test(w)), []);
  await context.close();

  // A browser with no Fullscreen API shows no Full screen control.
  const bare = await env.browser.newContext(DEVICES.tablet);
  const other = await bare.newPage();
  await other.addInitScript(() => {
    Object.defineProperty(Document.prototype, 'fullscreenEnabled', { get: () => false });
    Object.defineProperty(Document.prototype, 'webkitFullscreenEnabled', { get: () => false });
  });
  await other.goto(`${env.base}/index.html?clock=${CLOCK}`);
  await until(other, () => window.voltwing && voltwing.state === 'start');
  assert.deepEqual(await other.evaluate(() => [!!document.getElementById('card-fullscreen'),
                                               document.querySelector('#touch [aria-label="Full screen"]').hidden]), [false, true]);
  await bare.close();
});

// Everything the page's live region says, in order (an init script).
function recordSaid() {
  window.said = [];
  new MutationObserver(() => {
    const say = document.getElementById('say');
    const text = say && say.textContent.trim();
    if (text && text !== window.said[window.said.length - 1]) window.said.push(text);
  }).observe(document, { childList: true, characterData: true, subtree: true });
}

test('keyboard and screen readers: named dialogs that keep the focus, Escape out of the settings, what is announced', async () => {
  const context = await env.browser.newContext(DEVICES.laptop);
  const page = await context.newPage();
  await page.addInitScript(recordSaid);
  await page.goto(`${env.base}/index.html?clock=${CLOCK}`);
  await until(page, () => window.voltwing && voltwing.state === 'start');
  assert.equal(await page.getByRole('dialog', { name: 'VOLTWING' }).count(), 1, 'the start card has no name');
  await start(page);
  await until(page, (f) => voltwing.frame >= f, FLIGHT_FRAME);
  await page.keyboard.press('Minus');
  await page.keyboard.press('KeyP');
  await until(page, () => voltwing.state === 'paused');
  assert.equal(await page.getByRole('dialog', { name: 'Paused' }).count(), 1, 'the pause card has no name');
  const focusIn = (id) => page.evaluate((i) => document.getElementById(i).contains(document.activeElement), id);
  // Tab and Shift+Tab go round the pause card's buttons, never to the picture.
  for (let i = 0; i < 6; ++i) {
    await page.keyboard.press(i % 3 === 2 ? 'Shift+Tab' : 'Tab');
    assert.ok(await focusIn('card'), `Tab ${i} left the pause card`);
  }
  // The settings: at their top, all of them on a 1366 x 768 screen, the focus kept inside.
  await page.click('#card-settings');
  assert.equal(await page.getByRole('dialog', { name: 'Settings' }).count(), 1);
  const panel = await page.evaluate(() => {
    const box = document.querySelector('#settings > div'), r = box.getBoundingClientRect();
    const v = document.getElementById('set-volume').getBoundingClientRect();
    return { top: box.scrollTop, fits: box.scrollHeight <= box.clientHeight + 1, inside: r.top >= 0 && r.bottom <= innerHeight,
             volume: v.top >= r.top && v.bottom <= r.bottom, focus: document.activeElement.id };
  });
  assert.deepEqual(panel, { top: 0, fits: true, inside: true, volume: true, focus: 'set-volume' });
  for (let i = 0; i < 24; ++i) {
    await page.keyboard.press(i % 5 === 4 ? 'Shift+Tab' : 'Tab');
    assert.ok(await focusIn('settings'), `Tab ${i} left the settings`);
  }
  // Escape: back to the pause card, still paused.
  await page.keyboard.press('Escape');
  assert.deepEqual(await page.evaluate(() => [document.getElementById('settings').hidden, document.getElementById('card').hidden,
                                              voltwing.state, document.activeElement.id]), [true, false, 'paused', 'card-resume']);
  const said = await page.evaluate(() => window.said);
  assert.ok(said.some((s) => /^Voltwing\. Tap, press a key or a button to start\. Fly and shoot/.test(s)), `said: ${said}`);
  assert.ok(said.includes('Volume 90 %'), `said: ${said}`);
  await context.close();

  // The repair's job, from the game's own lines as it begins.
  const scripted = await env.browser.newPage();
  await scripted.addInitScript(recordSaid);
  await scripted.goto(`${env.base}/index.html?headless&clock=${CLOCK}&frames=600&input=/tests/whole_loop.txt`);
  await until(scripted, () => window.voltwing && voltwing.done, null, 60000);
  assert.deepEqual(await scripted.evaluate(() => window.said.filter((s) => s.startsWith('Repair'))),
                   ['Repair: 3 blown resistors. Set the three colour bands of each before the oxygen runs out.']);
  await scripted.close();
});

test('the touch controls setting: automatic by the screen, always, never', async () => {
  // [device, setting, shown]
  const cases = [['laptop', 'auto', false], ['tablet', 'auto', true], ['laptop', 'always', true], ['tablet', 'never', false]];
  for (const [device, mode, shown] of cases) {
    const context = await env.browser.newContext(DEVICES[device]);
    const { page, warnings } = await open(`clock=${CLOCK}`, null, false, context);
    await page.evaluate((m) => localStorage.setItem('voltwing.settings', JSON.stringify({ touch: m })), mode);
    await page.reload();
    await start(page, 'Space');
    await until(page, (f) => voltwing.frame >= f, FLIGHT_FRAME);
    const got = await page.evaluate(() => ({ shown: !document.getElementById('touch').hidden, controls: voltwing.layout.controls }));
    assert.equal(got.shown, shown, `${device}, ${mode}`);
    assert.equal(got.controls !== 'none', shown, `${device}, ${mode}: the layout leaves room for controls that are not there`);
    assert.deepEqual(warnings.filter((w) => /stored|error/.test(w)), [], `${device}, ${mode}`);
    await context.close();
  }
});

test('a browser that cannot play is told so in words on the start card, and what to use; one without SIMD or sound worklets plays', async () => {
  // No WebAssembly SIMD (Safari before 16.4): the probe module does not validate, and the
  // start card is the usual one; the game plays (on the program built without SIMD).
  const plain = await open(`clock=${CLOCK}&frames=${FLIGHT_FRAME + 2}`);
  await plain.page.addInitScript(() => { WebAssembly.validate = () => false; });
  await plain.page.reload();
  await start(plain.page);
  await until(plain.page, () => voltwing.done);
  assert.equal(await plain.page.evaluate(() => voltwing.result), 0);
  assert.ok(plain.warnings.some((w) => /no WebAssembly SIMD here: the page runs the program built without it/.test(w)));
  await plain.page.close();

  const page = await env.browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  // No WebAssembly at all.
  await page.addInitScript(() => { delete window.WebAssembly; });
  await page.goto(`${env.base}/index.html?clock=${CLOCK}`);
  await until(page, () => window.voltwing && voltwing.state === 'unable');
  const card = await page.evaluate(() => document.getElementById('card').textContent);
  assert.match(card, /cannot run Voltwing: it has no WebAssembly\. Play in a current Chrome, Edge, Firefox or Safari/);
  await page.keyboard.press('Enter');
  await page.mouse.click(100, 100);
  await page.waitForTimeout(200);
  assert.deepEqual(await page.evaluate(() => [voltwing.state, voltwing.runs]), ['unable', 0]);
  // A scripted run is refused with the same words, before anything is compiled.
  await page.goto(`${env.base}/index.html?headless&clock=${CLOCK}&frames=3&input=/tests/whole_loop.txt`);
  await until(page, () => window.voltwing && voltwing.done);
  assert.match(await page.evaluate(() => voltwing.reason), /has no WebAssembly/);
  assert.deepEqual(errors, []);
  await page.close();

  // No AudioWorklet: said on the start card; the game plays, silently.
  const quiet = await open(`clock=${CLOCK}&frames=${FLIGHT_FRAME + 2}`);
  await quiet.page.addInitScript(() => { delete window.AudioWorkletNode; });
  await quiet.page.reload();
  await until(quiet.page, () => window.voltwing && voltwing.state === 'start');
  assert.match(await quiet.page.evaluate(() => document.getElementById('card').textContent), /no sound worklets: the game plays silently/);
  await start(quiet.page);
  await until(quiet.page, () => voltwing.done);
  assert.equal(await quiet.page.evaluate(() => voltwing.result), 0);
  await quiet.page.close();

  // Sound the browser never starts: the console waits for it no more than 3 s, and the player
  // is told once.
  const held = await open(`clock=${CLOCK}&frames=${FLIGHT_FRAME + 2}`);
  await held.page.addInitScript(() => {
    Object.defineProperty(BaseAudioContext.prototype, 'state', { get: () => 'suspended' });
    AudioContext.prototype.resume = () => Promise.resolve();
  });
  await held.page.reload();
  await start(held.page);
  await until(held.page, () => /^No sound: the browser has not started the sound/.test(document.getElementById('note').textContent), null, 8000);
  await until(held.page, () => voltwing.done, null, 10000);
  assert.equal(await held.page.evaluate(() => voltwing.result), 0);
  await held.page.close();

  // A sound device that takes 1.5 s to start (its worklet that long to load): the console
  // starts after it, and the opening music is not dropped.
  const slow = await open(`clock=${CLOCK}&frames=120`);
  await slow.page.addInitScript(() => {
    const add = AudioWorklet.prototype.addModule;
    AudioWorklet.prototype.addModule = function (...args) {
      window.workletAsked = performance.now();
      return new Promise((r) => setTimeout(r, 1500)).then(() => add.apply(this, args));
    };
  });
  await slow.page.reload();
  await start(slow.page);
  await until(slow.page, () => voltwing.done, null, 15000);
  const sound = await slow.page.evaluate(() => ({ dropped: voltwing.stats.dropped, pushed: voltwing.stats.pushed,
                                                  waited: voltwing.firstPictureAt - window.workletAsked }));
  assert.ok(sound.pushed > 44100, `only ${sound.pushed} frames of sound`);
  // (Waiting, the 1.5 s mixed before the device ran would be dropped but the last 4096 frames:
  // some 62,000. A machine busy with other work may drop a block or two later on.)
  assert.ok(sound.dropped < 22050, `${sound.dropped} frames of the opening sound were dropped`);
  assert.ok(sound.waited >= 1500, `the console started ${sound.waited} ms after the sound was asked for`);
  await slow.page.close();
});
