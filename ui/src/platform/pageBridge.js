// The framework's page modules as every page reaches them. Each module is loaded on first use, so
// a page starts without them (they stay chunks of their own, fetched through the module loader);
// without a bridge every call rejects with the modules' own "native bridge unavailable".

// One load per module, so calls made while it is on its way run in the order they were made.
function once(load) {
  let loading = null;
  return () => (loading ??= load());
}

const commands = once(() => import('./bridge/core.js'));
// The event module; the settings page loads it up front to wrap it (loadPageEvents).
export const events = once(() => import('./bridge/event.js'));
const windows = once(() => import('./bridge/window.js'));
// The update facility's module.
export const updater = once(() => import('./bridge/updater.js'));

export function invoke(cmd, args) {
  return commands().then((m) => m.invoke(cmd, args));
}

// Events sent to every window or to this one.
export function listenOwn(event, handler) {
  return events().then((m) => m.listenOwn(event, handler));
}

export function emitTo(target, event, payload) {
  return events().then((m) => m.emitTo(target, event, payload));
}

// The window that hosts this page.
export function currentWindow() {
  return windows().then((m) => m.currentWindow());
}
