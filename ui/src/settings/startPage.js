// The settings page's start: the framework's event facility first, then the page itself.
import { AuthStore } from '../auth/authStore.js';
import { getAutoStart, openUrl, setAutoStart } from '../platform/platform.js';
import { buildSettingsPage } from './page.js';

const loadCommands = () => import('../platform/bridge/core.js').then((m) => m.invoke);
const loadEvents = () => import('../platform/bridge/event.js');
const loadCurrentWindow = () => import('../platform/bridge/window.js').then((m) => m.currentWindow());

/** Sends and listens become silent no-ops when the facility is unavailable. */
export async function loadPageEvents(load = loadEvents, log = globalThis.console) {
  let facility = null;
  try {
    facility = await load();
  } catch (error) {
    log.warn('[settings] event facility unavailable', error);
  }
  return {
    emitTo(target, event, payload) {
      if (!facility) return;
      Promise.resolve()
        .then(() => facility.emitTo(target, event, payload))
        .catch(() => {});
    },
    listen(event, handler) {
      if (!facility) return;
      Promise.resolve()
        .then(() => facility.listenOwn(event, handler))
        .catch(() => {});
    },
  };
}

function pageStorage(name) {
  try {
    return globalThis[name] ?? null;
  } catch {
    return null;
  }
}

export async function startSettingsPage() {
  const events = await loadPageEvents();
  const invoke = (cmd, args = {}) => loadCommands().then((run) => run(cmd, args));
  const storage = pageStorage('localStorage');
  const auth = new AuthStore({ storage, invoke });
  buildSettingsPage({
    events,
    invoke,
    platform: { getAutoStart, setAutoStart, openUrl },
    currentMonitor: () => loadCurrentWindow().then((win) => win.currentMonitor()),
    loadToken: () => auth.load(),
    storage,
    sessionStorage: pageStorage('sessionStorage'),
  });
}
