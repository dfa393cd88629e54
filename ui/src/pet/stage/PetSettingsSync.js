// Applying the pet preferences, and telling the settings window of them and of her mood.
import { EVENTS } from '../../platform/bridgeNames.js';
import { BATTERY_SAVER_FPS } from './PetFrameLoop.js';

/**
 * Collaborators: prefs (PetPrefsStore); emitTo(target, event, payload) of the bridge; character
 * (PetCharacter) her idle behaviour once built; hitAreas; loop (PetFrameLoop: setFpsCap,
 * baseFpsCap); surface (PetSurface: mirror); drag (PetDrag: stopSnapping); windowSettings
 * (PetWindowSettings: applySettings, the window side of a new record, answering a promise).
 */
export class PetSettingsSync {
  constructor({ prefs, emitTo, character, hitAreas, loop, surface, drag, windowSettings }) {
    this._prefs = prefs;
    this._emitTo = emitTo;
    this._character = character;
    this._hitAreas = hitAreas;
    this._loop = loop;
    this._surface = surface;
    this._drag = drag;
    this._windowSettings = windowSettings;
  }

  // A change from outside never moves the pet: only the first application places it.
  apply(record, initial = false) {
    this._drag.stopSnapping();
    const current = this._prefs.current;
    const next = initial ? record : { ...record, posX: current.posX, posY: current.posY };
    // A record without a usable scale keeps the one in force; NaN would never finish animating.
    if (!initial && !Number.isFinite(next.scale)) next.scale = current.scale;
    this._prefs.replace(next);
    const idle = this._character.idle;
    if (idle) {
      idle.autoActions = next.autoActions;
      idle.randomSpeechEnabled = next.randomSpeech;
      idle.randomSpeechIntervalMinutes = next.randomSpeechMinutes;
      idle.mirrorX = next.mirror;
      idle.refreshRandomSpeech();
    }
    this._loop.setFpsCap(next.batterySaver ? BATTERY_SAVER_FPS : this._loop.baseFpsCap);
    this._hitAreas.mirrored = next.mirror === true;
    this._surface.mirror(next.mirror === true);
    return this._windowSettings.applySettings(initial);
  }

  broadcast() {
    this._emitQuietly('settings', EVENTS.SETTINGS_CHANGED, this._prefs.current);
  }

  broadcastMood(name) {
    this._emitQuietly('settings', EVENTS.PET_MOOD, { mood: name });
  }

  _emitQuietly(target, event, payload) {
    Promise.resolve()
      .then(() => this._emitTo(target, event, payload))
      .catch(() => {});
  }
}
