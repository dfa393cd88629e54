// The actions the settings page sends to the pet, each flashing the button that asked for it.
import { pageClearTimeout, pageSetTimeout } from '../platform/timers.js';
import { EVENTS } from '../platform/bridgeNames.js';
import { replayClass } from './dom.js';

const FLASH_MS = 700;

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
