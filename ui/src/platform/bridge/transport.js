// One connection per bridge marker: numbers the invokes, matches answers to
// them and hands events to the page's listeners.
//
// A window's page may load after something was sent to it (a hidden window
// loads its page when it is first needed): an event addressed to this window
// that arrives before the page ever listened for it is kept, and handed to the
// listeners once the page first listens for it.

export const BRIDGE_UNAVAILABLE = 'native bridge unavailable';

const HELD_PER_EVENT = 16;

const transports = new WeakMap();

class BridgeTransport {
  constructor(marker) {
    this.marker = marker;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = new Map();
    this.heard = new Set();
    this.held = new Map();
    marker.receive = (text) => this.receive(text);
    // What reached the page before its modules took the bridge over.
    for (const text of marker.takeEarly?.() ?? []) this.receive(text);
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
    if (!this.heard.has(event)) {
      this.heard.add(event);
      this.releaseHeld(event);
    }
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

  // Once the code that listened has run on: listeners added with it hear them too.
  releaseHeld(event) {
    const held = this.held.get(event);
    if (!held) return;
    this.held.delete(event);
    queueMicrotask(() => held.forEach((message) => this.dispatch(message)));
  }

  hold(message) {
    const held = this.held.get(message.event) ?? [];
    held.push(message);
    if (held.length > HELD_PER_EVENT) held.shift();
    this.held.set(message.event, held);
  }

  dispatch(message) {
    const { event, payload, target } = message;
    const set = this.listeners.get(event);
    if (!set) {
      if (!this.heard.has(event) && target != null && target === this.label) this.hold(message);
      return;
    }
    const delivered = { event, payload: payload === undefined ? null : payload, target: target ?? null };
    // A copy: handlers may add or remove listeners while this event is delivered.
    for (const entry of [...set]) {
      try {
        entry(delivered);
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
