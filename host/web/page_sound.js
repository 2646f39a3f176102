// SPDX-License-Identifier: MIT
// The page's sound: the console's mix posted to host/web/audio_worklet.js on the audio thread, the volume and its bar.
'use strict';

{
  const RATE = 44100;
  // What may wait while the worklet loads, in frames: four console blocks of 1024; the oldest
  // are dropped past that. (The worklet keeps its own measure, from the device it plays on.)
  const MAX_WAITING = 4096;
  let P = null;
  let audioCtx = null, analyser = null, tapBuffer = null, output = null, gain = null;
  let waiting = [], waitingFrames = 0, droppedWaiting = 0;   // blocks pushed while the worklet loads

  let loaded = null;           // the worklet's module: loaded and connected, or failed
  let live = false;            // the worklet has seen the device keep pace
  const onLive = new Set();
  let told = false;
  // Said once a run, over the picture and to a screen reader, when the sound does not start.
  function tell(why) {
    if (told) return;
    told = true;
    P.cards.note('No sound: ' + why);
  }
  function fail(why) {
    P.warn(why + '; the game runs silently');
    tell(why);
    waiting = []; waitingFrames = 0;
    if (audioCtx) audioCtx.close();
    audioCtx = false;
  }
  function open() {
    if (audioCtx !== null) return;
    const AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) { P.warn('this browser has no Web Audio; the game runs silently'); audioCtx = false; return; }
    try {
      audioCtx = new AC({ sampleRate: RATE, latencyHint: 'interactive' });
    } catch (e) {
      audioCtx = new AC();          // it resamples from the console's rate itself
    }
    // Browsers offer worklets only to secure pages (https, or a server on this machine).
    if (!audioCtx.audioWorklet) { fail('no AudioWorklet here (is the page served over https or from localhost?)'); return; }
    // A module beside the page rather than a blob: a site's content policy can allow it
    // as its own script, and servers cache and compress it like the rest.
    loaded = audioCtx.audioWorklet.addModule('audio_worklet.js').then(connect)
      .catch((e) => fail('the sound worklet did not load (' + e.message + ')'));
  }
  function connect() {
    const stats = P.stats;
    output = new AudioWorkletNode(audioCtx, 'voltwing-output', {
      numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
    });
    output.port.onmessage = (e) => {
      if (e.data.live) { live = true; for (const f of onLive) f(); return; }
      stats.played = e.data.played;
      stats.playedPeak = e.data.playedPeak;
      stats.underruns = e.data.underruns;
      stats.dropped = droppedWaiting + e.data.dropped;
      stats.startAt = e.data.startAt;
      stats.lowest = e.data.lowest;
      stats.longestWait = e.data.longestWait;
    };
    // The page's volume, then a tap, so a test (or a level meter) sees what reaches the speakers.
    gain = audioCtx.createGain();
    gain.gain.value = P.settings.volume / 100;
    analyser = audioCtx.createAnalyser();
    analyser.fftSize = 2048;
    tapBuffer = new Float32Array(analyser.fftSize);
    output.connect(gain);
    gain.connect(analyser);
    analyser.connect(audioCtx.destination);
    stats.path = 'worklet';
    for (const block of waiting) output.port.postMessage({ samples: block }, [block.buffer]);
    waiting = []; waitingFrames = 0;
    if (P.state === 'paused') audioCtx.suspend();
  }
  const running = () => output !== null && audioCtx.state === 'running';
  // Resolves true once the context runs and its device keeps pace (the worklet says so),
  // false when it cannot or has not after `ms`.
  function keepingPace(ms) {
    const ctx = audioCtx;
    return new Promise((resolve) => {
      let timer = 0;
      const done = (ok) => {
        clearTimeout(timer);
        onLive.delete(check);
        ctx.removeEventListener('statechange', check);
        resolve(ok);
      };
      function check() {
        if (!audioCtx) done(false);
        else if (running() && live) done(true);
      }
      timer = setTimeout(() => done(false), ms);
      ctx.addEventListener('statechange', check);
      onLive.add(check);
      loaded.then(check);
      check();
    });
  }
  // Sound playing, or given up on: a console powered on now loses none of its opening music to
  // a device still starting. Resolves true once the device keeps pace, false when it cannot
  // or has not after `ms`; a context that never ran is told once. Called in the player's key
  // or tap, which lets it start.
  let playing = false;         // the device kept pace at power-on (a resume waits for it again)
  async function ready(ms) {
    open();
    resume();
    if (!audioCtx) return false;
    playing = await keepingPace(ms);
    if (!playing && audioCtx && !running()) tell('the browser has not started the sound (a click or a key may start it)');
    else if (!playing && audioCtx) P.warn(`the sound device has not kept pace for ${ms / 1000} s; the game starts anyway`);
    return playing;
  }
  // A block of the console's mix (interleaved stereo 16-bit, `frames` long at heap16[index]).
  function push(heap16, index, frames) {
    open();
    if (!audioCtx) return;
    const stats = P.stats;
    const block = heap16.slice(index, index + frames * 2);
    let peak = 0;
    for (let i = 0; i < block.length; ++i) {
      const v = block[i] < 0 ? -block[i] : block[i];
      if (v > peak) peak = v;
    }
    stats.pushed += frames;
    if (peak > stats.pushedPeak) stats.pushedPeak = peak;
    if (output) { output.port.postMessage({ samples: block }, [block.buffer]); return; }
    waiting.push(block);
    waitingFrames += frames;
    while (waitingFrames > MAX_WAITING && waiting.length > 1) {
      const old = waiting.shift();
      waitingFrames -= old.length >> 1;
      droppedWaiting += old.length >> 1;
      stats.dropped = droppedWaiting;
    }
  }
  // Browsers that hold sound back until the player does something: the first key or click.
  function resume() {
    if (audioCtx && audioCtx.state === 'suspended' && P.state !== 'paused') audioCtx.resume();
  }
  function suspendNow() { if (audioCtx) audioCtx.suspend(); }
  // Out of a pause: resolves once the device keeps pace again (Firefox's stops for most of a
  // second after a resume), or after `ms`, so the console's clock goes on with the sound.
  // Sound that never ran is not waited for.
  function resumeNow(ms = 1500) {
    if (!audioCtx) return Promise.resolve(false);
    audioCtx.resume();
    if (!playing) return Promise.resolve(false);
    live = false;
    output.port.postMessage({ watch: true });
    return keepingPace(ms);
  }
  // The loudness reaching the output now (root mean square, 0..1).
  function level() {
    if (!analyser) return 0;
    analyser.getFloatTimeDomainData(tapBuffer);
    let sum = 0;
    for (const v of tapBuffer) sum += v * v;
    return Math.sqrt(sum / tapBuffer.length);
  }
  function state() { return audioCtx ? audioCtx.state : 'none'; }

  // The kept volume in force (another tab may have set it).
  function applyVolume() {
    if (gain) gain.gain.value = P.settings.volume / 100;
    P.$('set-volume').value = P.settings.volume;
  }
  let volumeTimer = 0;
  function setVolume(v) {
    const settings = P.settings, volumeEl = P.$('volume');
    settings.volume = Math.max(0, Math.min(100, Math.round(v / 10) * 10));
    if (gain) gain.gain.value = settings.volume / 100;
    volumeEl.querySelector('output').textContent = settings.volume + ' %';
    volumeEl.querySelector('i').style.width = settings.volume + '%';
    volumeEl.hidden = false;
    P.cards.announce(`Volume ${settings.volume} %`);
    clearTimeout(volumeTimer);
    volumeTimer = setTimeout(() => { volumeEl.hidden = true; }, 1500);
    P.$('set-volume').value = settings.volume;
    P.keep('volume');
  }

  window.VoltwingSound = { init(page) { P = page; }, push, resume, ready, suspendNow, resumeNow, level, state, setVolume, applyVolume };
}
