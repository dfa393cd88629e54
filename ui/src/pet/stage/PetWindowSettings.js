// The pet window's side of the preferences: always on top, and the size the scale asks for (the
// first time with the saved position, after that animated where motion is welcome); the first-run
// scale and the size steps the tray cycles through.
import { cycledScale, firstRunScale } from './geometry.js';

/**
 * Collaborators: prefs the preference store, handle the pet window's handle (PetWindowHandle),
 * scale the stage's scales (PetStageScale), size the window's size (PetWindowSize), animation
 * (PetScaleAnimation), position where the window stands (PetWindowPosition), saver
 * (PetPositionSaver), anchor the chat anchor (PetChatAnchor), applyRecord(record) the stage's
 * whole settings application, broadcastSettings().
 */
export class PetWindowSettings {
  constructor({ prefs, handle, scale, size, animation, position, saver, anchor, applyRecord, broadcastSettings }) {
    this._prefs = prefs;
    this._handle = handle;
    this._scale = scale;
    this._size = size;
    this._animation = animation;
    this._position = position;
    this._saver = saver;
    this._anchor = anchor;
    this._applyRecord = applyRecord;
    this._broadcastSettings = broadcastSettings;
  }

  // The geometry side of applying preferences; the record is already stored.
  applySettings(initial = false) {
    this._size.supersede();
    const settings = this._prefs.current;
    const win = this._handle.current;
    if (!win) return Promise.resolve(true);
    win.setAlwaysOnTop(settings.alwaysOnTop).catch(() => {});
    if (initial || !this._size.sized) {
      this._animation.stop();
      return this._size.sizeForSettings(settings);
    }
    const s = this._scale.fittedScale(settings.scale);
    if (this._animation.mayAnimate()) {
      this._animation.setScaleTarget(s);
    } else {
      this._animation.stop();
      this._size.resizeForScale(s);
      this._saver.persistPosition();
      this._anchor.syncChatAnchor();
    }
    return Promise.resolve(true);
  }

  // The next size step; the whole character stays on the work area at it.
  async cycleSize() {
    const limits = this._scale.scaleLimitsFrom(await this._handle.readMonitor());
    const scale = cycledScale(this._prefs.current.scale, limits);
    this._applyRecord({ ...this._prefs.current, scale }, false);
    this._broadcastSettings();
    return this._position.keepCharacterOnWorkArea();
  }

  async defaultScale() {
    return firstRunScale(await this._handle.readMonitor());
  }
}
