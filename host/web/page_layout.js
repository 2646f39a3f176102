// SPDX-License-Identifier: MIT
// Where the page puts the picture and the touch controls, and at what scale, and the picture drawn there.
'use strict';

{
  // Whole-number scales are kept while they fill at least this much of the limiting side: the
  // window's rule too (host/core/tables/scaling.cpp, as page_tables.js).
  const WHOLE_FILL = window.VoltwingTables.WHOLE_FILL;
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

  // ---- the picture on the page ----
  let P = null;
  let image = null;
  let ctx2d = null;
  let touchSeen = false;       // a touch screen, or a first touch came
  // The touch controls by the kept setting: automatic (on a touch screen), always or never.
  function touchShown() {
    const mode = P.settings.touch;
    return mode === 'always' || (mode !== 'never' && touchSeen);
  }
  // The sharp scale is drawn on the page, the canvas at the size shown in device pixels, so the
  // compositor copies it as it is: scaling a canvas itself costs it several times what the
  // page's own scale does. The program scales (host/web/sharp_scale.cpp: the console's picture
  // at the whole-number prescale, then smoothly down, in one pass over the rows that changed)
  // and the page puts what changed; before the program runs, two draws do it.
  let source = null, sourceCtx = null;         // the console's picture
  let prescaled = null, prescaledCtx = null;   // the same at the whole-number prescale
  let shape = null;                            // the layout in force
  let shown = null;                            // the program's sharp picture, over its memory

  // The console's picture straight from the host's buffer, no copy: made again when the size
  // changes, the buffer moves or memory grew (which detaches the old view). True when resized.
  let imageAt = 0;
  function take(heap, ptr, width, height) {
    const resized = !image || image.width !== width || image.height !== height;
    if (resized || image.data.buffer !== heap.buffer || image.data.byteOffset !== ptr)
      image = new ImageData(new Uint8ClampedArray(heap.buffer, ptr, width * height * 4), width, height);
    imageAt = ptr;
    if (resized) layout();
    return resized;
  }
  // The console gone, the last picture kept as the page's own: its memory is the program's to reuse.
  function keep() {
    if (current()) image = new ImageData(image.data.slice(), image.width, image.height);
    imageAt = 0;
  }
  // The picture again over the program's memory, where that grew since it was taken.
  function current() {
    if (image && imageAt && !image.data.length && P.module && P.module.HEAPU8)
      image = new ImageData(new Uint8ClampedArray(P.module.HEAPU8.buffer, imageAt, image.width * image.height * 4), image.width, image.height);
    return image && image.data.length ? image : null;
  }
  // The sharp picture by the program, its rows [top, bottom) put; false where it cannot.
  function drawSharp(first, last) {
    const program = P.module, scale = program && program._voltwing_sharp_scale;
    if (!scale || !imageAt) return false;
    const w = P.canvas.width, h = P.canvas.height;
    const at = scale(image.data.byteOffset, image.width, image.height, w, h, shape.prescale, first, last);
    if (!at) return false;
    // (Its first call makes room in the program's memory, which may grow and move it.)
    const heap = program.HEAPU8;
    if (!shown || shown.data.buffer !== heap.buffer || shown.data.byteOffset !== at || shown.width !== w || shown.height !== h)
      shown = new ImageData(new Uint8ClampedArray(heap.buffer, at, w * h * 4), w, h);
    const top = program._voltwing_sharp_top(), bottom = program._voltwing_sharp_bottom();
    if (bottom > top) ctx2d.putImageData(shown, 0, 0, 0, top, w, bottom - top);
    P.stats.sharpRows += bottom - top;
    return true;
  }
  // The picture on the canvas: of one whose console rows [first, last) alone changed, only what
  // they reach (all of it when they are not said, or with the card over it).
  function draw(first, last) {
    if (!current()) return;
    const all = first === undefined || !!P.summaryLines;
    const from = all ? 0 : first, to = all ? image.height : last;
    if (!shape || shape.prescale === 1) {
      ctx2d.putImageData(image, 0, 0, 0, from, image.width, to - from);
    } else if (!drawSharp(from, to)) {
      sourceCtx.putImageData(image, 0, 0);
      prescaledCtx.drawImage(source, 0, 0, prescaled.width, prescaled.height);
      ctx2d.drawImage(prescaled, 0, 0, P.canvas.width, P.canvas.height);
    }
    // What was learnt: the card the host sends at a game over, over the page's copy only.
    if (P.summaryLines) window.VoltwingLesson.drawCard(ctx2d, P.summaryLines, P.canvas.width / image.width, image.height);
  }
  function scaleMode() { return P.smoothOption ? 'smooth' : P.settings.scale; }
  function layout() {
    const canvas = P.canvas, vv = window.visualViewport;
    const view = { width: vv ? vv.width : window.innerWidth, height: vv ? vv.height : window.innerHeight,
                   dpr: window.devicePixelRatio || 1 };
    const picture = { width: image ? image.width : 640, height: image ? image.height : 448 };
    shape = compute(view, picture, scaleMode(), touchShown());
    const sharp = shape.prescale > 1;
    const w = sharp ? Math.round(shape.box.width * view.dpr) : picture.width;
    const h = sharp ? Math.round(shape.box.height * view.dpr) : picture.height;
    if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; }
    ctx2d.imageSmoothingEnabled = sharp;
    ctx2d.imageSmoothingQuality = 'low';
    source.width = sharp ? picture.width : 0; source.height = sharp ? picture.height : 0;
    prescaled.width = sharp ? picture.width * shape.prescale : 0;
    prescaled.height = sharp ? picture.height * shape.prescale : 0;
    prescaledCtx.imageSmoothingEnabled = false;
    canvas.style.imageRendering = shape.rendering;
    Object.assign(canvas.style, { left: shape.box.left + 'px', top: shape.box.top + 'px',
                                  width: shape.box.width + 'px', height: shape.box.height + 'px' });
    P.voltwing.scale = shape.scale;
    P.voltwing.layout = shape;
    placeControls(view);
    P.$('keys').hidden = touchShown();
    draw();
  }
  // The controls in the bands the layout left, or over the picture's corners where there is none.
  function placeControls(view) {
    const touchEl = P.$('touch');
    touchEl.hidden = !touchShown();
    touchEl.classList.toggle('over', shape.controls === 'over');
    if (touchEl.hidden) return;
    const dpad = P.$('dpad'), face = P.$('face');
    const size = Math.max(132, Math.min(180, (shape.band || 150) - 12));
    const put = (el, x, y) => { el.style.left = x + 'px'; el.style.top = y + 'px'; };
    dpad.style.width = dpad.style.height = size + 'px';
    face.style.width = '150px'; face.style.height = '180px';
    const faceButtons = face.querySelectorAll('button');
    // Triangle and Cross, then Select, Start and Pause in a row; Full screen beside Triangle.
    [[38, 0], [38, 70], [0, 140], [51, 140], [102, 140], [102, 10]].forEach(([x, y], i) => put(faceButtons[i], x, y));
    const bottom = shape.box.top + shape.box.height;
    if (shape.controls === 'side') {
      put(dpad, (shape.band - size) / 2, (view.height - size) / 2);
      put(face, view.width - shape.band, (view.height - 180) / 2);
    } else if (shape.controls === 'below') {
      const y = bottom + Math.max(0, (view.height - bottom - 180) / 2);
      put(dpad, 12, y + (180 - size) / 2);
      put(face, view.width - 162, y);
    } else {
      put(dpad, 8, view.height - size - 8);
      put(face, view.width - 158, view.height - 188);
    }
  }
  function init(page) {
    P = page;
    ctx2d = P.canvas.getContext('2d', { alpha: false });
    source = document.createElement('canvas');
    sourceCtx = source.getContext('2d', { alpha: false });
    prescaled = document.createElement('canvas');
    prescaledCtx = prescaled.getContext('2d', { alpha: false });
    // The touch controls: shown on a touch screen, and after a first touch anywhere.
    touchSeen = (window.matchMedia && matchMedia('(pointer: coarse)').matches) || navigator.maxTouchPoints > 0;
    window.addEventListener('pointerdown', (e) => {
      if (e.pointerType === 'touch' && !touchSeen) { touchSeen = true; layout(); }
    }, true);
    window.addEventListener('resize', layout);
    if (window.visualViewport) window.visualViewport.addEventListener('resize', layout);
  }

  window.VoltwingLayout = {
    compute, WHOLE_FILL, KEYS_LINE, init, take, keep, draw, layout,
    image: () => current(), touchShown,
  };
}
