// SPDX-License-Identifier: MIT
// The page's sound on the audio thread: plays the console's mix from a ring the page fills.
'use strict';

// The page posts {samples: Int16Array} blocks (interleaved stereo at the context's rate, the
// console's 44,100 Hz) and is told every tenth of a second what was played.
//
// An audio device is not running steadily the moment its context says "running": WebKitGTK
// asks for about a tenth of a second, stops for up to a second while its sound server
// connects, then asks for all it missed at once; Chromium stops the same way after its
// first 1024 frames. So the worklet first watches the device: once it has asked for its
// frames at the pace of the wall clock for a fifth of a second it tells the page
// ({live: true}), whose console then starts. The longest wait between two of the device's
// wake-ups in that time (40 ms in WebKitGTK, 20 in Firefox, 12 in Chromium) sets how much
// gathers before playing starts: three such waits, as the console's blocks reach the worklet
// only between its wake-ups, and 70 ms more for a busy page, never under 3072 frames. Past
// twice that and 4096 frames more, the oldest are dropped, so what is heard stays close to
// what the game just asked for.
const STEADY_MS = 200;        // how long the device keeps pace before it counts as running
const STALL_MS = 100;         // a wait this long between two wake-ups starts the watch again
const MIN_START = 3072, MAX_START = 16384;
const BUSY_MS = 70;           // how late a busy page's blocks may come, over the device's own waits

class DeviceWatch {
  constructor() { this.from = -1; this.fromFrame = 0; this.last = -1; this.longest = 0; }
  // One call of process() at wall time `now` (ms), having rendered `frame` frames before it;
  // true once the device keeps pace.
  steady(now, frame) {
    if (this.from < 0 || now - this.last > STALL_MS) this.restart(now, frame);
    this.longest = Math.max(this.longest, now - this.last);
    this.last = now;
    const elapsed = now - this.from;
    if (elapsed < STEADY_MS) return false;
    const pace = (frame - this.fromFrame) / (elapsed * sampleRate / 1000);
    if (pace >= 0.8 && pace <= 1.25) return true;
    this.restart(now, frame);   // it was catching up: watch what comes after
    return false;
  }
  restart(now, frame) { this.from = this.last = now; this.fromFrame = frame; this.longest = 0; }
  // Frames to gather before playing.
  startAt() {
    const frames = Math.round((3 * this.longest + BUSY_MS) * sampleRate / 1000);
    return Math.min(MAX_START, Math.max(MIN_START, frames));
  }
}

class VoltwingOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.watch = new DeviceWatch();
    this.live = false;           // the device keeps pace (the page was told)
    this.playing = false;        // enough has been queued and playing has begun
    this.startAt = MIN_START;
    this.maxQueued = 2 * MAX_START + 4096;
    this.ring = new Float32Array(2 * (this.maxQueued + 1024));
    this.size = this.ring.length / 2;        // frames
    this.readAt = 0;
    this.queued = 0;
    this.stats = { played: 0, playedPeak: 0, underruns: 0, dropped: 0, startAt: 0, lowest: -1, longestWait: 0 };
    this.lastWake = 0;
    this.sinceReport = 0;
    this.port.onmessage = (e) => (e.data.watch ? this.rewatch() : this.push(e.data.samples));
  }

  // Out of a pause: nothing plays until the device keeps pace again (what was queued waits).
  rewatch() {
    this.watch = new DeviceWatch();
    this.live = this.playing = false;
    this.lastWake = 0;
  }

  push(samples) {
    let frames = samples.length >> 1, from = 0;
    if (frames > this.maxQueued) {
      this.stats.dropped += frames - this.maxQueued;
      from = (frames - this.maxQueued) * 2;
      frames = this.maxQueued;
    }
    if (this.queued + frames > this.maxQueued) {
      const drop = this.queued + frames - this.maxQueued;
      this.readAt = (this.readAt + drop) % this.size;
      this.queued -= drop;
      this.stats.dropped += drop;
    }
    let w = (this.readAt + this.queued) % this.size;
    for (let i = 0; i < frames; ++i) {
      this.ring[w * 2] = samples[from + i * 2] / 32768;
      this.ring[w * 2 + 1] = samples[from + i * 2 + 1] / 32768;
      if (++w === this.size) w = 0;
    }
    this.queued += frames;
  }

  // Watching the device until it keeps pace, then waiting for the first frames to gather.
  starting() {
    if (!this.live && this.watch.steady(Date.now(), currentFrame)) {
      this.live = true;
      // (Never less after a pause than before it: what waited is not dropped.)
      this.startAt = Math.max(this.stats.startAt, this.watch.startAt());
      this.maxQueued = 2 * this.startAt + 4096;
      this.stats.startAt = this.startAt;
      this.port.postMessage({ live: true, startAt: this.startAt });
    }
    if (this.live && this.queued >= this.startAt) this.playing = true;
    return this.playing;
  }

  // Once playing, for a test to read: the least that was left to play when the device asked
  // (its margin), and the device's longest wait between two wake-ups (one that stood still).
  measure() {
    const now = Date.now();
    if (this.stats.lowest < 0 || this.queued < this.stats.lowest) this.stats.lowest = this.queued;
    if (this.lastWake && now - this.lastWake > this.stats.longestWait) this.stats.longestWait = now - this.lastWake;
    this.lastWake = now;
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0], right = out[1] || out[0];
    const n = left.length;
    let i = 0, peak = this.stats.playedPeak;
    const playing = this.playing || this.starting();
    if (playing) this.measure();
    for (; playing && i < n && this.queued > 0; ++i) {
      const l = this.ring[this.readAt * 2], r = this.ring[this.readAt * 2 + 1];
      left[i] = l;
      right[i] = r;
      const a = Math.max(Math.abs(l), Math.abs(r));
      if (a > peak) peak = a;
      if (++this.readAt === this.size) this.readAt = 0;
      --this.queued;
    }
    if (i < n) {
      left.fill(0, i);
      right.fill(0, i);
      if (this.playing) ++this.stats.underruns;
    }
    this.stats.played += i;
    this.stats.playedPeak = peak;
    this.sinceReport += n;
    if (this.sinceReport >= sampleRate / 10) {
      this.sinceReport = 0;
      this.port.postMessage(this.stats);
    }
    return true;
  }
}

registerProcessor('voltwing-output', VoltwingOutput);
