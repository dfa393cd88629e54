// Where the page lays the character's stage out: at the scale its window was made for, once the
// page has taken that window's size; and the stage as drawn while a scale animation shows another.
import { roundToDevicePixels, scaleFromCss, stageOnFeet, stageRect } from './geometry.js';

/**
 * Collaborators: the page's window, scale the stage's scales (PetStageScale), surface
 * (PetSurface: stageElement, null until mounted).
 */
export class PetStageLayout {
  constructor({ window: win, scale, surface }) {
    this._win = win;
    this._scale = scale;
    this._surface = surface;
    // The scale the page lays the stage out at (0 before the first), and the window the page
    // waits to take (its CSS size) before it lays out at that scale.
    this._layoutScale = 0;
    this._pending = null;
    this._shownScale = null;
    this._key = '';
  }

  get layoutScale() {
    return this._layoutScale;
  }

  // The CSS scale a running scale animation shows, else null.
  get shownScale() {
    return this._shownScale;
  }

  show(cssScale) {
    this._shownScale = cssScale;
  }

  // The window was asked for a CSS size of width × height for the stage at scale s.
  expect(scale, width, height) {
    this._pending = { scale, width, height };
  }

  // The stage is laid out for the window's last size once the page has that size (or, forced,
  // whatever size it has).
  adoptPending(force = false) {
    const pending = this._pending;
    if (!pending) return;
    const { innerWidth: width, innerHeight: height } = this._win;
    if (!force && (Math.abs(width - pending.width) > 1 || Math.abs(height - pending.height) > 1)) return;
    this._layoutScale = pending.scale;
    this._pending = null;
  }

  // The stage as the page lays it out now (CSS px): at the scale its window was made for.
  _laidOutRect() {
    return stageRect(this._layoutScale || this._scale.fittedScale(), this._win.innerWidth, this._win.innerHeight, 1, this._scale.frame());
  }

  // The stage rectangle as drawn now (CSS px): at the animation's shown scale while one runs, else
  // at the preference, standing on the laid-out stage's feet.
  shownStageRect() {
    const frame = this._scale.frame();
    const s = this._shownScale !== null ? scaleFromCss(this._shownScale, frame) : this._scale.fittedScale();
    return stageOnFeet(s, this._laidOutRect(), 1, frame);
  }

  layoutStage() {
    const el = this._surface.stageElement;
    if (!el || !this._scale.capacityReady || !this._scale.modelReady) return;
    // The page takes the window's new size a few frames late: until it has, the stage stays laid
    // out for the size it has.
    this.adoptPending();
    const rect = this._laidOutRect();
    const dpr = this._win.devicePixelRatio || 1;
    const [left, top, width, height] = [rect.left, rect.top, rect.width, rect.height].map((v) => roundToDevicePixels(v, dpr));
    const key = `${left}:${top}:${width}:${height}`;
    if (key === this._key) return;
    this._key = key;
    Object.assign(el.style, { inset: 'auto', left: `${left}px`, top: `${top}px`, width: `${width}px`, height: `${height}px` });
  }
}
