// SPDX-License-Identifier: MIT
// What a test reads of the page: kept pictures and sound, the last picture's regions, frame times, the output's level.
'use strict';

{
  let P = null;
  let keepFrames = null, keepSound = false;
  const frameTimes = new Float64Array(8192);   // page time of each frame, by frame % 8192

  // A kept picture's RGB bytes, base64, for a test to compare with the headless host's.
  function keptRGB(frame) {
    const k = P.voltwing.kept[frame];
    if (!k) return null;
    let bin = '';
    const rgb = new Uint8Array(k.width * k.height * 3);
    for (let i = 0, j = 0; i < k.data.length; i += 4) { rgb[j++] = k.data[i]; rgb[j++] = k.data[i + 1]; rgb[j++] = k.data[i + 2]; }
    for (let i = 0; i < rgb.length; i += 0x8000) bin += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
    return { width: k.width, height: k.height, rgb: btoa(bin) };
  }
  // What the last picture holds in a rectangle of console pixels: how many are bright
  // (r + g + b over 150) and the mean colour.
  function regionStats(x, y, w, h) {
    const image = P.picture.image();
    if (!image) return null;
    let bright = 0, r = 0, g = 0, b = 0;
    for (let row = y; row < y + h; ++row)
      for (let col = x; col < x + w; ++col) {
        const i = (row * image.width + col) * 4, d = image.data;
        r += d[i]; g += d[i + 1]; b += d[i + 2];
        if (d[i] + d[i + 1] + d[i + 2] > 150) ++bright;
      }
    const n = w * h;
    return { bright, mean: [r / n, g / n, b / n] };
  }
  // Pictures a test asked to keep (window.voltwingKeep, set before the page loads): the pixels
  // shown, the console's own unless a colour-assist filter is on, before the page scales them.
  function picture(frame, image) {
    if (keepFrames && keepFrames.has(frame)) P.voltwing.kept[frame] = { width: image.width, height: image.height, data: image.data.slice() };
  }
  // What a test asked to keep of the sound (window.voltwingKeepSound): each block's length and
  // hash, to hold against the headless host's WAV file.
  function sound(heap16, index, frames) {
    if (!keepSound) return;
    let h = 0x811c9dc5;
    for (let i = index; i < index + frames * 2; ++i) h = Math.imul(h ^ (heap16[i] & 0xffff), 16777619) >>> 0;
    P.voltwing.soundBlocks.push([frames, h]);
  }
  function vsync(frame) { frameTimes[frame % frameTimes.length] = performance.now(); }

  // The hooks on the page's side of the host (window.voltwing).
  function init(page) {
    P = page;
    keepFrames = Array.isArray(window.voltwingKeep) ? new Set(window.voltwingKeep) : null;
    keepSound = window.voltwingKeepSound === true;
    Object.assign(P.voltwing, {
      frameTimes, kept: {}, soundBlocks: [], keptRGB, regionStats,
      audioLevel: () => P.sound.level(), audioState: () => P.sound.state(),
    });
  }

  window.VoltwingHooks = { init, picture, sound, vsync };
}
