// SPDX-License-Identifier: MIT
// Where the page puts the picture and the touch controls, and at what scale: the whole picture inside the viewport.
'use strict';

(function () {
  // Square whole-number pixels are kept while they fill at least this much of the limiting side.
  const WHOLE_FILL = 0.85;
  // The touch controls' band: beside the picture when the screen is wider than tall, else below.
  const SIDE_BAND = 150;     // CSS px on each side
  const BELOW_BAND = 210;    // CSS px under the picture
  const KEYS_LINE = 20;      // the line of keys under the picture on a desktop

  // view: { width, height, dpr } in CSS px; picture: { width, height } in console pixels;
  // mode: 'sharp', 'whole' or 'smooth'; touch: whether the touch controls are shown.
  // Returns the picture's box (CSS px, on whole device pixels), the scale in device pixels per
  // console pixel, the whole-number prescale to draw at (1 when the browser scales it alone),
  // how the browser scales ('pixelated' or 'auto') and where the controls go.
  function compute(view, picture, mode, touch) {
    const dpr = view.dpr || 1;
    let area = { x: 0, y: 0, width: view.width, height: view.height - (touch ? 0 : KEYS_LINE) };
    let controls = 'none';
    if (touch) {
      if (view.width >= view.height) {
        // Sideways: a band either side, if the picture keeps at least half the width.
        if (view.width - 2 * SIDE_BAND >= view.width / 2) {
          area = { x: SIDE_BAND, y: 0, width: view.width - 2 * SIDE_BAND, height: view.height };
          controls = 'side';
        } else controls = 'over';
      } else if (view.height - BELOW_BAND >= view.height / 3) {
        area = { x: 0, y: 0, width: view.width, height: view.height - BELOW_BAND };
        controls = 'below';
      } else controls = 'over';
    }
    const fit = Math.min(area.width * dpr / picture.width, area.height * dpr / picture.height);
    let scale, prescale = 1, rendering;
    if (mode === 'smooth') {
      scale = fit; rendering = 'auto';
    } else {
      const whole = Math.floor(fit);
      if (whole >= 1 && (mode === 'whole' || whole / fit >= WHOLE_FILL)) {
        scale = whole; rendering = 'pixelated';
      } else if (mode === 'whole') {
        scale = fit; rendering = 'pixelated';   // smaller than the picture: shrunk to fit
      } else {
        // Sharp: drawn at the next whole scale, then smoothly down to what fits, so each
        // console pixel stays a crisp block with soft edges only where two meet.
        scale = fit; prescale = Math.max(1, Math.ceil(fit)); rendering = 'auto';
      }
    }
    // (A hair over, so 448 x (748 / 448) is 748 and not 747.)
    const w = Math.floor(picture.width * scale + 1e-6), h = Math.floor(picture.height * scale + 1e-6);
    // Centred in its area, on whole device pixels.
    const left = Math.floor(area.x * dpr + Math.max(0, area.width * dpr - w) / 2) / dpr;
    const top = Math.floor(area.y * dpr + Math.max(0, area.height * dpr - h) / 2) / dpr;
    return {
      scale, prescale, rendering, controls,
      box: { left, top, width: w / dpr, height: h / dpr },
      // The share of the limiting side the picture fills.
      fill: Math.max(w / (area.width * dpr), h / (area.height * dpr)),
      band: controls === 'side' ? SIDE_BAND : controls === 'below' ? BELOW_BAND : 0,
    };
  }

  window.VoltwingLayout = { compute, WHOLE_FILL, KEYS_LINE };
})();
