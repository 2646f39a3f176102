// SPDX-License-Identifier: MIT
// The page's kept settings: volume, colour assist, projector view, scale mode, keys, the start
// and the last session in localStorage, each value checked before use.
'use strict';

(function () {
  // The console's button bits (active high).
  const BUTTON_BITS = {
    select: 0x0001, l3: 0x0002, r3: 0x0004, start: 0x0008, up: 0x0010, right: 0x0020,
    down: 0x0040, left: 0x0080, l2: 0x0100, r2: 0x0200, l1: 0x0400, r1: 0x0800,
    triangle: 0x1000, circle: 0x2000, cross: 0x4000, square: 0x8000,
  };
  // The window host's default keys (Tab is left to move the focus, as a page's keyboard users need).
  const DEFAULT_KEYS = {
    ArrowUp: 'up', KeyW: 'up', ArrowRight: 'right', KeyD: 'right', ArrowDown: 'down', KeyS: 'down',
    ArrowLeft: 'left', KeyA: 'left', Space: 'cross', KeyX: 'cross', KeyJ: 'cross', KeyK: 'circle',
    KeyL: 'square', KeyI: 'triangle', Enter: 'start', NumpadEnter: 'start', Backspace: 'select',
    KeyQ: 'l1', KeyE: 'r1',
  };
  // The buttons the settings panel rebinds, in its order; each must keep a key.
  const REBINDABLE = ['up', 'down', 'left', 'right', 'cross', 'circle', 'square', 'triangle',
                      'start', 'select', 'l1', 'r1'];
  // Keys the page keeps for itself (pause, volume, colour assist, projector view, focus, the browser's own).
  const RESERVED = new Set(['KeyP', 'Pause', 'Escape', 'Tab', 'Minus', 'Equal', 'NumpadSubtract',
                            'NumpadAdd', 'F1', 'F3', 'F4', 'F5', 'F11', 'F12', 'AltLeft', 'AltRight',
                            'ControlLeft', 'ControlRight', 'MetaLeft', 'MetaRight']);
  const COLOUR_ASSIST = ['none', 'protan', 'deutan', 'tritan'];
  // sharp: square whole-number pixels where they fill 85 % of the screen, else a sharp scale;
  // whole: always whole numbers; smooth: as large as fits, smoothly scaled.
  const SCALE_MODES = ['sharp', 'whole', 'smooth'];
  const STORE = 'voltwing.settings';
  const MAX_STORED = 8192;   // characters: far more than any real record

  function defaults() {
    return { volume: 100, colourAssist: null, projector: false, scale: 'sharp', keys: { ...DEFAULT_KEYS },
             practice: 'off', lastSession: null };
  }

  function validCode(code) {
    return typeof code === 'string' && /^[A-Za-z][A-Za-z0-9]{0,31}$/.test(code) && !RESERVED.has(code);
  }
  // Null when a key map is usable: known buttons on ordinary keys, every rebindable button kept.
  function keysProblem(keys) {
    if (!keys || typeof keys !== 'object' || Array.isArray(keys)) return 'not a table of keys';
    const entries = Object.entries(keys);
    if (entries.length > 64) return 'more than 64 keys';
    const covered = new Set();
    for (const [code, button] of entries) {
      if (!validCode(code)) return `"${String(code).slice(0, 40)}" is not a key the page can give a button`;
      // (Own names only: "toString" is no button.)
      if (typeof button !== 'string' || !Object.prototype.hasOwnProperty.call(BUTTON_BITS, button)) return `${code} names no console button`;
      covered.add(button);
    }
    for (const b of REBINDABLE) if (!covered.has(b)) return `no key for ${b}`;
    return null;
  }

  // The stored record, checked field by field: a damaged field is reported and left at its
  // default, the rest are kept. Never throws.
  function load(warn) {
    const s = defaults();
    let text = null;
    try { text = window.localStorage.getItem(STORE); } catch (e) {
      warn(`the page's settings cannot be read here (${e.name}); the defaults are used`);
      return s;
    }
    if (text === null) return s;
    let stored;
    try {
      if (text.length > MAX_STORED) throw new Error(`${text.length} characters long`);
      stored = JSON.parse(text);
      if (!stored || typeof stored !== 'object' || Array.isArray(stored)) throw new Error('not a record');
    } catch (e) {
      warn(`the stored settings are damaged (${e.message}) and were ignored`);
      return s;
    }
    const field = (name, ok, why) => {
      if (!(name in stored)) return;
      if (ok(stored[name])) s[name] = stored[name];
      else warn(`the stored ${name} ${why} and was ignored`);
    };
    field('volume', (v) => Number.isInteger(v) && v >= 0 && v <= 100, 'is not a whole number from 0 to 100');
    field('colourAssist', (v) => COLOUR_ASSIST.includes(v), `is not one of ${COLOUR_ASSIST.join(', ')}`);
    field('projector', (v) => typeof v === 'boolean', 'is not true or false');
    field('scale', (v) => SCALE_MODES.includes(v), `is not one of ${SCALE_MODES.join(', ')}`);
    const L = window.VoltwingLesson;
    field('practice', (v) => L.MODES.includes(v), `is not one of ${L.MODES.join(', ')}`);
    field('lastSession', L.validLines, 'is not a summary card');
    if ('keys' in stored) {
      const why = keysProblem(stored.keys);
      if (why === null) s.keys = { ...stored.keys };
      else warn(`the stored keys were ignored: ${why}`);
    }
    return s;
  }

  function save(s, warn) {
    const record = { volume: s.volume, scale: s.scale, keys: s.keys, practice: s.practice };
    if (s.colourAssist) record.colourAssist = s.colourAssist;
    if (s.projector) record.projector = true;
    if (s.lastSession) record.lastSession = s.lastSession;
    try {
      window.localStorage.setItem(STORE, JSON.stringify(record));
    } catch (e) {
      warn(`the settings could not be kept (${e.name})`);
    }
  }

  // Gives `button` the key `code`; the key leaves the button it had. A refusal (a key the page
  // keeps, or a button left with no key) is a sentence; null when done.
  function rebind(keys, button, code) {
    if (!validCode(code)) return `${code} is kept by the page`;
    const next = { ...keys, [code]: button };
    const why = keysProblem(next);
    if (why !== null) return `${code} is the only key for ${keys[code]}`;
    Object.keys(keys).forEach((k) => delete keys[k]);
    Object.assign(keys, next);
    return null;
  }

  window.VoltwingSettings = { BUTTON_BITS, DEFAULT_KEYS, REBINDABLE, COLOUR_ASSIST, SCALE_MODES,
                              STORE, defaults, load, save, rebind, keysProblem };
})();
