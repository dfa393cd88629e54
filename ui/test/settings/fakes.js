// Fakes of the settings page's surroundings: the event facility, the dialog element, the page's window.
import { vi } from 'vitest';
import { buildSettingsPage } from '../../src/settings/settingsPage.js';
import { manualTimers } from '../support/clock.js';
import { memoryStorage } from '../support/storage.js';

export const storedJson = (storage, key) => JSON.parse(storage.getItem(key));

/** The page's event facility: what was sent, and a way to deliver events to its listeners. */
export function fakeEvents() {
  const sent = [];
  const listeners = new Map();
  return {
    sent,
    emitTo: (target, event, payload) => sent.push({ target, event, payload: structuredClone(payload) }),
    listen: (event, handler) => listeners.set(event, handler),
    deliver: (event, payload) => listeners.get(event)?.({ event, payload, target: 'settings' }),
    take() {
      return sent.splice(0);
    },
  };
}

// jsdom has no modal dialogs; these follow the element's open attribute and close event.
export function installDialog(win = window) {
  const proto = win.HTMLDialogElement.prototype;
  proto.showModal = function showModal() {
    this.setAttribute('open', '');
  };
  proto.close = function close() {
    if (!this.hasAttribute('open')) return;
    this.removeAttribute('open');
    this.dispatchEvent(new win.Event('close'));
  };
  if (!('open' in proto)) {
    Object.defineProperty(proto, 'open', {
      get() {
        return this.hasAttribute('open');
      },
    });
  }
  win.Element.prototype.scrollTo ??= function scrollTo(options) {
    this.scrollLeft = options.left ?? this.scrollLeft;
  };
}

/** A message event as the hosted page's window would send it. */
export function messageFrom(source, origin, data) {
  const event = new Event('message');
  Object.defineProperties(event, { source: { value: source }, origin: { value: origin }, data: { value: data } });
  return event;
}

/** The browser's transient activation as a page reads it: on for 5 s after the user acts, by now(). */
export function transientActivation(now) {
  let at = -Infinity;
  return {
    get isActive() {
      return now() - at < 5000;
    },
    get hasBeenActive() {
      return at > -Infinity;
    },
    activate() {
      at = now();
    },
  };
}

/** The page's own window events (focus, storage, hashchange, message) apart from jsdom's, one per page. */
export function pageWindow({ hash = '', reducedMotion = false, now = () => 0 } = {}) {
  const win = new EventTarget();
  win.location = { hash };
  win.navigator = { userActivation: transientActivation(now) };
  win.matchMedia = (query) => ({ matches: reducedMotion && query === '(prefers-reduced-motion: reduce)' });
  return win;
}

/** Builds the page into a fresh #app with fakes for everything outside it. */
export function buildPage({
  storage = memoryStorage(),
  sessionStorage = memoryStorage(),
  token = '',
  monitor = null,
  autoStart = Promise.resolve(false),
  setAutoStart = vi.fn(async () => true),
  invoke = vi.fn(async () => null),
  fetchImpl = vi.fn(async () => {
    throw new TypeError('fetch failed');
  }),
  hash = '',
  reducedMotion = false,
  now = () => 1700000000000,
  log = { warn() {}, log() {}, error() {} },
} = {}) {
  document.body.innerHTML = '<div id="app"></div>';
  const win = pageWindow({ hash, reducedMotion, now });
  const events = fakeEvents();
  const timers = manualTimers();
  const frames = [];
  const platform = { getAutoStart: vi.fn(() => autoStart), setAutoStart, openUrl: vi.fn(async () => true) };
  const account = { token };
  const page = buildSettingsPage({
    events,
    invoke,
    platform,
    currentMonitor: typeof monitor === 'function' ? monitor : async () => monitor,
    loadToken: async () => account.token,
    storage,
    sessionStorage,
    fetchImpl,
    now,
    ...timers,
    requestAnimationFrame: (fn) => frames.push(fn),
    document,
    window: win,
    console: log,
  });
  const runFrames = () => frames.splice(0).forEach((fn) => fn());
  return { page, storage, sessionStorage, events, timers, platform, invoke, fetchImpl, account, runFrames, win, app: document.getElementById('app') };
}

export const cardOf = (title) => [...document.querySelectorAll('h2')].find((h) => h.textContent === title).nextElementSibling;

export const buttonOf = (root, text) => [...root.querySelectorAll('button')].find((b) => b.textContent === text);

/** The checkbox of the switch row whose label starts with text. */
export function switchOf(text) {
  const row = [...document.querySelectorAll('#app .row')].find((r) => r.querySelector('.label').firstChild.textContent === text);
  return row.querySelector('.sw input');
}

export function toggle(input) {
  input.checked = !input.checked;
  input.dispatchEvent(new Event('change'));
}
