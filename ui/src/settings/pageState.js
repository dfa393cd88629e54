// The page's copy of the preferences, the controls that mirror it, and the actions sent to the pet.
import { FALLBACK_SCALE_LIMITS, loadPetPrefs, savePetPrefs } from '../platform/pet-prefs.js';
import { pageClearTimeout, pageSetTimeout } from '../platform/timers.js';
import { EVENTS } from '../platform/bridgeNames.js';
import { replayClass } from './dom.js';

const FLASH_MS = 700;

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

export class PetActions {
  constructor({ events, setTimeout = pageSetTimeout, clearTimeout = pageClearTimeout }) {
    Object.assign(this, { events, setTimeout, clearTimeout });
    this.flashTimers = new WeakMap();
  }

  sendTrayAction(action, members = {}) {
    this.events.emitTo('pet', EVENTS.TRAY_ACTION, { action, ...members });
  }

  /** Sends the action and flashes the button that asked for it. */
  triggerPetAction(button, action, members) {
    this.sendTrayAction(action, members);
    this.clearTimeout(this.flashTimers.get(button));
    replayClass(button, 'sent');
    this.flashTimers.set(
      button,
      this.setTimeout(() => button.classList.remove('sent'), FLASH_MS),
    );
  }
}
