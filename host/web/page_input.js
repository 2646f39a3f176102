// SPDX-License-Identifier: MIT
// The page's controller: keys, the touch controls and gamepads, read by the console once a frame (which latches taps and records).
'use strict';

{
  const S = window.VoltwingSettings;
  const B = S.BUTTON_BITS;
  // A gamepad in the standard layout: face buttons by position (south is Cross ...); 16 is Guide.
  const PAD = [B.cross, B.circle, B.square, B.triangle, B.l1, B.r1, B.l2, B.r2, B.select, B.start,
               B.l3, B.r3, B.up, B.down, B.left, B.right];
  const GUIDE = 16;
  // The d-pad's centre part where no direction is held, as a share of its half width.
  const DEAD_ZONE = 0.2;
  // Eight sectors of 45 degrees from the right, clockwise (screen y grows downwards).
  const SECTORS = [['right'], ['right', 'down'], ['down'], ['down', 'left'], ['left'],
                   ['left', 'up'], ['up'], ['up', 'right']];

  let P = null;                // the page (page_host.js)
  const held = new Set();
  let keyBits = 0, touchBits = 0;
  let colourPresses = 0;
  let projectorPresses = 0;    // F4s, read by the host like F3s
  let padAxes = [];            // the gamepad's axes at the last read
  let touch = null;
  // A press the console's next read sees even when it is let go before (the host's tap latch).
  function tap(bits) {
    const m = P.module;
    if (bits && m && m.calledRun) m._voltwing_press(bits);
  }

  // The directions a finger holds on the d-pad, from where it is against the pad's centre.
  function direction(dx, dy, half) {
    if (Math.hypot(dx, dy) < DEAD_ZONE * half) return [];
    return SECTORS[Math.round(Math.atan2(dy, dx) / (Math.PI / 4)) & 7];
  }

  function recompute() {
    keyBits = 0;
    for (const code of held) keyBits |= B[P.settings.keys[code]] || 0;
  }
  function releaseAll() { held.clear(); recompute(); if (touch) touch.release(); }

  function isVolumeKey(code) { return ['Minus', 'NumpadSubtract', 'Equal', 'NumpadAdd'].includes(code); }
  // The keys the browser and the system own (reload, full screen, the developer tools, leaving
  // full screen, every shortcut), and Tab, which moves the focus: never the game's on a card.
  function browserKey(e) {
    return e.code === 'Tab' || e.code === 'Escape' || /^F\d+$/.test(e.code) || e.altKey || e.ctrlKey || e.metaKey;
  }
  function onKeyDown(e) {
    if (P.cards.rebinding()) { P.cards.rebindKey(e, browserKey(e)); return; }
    if (e.code === 'Escape' && P.cards.settingsOpen()) { P.cards.closeSettings(); return; }
    if (e.code === 'Tab' && !e.altKey && !e.ctrlKey && !e.metaKey && P.cards.trapTab(e)) return;
    if (e.code === 'Tab' || e.altKey || e.ctrlKey || e.metaKey) return;   // the browser's and the focus'
    const state = P.state;
    if (state !== 'running' && browserKey(e)) return;
    P.sound.resume();
    if (state === 'start' || state === 'ended') {
      if (P.cards.settingsOpen()) return;
      e.preventDefault();
      // The key that powers the console on is no button press of the game's.
      if (!e.repeat) P.host.powerOn();
      return;
    }
    if (e.code === 'KeyP' || e.code === 'Pause') {
      e.preventDefault();
      if (!e.repeat && !P.cards.settingsOpen()) P.cards.togglePause();
      return;
    }
    if (isVolumeKey(e.code)) {
      e.preventDefault();
      P.sound.setVolume(P.settings.volume + (e.code === 'Minus' || e.code === 'NumpadSubtract' ? -10 : 10));
      return;
    }
    // F3 switches the colour-assist filter (the host reads the presses at the next frame).
    if (e.code === 'F3') {
      e.preventDefault();
      if (!e.repeat) ++colourPresses;
      return;
    }
    // F4 switches the projector view, the same way.
    if (e.code === 'F4') {
      e.preventDefault();
      if (!e.repeat) ++projectorPresses;
      return;
    }
    if (!(e.code in P.settings.keys) || state !== 'running') return;
    e.preventDefault();
    if (!held.has(e.code)) tap(B[P.settings.keys[e.code]]);
    held.add(e.code);
    recompute();
  }
  function onKeyUp(e) {
    if (!held.has(e.code)) return;
    e.preventDefault();
    held.delete(e.code);
    recompute();
  }

  // ---- the touch controls: a d-pad a finger slides across and the console's buttons, each finger on its own ----
  // root holds #dpad (with the four direction buttons) and buttons with data-button (a console
  // button's name) or data-action="pause".
  function attachTouch(root) {
    const dpad = root.querySelector('#dpad');
    const fingers = new Map();   // pointerId -> bits that finger holds
    const report = () => {
      let bits = 0;
      for (const b of fingers.values()) bits |= b;
      tap(bits & ~touchBits);
      touchBits = bits;
      P.sound.resume();
    };
    const dpadBits = (e) => {
      const r = dpad.getBoundingClientRect();
      const dirs = direction(e.clientX - (r.left + r.width / 2), e.clientY - (r.top + r.height / 2),
                             Math.min(r.width, r.height) / 2);
      return dirs.reduce((bits, name) => bits | B[name], 0);
    };
    const take = (e) => {
      e.preventDefault();
      // The element keeps the finger's later moves, even off it, until it lifts.
      try { e.currentTarget.setPointerCapture(e.pointerId); } catch (err) { /* already gone */ }
    };
    const press = (e, bits) => { take(e); fingers.set(e.pointerId, bits); report(); };
    dpad.addEventListener('pointerdown', (e) => press(e, dpadBits(e)));
    // Sliding between directions: the finger's place decides, wherever it started.
    dpad.addEventListener('pointermove', (e) => {
      if (!fingers.has(e.pointerId)) return;
      const bits = dpadBits(e);
      if (bits !== fingers.get(e.pointerId)) { fingers.set(e.pointerId, bits); report(); }
    });
    for (const el of root.querySelectorAll('[data-button]'))
      el.addEventListener('pointerdown', (e) => press(e, B[el.dataset.button]));
    for (const el of root.querySelectorAll('[data-action="pause"]'))
      el.addEventListener('pointerdown', (e) => { e.preventDefault(); P.cards.togglePause(); });
    // (A click: browsers let a page go full screen only from a finished tap.)
    for (const el of root.querySelectorAll('[data-action="fullscreen"]')) {
      el.hidden = !P.cards.fullscreenAvailable();
      el.addEventListener('click', (e) => { e.preventDefault(); P.cards.toggleFullscreen(); });
    }
    const lift = (e) => { if (fingers.delete(e.pointerId)) report(); };
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) root.addEventListener(type, lift);
    // No long-press menu, text selection or double-tap zoom on the controls.
    for (const type of ['contextmenu', 'selectstart', 'dblclick']) root.addEventListener(type, (e) => e.preventDefault());
    // Browsers that scroll on a touch move before pointer events decide (touch-action covers the rest).
    root.addEventListener('touchmove', (e) => e.preventDefault(), { passive: false });
    return { release() { fingers.clear(); report(); } };
  }

  // ---- gamepads: the standard layout only; plugging and unplugging say so ----
  let guideWasDown = false;
  const warnedPads = new Set();
  const unreadable = (g) => `Gamepad ${g.id.slice(0, 60)} has no standard layout: the page cannot read it`;
  // The pads are read once a gamepadconnected came: a page that has read them once is polled
  // for them by the browser for good, 60 times a second.
  let padSeen = false;
  function firstGamepad() {
    if (!navigator.getGamepads || !padSeen) return null;
    for (const g of navigator.getGamepads()) {
      if (!g || !g.connected) continue;
      if (g.mapping === 'standard') return g;
      if (!warnedPads.has(g.id)) { warnedPads.add(g.id); P.cards.note(unreadable(g)); }
    }
    return null;
  }
  function padPlugged(e) {
    padSeen = true;
    watchPadWhileIdle();
    if (e.gamepad.mapping === 'standard') P.cards.note('Gamepad: ' + e.gamepad.id.slice(0, 60));
    else { warnedPads.add(e.gamepad.id); P.cards.note(unreadable(e.gamepad)); }
  }
  function padUnplugged() { P.cards.note('Gamepad unplugged: plug it back in or use the keyboard'); }
  // A page listening for pads has the browser poll them 60 times a second (7 to 8 ms of CPU a
  // second), so the page listens only where a pad may have to be heard: on the start and end
  // cards, where a pad's first press (which is when browsers announce one) powers on, and in
  // play once a pad was seen; paused, only while one is plugged in. A pad first plugged in
  // during play is announced at the next card, or at once after a pad was seen.
  let listening = false;
  function listenForPads() {
    const card = P.state === 'start' || P.state === 'ended';
    const on = P.interactive && (card || (padSeen && (P.state !== 'paused' || !!firstGamepad())));
    if (on === listening) return;
    listening = on;
    const how = on ? 'addEventListener' : 'removeEventListener';
    window[how]('gamepadconnected', padPlugged);
    window[how]('gamepaddisconnected', padUnplugged);
  }
  // On a card no frame reads the pad: it is looked at ten times a second, and only while one is
  // plugged in and the page is shown (a paused page with no pad takes no timers).
  let padWatch = 0;
  function watchPadWhileIdle() {
    if (padWatch || P.state === 'running' || P.state === 'loading') return;
    const g = firstGamepad();
    if (!g || document.visibilityState === 'hidden') return;
    padWatch = setTimeout(() => {
      padWatch = 0;
      const p = firstGamepad();
      if (!p) return;
      const down = (i) => p.buttons[i] && p.buttons[i].pressed;
      const guide = down(GUIDE);
      if (P.state === 'paused' && ((guide && !guideWasDown) || down(9))) P.cards.resume();
      else if ((P.state === 'start' || P.state === 'ended') && (down(0) || down(9))) P.host.powerOn();
      guideWasDown = guide;
      watchPadWhileIdle();
    }, 100);
  }
  // What the pad adds to this frame's read: its buttons, and its axes into padAxes.
  function readGamepad() {
    const g = firstGamepad();
    if (!g) return 0;
    let bits = 0;
    g.buttons.forEach((b, i) => { if (i < PAD.length && b && b.pressed) bits |= PAD[i]; });
    padAxes = g.axes;
    const guideDown = !!(g.buttons[GUIDE] && g.buttons[GUIDE].pressed);
    if (guideDown && !guideWasDown) setTimeout(() => P.cards.pause('key'));
    guideWasDown = guideDown;
    return bits;
  }

  // ---- the pad, as the host reads it once a frame ----
  // What is held now (the host adds what was tapped since its last read); the gamepad's axes
  // for axis().
  function read() {
    padAxes = [];
    return keyBits | touchBits | readGamepad();
  }
  const axis = (i) => +padAxes[i] || 0;
  function takeColourPresses() { const n = colourPresses; colourPresses = 0; return n; }
  function takeProjectorPresses() { const n = projectorPresses; projectorPresses = 0; return n; }
  function addProjectorPress() { ++projectorPresses; }
  function addColourPresses(n) { colourPresses += n; }

  function init(page) {
    P = page;
    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('keyup', onKeyUp);
    // A page that loses focus never hears the key going up; a game nobody watches stops.
    window.addEventListener('blur', () => { releaseAll(); P.cards.pause('focus'); });
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'hidden') { releaseAll(); P.cards.pause('hidden'); }
    });
    P.canvas.addEventListener('pointerdown', () => { P.sound.resume(); P.canvas.focus(); });
    touch = attachTouch(P.$('touch'));
    // Nothing on the page scrolls, zooms or opens a menu under a finger.
    document.addEventListener('gesturestart', (e) => e.preventDefault());
    document.addEventListener('contextmenu', (e) => { if (!e.target.closest('.card > div')) e.preventDefault(); });
    document.addEventListener('visibilitychange', watchPadWhileIdle);
  }

  window.VoltwingInput = {
    init, read, axis, releaseAll, recompute, firstGamepad, listenForPads,
    watchPadWhileIdle, takeColourPresses, addColourPresses, takeProjectorPresses, addProjectorPress, direction, DEAD_ZONE,
  };
}
