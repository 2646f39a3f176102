// SPDX-License-Identifier: MIT
// The page's cards and dialogs: the start, pause and end cards, the notes over the picture and the settings panel.
'use strict';

{
  const S = window.VoltwingSettings;
  let P = null;
  let card = null, panel = null;
  let rebinding = null;        // the button the settings panel waits for a key for
  let resumeWaiters = [];

  let noteTimer = 0;
  // A short note over the picture, gone after two seconds.
  function note(text) {
    const el = P.$('note');
    el.firstChild.textContent = text;
    el.hidden = false;
    clearTimeout(noteTimer);
    noteTimer = setTimeout(() => { el.hidden = true; }, 2000);
  }

  function keyName(code) {
    return code.replace(/^Key/, '').replace(/^Digit/, '').replace(/^Arrow(.*)/, (m, d) => ({ Up: '↑', Down: '↓', Left: '←', Right: '→' })[d]);
  }
  function keysOf(button) {
    const keys = P.settings.keys;
    return Object.keys(keys).filter((c) => keys[c] === button).map(keyName).join(', ') || '—';
  }
  // The keys in force, as the pause card shows them.
  function guide() {
    const row = (what, keys) => `<tr><td>${what}</td><td>${keys}</td></tr>`;
    return `<table id="guide">${[
      ['Move', ['up', 'down', 'left', 'right'].map(keysOf).join(' / ')],
      ['Fire; pick or put down a resistor (Cross)', keysOf('cross')],
      ['Put down; quit on game over (Triangle)', keysOf('triangle')],
      ['Start', keysOf('start')], ['Mute the music (Select)', keysOf('select')],
      ['Pause and go on', 'P, Pause'], ['Volume', '- / ='], ['Colour assist', 'F3'],
    ].map(([a, b]) => row(a, b)).join('')}</table>` +
      (P.touchShown() ? '<p>On the screen: the d-pad on the left, Triangle, Cross, Select, Start and Pause on the right.</p>' : '') +
      '<p>A gamepad in the standard layout works too (Guide pauses).</p>';
  }
  function show(html, focusId) {
    card.firstElementChild.innerHTML = html;
    card.hidden = false;
    const f = focusId && P.$(focusId);
    if (f) f.focus();
  }
  function hide() { card.hidden = true; panel.hidden = true; P.canvas.focus(); }

  // ---- full screen, where the browser has it (Escape leaves it, as the browser does) ----
  function fullscreenAvailable() { return !!(document.fullscreenEnabled || document.webkitFullscreenEnabled); }
  function toggleFullscreen() {
    const d = document, el = d.documentElement;
    if (d.fullscreenElement || d.webkitFullscreenElement) { (d.exitFullscreen || d.webkitExitFullscreen).call(d); return; }
    const ask = el.requestFullscreen || el.webkitRequestFullscreen;
    if (ask) Promise.resolve(ask.call(el)).catch((e) => P.warn('the browser did not go full screen (' + e.message + ')'));
  }
  const fullscreenButton = () => (fullscreenAvailable() ? ' <button id="card-fullscreen">Full screen</button>' : '');

  function startCard() {
    P.state = 'start';
    P.status.style.display = 'none';
    show('<h1>VOLTWING</h1><p>Tap, press a key or a button to start</p>' +
         '<p>Fly and shoot the gears; when you crash, set each resistor\'s three colour bands before the oxygen runs out.</p>' +
         '<p><button id="card-play">Start</button>' + fullscreenButton() + '</p>', 'card-play');
    P.input.watchPadWhileIdle();
  }
  function endCard() {
    P.state = 'ended';
    P.input.releaseAll();
    show('<h1>VOLTWING</h1><p>The console is off.</p><p><button id="card-play">Play again</button></p>' +
         '<p>Enter, Start or a tap powers it on again.</p>', 'card-play');
    P.input.watchPadWhileIdle();
  }

  // ---- pause: the console's clock stops inside the host's wait (no timer runs meanwhile) ----
  function pause(cause) {
    if (P.state !== 'running' || !P.interactive) return;
    P.state = 'paused';
    P.voltwing.paused = true;
    P.voltwing.pauses.push(cause);
    P.input.releaseAll();
    P.sound.suspendNow();
    if (!P.input.firstGamepad()) P.input.listenForPads(false);
    show('<h1>Paused</h1><p>' + ({ focus: 'The page lost the focus.', hidden: 'The page was hidden.' }[cause] || '') +
         ' P, Pause or the button below go on.</p>' + guide() +
         '<p><button id="card-resume">Resume</button> <button id="card-settings">Settings</button>' + fullscreenButton() + '</p>',
         'card-resume');
    P.input.watchPadWhileIdle();
  }
  function resume() {
    if (P.state !== 'paused') return;
    P.state = 'running';
    P.voltwing.paused = false;
    hide();
    P.input.listenForPads(true);
    P.sound.resumeNow();
    const w = resumeWaiters; resumeWaiters = [];
    for (const r of w) r();
  }
  function togglePause() { if (P.state === 'paused') resume(); else pause('key'); }
  function whenResumed() { return P.state === 'paused' ? new Promise((r) => resumeWaiters.push(r)) : Promise.resolve(); }

  // ---- the settings panel (from the pause card) ----
  function openSettings() {
    P.$('set-volume').value = P.settings.volume;
    P.$('set-colour').value = P.colour.current;
    P.$('set-scale').value = P.settings.scale;
    P.$('set-message').textContent = '';
    fillKeys();
    panel.hidden = false;
    P.$('set-done').focus();
  }
  function fillKeys() {
    P.$('set-keys').innerHTML = S.REBINDABLE.map((b) =>
      `<tr><td>${b[0].toUpperCase() + b.slice(1)}</td><td><button data-rebind="${b}" aria-label="Key for ${b}">${keysOf(b)}</button></td></tr>`).join('');
  }
  // The key pressed for the button waiting for one; the browser's own keys still do what they do.
  function rebindKey(e, browsers) {
    if (!browsers) e.preventDefault();
    const button = rebinding;
    rebinding = null;
    const message = P.$('set-message');
    if (e.code === 'Escape') { message.textContent = 'Nothing changed.'; return; }
    const refusal = S.rebind(P.settings.keys, button, e.code);
    message.textContent = refusal || `${keyName(e.code)} is now ${button}.`;
    if (!refusal) { P.keep('keys'); P.input.recompute(); fillKeys(); }
  }
  function closeSettings() {
    rebinding = null;
    panel.hidden = true;
    if (P.$('card-resume')) P.$('card-resume').focus();
    const g = P.$('guide');
    if (P.state === 'paused' && g) g.outerHTML = guide();
  }
  function onPanelClick(e) {
    const b = e.target.closest('button');
    if (!b) return;
    if (b.dataset.rebind) {
      rebinding = b.dataset.rebind;
      P.$('set-message').textContent = `Press a key for ${rebinding} (Escape keeps it as it is).`;
    } else if (b.id === 'set-reset') {
      P.settings.keys = { ...S.DEFAULT_KEYS }; P.keep('keys'); P.input.recompute(); fillKeys();
      P.$('set-message').textContent = 'The keys are back as they were.';
    } else if (b.id === 'set-done') closeSettings();
  }
  function initSettings() {
    panel.addEventListener('click', onPanelClick);
    P.$('set-volume').addEventListener('input', (e) => P.sound.setVolume(Number(e.target.value)));
    P.$('set-scale').addEventListener('change', (e) => {
      if (S.SCALE_MODES.includes(e.target.value)) { P.settings.scale = e.target.value; P.keep('scale'); P.picture.layout(); }
    });
    // The filter is the host's: the page asks it for as many F3 presses as reach the choice.
    P.$('set-colour').addEventListener('change', (e) => {
      const order = S.COLOUR_ASSIST, want = order.indexOf(e.target.value);
      if (want < 0) return;
      P.input.addColourPresses((want - order.indexOf(P.colour.current) + order.length) % order.length);
    });
  }

  function init(page) {
    P = page;
    card = P.$('card');
    panel = P.$('settings');
    // A tap or click on a start or end card powers the console on (its buttons say so too).
    card.addEventListener('pointerdown', (e) => {
      P.sound.resume();
      if ((P.state === 'start' || P.state === 'ended') && !e.target.closest('button')) { e.preventDefault(); P.host.powerOn(); }
    });
    card.addEventListener('click', (e) => {
      const id = e.target.closest('button') && e.target.closest('button').id;
      if (id === 'card-play') P.host.powerOn();
      else if (id === 'card-resume') resume();
      else if (id === 'card-settings') openSettings();
      else if (id === 'card-fullscreen') toggleFullscreen();
    });
    initSettings();
  }

  window.VoltwingCards = {
    init, note, startCard, endCard, hide, pause, resume, togglePause, whenResumed, keyName,
    rebinding: () => rebinding, rebindKey, settingsOpen: () => !panel.hidden, closeSettings,
    fullscreenAvailable, toggleFullscreen,
  };
}
