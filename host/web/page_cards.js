// SPDX-License-Identifier: MIT
// The page's cards and dialogs: the start, pause and end cards, the notes, what is announced, the settings panel.
'use strict';

{
  const S = window.VoltwingSettings;
  let P = null;
  let card = null, panel = null;
  let rebinding = null;        // the button the settings panel waits for a key for
  let resumes = 0;             // resumes asked for: the last one goes on once the sound does

  // Said by a screen reader when it is free (a polite live region): the notes, the start card's
  // how-to, the repair's job. (The same words twice differ by a trailing space, to be said again.)
  function announce(text) {
    const say = P.$('say');
    say.textContent = say.textContent === text ? text + '\u00a0' : text;
  }
  // The repair's job, from what the game prints as it begins: a line for each resistor it makes.
  let resistors = 0;
  function heard(line) {
    if (!/^Generating resistor \d+$/.test(line)) return;
    if (resistors++ === 0) {
      queueMicrotask(() => {
        announce(`Repair: ${resistors} blown resistor${resistors === 1 ? '' : 's'}. ` +
                 'Set the three colour bands of each before the oxygen runs out.');
        resistors = 0;
      });
    }
  }

  let noteTimer = 0;
  // A short note over the picture, gone after two seconds.
  function note(text) {
    const el = P.$('note');
    announce(text);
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
      ['Pause and go on', 'P, Pause'], ['Volume', '- / ='], ['Colour assist', 'F3'], ['Projector view', 'F4'],
    ].map(([a, b]) => row(a, b)).join('')}</table>` +
      (P.touchShown() ? '<p>On the screen: the d-pad on the left, Triangle, Cross, Select, Start and Pause on the right.</p>' : '') +
      '<p>A gamepad in the standard layout works too (Guide pauses).</p>';
  }
  // The open dialog (the settings over the pause card) is all there is to reach: the rest is
  // inert, and Tab goes round inside it.
  function openDialog() { return !panel.hidden ? panel : !card.hidden ? card : null; }
  function updateInert() {
    const open = openDialog();
    for (const el of [P.canvas, P.$('touch'), card, panel]) el.inert = !!open && el !== open;
  }
  function trapTab(e) {
    const open = openDialog();
    if (!open) return false;
    const stops = [...open.querySelectorAll('button, select, input')].filter((el) => !el.disabled && el.offsetParent !== null);
    if (!stops.length) return false;
    const at = stops.indexOf(document.activeElement);
    const next = at < 0 ? (e.shiftKey ? stops.length - 1 : 0) : at + (e.shiftKey ? -1 : 1);
    if (at >= 0 && next >= 0 && next < stops.length) return false;   // the browser moves it
    e.preventDefault();
    stops[(next + stops.length) % stops.length].focus();
    return true;
  }
  function show(html, focusId) {
    card.firstElementChild.innerHTML = html.replace('<h1>', '<h1 id="card-title">');
    card.hidden = false;
    updateInert();
    const f = focusId && P.$(focusId);
    if (f) f.focus();
    P.input.listenForPads();
  }
  function hide() { card.hidden = true; panel.hidden = true; updateInert(); P.canvas.focus(); P.input.listenForPads(); }

  // ---- full screen, where the browser has it (Escape leaves it, as the browser does) ----
  function fullscreenAvailable() { return !!(document.fullscreenEnabled || document.webkitFullscreenEnabled); }
  function toggleFullscreen() {
    const d = document, el = d.documentElement;
    if (d.fullscreenElement || d.webkitFullscreenElement) { (d.exitFullscreen || d.webkitExitFullscreen).call(d); return; }
    const ask = el.requestFullscreen || el.webkitRequestFullscreen;
    if (ask) Promise.resolve(ask.call(el)).catch((e) => P.warn('the browser did not go full screen (' + e.message + ')'));
  }
  const fullscreenButton = () => (fullscreenAvailable() ? ' <button id="card-fullscreen">Full screen</button>' : '');

  const escapeText = (t) => t.replace(/[&<>]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;' }[c]));
  // The start card; a browser that cannot run the game is told why and what to use instead,
  // and nothing powers on.
  function startCard() {
    P.status.style.display = 'none';
    const lacks = P.browser.without.map((w) => `<p class="lacks">${w}</p>`).join('');
    if (P.browser.cannot) {
      P.state = 'unable';
      announce(P.browser.cannot);
      show(`<h1>VOLTWING</h1><p id="card-cannot">${P.browser.cannot}</p>` + lacks, null);
      return;
    }
    P.state = 'start';
    const howTo = 'Fly and shoot the gears; when you crash, set each resistor\'s three colour bands before the oxygen runs out.';
    announce('Voltwing. Tap, press a key or a button to start. ' + howTo);
    const last = P.settings.lastSession ? P.settings.lastSession.join('\n') : 'No session kept yet';
    show('<h1>VOLTWING</h1><p>Tap, press a key or a button to start</p><p>' + howTo + '</p>' + lacks +
         '<p><button id="card-play">Start</button> <button id="card-practice">Practice</button> ' +
         '<button id="card-relaxed">Relaxed practice</button> <button id="card-last">Last session</button>' + fullscreenButton() + '</p>' +
         '<pre id="card-last-session" hidden>' + escapeText(last) + '</pre>', 'card-play');
    P.input.watchPadWhileIdle();
  }
  function endCard() {
    P.state = 'ended';
    P.input.releaseAll();
    show('<h1>VOLTWING</h1><p>The console is off.</p><p><button id="card-play">Play again</button></p>' +
         '<p>Enter, Start or a tap powers it on again.</p>', 'card-play');
    P.input.watchPadWhileIdle();
  }

  // ---- pause: the page steps the console no more and its clock stands (no timer runs meanwhile) ----
  function pause(cause) {
    if (P.state !== 'running' || !P.interactive) return;
    P.state = 'paused';
    P.voltwing.paused = true;
    P.voltwing.pauses.push(cause);
    P.host.pausing(true);
    P.input.releaseAll();
    P.sound.suspendNow();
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
    // The console goes on once the sound does (paused again meanwhile, it waits for that resume).
    const mine = ++resumes;
    P.sound.resumeNow().then(() => {
      if (mine === resumes && P.state === 'running') P.host.pausing(false);
    });
  }
  function togglePause() { if (P.state === 'paused') resume(); else pause('key'); }

  // ---- the settings panel (from the pause card) ----
  function openSettings() {
    P.$('set-volume').value = P.settings.volume;
    P.$('set-colour').value = P.colour.current;
    P.$('set-projector').checked = P.projector.current;
    P.$('set-practice').value = P.settings.practice;
    P.$('set-scale').value = P.settings.scale;
    P.$('set-touch').value = P.settings.touch;
    P.$('set-message').textContent = '';
    fillKeys();
    panel.hidden = false;
    updateInert();
    // At its top, its first control in focus (not scrolled to the last).
    panel.firstElementChild.scrollTop = 0;
    P.$('set-volume').focus({ preventScroll: true });
  }
  // The buttons' keys, two to a row, so the panel fits a laptop's screen.
  function fillKeys() {
    const cell = (b) => `<td>${b[0].toUpperCase() + b.slice(1)}</td><td><button data-rebind="${b}" aria-label="Key for ${b}">${keysOf(b)}</button></td>`;
    const rows = [];
    for (let i = 0; i < S.REBINDABLE.length; i += 2) rows.push('<tr>' + S.REBINDABLE.slice(i, i + 2).map(cell).join('') + '</tr>');
    P.$('set-keys').innerHTML = rows.join('');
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
    updateInert();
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
    P.$('set-practice').addEventListener('change', (e) => {
      if (window.VoltwingLesson.MODES.includes(e.target.value)) { P.settings.practice = e.target.value; P.keep('practice'); }
    });
    // The projector view is the host's, as the filter is: one F4 press asked for.
    P.$('set-projector').addEventListener('change', (e) => {
      if (e.target.checked !== P.projector.current) P.input.addProjectorPress();
    });
    for (const [id, field, modes] of [['set-scale', 'scale', S.SCALE_MODES], ['set-touch', 'touch', S.TOUCH_MODES]]) {
      P.$(id).addEventListener('change', (e) => {
        if (modes.includes(e.target.value)) { P.settings[field] = e.target.value; P.keep(field); P.picture.layout(); }
      });
    }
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
      else if (id === 'card-practice' || id === 'card-relaxed') {
        P.chosenPractice = id === 'card-practice' ? 'practice' : 'relaxed';
        P.host.powerOn();
      } else if (id === 'card-last') {
        const last = P.$('card-last-session');
        if (last) last.hidden = !last.hidden;
      }
    });
    initSettings();
  }

  window.VoltwingCards = {
    init, note, startCard, endCard, hide, pause, resume, togglePause, keyName,
    rebinding: () => rebinding, rebindKey, settingsOpen: () => !panel.hidden, closeSettings,
    fullscreenAvailable, toggleFullscreen, trapTab, announce, heard,
  };
}
