import { COMMANDS } from '../../platform/bridgeNames.js';
import { packRects } from '../../platform/hitMaskPacking.js';
import { CHAT_HIT_MASK_COLS, chatHitMaskCells, chatHitMaskKey } from './hitMaskGrid.js';

const PANELS = '.gal-panel, .chat-composer';
const WATCHED = '.gal-content, .chat-composer';
const RESEND_CHECK_MS = 500;

const hasArea = (r) => r.width > 0 && r.height > 0;

/**
 * Reports the chat window's click-through grid as a sticky "chat" mask: only
 * the view's visible panel and composer take the mouse. Any number of
 * triggers within one animation frame give one computation, and a grid is
 * sent only when the window geometry or a panel's box changed.
 *
 * readGeometry() answers the window's outer {x, y, w, h} in physical pixels.
 *
 * The answer { outline: true } says that the desktop cannot blend transparent pixels: reports then
 * also carry the panels' boxes in physical pixels, the only part of the window that shows.
 */
export class ChatHitMaskReporter {
  constructor({ document: doc, window: win, readGeometry, invoke, requestAnimationFrame, setInterval: every, ResizeObserver: Observer }) {
    this._doc = doc;
    this._win = win;
    this._readGeometry = readGeometry;
    this._invoke = invoke;
    this._raf = requestAnimationFrame;
    this._setInterval = every;
    this._Observer = Observer;
    this._lastKey = '';
    this._scheduled = false;
    this._outlined = false;
  }

  // The triggers that run for the page's whole life: panel resizes and a slow timer. The reply
  // panel is watched through its content, one level down: the view animates the panel's own
  // height from inside its resize notification, and a second observer of the panel itself would
  // be left with an undelivered change (a resize-observer loop).
  start() {
    if (this._Observer) {
      const observer = new this._Observer(() => this.report());
      for (const el of this._doc.querySelectorAll(WATCHED)) observer.observe(el);
    }
    this._setInterval(() => this.report(), RESEND_CHECK_MS);
  }

  report() {
    if (this._scheduled) return;
    this._scheduled = true;
    this._raf(() => {
      this._scheduled = false;
      void this._compute();
    });
  }

  async _compute() {
    let geometry;
    try {
      geometry = await this._readGeometry();
    } catch {
      return;
    }
    const iw = this._win.innerWidth;
    const ih = this._win.innerHeight;
    const rects = [];
    for (const el of this._doc.querySelectorAll(PANELS)) {
      if (el.offsetParent == null) continue;
      const r = el.getBoundingClientRect();
      if (hasArea(r)) rects.push({ left: r.left, top: r.top, width: r.width, height: r.height });
    }
    const key = chatHitMaskKey(geometry, iw, ih, rects);
    if (key === this._lastKey) return;
    this._lastKey = key;
    const { rows, data } = chatHitMaskCells(rects, iw, ih);
    const f = geometry.w / Math.max(1, iw);
    const outline = this._outlined ? { outline: packRects(rects.map((r) => ({ x: r.left * f, y: r.top * f, w: r.width * f, h: r.height * f }))) } : {};
    try {
      const answer = await this._invoke(COMMANDS.UPDATE_HIT_MASK, {
        label: 'chat',
        cols: CHAT_HIT_MASK_COLS,
        rows,
        data,
        interacting: false,
        sticky: true,
        winX: geometry.x,
        winY: geometry.y,
        winW: geometry.w,
        winH: geometry.h,
        ...outline,
      });
      const outlined = answer?.outline === true;
      const asked = outlined && !this._outlined && this._lastKey === key;
      this._outlined = outlined;
      // The outline was asked for after this report: it goes out at once, before a band of the
      // grid's cells shows around the panels for long.
      if (asked) {
        this._lastKey = '';
        this.report();
      }
    } catch {
      // The native side still holds the previous grid: let the next trigger send this one again.
      if (this._lastKey === key) this._lastKey = '';
    }
  }
}
