// SPDX-License-Identifier: MIT
// The browser's side of the host: what host/web/web_host.cpp calls through window.voltwing, power-on and the page's start.
'use strict';

{
  const $ = (id) => document.getElementById(id);
  const params = new URLSearchParams(location.search);
  const warn = (text) => console.warn('voltwing: ' + text);
  const S = window.VoltwingSettings;
  // The page's own options, which the host never sees.
  const PAGE_OPTIONS = new Set(['smooth']);
  const urlColour = params.get('colour-assist');
  const settings = S.load(warn);
  // The page: its state and its parts, which each part reaches the others by.
  const P = {
    $, params, warn, settings, state: 'loading',   // start, running, paused, ended, off
    canvas: $('screen'), status: $('status'),
    smoothOption: params.has('smooth') && params.get('smooth') !== '0',
    // A run someone plays (no script, not on virtual time) waits for them, pauses and keeps settings.
    interactive: !params.has('input') && !(params.has('headless') && params.get('headless') !== '0'),
    // A change is written as its own field into the record as stored (another tab's stay).
    keep: (field) => S.save(settings, field, warn),
    stats: { pushed: 0, pushedPeak: 0, played: 0, playedPeak: 0, underruns: 0, dropped: 0, path: 'none', samePictures: 0, sharpRows: 0 },
    input: window.VoltwingInput, sound: window.VoltwingSound, cards: window.VoltwingCards,
    picture: window.VoltwingLayout, hooks: window.VoltwingHooks,
    touchShown: () => window.VoltwingLayout.touchShown(),
  };
  P.colour = { current: urlColour !== null ? urlColour : P.interactive && settings.colourAssist ? settings.colourAssist : 'none' };
  const urlProjector = params.get('projector');
  P.projector = { current: urlProjector !== null ? urlProjector !== '0' : P.interactive && settings.projector === true };
  // The start: ?practice= wins, then the start card's choice, then the kept setting.
  const L = window.VoltwingLesson;
  const urlPractice = params.has('practice') ? L.fromAddress(params.get('practice'), warn) : null;
  P.chosenPractice = null;
  const practiceMode = () => urlPractice || P.chosenPractice || (P.interactive ? settings.practice : 'off');
  P.summaryLines = null;

  // ---- ?input=: a controller script from this site only ----
  function shown(address) {
    return JSON.stringify(address.length > 200 ? address.slice(0, 200) + '…' : address);
  }
  // The address as a URL of this site, or a refusal naming it.
  function scriptURL(address) {
    const refuse = `the page takes controller scripts from its own site only: ${shown(address)} is not a path there`;
    // No scheme, no host (//host or /\host, which browsers read alike), nothing unprintable.
    if (address === '' || /[\\\u0000-\u001f\u007f]/.test(address) || address.includes('//') ||
        /^[A-Za-z][A-Za-z0-9+.-]*:/.test(address)) return { error: refuse };
    const url = new URL(address, location.href);
    if (url.origin !== location.origin) return { error: refuse };
    return { url: url.href };
  }
  // Where a fetched controller script lives in the page's file system: under its own name,
  // so the host's refusals name the file the player gave.
  function scriptFile(address) {
    const name = address.split(/[?#]/)[0].split('/').pop().replace(/[^A-Za-z0-9._-]/g, '_');
    return '/input/' + (name && name !== '.' && name !== '..' ? name : 'script.txt');
  }
  async function fetchScript(address) {
    const where = scriptURL(address);
    if (where.error) throw new Error(where.error);
    const LIMIT = 16 * 1024 * 1024;   // the host refuses larger scripts anyway
    const why = (text) => new Error(`cannot fetch the controller script ${shown(address)}: ${text}`);
    let r;
    try { r = await fetch(where.url, { credentials: 'same-origin' }); } catch (e) { throw why('network error (' + e.message + ')'); }
    if (!r.ok) throw why(`HTTP ${r.status}${r.statusText ? ' ' + r.statusText : ''}`);
    if (Number(r.headers.get('content-length') || 0) > LIMIT) throw why('larger than 16 MiB');
    // Read in pieces, so a server that sends no length cannot fill the page's memory.
    const reader = r.body.getReader(), parts = [];
    let size = 0;
    for (;;) {
      let piece;
      try { piece = await reader.read(); } catch (e) { throw why('network error (' + e.message + ')'); }
      if (piece.done) break;
      size += piece.value.length;
      if (size > LIMIT) { reader.cancel(); throw why('larger than 16 MiB'); }
      parts.push(piece.value);
    }
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const p of parts) { bytes.set(p, at); at += p.length; }
    return bytes;
  }

  // ---- what the host calls ----
  function hostArguments() {
    const words = [];
    for (const [key, value] of params) {
      if (PAGE_OPTIONS.has(key)) continue;
      if (key === 'input') { words.push('--input', scriptFile(value)); continue; }
      if (key === 'headless') { if (value !== '0') words.push('--headless'); continue; }
      if (key === 'projector') { if (value !== '0') words.push('--projector'); continue; }
      if (key === 'practice') continue;
      words.push('--' + key);
      if (value !== '') words.push(value);
    }
    // The kept filter, in a run someone plays (a replay or a test shows the console's own).
    if (urlColour === null && P.interactive && settings.colourAssist) words.push('--colour-assist', settings.colourAssist);
    if (urlProjector === null && P.interactive && settings.projector) words.push('--projector');
    words.push(...L.words(practiceMode()));
    return words;
  }
  function present(heap, ptr, width, height, frame, same, first, last) {
    const resized = P.picture.take(heap, ptr, width, height);
    P.hooks.picture(frame, P.picture.image());
    // A picture equal to the last one is not drawn again; of another, only the rows that changed.
    if (same && !resized) ++P.stats.samePictures;
    else P.picture.draw(resized ? 0 : first, resized ? height : last);
    if (!voltwing.firstPictureAt) {
      voltwing.firstPictureAt = performance.now();
      P.status.style.display = 'none';
    }
  }
  function finished(result, reason) {
    P.picture.keep();
    Object.assign(voltwing, { done: true, result, reason });
    if (reason) warn(reason);
    if (P.interactive && result === 0 && !reason) { P.cards.endCard(); return; }
    P.state = 'off';
    P.status.textContent = reason || 'The console is off. Reload the page to play again.';
    P.status.style.display = '';
  }
  const voltwing = {
    frame: 0, consoleMs: 0, done: false, result: null, reason: '', quitRequested: false,
    paused: false, pauses: [], runs: 0, poweredAt: 0, firstPictureAt: 0, stats: P.stats, settings,
    // The scale the picture is shown at, in device pixels per console pixel.
    scale: 1, layout: null,
    get state() { return P.state; },
    arguments: hostArguments,
    present,
    vsync(frame, consoleMs) {
      this.frame = frame;
      this.consoleMs = consoleMs;
      P.hooks.vsync(frame);
    },
    buttons: () => P.input.read(),
    axis: (i) => P.input.axis(i),
    // The run's controller script, as the host records it.
    recording() { const m = P.module; return m && m.calledRun ? m.UTF8ToString(m._voltwing_recording()) : ''; },
    audio(heap16, index, frames) {
      P.hooks.sound(heap16, index, frames);
      P.sound.push(heap16, index, frames);
    },
    takeColourPresses: () => P.input.takeColourPresses(),
    takeProjectorPresses: () => P.input.takeProjectorPresses(),
    projector(on) {
      P.projector.current = on;
      if (P.interactive) { settings.projector = on; P.keep('projector'); }
    },
    // The summary card's lines from the host (empty: none); kept as the last session.
    summary(text) {
      const lines = text.split('\n').filter((l) => l !== '');
      P.summaryLines = lines.length && L.validLines(lines) ? lines : null;
      this.summaryShown = P.summaryLines;
      if (P.summaryLines && P.interactive) { settings.lastSession = P.summaryLines; P.keep('lastSession'); }
      P.picture.draw();
    },
    colourAssist(name) {
      P.colour.current = name;
      if (P.interactive && S.COLOUR_ASSIST.includes(name)) { settings.colourAssist = name; P.keep('colourAssist'); }
    },
    whenResumed: () => P.cards.whenResumed(),
    pause() { P.cards.pause('key'); },
    resume: () => P.cards.resume(),
    note: (text) => P.cards.note(text),
    finished,
  };
  P.voltwing = window.voltwing = voltwing;

  // ---- what this browser has: checked before power-on, told in words on the start card ----
  // A module of one function using a 128-bit SIMD instruction: valid only where WebAssembly SIMD is.
  const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0,
                                     65, 0, 253, 15, 253, 98, 11]);
  // { cannot: why the game cannot run here, or '' }, what it runs without, and its program: the
  // page's (index.js, index.wasm) or, where WebAssembly has no SIMD (Safari before 16.4), the
  // same game built without it (index-portable.js, index-portable.wasm).
  function checkBrowser() {
    let simd = false;
    try { simd = typeof WebAssembly === 'object' && WebAssembly.validate(SIMD_PROBE); } catch (e) { simd = false; }
    const without = [];
    if (typeof AudioWorkletNode !== 'function') {
      without.push(window.isSecureContext ? 'This browser has no sound worklets: the game plays silently.'
        : 'The game plays silently here: browsers give sound worklets to secure pages only (https, or a server on this computer).');
    }
    if (!window.isSecureContext || !('serviceWorker' in navigator))
      without.push('No offline copy: open the page over https to play it with no network.');
    const cannot = typeof WebAssembly === 'object' ? ''
      : 'This browser cannot run Voltwing: it has no WebAssembly. Play in a current Chrome, Edge, Firefox or Safari.';
    return { cannot, without, program: simd ? 'index' : 'index-portable' };
  }
  P.browser = checkBrowser();
  if (P.browser.program !== 'index') warn('no WebAssembly SIMD here: the page runs the program built without it');

  // ---- powering on: a fresh instance each time (the game's memory as at power-on), compiled once ----
  let compiled = null, dataBytes = null;
  function compile() {
    const wasm = P.browser.program + '.wasm';
    const fetched = fetch(wasm);
    return (WebAssembly.compileStreaming ? WebAssembly.compileStreaming(fetched)
      : fetched.then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b)))
      // (A server that names the wasm otherwise than application/wasm cannot stream it.)
      .catch(() => fetch(wasm).then((r) => {
        if (!r.ok) throw new Error(`HTTP ${r.status}`);
        return r.arrayBuffer();
      }).then((b) => WebAssembly.compile(b)));
  }
  // The offline copy's worker fetches the build again (a program that does not compile may be
  // a damaged copy); answered when it is done, or after 15 s.
  function askToHeal() {
    const worker = navigator.serviceWorker && navigator.serviceWorker.controller;
    if (!worker) return Promise.resolve();
    return new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = resolve;
      worker.postMessage('heal', [channel.port2]);
      setTimeout(resolve, 15000);
    });
  }
  // What the player is told when the program cannot be had; the browser's own words go to the console.
  function cannotLoad(e) {
    warn('the program did not load: ' + e.message);
    compiled = null;
    throw new Error(navigator.onLine === false || e instanceof TypeError
      ? 'Voltwing could not load its files: the copy kept for playing offline is incomplete or damaged. ' +
        'Go online once more and reload the page.'
      : 'This browser could not start Voltwing\'s program. Reload the page; if that does not help, ' +
        'use a current Chrome, Edge, Firefox or Safari.');
  }
  // The program's glue (it defines createVoltwing), loaded once; a failed load is tried again
  // at the next power-on.
  function loadGlue() {
    return new Promise((resolve, reject) => {
      if (typeof window.createVoltwing === 'function') { resolve(); return; }
      const tag = document.createElement('script');
      tag.src = P.browser.program + '.js';
      tag.onload = () => (typeof window.createVoltwing === 'function' ? resolve() : tag.onerror());
      tag.onerror = () => { tag.remove(); reject(new TypeError(`${tag.src} did not load`)); };
      document.body.appendChild(tag);
    });
  }
  function prepare() {
    if (P.browser.cannot) return Promise.reject(new Error(P.browser.cannot));
    if (!compiled) {
      compiled = Promise.all([compile().catch(() => askToHeal().then(compile)), loadGlue()])
        .then(([module]) => module, cannotLoad);
      dataBytes = fetch('index.data').then((r) => (r.ok ? r.arrayBuffer() : null)).catch(() => null);
    }
    return Promise.all([compiled, dataBytes]);
  }
  function instance(module, data, script, address) {
    return {
      // The console log, line for line, as the headless host prints it on standard output.
      print(line) { console.log(line); P.cards.heard(line); },
      printErr(line) { console.warn(line); },
      setStatus(text) { if (text && !voltwing.firstPictureAt && P.state === 'running') P.status.textContent = text; },
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(module, imports).then((made) => receive(made, module));
        return {};
      },
      getPreloadedPackage() { return data ? data.slice(0) : null; },
      preRun: [function (m) {
        if (script === null) return;
        m.FS.mkdir('/input');
        m.FS.writeFile(scriptFile(address), script);
      }],
      onAbort(what) { finished(3, 'The game stopped: ' + what); },
    };
  }
  async function powerOn() {
    if (P.state === 'running' || P.state === 'paused' || P.state === 'powering' || P.state === 'unable') return;
    if (P.browser.cannot) { finished(2, P.browser.cannot); return; }
    // Someone listening: the console's clock starts once the sound runs (at most 3 s on).
    const sound = P.interactive ? P.sound.ready(3000) : null;
    P.state = 'powering';
    P.cards.hide();
    P.status.textContent = 'Loading Voltwing…';
    if (!voltwing.firstPictureAt) P.status.style.display = '';
    Object.assign(voltwing, { frame: 0, consoleMs: 0, done: false, result: null, reason: '', quitRequested: false,
                              paused: false, firstPictureAt: 0, poweredAt: performance.now() });
    ++voltwing.runs;
    P.summaryLines = null;
    let script = null;
    const address = params.get('input');
    try {
      if (address !== null) script = await fetchScript(address);
      await prepare();
    } catch (e) {
      finished(2, e.message);
      return;
    }
    const [module, data] = await prepare();
    if (sound) await sound;
    P.state = 'running';
    // (The program's exports, the sharp scale among them, land on the object it is made with.)
    P.module = instance(module, data, script, address);
    window.createVoltwing(P.module);
    // Hidden or left while it powered on: it starts paused (the host waits at its first vsync).
    if (document.visibilityState === 'hidden') P.cards.pause('hidden');
  }
  P.host = { powerOn };

  // Another tab changed the settings (or cleared the site's data): this one takes them, checked
  // as at start-up; the filter of a console running here follows too.
  function takeStored() {
    Object.assign(settings, S.load(warn));
    P.input.recompute();
    P.sound.applyVolume();
    P.picture.layout();
    const want = settings.colourAssist || 'none';
    if (P.interactive && urlColour === null && (P.state === 'running' || P.state === 'paused') && want !== P.colour.current) {
      const order = S.COLOUR_ASSIST;
      P.input.addColourPresses((order.indexOf(want) - order.indexOf(P.colour.current) + order.length) % order.length);
    }
  }
  window.addEventListener('storage', (e) => { if (e.key === S.STORE || e.key === null) takeStored(); });

  for (const part of [P.hooks, P.picture, P.input, P.sound, P.cards]) part.init(P);
  P.picture.layout();
  // The program and its data are fetched first, then the offline copy is looked after (where
  // the browser allows workers: https, or a server on this machine), so a newer build's worker
  // taking over never hands this page another build's wasm.
  prepare().catch(() => {}).then(() => {
    if ('serviceWorker' in navigator && window.isSecureContext)
      // (The worker keeps this browser's program and not the other: it is told which.)
      navigator.serviceWorker.register('service_worker.js' + (P.browser.program === 'index' ? '' : '?program=portable'),
                                       { updateViaCache: 'none' }).catch((e) => warn('no offline copy: ' + e.message));
  });
  if (P.interactive) P.cards.startCard();
  else powerOn();
  for (const line of P.browser.without) warn(line);
}
