// The shell's events the pet page hears: settings records, tray actions and what other parts ask for.
import { EVENTS } from '../../platform/bridgeNames.js';
import { reasonText } from './notices.js';

const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

/**
 * listen(event, handler) of the bridge; settings (PetSettingsSync) applies a record from the
 * settings window; actions (PetShellActions) runs the tray's; sources are parts whose listeners()
 * name more events (name -> handler of the payload).
 */
export class PetShellEvents {
  constructor({ listen, settings, actions, sources }) {
    this._listen = listen;
    this._settings = settings;
    this._actions = actions;
    this._sources = sources;
    this._wireTask = null;
    this._registered = new Set();
  }

  // Registers each event name once; a later call retries only the names that failed.
  wire() {
    if (!this._wireTask) {
      this._wireTask = this._register().finally(() => {
        this._wireTask = null;
      });
    }
    return this._wireTask;
  }

  _handlers() {
    const handlers = {
      [EVENTS.SETTINGS_CHANGED]: (payload) => {
        if (isRecord(payload)) this._settings.apply(payload, false);
      },
      [EVENTS.TRAY_ACTION]: (payload) => {
        if (typeof payload?.action === 'string') this._actions.onShellAction(payload);
      },
    };
    for (const source of this._sources) Object.assign(handlers, source.listeners());
    return handlers;
  }

  async _register() {
    const failures = await Promise.all(
      Object.entries(this._handlers()).map(async ([name, handler]) => {
        if (this._registered.has(name)) return null;
        try {
          await this._listen(name, (message) => handler(message.payload));
          this._registered.add(name);
          return null;
        } catch (error) {
          return `${name}: ${reasonText(error)}`;
        }
      }),
    );
    const first = failures.find((f) => f !== null);
    if (first) throw new Error(first);
  }
}
