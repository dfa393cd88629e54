// The settings page's copy of the preferences and the controls that mirror it.
import { FALLBACK_SCALE_LIMITS, loadPetPrefs, savePetPrefs } from '../platform/petPrefs.js';
import { EVENTS } from '../platform/bridgeNames.js';

export class PrefsState {
  constructor({ storage, events }) {
    this.storage = storage;
    this.events = events;
    this.prefs = loadPetPrefs(storage);
    this.limits = { ...FALLBACK_SCALE_LIMITS };
    this.controls = [];
  }

  /** sync(prefs) sets one control from the record; syncControls runs them all. */
  register(sync) {
    this.controls.push(sync);
    sync(this.prefs);
  }

  syncControls() {
    for (const sync of this.controls) sync(this.prefs);
  }

  // The record carries this page's possibly stale position; the pet keeps its own.
  updatePrefs(patch) {
    this.prefs = { ...this.prefs, ...patch };
    savePetPrefs(this.prefs, this.storage);
    this.events.emitTo('pet', EVENTS.SETTINGS_CHANGED, this.prefs);
  }

  reload() {
    this.prefs = loadPetPrefs(this.storage);
    this.syncControls();
  }
}
