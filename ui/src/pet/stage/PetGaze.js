// Where the character looks: the desktop cursor on the desktop, a pen or touch on the canvas elsewhere.
import { EVENTS } from '../../platform/bridgeNames.js';

/**
 * surface (PetSurface: canvas, null until mounted); character (PetCharacter: idle, the idle
 * behaviour that turns the eyes, null until built); metrics where the window is
 * (PetWindowMetrics: synced, position in physical pixels, scaleFactor); wake() asks the frame loop
 * for a prompt step, when the cursor moved or went out of sight.
 */
export class PetGaze {
  constructor({ isDesktop, surface, character, metrics, wake }) {
    this._isDesktop = isDesktop;
    this._surface = surface;
    this._character = character;
    this._metrics = metrics;
    this._wake = wake;
    this._desktopCursor = null;
  }

  // The native side's cursor position, in physical desktop pixels. A pointer the desktop no longer
  // sees ("seen": false, where XWayland keeps answering the last point it saw) leaves her with
  // nothing to look at until it is seen again.
  listeners() {
    return {
      [EVENTS.GLOBAL_MOUSE]: (payload) => {
        const idle = this._character.idle;
        if (!idle) return;
        const last = this._desktopCursor;
        if (payload?.seen === false) {
          this._desktopCursor = null;
          idle.clearLookTarget();
          if (last) this._wake();
        } else if (Number.isFinite(payload?.x) && Number.isFinite(payload?.y)) {
          this._desktopCursor = { x: payload.x, y: payload.y };
          // The cursor is sent again once a second where it rests.
          if (last?.x !== payload.x || last?.y !== payload.y) this._wake();
        }
      },
    };
  }

  // Each frame the eyes follow the desktop cursor, in fractions of the canvas (beyond 0..1 outside it).
  followDesktopCursor() {
    const mouse = this._desktopCursor;
    const idle = this._character.idle;
    const canvas = this._surface.canvas;
    const metrics = this._metrics;
    if (!mouse || !metrics.synced || !idle || !canvas) return;
    const rect = canvas.getBoundingClientRect();
    const f = metrics.scaleFactor;
    const w = rect.width * f;
    const h = rect.height * f;
    if (!(w > 0 && h > 0)) return;
    const { x, y } = metrics.position;
    idle.updateLookTarget((mouse.x - x - rect.left * f) / w, (mouse.y - y - rect.top * f) / h);
  }

  // A pointer on the canvas at a fraction of it. On the desktop the eyes follow the global
  // cursor; only pens and touches steer them here.
  lookAt(pointerType, fraction) {
    const idle = this._character.idle;
    if (!idle || (this._isDesktop && pointerType === 'mouse')) return;
    idle.updateLookTarget(fraction.x, fraction.y);
  }
}
