// The click-through grid the pet page reports to the native side, and the pixel tests of presses.
import { packCells, packRects } from '../../platform/hitMaskPacking.js';
import { FrameGridReader } from './FrameGridReader.js';
import {
  HIT_MASK_COLS,
  clipRect,
  fillCells,
  gridCellAt,
  hitMaskRows,
  opaqueWithin,
  outlineRects,
  probeBox,
  sameCells,
  thresholdCells,
  unionRect,
} from './hitMaskGrid.js';

const HIT_MASK_THROTTLE_MS = 120;
const HIT_MASK_RESEND_MS = 1000;
// Without a compositing manager the window shows only her outline, which must keep up with her
// motion: a head turn or a sway would otherwise leave a part of her cut off for a moment.
const OUTLINE_THROTTLE_MS = 40;
// The outline is read at most this many pixels a side (a window of a very large scale).
const OUTLINE_MOST_PIXELS = 2048;
const PROBE_RADIUS_MOUSE = 6;
const PROBE_RADIUS_OTHER = 10;

const clientRect = (el) => {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
};

// The canvas's share of the region, in the cells or pixels `sx` and `sy` scale the region to.
function canvasBox(canvasRect, region, sx, sy) {
  return {
    x0: Math.round((canvasRect.left - region.left) * sx),
    y0: Math.round((canvasRect.top - region.top) * sy),
    x1: Math.round((canvasRect.left + canvasRect.width - region.left) * sx),
    y1: Math.round((canvasRect.top + canvasRect.height - region.top) * sy),
  };
}

/**
 * Reduces the drawn character, and the page elements that take the mouse beside it, to a coarse
 * grid of opaque cells for the native hit test; a grid is sent at most every 120 ms, at once when
 * the window moves or a press starts or ends, and unchanged only once a second.
 *
 * Collaborators are asked when needed: surface (PetSurface: canvas, and liveGl, null while the
 * context is lost); renderer (PetRenderer: frame, the last frame drawn ({fbo, width, height}) or
 * null, and drawnRevision, a count that changes whenever the canvas is drawn); character
 * (PetCharacter: readyModel); mirrored() whether the canvas is shown flipped; metrics where the
 * window is (PetWindowMetrics: its top-left in physical pixels, its scale factor); interacting()
 * whether a press on the character is under way; extraElements() the elements that take the mouse
 * too.
 */
export class PetHitMaskReporter {
  constructor({
    window: win,
    now,
    isDesktop,
    surface,
    renderer,
    character,
    mirrored,
    metrics,
    interacting,
    extraElements,
    createGridReader = (context) => new FrameGridReader(context),
  }) {
    this._win = win;
    this._now = now;
    this._isDesktop = isDesktop;
    this._surface = surface;
    this._renderer = renderer;
    this._character = character;
    this._mirrored = mirrored;
    this._metrics = metrics;
    this._interacting = interacting;
    this._extraElements = extraElements;
    this._createGridReader = createGridReader;
    this._send = null;
    this._reader = null;
    this._outlineReader = null;
    this._outlined = false;
    this._outline = null;
    this._cells = null;
    this._rows = 0;
    this._region = { left: 0, top: 0, width: 0, height: 0 };
    this._computedMs = -Infinity;
    this._sentMs = -Infinity;
    this._geometry = null;
    this._sentInteracting = false;
    this._readFrom = null;
  }

  // Nothing is computed until the native side can be told. `send` answers a promise of the
  // command's answer.
  connect(send) {
    this._send = send;
  }

  _geometryKey() {
    const r = this._region;
    const origin = this._metrics.position;
    return [origin.x, origin.y, this._win.innerWidth, this._win.innerHeight, this._metrics.scaleFactor, r.left, r.top, r.width, r.height].join(':');
  }

  // The grid reader of the context in force; a restored context gets a new one.
  _readerFor(gl, slot = '_reader') {
    if (this[slot]?.gl !== gl) this[slot] = { gl, reader: this._createGridReader(gl) };
    return this[slot].reader;
  }

  _extraRects() {
    return this._extraElements()
      .filter((el) => el && !el.hidden)
      .map(clientRect);
  }

  // Called every frame; computes and sends only what the throttle lets through.
  report() {
    if (!this._send || !this._character.readyModel) return;
    const now = this._now();
    const interacting = this._interacting();
    const throttle = this._outlined ? OUTLINE_THROTTLE_MS : HIT_MASK_THROTTLE_MS;
    if (now - this._computedMs < throttle && interacting === this._sentInteracting && this._geometryKey() === this._geometry) return;
    this._computedMs = now;

    const canvasRect = clientRect(this._surface.canvas);
    const extras = this._extraRects();
    const region = clipRect(unionRect([canvasRect, ...extras]), this._win.innerWidth, this._win.innerHeight);
    this._region = region;
    const rows = hitMaskRows(region.width, region.height);
    // The same drawn frame under the same rectangles gives the cells read last time.
    const source = [this._renderer.drawnRevision, this._mirrored(), ...[canvasRect, ...extras].flatMap((r) => [r.left, r.top, r.width, r.height])].join(':');
    const reread = source !== this._readFrom || rows !== this._rows;
    const cells = reread ? this._readCells(canvasRect, extras, region, rows) : this._cells;
    if (!cells) return;
    const outline = this._outlined ? (reread || !this._outline ? this._readOutline(canvasRect, extras, region) : this._outline) : null;
    this._readFrom = source;

    const key = this._geometryKey();
    const unchanged =
      interacting === this._sentInteracting && rows === this._rows && key === this._geometry && sameCells(cells, this._cells) && outline === this._outline;
    if (unchanged && now - this._sentMs < HIT_MASK_RESEND_MS) return;
    this._outline = outline;
    this._cells = cells;
    this._rows = rows;
    this._sentInteracting = interacting;
    this._geometry = key;
    this.publish();
  }

  // The canvas scaled into its share of the region, then the other elements as taken boxes.
  _readCells(canvasRect, extras, region, rows) {
    const sx = HIT_MASK_COLS / Math.max(1, region.width);
    const sy = rows / Math.max(1, region.height);
    const box = canvasBox(canvasRect, region, sx, sy);
    const gl = this._surface.liveGl;
    const frame = this._renderer.frame;
    // A lost context shows nothing of the character; before her first frame the grid waits.
    if (gl && !frame) return null;
    const alpha = gl ? this._readerFor(gl).read(frame, HIT_MASK_COLS, rows, box, this._mirrored()) : new Uint8Array(HIT_MASK_COLS * rows);
    if (!alpha) return null;
    const cells = thresholdCells(alpha);
    for (const r of extras) {
      const left = Math.floor((r.left - region.left) * sx);
      const top = Math.floor((r.top - region.top) * sy);
      fillCells(cells, HIT_MASK_COLS, rows, { left, top, width: Math.ceil(r.width * sx) + 1, height: Math.ceil(r.height * sy) + 1 });
    }
    return cells;
  }

  // What is drawn, to the physical pixel, as packed rectangles relative to the window.
  _readOutline(canvasRect, extras, region) {
    const f = this._metrics.scaleFactor;
    const cols = Math.min(OUTLINE_MOST_PIXELS, Math.max(1, Math.round(region.width * f)));
    const rows = Math.min(OUTLINE_MOST_PIXELS, Math.max(1, Math.round(region.height * f)));
    const sx = cols / Math.max(1, region.width);
    const sy = rows / Math.max(1, region.height);
    const gl = this._surface.liveGl;
    const box = canvasBox(canvasRect, region, sx, sy);
    const frame = this._renderer.frame;
    if (gl && !frame) return null;
    const alpha = gl ? this._readerFor(gl, '_outlineReader').read(frame, cols, rows, box, this._mirrored()) : new Uint8Array(cols * rows);
    if (!alpha) return null;
    const ox = Math.round(region.left * f);
    const oy = Math.round(region.top * f);
    const rects = outlineRects(alpha, cols, rows).map((r) => ({ x: r.x + ox, y: r.y + oy, w: r.w, h: r.h }));
    for (const r of extras) rects.push({ x: Math.floor(r.left * f), y: Math.floor(r.top * f), w: Math.ceil(r.width * f), h: Math.ceil(r.height * f) });
    return packRects(rects);
  }

  // Sends the last grid now, so that a press reaches the native side without the throttle.
  publish() {
    if (!this._isDesktop || !this._send || !this._cells?.length) return;
    this._sentInteracting = this._interacting();
    this._geometry = this._geometryKey();
    this._sentMs = this._now();
    const f = this._metrics.scaleFactor;
    const r = this._region;
    const origin = this._metrics.position;
    const mask = {
      cols: HIT_MASK_COLS,
      rows: this._rows,
      data: packCells(this._cells),
      interacting: this._sentInteracting,
      winX: Math.round(origin.x),
      winY: Math.round(origin.y),
      winW: Math.round(this._win.innerWidth * f),
      winH: Math.round(this._win.innerHeight * f),
      regionX: Math.round(r.left * f),
      regionY: Math.round(r.top * f),
      regionW: Math.round(r.width * f),
      regionH: Math.round(r.height * f),
    };
    if (this._outline) mask.outline = this._outline;
    Promise.resolve(this._send(mask))
      .then((answer) => {
        this._outlined = answer?.outline === true;
      })
      .catch(() => {});
  }

  // Whether a press lands on the character: drawn pixels near the pointer, else the last grid.
  // rect: the canvas's client rectangle.
  isOnCharacter(event, rect) {
    const gl = this._surface.liveGl;
    const frame = this._renderer.frame;
    if (!this._character.readyModel || !gl || !frame) return this.opaqueAt(event);
    if (!(rect.width > 0 && rect.height > 0)) return true;
    const { width: w, height: h } = frame;
    let x = ((event.clientX - rect.left) * w) / rect.width;
    if (this._mirrored()) x = w - x;
    const y = h - ((event.clientY - rect.top) * h) / rect.height;
    const r = Math.max(2, Math.round(((event.pointerType === 'mouse' ? PROBE_RADIUS_MOUSE : PROBE_RADIUS_OTHER) * w) / rect.width));
    const box = probeBox(x, y, r, w, h);
    if (!box) return false;
    const pixels = new Uint8Array(box.width * box.height * 4);
    const bound = gl.getParameter(gl.READ_FRAMEBUFFER_BINDING);
    gl.bindFramebuffer(gl.READ_FRAMEBUFFER, frame.fbo);
    gl.readPixels(box.x, box.y, box.width, box.height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    gl.bindFramebuffer(gl.READ_FRAMEBUFFER, bound);
    return opaqueWithin(pixels, box, x, y, r);
  }

  // The last grid's answer for a page point; everywhere opaque before the first grid.
  opaqueAt(event) {
    if (!this._cells) return true;
    const r = this._region.width > 0 ? this._region : { left: 0, top: 0, width: this._win.innerWidth, height: this._win.innerHeight };
    return this._cells[gridCellAt(r, this._rows, event.clientX, event.clientY)] === 1;
  }
}
