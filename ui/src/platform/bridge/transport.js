// One connection per bridge marker: numbers the invokes, matches answers to
// them and hands events to the page's listeners.

export const BRIDGE_UNAVAILABLE = 'native bridge unavailable';

const transports = new WeakMap();

export class BridgeTransport {
  constructor(marker) {
    this.marker = marker;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = new Map();
    marker.receive = (text) => this.receive(text);
  }

  get label() {
    return typeof this.marker.label === 'string' ? this.marker.label : null;
  }

  invoke(cmd, args = {}) {
    return new Promise((resolve, reject) => {
      if (typeof cmd !== 'string' || cmd === '') {
        reject('command name must be a non-empty string');
        return;
      }
      if (args === null || typeof args !== 'object' || Array.isArray(args)) {
        reject(`arguments of ${cmd} must be an object`);
        return;
      }
      const id = this.nextId++;
      let text;
      try {
        text = JSON.stringify({ kind: 'invoke', id, cmd, args });
      } catch (err) {
        reject(`arguments of ${cmd} are not JSON: ${err?.message ?? err}`);
        return;
      }
      this.pending.set(id, { resolve, reject });
      try {
        this.marker.post(text);
      } catch (err) {
        this.pending.delete(id);
        reject(`${BRIDGE_UNAVAILABLE}: ${err?.message ?? err}`);
      }
    });
  }

  // Returns the function that removes this listener again.
  addListener(event, handler) {
    let set = this.listeners.get(event);
    if (!set) {
      set = new Set();
      this.listeners.set(event, set);
    }
    // A wrapper per call, so the same handler added twice is removed once per call.
    const entry = (message) => handler(message);
    set.add(entry);
    return () => {
      set.delete(entry);
      if (set.size === 0 && this.listeners.get(event) === set) this.listeners.delete(event);
    };
  }

  receive(text) {
    let message;
    try {
      message = JSON.parse(text);
    } catch {
      console.error('[bridge] unreadable message from native side');
      return;
    }
    if (message?.kind === 'answer') this.answer(message);
    else if (message?.kind === 'event') this.dispatch(message);
    else console.error('[bridge] unknown message kind', message?.kind);
  }

  answer({ id, ok, value, error }) {
    const call = this.pending.get(id);
    if (!call) return;
    this.pending.delete(id);
    if (ok === true) call.resolve(value === undefined ? null : value);
    else call.reject(error);
  }

  dispatch({ event, payload, target }) {
    const set = this.listeners.get(event);
    if (!set) return;
    const message = { event, payload: payload === undefined ? null : payload, target: target ?? null };
    // A copy: handlers may add or remove listeners while this event is delivered.
    for (const entry of [...set]) {
      try {
        entry(message);
      } catch (err) {
        console.error(`[bridge] listener for ${event} failed`, err);
      }
    }
  }
}

// The transport of this page's marker, or null outside the desktop build.
export function pageTransport(scope = globalThis) {
  const marker = scope.__NUVEL_BRIDGE__;
  if (!marker || typeof marker.post !== 'function') return null;
  let transport = transports.get(marker);
  if (!transport) {
    transport = new BridgeTransport(marker);
    transports.set(marker, transport);
  }
  return transport;
}
