// SPDX-License-Identifier: MIT
// The page's pure logic in Node, no browser: the layout's fit, the settings' parse and check, the d-pad's sectors, the sound worklet.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const WEB = path.resolve(__dirname, '../../host/web');
// The tables the page shares with the window, as the build wrote them from the C++ ones.
const TABLES = path.join(process.env.BUILD_WEB || path.resolve(__dirname, '../../build-web'), 'page/page_tables.js');
// Objects of the scripts' own global, as plain ones of this one.
const plain = (o) => JSON.parse(JSON.stringify(o));
// The page's scripts as the browser runs them, in one global of their own with the storage
// given (an object standing for localStorage, or a function that throws).
function load(stored) {
  const warnings = [];
  const store = typeof stored === 'function' ? { getItem: stored, setItem: stored }
    : { text: stored === undefined ? null : stored, getItem() { return this.text; }, setItem(k, v) { this.text = v; } };
  const g = { console, Math, JSON, Object, Array, Set, Map, Number, String, Error };
  g.window = g;
  g.localStorage = store;
  vm.createContext(g);
  vm.runInContext(fs.readFileSync(TABLES, 'utf8'), g, { filename: TABLES });
  for (const f of ['page_lesson.js', 'page_settings.js', 'page_layout.js', 'page_input.js'])
    vm.runInContext(fs.readFileSync(path.join(WEB, f), 'utf8'), g, { filename: f });
  return { S: g.VoltwingSettings, L: g.VoltwingLayout, I: g.VoltwingInput, store, warnings, warn: (w) => warnings.push(w) };
}

test('the layout: whole pixels where they fill 85 %, the sharp scale elsewhere, the controls beside or below', () => {
  const { L } = load();
  const pic = { width: 640, height: 448 };
  // [view, mode, touch] -> [shown width, height, scale rounded, prescale, rendering, controls]
  const cases = [
    [{ width: 1400, height: 1000, dpr: 1 }, 'sharp', false, [1280, 896, 2, 1, 'pixelated', 'none']],
    [{ width: 1366, height: 768, dpr: 1 }, 'sharp', false, [1068, 748, 1.67, 2, 'auto', 'none']],
    [{ width: 1400, height: 915, dpr: 1 }, 'whole', false, [640, 448, 1, 1, 'pixelated', 'none']],
    [{ width: 500, height: 400, dpr: 1 }, 'whole', false, [500, 350, 0.78, 1, 'pixelated', 'none']],
    [{ width: 960, height: 720, dpr: 1 }, 'smooth', false, [960, 672, 1.5, 1, 'auto', 'none']],
    // A device pixel ratio of 2: whole device pixels, 2 x fills the whole 640 CSS px.
    [{ width: 640, height: 468, dpr: 2 }, 'sharp', false, [640, 448, 2, 1, 'pixelated', 'none']],
    [{ width: 1024, height: 768, dpr: 1 }, 'sharp', true, [640, 448, 1, 1, 'pixelated', 'side']],
    [{ width: 390, height: 844, dpr: 1 }, 'sharp', true, [390, 273, 0.61, 1, 'auto', 'below']],
    [{ width: 500, height: 400, dpr: 1 }, 'sharp', true, [500, 350, 0.78, 1, 'auto', 'over']],
  ];
  for (const [view, mode, touch, want] of cases) {
    const s = L.compute(view, pic, mode, touch);
    const got = [s.box.width, s.box.height, Math.round(s.scale * 100) / 100, s.prescale, s.rendering, s.controls];
    const what = `${view.width}x${view.height}@${view.dpr} ${mode}${touch ? ' touch' : ''}`;
    assert.deepEqual(got, want, what);
    // Inside the view, centred, on whole device pixels.
    assert.ok(s.box.left >= 0 && s.box.top >= 0 && s.box.left + s.box.width <= view.width && s.box.top + s.box.height <= view.height, what);
    assert.equal(Math.round(s.box.left * view.dpr), s.box.left * view.dpr, what);
  }
});

// The rows of tests/host/shared_tables_test.cpp: the page's layout on a desktop (no touch
// controls, the line of keys under the picture) makes of each room what the window's does.
test('the layout: the sharp rule and the scale modes are the window\'s, 1600 x 900 included', () => {
  const { L } = load();
  // [room width, height, mode] -> [shown width, height, prescale, smoothed]
  const cases = [
    [1600, 900, 'sharp', 1280, 896, 1, false], [1400, 980, 'sharp', 1280, 896, 1, false],
    [1366, 748, 'sharp', 1068, 748, 2, true], [1000, 1000, 'sharp', 1000, 700, 2, true],
    [752, 600, 'sharp', 640, 448, 1, false], [753, 600, 'sharp', 753, 527, 2, true],
    [500, 400, 'sharp', 500, 350, 1, true], [500, 400, 'whole', 500, 350, 1, false],
    [1400, 895, 'whole', 640, 448, 1, false], [1600, 900, 'whole', 1280, 896, 1, false],
    [960, 700, 'smooth', 960, 672, 1, true], [1600, 900, 'smooth', 1285, 900, 1, true],
  ];
  for (const [w, h, mode, ...want] of cases) {
    const s = L.compute({ width: w, height: h + L.KEYS_LINE, dpr: 1 }, { width: 640, height: 448 }, mode, false);
    assert.deepEqual([s.box.width, s.box.height, s.prescale, s.rendering === 'auto'], want, `${w}x${h} ${mode}`);
  }
});

test('the tables: the page\'s default keys are the window\'s buttons\' but Tab; its own actions\' keys are kept', () => {
  const { S } = load();
  const T = vm.runInNewContext(fs.readFileSync(TABLES, 'utf8') + ';window.VoltwingTables', { window: {} });
  const buttons = T.DEFAULT_KEYS.filter(([code, b]) => b in T.BUTTON_BITS && code !== 'Tab');
  assert.deepEqual(plain(Object.entries(S.DEFAULT_KEYS)), plain(buttons));
  for (const [code, action] of T.DEFAULT_KEYS)
    if (!(action in T.BUTTON_BITS)) assert.match(S.rebind({ ...S.DEFAULT_KEYS }, 'cross', code), /kept by the page/, code);
  assert.equal(S.BUTTON_BITS.cross, 0x4000);
  assert.equal(S.keysProblem(S.DEFAULT_KEYS), null);
});

test('the settings: a record is checked field by field, damage is reported and left at its default', () => {
  const defaults = plain(load().S.defaults());
  const cases = [
    [undefined, {}, []],
    ['{"volume": 40, "scale": "whole", "colourAssist": "tritan"}', { volume: 40, scale: 'whole', colourAssist: 'tritan' }, []],
    ['{"volume": 250, "scale": "huge", "colourAssist": 3}', {}, [/volume is not a whole number/, /colourAssist is not one of/, /scale is not one of/]],
    ['{"volume": 2.5}', {}, [/volume/]],
    ['{"touch": "never"}', { touch: 'never' }, []],
    // The window's older name for whole scales.
    ['{"scale": "square"}', { scale: 'whole' }, []],
    ['{"touch": "sometimes"}', {}, [/touch is not one of auto, always, never/]],
    ['{"keys": {"KeyM": "start"}}', {}, [/keys were ignored: no key for up/]],
    ['{"keys": {"KeyM": "toString"}}', {}, [/KeyM names no console button/]],
    ['not json {', {}, [/damaged/]],
    ['[1, 2]', {}, [/damaged \(not a record\)/]],
    ['null', {}, [/damaged \(not a record\)/]],
    [JSON.stringify({ volume: 10, pad: 'x'.repeat(9000) }), {}, [/damaged \(\d+ characters long\)/]],
  ];
  for (const [text, changed, warned] of cases) {
    const { S, warnings, warn } = load(text);
    const s = S.load(warn);
    assert.deepEqual(plain(s), { ...defaults, ...changed }, String(text).slice(0, 60));
    assert.equal(warnings.length, warned.length, `${String(text).slice(0, 60)}: ${warnings}`);
    warned.forEach((re, i) => assert.match(warnings[i], re));
  }
  // Storage that cannot be read leaves the defaults, with a warning.
  const { S, warnings, warn } = load(() => { const e = new Error('denied'); e.name = 'SecurityError'; throw e; });
  assert.deepEqual(plain(S.load(warn)), defaults);
  assert.match(warnings[0], /cannot be read here \(SecurityError\)/);
});

test('rebinding: a key the page keeps and a button left with no key are refused, the rest moves the key', () => {
  const { S } = load();
  const keys = { ...S.DEFAULT_KEYS };
  assert.match(S.rebind(keys, 'start', 'KeyP'), /KeyP is kept by the page/);
  assert.match(S.rebind(keys, 'start', 'F5'), /kept/);
  assert.equal(S.rebind(keys, 'cross', 'KeyM'), null);
  assert.equal(keys.KeyM, 'cross');
  // Enter and NumpadEnter are Start's keys: taking both for another button would leave it none.
  assert.equal(S.rebind(keys, 'cross', 'Enter'), null);
  assert.match(S.rebind(keys, 'cross', 'NumpadEnter'), /only key for start/);
  assert.equal(S.keysProblem(keys), null);
});

test('the d-pad: eight sectors of 45 degrees and a dead centre', () => {
  const { I } = load();
  const half = 100;
  const cases = [
    [0, 0, []], [10, 10, []], [100, 0, ['right']], [70, 70, ['right', 'down']], [0, 100, ['down']],
    [-70, 70, ['down', 'left']], [-100, 0, ['left']], [-70, -70, ['left', 'up']], [0, -100, ['up']],
    [70, -70, ['up', 'right']],
    // 22 degrees is still right, 23 already right and down.
    [100, Math.tan(22 * Math.PI / 180) * 100, ['right']], [100, Math.tan(23 * Math.PI / 180) * 100, ['right', 'down']],
    // Just outside the dead centre.
    [I.DEAD_ZONE * half + 1, 0, ['right']],
  ];
  for (const [dx, dy, want] of cases) assert.deepEqual(plain(I.direction(dx, dy, half)), want, `${dx},${dy}`);
});

test('saving: a change writes its own field into the record as stored; foreign fields and keys stay', () => {
  const foreign = { volume: 80, future: { x: 1 }, keys: { ...load().S.DEFAULT_KEYS, KeyZ: 'turbo', KeyM: 'cross' } };
  const { S, store, warnings, warn } = load(JSON.stringify(foreign));
  const a = S.load(warn);
  assert.deepEqual(warnings, []);
  assert.equal(a.keys.KeyZ, undefined, 'a key for a button the page does not know is played');
  assert.equal(a.keys.KeyM, 'cross');
  // Another tab changed the volume meanwhile; this one changes the scale only.
  store.text = JSON.stringify({ ...foreign, volume: 30 });
  a.scale = 'whole';
  S.save(a, 'scale', warn);
  let stored = JSON.parse(store.text);
  assert.deepEqual([stored.volume, stored.scale, stored.future, stored.keys.KeyZ], [30, 'whole', { x: 1 }, 'turbo']);
  // A rebinding keeps the foreign key, unless it takes that key for itself.
  assert.equal(S.rebind(a.keys, 'square', 'KeyY'), null);
  S.save(a, 'keys', warn);
  stored = JSON.parse(store.text);
  assert.deepEqual([stored.keys.KeyY, stored.keys.KeyZ, stored.volume], ['square', 'turbo', 30]);
  assert.equal(S.rebind(a.keys, 'square', 'KeyZ'), null);
  S.save(a, 'keys', warn);
  assert.equal(JSON.parse(store.text).keys.KeyZ, 'square');
  // A damaged record is replaced by this page's field alone; unreadable storage is reported.
  store.text = 'not json';
  S.save(a, 'volume', warn);
  assert.deepEqual(JSON.parse(store.text), { volume: a.volume });
  const broken = load(() => { const e = new Error('full'); e.name = 'QuotaExceededError'; throw e; });
  broken.S.save(a, 'volume', broken.warn);
  assert.match(broken.warnings[0], /could not be kept \(QuotaExceededError\)/);
});

// The sound worklet on a device of the test's own: each wake-up at a wall time asks for some
// 128-frame quanta, as the engines' devices were traced doing.
function worklet() {
  const g = { Math, Float32Array, Int16Array, now: 0, currentFrame: 0, sampleRate: 44100, posted: [] };
  g.Date = { now: () => g.now };
  g.AudioWorkletProcessor = class { constructor() { this.port = { postMessage: (m) => g.posted.push({ at: g.now, ...plain(m) }) }; } };
  g.registerProcessor = (name, made) => { g.made = made; };
  vm.createContext(g);
  vm.runInContext(fs.readFileSync(path.join(WEB, 'audio_worklet.js'), 'utf8'), g, { filename: 'audio_worklet.js' });
  const node = new g.made(), out = [new Float32Array(128), new Float32Array(128)];
  let heard = 0;
  return {
    node,
    wake(ms, quanta) {
      g.now = ms;
      for (let i = 0; i < quanta; ++i, g.currentFrame += 128) {
        node.process([], [out]);
        heard += out[0].filter((v) => v !== 0).length;
      }
    },
    // Wake-ups every `period` ms from `from` to `to`, keeping pace from where the device stands.
    keepPace(from, to, period) {
      const start = g.currentFrame - from * 44.1;
      for (let t = from; t < to; t += period) this.wake(t, Math.floor((start + (t + period) * 44.1 - g.currentFrame) / 128));
    },
    push(frames) { node.port.onmessage({ data: { samples: new Int16Array(frames * 2).fill(1000) } }); },
    live: () => g.posted.find((m) => m.live),
    heard: () => heard,
  };
}

test('the sound worklet: the device must keep pace before the console starts; what gathers first; the cap', () => {
  // [device, when it should count as live (ms, range), frames to gather]
  const cases = [
    ['steady, every 3 ms', (w) => w.keepPace(0, 2000, 3), [200, 210], 3484],
    // WebKitGTK: a tenth of a second at once, nothing for 0.8 s, all it missed in one burst, then every 40 ms.
    ['a stall, then a burst', (w) => { w.wake(0, 35); w.wake(800, 276 - 35); w.keepPace(800, 2000, 40); }, [1150, 1250], 8379],
    // Chromium: 1024 frames, a second of nothing, then every 12 ms from where it stood.
    ['a stall', (w) => { w.wake(0, 8); w.keepPace(1000, 2000, 12); }, [1200, 1215], 4675],
  ];
  for (const [name, device, [from, to], startAt] of cases) {
    const w = worklet();
    device(w);
    const live = w.live();
    assert.ok(live && live.at >= from && live.at <= to, `${name}: live at ${live && live.at}`);
    assert.equal(live.startAt, startAt, name);
    assert.equal(w.node.stats.underruns, 0, name);
  }

  // Nothing plays until what gathered reaches the mark; a block late then runs dry, counted.
  const w = worklet();
  w.keepPace(0, 300, 3);
  const { startAt } = w.live();
  w.push(startAt - 1);
  w.keepPace(300, 400, 3);
  assert.equal(w.heard(), 0, 'played before enough had gathered');
  w.push(1);
  w.keepPace(400, 600, 3);
  assert.equal(w.heard(), startAt);
  assert.ok(w.node.stats.underruns > 0, 'running dry was not counted');
  // Past twice the mark and 4096 frames more, the oldest are dropped.
  w.push(2 * startAt + 4096 + 1000);
  assert.equal(w.node.stats.dropped, 1000);
  // Out of a pause: nothing plays until the device keeps pace again; what waited is kept.
  w.node.port.onmessage({ data: { watch: true } });
  const heard = w.heard();
  w.keepPace(600, 750, 3);
  assert.equal(w.heard(), heard, 'played before the device kept pace again');
  w.keepPace(750, 900, 3);
  assert.ok(w.heard() > heard, 'nothing played after the pause');
  assert.equal(w.node.stats.dropped, 1000);
});
