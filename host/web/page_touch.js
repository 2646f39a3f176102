// SPDX-License-Identifier: MIT
// The page's touch controls: a d-pad a finger slides across and the console's buttons, each finger on its own.
'use strict';

(function () {
  // The d-pad's centre part where no direction is held, as a share of its half width.
  const DEAD_ZONE = 0.2;
  // Eight sectors of 45 degrees from the right, clockwise (screen y grows downwards).
  const SECTORS = [['right'], ['right', 'down'], ['down'], ['down', 'left'], ['left'],
                   ['left', 'up'], ['up'], ['up', 'right']];

  // root holds #dpad (with the four direction buttons) and buttons with data-button (a console
  // button's name) or data-action="pause". onChange(bits) is told the bits the fingers hold
  // after each change; onPause() when the pause button is pressed.
  function attach(root, bitsOf, onChange, onPause) {
    const dpad = root.querySelector('#dpad');
    const fingers = new Map();   // pointerId -> bits that finger holds
    const report = () => {
      let bits = 0;
      for (const b of fingers.values()) bits |= b;
      onChange(bits);
    };
    const dpadBits = (e) => {
      const r = dpad.getBoundingClientRect();
      const dx = e.clientX - (r.left + r.width / 2), dy = e.clientY - (r.top + r.height / 2);
      const half = Math.min(r.width, r.height) / 2;
      if (Math.hypot(dx, dy) < DEAD_ZONE * half) return 0;
      const sector = Math.round(Math.atan2(dy, dx) / (Math.PI / 4)) & 7;
      return SECTORS[sector].reduce((bits, name) => bits | bitsOf(name), 0);
    };
    const take = (e) => {
      e.preventDefault();
      // The element keeps the finger's later moves, even off it, until it lifts.
      try { e.currentTarget.setPointerCapture(e.pointerId); } catch (err) { /* already gone */ }
    };

    dpad.addEventListener('pointerdown', (e) => {
      take(e);
      fingers.set(e.pointerId, dpadBits(e));
      report();
    });
    // Sliding between directions: the finger's place decides, wherever it started.
    dpad.addEventListener('pointermove', (e) => {
      if (!fingers.has(e.pointerId)) return;
      const bits = dpadBits(e);
      if (bits !== fingers.get(e.pointerId)) { fingers.set(e.pointerId, bits); report(); }
    });
    for (const el of root.querySelectorAll('[data-button]')) {
      el.addEventListener('pointerdown', (e) => {
        take(e);
        fingers.set(e.pointerId, bitsOf(el.dataset.button));
        report();
      });
    }
    for (const el of root.querySelectorAll('[data-action="pause"]')) {
      el.addEventListener('pointerdown', (e) => { e.preventDefault(); onPause(); });
    }
    const lift = (e) => {
      if (fingers.delete(e.pointerId)) report();
    };
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) root.addEventListener(type, lift);
    // No long-press menu, text selection or double-tap zoom on the controls.
    for (const type of ['contextmenu', 'selectstart', 'dblclick']) root.addEventListener(type, (e) => e.preventDefault());
    // Browsers that scroll on a touch move before pointer events decide (touch-action covers the rest).
    root.addEventListener('touchmove', (e) => e.preventDefault(), { passive: false });
    return { release() { fingers.clear(); report(); } };
  }

  window.VoltwingTouch = { attach };
})();
