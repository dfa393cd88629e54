// The scales the character's stage is sized at: the preference as far as the monitor's work area
// holds it, and the one the window was last asked to fit; and where the stage stands in a window.
import { modelFrame, scaleLimitsFrom, stageOnFeet, stageRect, wholeRect } from './geometry.js';

/**
 * Collaborators: prefs the preference store, metrics where the window is (PetWindowMetrics),
 * character (PetCharacter: model, null until built).
 */
export class PetStageScale {
  constructor({ prefs, metrics, character }) {
    this._prefs = prefs;
    this._metrics = metrics;
    this._character = character;
    // The largest scale the monitor's work area holds, as last read.
    this._maxScale = null;
    this._windowScale = 0;
    this._capacityReady = false;
  }

  get modelReady() {
    return this._character.model?.isReady?.() === true;
  }

  frame() {
    return modelFrame(this._character.model, this._prefs.current.mirror === true);
  }

  scaleLimitsFrom(monitor) {
    return scaleLimitsFrom(monitor, this.frame());
  }

  // Takes the largest scale the monitor holds for a character of `frame`; a monitor that cannot
  // tell keeps the last one.
  capTo(monitor, frame) {
    this._maxScale = scaleLimitsFrom(monitor, frame)?.maxS ?? this._maxScale;
  }

  // The preferred scale as far as the monitor's work area holds it.
  fittedScale(scale = this._prefs.current.scale) {
    return this._maxScale == null ? scale : Math.min(scale, this._maxScale);
  }

  // The scale the window was last asked to fit; 0 before the first.
  get windowScale() {
    return this._windowScale;
  }

  setWindowScale(s) {
    this._windowScale = s;
  }

  // Whether the window has its full size and the stage is laid out inside it.
  get capacityReady() {
    return this._capacityReady;
  }

  markCapacityReady() {
    this._capacityReady = true;
  }

  // The stage rectangle in physical pixels for a window of `size` (physical): the stage at the
  // preferred scale, on the feet of the stage the window was made for; the whole window until the
  // stage is laid out on its own.
  physicalStageRect(size) {
    if (!this._capacityReady || !this.modelReady) return wholeRect(size.width, size.height);
    const frame = this.frame();
    const factor = this._metrics.scaleFactor;
    const made = stageRect(this._windowScale, size.width, size.height, factor, frame);
    return stageOnFeet(this.fittedScale(), made, factor, frame);
  }
}
