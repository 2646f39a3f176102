// SPDX-License-Identifier: MIT
// The headless host's side of the engine cases, from the browser tests' harness: its log, its shots, its sound.
'use strict';
const assert = require('node:assert/strict');
const { SITE, CLOCK, FLIGHT_FRAME, runHeadless, logLines, normalise, readPng, wavSamples, compareSound, regionDiff } = require('../harness');

// The headless host's console log for these options, line by line.
const headless = (args) => logLines(runHeadless(args));

// How many pixels of two RGB pictures of one size differ.
function pixelsDiffering(a, b) {
  assert.deepEqual([a.width, a.height], [b.width, b.height], 'the pictures are of other sizes');
  return regionDiff(a, b, [0, 0, a.width, a.height]);
}

module.exports = { SITE, CLOCK, FLIGHT_FRAME, headless, normalise, pngRGB: readPng, wavSamples, compareSound, pixelsDiffering };
