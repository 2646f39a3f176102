// SPDX-License-Identifier: MIT
// The headless host's side of the engine tests: its log, its shots and its sound, as the page must give them.
'use strict';
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

const ROOT = path.resolve(__dirname, '../../..');
const BUILD = process.env.BUILD_WEB || path.join(ROOT, 'build-web');
const NATIVE = process.env.VOLTWING_NATIVE || path.join(BUILD, 'native', 'voltwing');
const CLOCK = 1700000000;

function headless(args) {
  const r = spawnSync(NATIVE, ['--headless', '--clock', String(CLOCK), ...args], { encoding: 'latin1', maxBuffer: 64 << 20 });
  assert.equal(r.status, 0, `headless host failed: ${r.stderr}`);
  const lines = r.stdout.split('\n');
  if (lines[lines.length - 1] === '') lines.pop();
  return lines;
}
// The heap address the game prints is the one line that depends on the machine.
const normalise = (lines) => lines.map((l) => l.replace(/^Malloc returned .*/, 'Malloc returned <address>'));

// An 8-bit RGB or RGBA PNG without interlace, as the headless host writes its shots, to RGB.
function pngRGB(file) {
  const buf = fs.readFileSync(file);
  const ihdr = buf.subarray(16, 29), width = ihdr.readUInt32BE(0), height = ihdr.readUInt32BE(4);
  assert.ok(ihdr[8] === 8 && (ihdr[9] === 2 || ihdr[9] === 6) && ihdr[12] === 0, `${file}: not 8-bit RGB(A)`);
  const bpp = ihdr[9] === 6 ? 4 : 3, stride = width * bpp;
  const idat = [];
  for (let at = 8; at < buf.length; at += 12 + buf.readUInt32BE(at))
    if (buf.toString('latin1', at + 4, at + 8) === 'IDAT') idat.push(buf.subarray(at + 8, at + 8 + buf.readUInt32BE(at)));
  const raw = zlib.inflateSync(Buffer.concat(idat)), px = Buffer.alloc(stride * height);
  const paeth = (a, b, c) => { const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
                               return pa <= pb && pa <= pc ? a : pb <= pc ? b : c; };
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const a = x >= bpp ? px[y * stride + x - bpp] : 0, b = y ? px[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y ? px[(y - 1) * stride + x - bpp] : 0;
      const add = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
      px[y * stride + x] = (raw[y * (stride + 1) + 1 + x] + add) & 0xff;
    }
  }
  if (bpp === 3) return { width, height, rgb: px };
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0, j = 0; i < px.length; i += 4, j += 3) px.copy(rgb, j, i, i + 3);
  return { width, height, rgb };
}

// The 16-bit samples of a WAV file's data chunk.
function wavSamples(file) {
  const buf = fs.readFileSync(file);
  for (let at = 12; at + 8 <= buf.length; at += 8 + buf.readUInt32LE(at + 4) + (buf.readUInt32LE(at + 4) & 1))
    if (buf.toString('latin1', at, at + 4) === 'data')
      return new Int16Array(buf.buffer.slice(buf.byteOffset + at + 8, buf.byteOffset + at + 8 + buf.readUInt32LE(at + 4)));
  assert.fail(`${file} has no data chunk`);
}
// The page's sound blocks ([frames, FNV-1a hash of the samples]) held against the WAV file's
// samples in turn; returns how many sound frames matched and how many samples were loud.
function compareSound(blocks, samples) {
  let at = 0, compared = 0, loud = 0;
  for (const [frames, hash] of blocks) {
    if (at + frames * 2 > samples.length) break;
    let h = 0x811c9dc5;
    for (let i = at; i < at + frames * 2; ++i) {
      h = Math.imul(h ^ (samples[i] & 0xffff), 16777619) >>> 0;
      if (Math.abs(samples[i]) > 1000) ++loud;
    }
    assert.equal(hash, h, `the page's sound parts from the headless host's at sound frame ${at / 2}`);
    at += frames * 2;
    ++compared;
  }
  return { frames: at / 2, blocks: compared, loud };
}

// How many pixels of two RGB pictures differ.
function pixelsDiffering(a, b) {
  assert.deepEqual([a.width, a.height], [b.width, b.height], 'the pictures are of other sizes');
  let differ = 0;
  for (let i = 0; i < a.rgb.length; i += 3)
    if (a.rgb[i] !== b.rgb[i] || a.rgb[i + 1] !== b.rgb[i + 1] || a.rgb[i + 2] !== b.rgb[i + 2]) ++differ;
  return differ;
}

module.exports = { BUILD, CLOCK, headless, normalise, pngRGB, wavSamples, compareSound, pixelsDiffering };
