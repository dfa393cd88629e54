// A change of her size after start-up eases from the size she is shown at to the new one about
// her feet, the window growing first or shrinking last so that she never leaves it.
import { prefersReducedMotion } from '../../platform/reducedMotion.js';
import { DESK_SCALE_SETTLE_MS, SCALE_EASE_MS, cssScale } from './geometry.js';

const SCALE_EPSILON = 0.001;
const MAX_SCALE_STEP_MS = 64;

/**
 * Collaborators: the page's window, now the clock, wake() the frame loop, surface (PetSurface:
 * canvas, null until mounted), metrics where the window is (PetWindowMetrics), scale the stage's
 * scales (PetStageScale), layout the stage's layout (PetStageLayout; it keeps the shown scale),
 * size the window's size (PetWindowSize), saver (PetPositionSaver), anchor the chat anchor
 * (PetChatAnchor).
 */
export class PetScaleAnimation {
  constructor({ window: win, now, wake, surface, metrics, scale, layout, size, saver, anchor }) {
    this._win = win;
    this._now = now;
    this._wake = wake;
    this._surface = surface;
    this._metrics = metrics;
    this._scale = scale;
    this._layout = layout;
    this._size = size;
    this._saver = saver;
    this._anchor = anchor;
    // The running animation: its target (CSS scale), the scale it ends at, its last step, the
    // last change of its target, and how many window changes it waits for.
    this._anim = null;
  }

  get scaling() {
    return this._anim !== null;
  }

  mayAnimate() {
    return this._scale.modelReady && this._metrics.synced && this._surface.canvas?.isConnected === true && !prefersReducedMotion(this._win);
  }

  stop() {
    this._anim = null;
    this._layout.show(null);
  }

  // A scale larger than the window first grows the window (the character drawn meanwhile at the
  // size she has); a smaller one shrinks it once the animation has come down to it.
  setScaleTarget(s) {
    const frame = this._scale.frame();
    const target = cssScale(s, frame);
    const now = this._now();
    if (!this._anim) {
      const start = cssScale(this._layout.layoutScale || s, frame);
      if (Math.abs(start / target - 1) < SCALE_EPSILON) {
        this._saver.persistPosition();
        return;
      }
      this._anim = { target, scale: s, last: now, input: now, resizing: 0 };
      this._layout.show(start);
      this._wake();
    }
    Object.assign(this._anim, { target, scale: s, input: now });
    if (s > this._scale.windowScale * (1 + SCALE_EPSILON)) this._resizeDuring(this._anim, s);
  }

  // The animation holds still while its window changes size, and goes on from there.
  _resizeDuring(anim, s) {
    anim.resizing += 1;
    this._size.resizeForScale(s).then(() => {
      anim.resizing -= 1;
      if (anim.resizing === 0) anim.last = anim.input = this._now();
    });
  }

  stepScale(t) {
    const anim = this._anim;
    if (!anim) return;
    if (anim.resizing > 0) {
      anim.last = t;
      return;
    }
    const dt = Math.min(MAX_SCALE_STEP_MS, Math.max(0, t - anim.last));
    anim.last = t;
    const before = this._layout.shownScale;
    let shown = before + (anim.target - before) * (1 - Math.exp(-dt / SCALE_EASE_MS));
    if (Math.abs(shown / anim.target - 1) < SCALE_EPSILON) shown = anim.target;
    this._layout.show(shown);
    if (shown !== before) this._anchor.syncChatAnchor();
    if (shown === anim.target && t - anim.input >= DESK_SCALE_SETTLE_MS) this._end(anim);
  }

  // Done, once a window larger than the stage needs now has shrunk to it, the character shown at
  // her new size meanwhile.
  _end(anim) {
    if (anim.scale < this._scale.windowScale * (1 - SCALE_EPSILON)) {
      this._resizeDuring(anim, anim.scale);
      return;
    }
    this.stop();
    this._saver.persistPosition();
    this._anchor.syncChatAnchor();
  }
}
