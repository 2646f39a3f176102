// SPDX-License-Identifier: MIT
// The page's sound on the audio thread: plays the console's mix from a ring the page fills.
'use strict';

// The page posts {samples: Int16Array} blocks (interleaved stereo at the context's rate, the
// console's 44,100 Hz) and is told every tenth of a second what was played. At most
// `maxQueued` frames wait: past that the oldest are dropped, so what is heard stays close to
// what the game just asked for.
class VoltwingOutput extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const o = (options && options.processorOptions) || {};
    this.maxQueued = o.maxQueued || 4096;
    this.ring = new Float32Array(2 * (this.maxQueued + 1024));
    this.size = this.ring.length / 2;        // frames
    this.readAt = 0;
    this.queued = 0;
    this.started = false;                    // underruns count once sound has begun
    this.stats = { played: 0, playedPeak: 0, underruns: 0, dropped: 0 };
    this.sinceReport = 0;
    this.port.onmessage = (e) => this.push(e.data.samples);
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
    this.started = true;
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0], right = out[1] || out[0];
    const n = left.length;
    let i = 0, peak = this.stats.playedPeak;
    for (; i < n && this.queued > 0; ++i) {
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
      if (this.started) ++this.stats.underruns;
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
