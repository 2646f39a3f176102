// SPDX-License-Identifier: MIT
// Practice and what was learnt on the page: the start's choice, its words for the host, the kept card checked.
'use strict';

(function () {
  // The game's starts, as the settings and the start card name them.
  const MODES = ['off', 'practice', 'relaxed'];
  const LINES_MAX = 16, LINE_MAX = 80;

  // ?practice (or =practice, =1) is a practice, =relaxed a relaxed one, =off (or =0) the game;
  // anything else is said and the game starts as usual.
  function fromAddress(value, warn) {
    if (value === '' || value === 'practice' || value === '1') return 'practice';
    if (value === 'relaxed') return 'relaxed';
    if (value === 'off' || value === '0') return 'off';
    warn(`?practice=${String(value).slice(0, 40)} is not practice, relaxed or off; the game starts as usual`);
    return 'off';
  }
  // The host options a start means (host/core/options/options_table.cpp).
  function words(mode) {
    return mode === 'practice' ? ['--practice'] : mode === 'relaxed' ? ['--practice', 'relaxed'] : [];
  }
  // A kept summary card: a few short lines of printable text, the title first.
  function validLines(v) {
    return Array.isArray(v) && v.length >= 1 && v.length <= LINES_MAX &&
      v.every((s) => typeof s === 'string' && s.length <= LINE_MAX && /^[\x20-\x7e]*$/.test(s));
  }
  // The card over the page's copy of the picture (never the console's), below the game-over
  // screen's own text, as the window draws it; `k` is canvas pixels per console pixel.
  function drawCard(ctx, lines, k, pictureHeight) {
    const h = lines.length * 20 + 20;
    const top = Math.max(12, Math.min(124, pictureHeight - 12 - h));
    ctx.fillStyle = 'rgba(0, 0, 0, 0.84)';
    ctx.fillRect(80 * k, top * k, 480 * k, h * k);
    ctx.font = `${Math.max(1, Math.round(16 * k))}px monospace`;
    ctx.textBaseline = 'top';
    lines.forEach((line, i) => {
      ctx.fillStyle = i === 0 ? '#ffd65a' : '#ffffff';
      ctx.fillText(line, 96 * k, (top + 10 + 20 * i) * k);
    });
  }

  window.VoltwingLesson = { MODES, fromAddress, words, validLines, drawCard };
})();
