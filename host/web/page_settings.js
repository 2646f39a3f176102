// SPDX-License-Identifier: MIT
// The page's kept settings in localStorage (volume, colour assist, projector view, scale, touch controls, keys, the
// start and the last session): each field checked before use, each change merged into the record as stored.
'use strict';

{
  // The console's button bits and the default keys, shared with the window (page_tables.js,
  // made by the build).
  const T = window.VoltwingTables;
  const BUTTON_BITS = T.BUTTON_BITS;
  const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  // The buttons the settings panel rebinds, in its order; each must keep a key.
  const REBINDABLE = ['up', 'down', 'left', 'right', 'cross', 'circle', 'square', 'triangle',
                      'start', 'select', 'l1', 'r1'];
  // Keys the page keeps for itself: the window's keys for its own actions (pause, volume, colour
  // assist, projector view, ...), the focus' and the browser's own.
  const RESERVED = new Set(['Escape', 'Tab', 'F5', 'AltLeft', 'AltRight', 'ControlLeft', 'ControlRight',
                            'MetaLeft', 'MetaRight', ...T.DEFAULT_KEYS.filter(([, a]) => !own(BUTTON_BITS, a)).map(([k]) => k)]);
  // The window's default keys for the console's buttons (Tab is left to move the focus, as a
  // page's keyboard users need).
  const DEFAULT_KEYS = {};
  for (const [code, button] of T.DEFAULT_KEYS) if (own(BUTTON_BITS, button) && !RESERVED.has(code)) DEFAULT_KEYS[code] = button;
  const COLOUR_ASSIST = ['none', 'protan', 'deutan', 'tritan'];
  // sharp: whole-number scales where they fill WHOLE_FILL of the limiting side, else the sharp
  // scale; whole: always whole numbers; smooth: as large as fits, smoothly scaled. (A record
  // may name a mode by its older name.)
  const SCALE_MODES = T.SCALE_MODES;
  const TOUCH_MODES = ['auto', 'always', 'never'];
  const Lesson = window.VoltwingLesson;
  const STORE = 'voltwing.settings';
  const MAX_STORED = 8192;   // characters: far more than any real record

  // The kept fields but the keys: each one's default and check. A new setting is a row here
  // (and a control in the settings panel).
  const FIELDS = {
    volume: { initial: 100, ok: (v) => Number.isInteger(v) && v >= 0 && v <= 100, why: 'is not a whole number from 0 to 100' },
    colourAssist: { initial: null, ok: (v) => COLOUR_ASSIST.includes(v), why: `is not one of ${COLOUR_ASSIST.join(', ')}` },
    projector: { initial: false, ok: (v) => typeof v === 'boolean', why: 'is not true or false' },
    scale: { initial: 'sharp', ok: (v) => SCALE_MODES.includes(v), why: `is not one of ${SCALE_MODES.join(', ')}`, old: T.SCALE_OLD_NAMES },
    // The start: the game, a practice or a relaxed one; and the last session's summary card.
    practice: { initial: 'off', ok: (v) => Lesson.MODES.includes(v), why: `is not one of ${Lesson.MODES.join(', ')}` },
    lastSession: { initial: null, ok: (v) => Lesson.validLines(v), why: 'is not a summary card' },
    // auto: shown on a touch screen and after a first touch; always; never.
    touch: { initial: 'auto', ok: (v) => TOUCH_MODES.includes(v), why: `is not one of ${TOUCH_MODES.join(', ')}` },
  };
  function defaults() {
    const s = { keys: { ...DEFAULT_KEYS } };
    for (const [name, f] of Object.entries(FIELDS)) s[name] = f.initial;
    return s;
  }

  function validCode(code) {
    return typeof code === 'string' && /^[A-Za-z][A-Za-z0-9]{0,31}$/.test(code) && !RESERVED.has(code);
  }
  // A button a newer page may have: a plain lower-case name this page does not know.
  const foreignButton = (b) => typeof b === 'string' && /^[a-z][a-z0-9]{0,15}$/.test(b) && !own(BUTTON_BITS, b);
  // Null when a key map is usable: known buttons on ordinary keys, every rebindable button kept.
  // Keys for buttons this page does not know are passed over (`foreign`: true) or refused.
  function keysProblem(keys, foreign) {
    if (!keys || typeof keys !== 'object' || Array.isArray(keys)) return 'not a table of keys';
    const entries = Object.entries(keys);
    if (entries.length > 64) return 'more than 64 keys';
    const covered = new Set();
    for (const [code, button] of entries) {
      if (!validCode(code)) return `"${String(code).slice(0, 40)}" is not a key the page can give a button`;
      if (foreign && foreignButton(button)) continue;
      // (Own names only: "toString" is no button.)
      if (typeof button !== 'string' || !own(BUTTON_BITS, button)) return `${code} names no console button`;
      covered.add(button);
    }
    for (const b of REBINDABLE) if (!covered.has(b)) return `no key for ${b}`;
    return null;
  }
  // The keys of a stored map this page plays with (those of buttons it knows).
  function knownKeys(keys) {
    const out = {};
    for (const [code, button] of Object.entries(keys)) if (own(BUTTON_BITS, button)) out[code] = button;
    return out;
  }

  // The stored record as it is: { record } (null when there is none), or { damaged: why }, or
  // { unreadable: the error's name }. Never throws.
  function readRecord() {
    let text;
    try { text = window.localStorage.getItem(STORE); } catch (e) { return { unreadable: e.name }; }
    if (text === null) return { record: null };
    try {
      if (typeof text !== 'string' || text.length > MAX_STORED) throw new Error(`${String(text).length} characters long`);
      const stored = JSON.parse(text);
      if (!stored || typeof stored !== 'object' || Array.isArray(stored)) throw new Error('not a record');
      return { record: stored };
    } catch (e) {
      return { damaged: e.message };
    }
  }

  // The stored record, checked field by field: a damaged field is reported and left at its
  // default, the rest are kept. Never throws.
  function load(warn) {
    const s = defaults();
    const got = readRecord();
    if (got.unreadable) { warn(`the page's settings cannot be read here (${got.unreadable}); the defaults are used`); return s; }
    if (got.damaged) { warn(`the stored settings are damaged (${got.damaged}) and were ignored`); return s; }
    const stored = got.record;
    if (stored === null) return s;
    for (const [name, f] of Object.entries(FIELDS)) {
      if (!own(stored, name)) continue;
      const v = f.old && own(f.old, stored[name]) ? f.old[stored[name]] : stored[name];
      if (f.ok(v)) s[name] = v;
      else warn(`the stored ${name} ${f.why} and was ignored`);
    }
    if (own(stored, 'keys')) {
      const why = keysProblem(stored.keys, true);
      if (why === null) s.keys = knownKeys(stored.keys);
      else warn(`the stored keys were ignored: ${why}`);
    }
    return s;
  }

  // Writes the named fields of `s` (all when none is named) into the record as stored now, so
  // that what another tab or a newer page wrote meanwhile stays: its other fields, and its keys
  // for buttons this page does not know (unless this page gave their key another button).
  function save(s, fields, warn) {
    const got = readRecord();
    if (got.unreadable) { warn(`the settings could not be kept (${got.unreadable})`); return; }
    const record = got.record || {};
    for (const name of fields ? [].concat(fields) : ['keys', ...Object.keys(FIELDS)]) {
      if (name === 'keys') {
        const kept = {};
        const old = record.keys && typeof record.keys === 'object' && !Array.isArray(record.keys) ? record.keys : {};
        for (const [code, button] of Object.entries(old)) if (validCode(code) && foreignButton(button) && !own(s.keys, code)) kept[code] = button;
        record.keys = { ...kept, ...s.keys };
      } else if (s[name] === null) delete record[name];
      else record[name] = s[name];
    }
    let text = JSON.stringify(record);
    // A record grown past what a page reads keeps this page's fields alone.
    if (text.length > MAX_STORED) {
      const mine = { keys: s.keys };
      for (const name of Object.keys(FIELDS)) if (s[name] !== null) mine[name] = s[name];
      text = JSON.stringify(mine);
    }
    try {
      window.localStorage.setItem(STORE, text);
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

  window.VoltwingSettings = { BUTTON_BITS, DEFAULT_KEYS, REBINDABLE, COLOUR_ASSIST, SCALE_MODES, TOUCH_MODES, FIELDS,
                              STORE, defaults, load, save, rebind, keysProblem };
}
