// The click-through grid the stage reports to the native side, and the pixel tests of presses.
import { HIT_MASK_COLS, clipRect, gridCellAt, hitMaskRows, opaqueWithin, packCells, probeBox, sameCells, thresholdCells, unionRect } from './hitMaskGrid.js';
import { SHELL_SYNC_ERROR_ID } from './notices.js';

export const HIT_MASK_THROTTLE_MS = 120;
export const HIT_MASK_RESEND_MS = 1000;
const PROBE_RADIUS_MOUSE = 6;
const PROBE_RADIUS_OTHER = 10;

export function initHitMaskState(stage) {
  stage._hitMaskSend = null;
  stage._hitMaskCanvas = null;
  stage._hitMaskContext = null;
  stage._hitMaskData = null;
  stage._hitMaskRows = 0;
  stage._hitMaskRect = { left: 0, top: 0, width: 0, height: 0 };
  stage._hitMaskLastMs = -Infinity;
  stage._hitMaskSentMs = -Infinity;
  stage._hitMaskGeometry = null;
  stage._hitMaskInteracting = false;
}

const clientRect = (el) => {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
};

export const hitMaskMethods = {
  _isPointerInteracting() {
    const state = this.interaction?.petting?.state;
    return this._activePointerId != null || state === 'pressed' || state === 'petting';
  },

  _hitMaskGeometryKey() {
    const r = this._hitMaskRect;
    return [this._winPhysX, this._winPhysY, this._win.innerWidth, this._win.innerHeight, this._scaleFactor, r.left, r.top, r.width, r.height].join(':');
  },

  // The offscreen 2D canvas of the grid, created once and resized to the rows.
  _hitMaskSurface(rows) {
    if (!this._hitMaskCanvas) {
      this._hitMaskCanvas = this._doc.createElement('canvas');
      this._hitMaskCanvas.width = HIT_MASK_COLS;
      this._hitMaskContext = this._hitMaskCanvas.getContext('2d', { willReadFrequently: true }) ?? null;
    }
    if (!this._hitMaskContext) return null;
    if (this._hitMaskCanvas.height !== rows) this._hitMaskCanvas.height = rows;
    return this._hitMaskContext;
  },

  // The client rectangles that take the mouse besides the character's pixels.
  _hitMaskExtraRects() {
    const rects = [];
    if (this._chatLauncher && !this._chatLauncher.hidden) rects.push(clientRect(this._chatLauncher));
    const notice = this._doc.getElementById(SHELL_SYNC_ERROR_ID);
    if (notice) rects.push(clientRect(notice));
    return rects;
  },

  _maybeSendHitMask() {
    if (!this._hitMaskSend || !this._readyModel()) return;
    const now = this._now();
    const interacting = this._isPointerInteracting();
    if (now - this._hitMaskLastMs < HIT_MASK_THROTTLE_MS && interacting === this._hitMaskInteracting && this._hitMaskGeometryKey() === this._hitMaskGeometry)
      return;
    this._hitMaskLastMs = now;

    const canvasRect = clientRect(this._canvas);
    const extras = this._hitMaskExtraRects();
    const region = clipRect(unionRect([canvasRect, ...extras]), this._win.innerWidth, this._win.innerHeight);
    this._hitMaskRect = region;
    const rows = hitMaskRows(region.width, region.height);
    const ctx = this._hitMaskSurface(rows);
    if (!ctx) return;

    ctx.clearRect(0, 0, HIT_MASK_COLS, rows);
    const sx = HIT_MASK_COLS / Math.max(1, region.width);
    const sy = rows / Math.max(1, region.height);
    const dx = (canvasRect.left - region.left) * sx;
    const dy = (canvasRect.top - region.top) * sy;
    const dw = canvasRect.width * sx;
    const dh = canvasRect.height * sy;
    if (this._settings.mirror) {
      // The canvas element is shown flipped; so is its share of the grid.
      ctx.save();
      ctx.translate(dx + dw, dy);
      ctx.scale(-1, 1);
      ctx.drawImage(this._canvas, 0, 0, dw, dh);
      ctx.restore();
    } else {
      ctx.drawImage(this._canvas, dx, dy, dw, dh);
    }
    ctx.fillStyle = '#fff';
    for (const r of extras) {
      ctx.fillRect(Math.floor((r.left - region.left) * sx), Math.floor((r.top - region.top) * sy), Math.ceil(r.width * sx) + 1, Math.ceil(r.height * sy) + 1);
    }
    const cells = thresholdCells(ctx.getImageData(0, 0, HIT_MASK_COLS, rows).data);

    const key = this._hitMaskGeometryKey();
    const unchanged =
      interacting === this._hitMaskInteracting && rows === this._hitMaskRows && key === this._hitMaskGeometry && sameCells(cells, this._hitMaskData);
    if (unchanged && now - this._hitMaskSentMs < HIT_MASK_RESEND_MS) return;
    this._hitMaskData = cells;
    this._hitMaskRows = rows;
    this._hitMaskInteracting = interacting;
    this._hitMaskGeometry = key;
    this._publishHitMask();
  },

  // Also called by the pointer handlers, so a press reaches the native side without the throttle.
  _publishHitMask() {
    if (!this._isDesktop || !this._hitMaskSend || !this._hitMaskData?.length) return;
    this._hitMaskInteracting = this._isPointerInteracting();
    this._hitMaskGeometry = this._hitMaskGeometryKey();
    this._hitMaskSentMs = this._now();
    const f = this._scaleFactor;
    const r = this._hitMaskRect;
    this._hitMaskSend({
      cols: HIT_MASK_COLS,
      rows: this._hitMaskRows,
      data: packCells(this._hitMaskData),
      interacting: this._hitMaskInteracting,
      winX: Math.round(this._winPhysX),
      winY: Math.round(this._winPhysY),
      winW: Math.round(this._win.innerWidth * f),
      winH: Math.round(this._win.innerHeight * f),
      regionX: Math.round(r.left * f),
      regionY: Math.round(r.top * f),
      regionW: Math.round(r.width * f),
      regionH: Math.round(r.height * f),
    });
  },

  // Whether a press lands on the character: drawn pixels near the pointer, else the last grid.
  _isOnCharacter(event) {
    const gl = this._gl;
    if (!this._readyModel() || this._glContextLost || !gl) return this._maskOpaqueAt(event);
    const rect = this._canvas.getBoundingClientRect();
    if (!(rect.width > 0 && rect.height > 0)) return true;
    const w = this._canvas.width;
    const h = this._canvas.height;
    let x = ((event.clientX - rect.left) * w) / rect.width;
    if (this._settings.mirror) x = w - x;
    const y = h - ((event.clientY - rect.top) * h) / rect.height;
    const r = Math.max(2, Math.round(((event.pointerType === 'mouse' ? PROBE_RADIUS_MOUSE : PROBE_RADIUS_OTHER) * w) / rect.width));
    const box = probeBox(x, y, r, w, h);
    if (!box) return false;
    const pixels = new Uint8Array(box.width * box.height * 4);
    gl.readPixels(box.x, box.y, box.width, box.height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    return opaqueWithin(pixels, box, x, y, r);
  },

  _maskOpaqueAt(event) {
    if (!this._hitMaskData) return true;
    const r = this._hitMaskRect.width > 0 ? this._hitMaskRect : { left: 0, top: 0, width: this._win.innerWidth, height: this._win.innerHeight };
    return this._hitMaskData[gridCellAt(r, this._hitMaskRows, event.clientX, event.clientY)] === 1;
  },
};
