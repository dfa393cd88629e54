// The settings page's start: the framework's event facility first, then the page itself.
import { AuthStore } from '../auth/authStore.js';
import { currentWindow, events, invoke } from '../platform/pageBridge.js';
import { pageStorage } from '../platform/pageStorage.js';
import { getAutoStart, openUrl, setAutoStart } from '../platform/platform.js';
import { buildSettingsPage } from './page.js';

/** Sends and listens become silent no-ops when the facility is unavailable. */
export async function loadPageEvents(load = events, log = globalThis.console) {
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

export async function startSettingsPage() {
  const events = await loadPageEvents();
  const storage = pageStorage('localStorage');
  const auth = new AuthStore({ storage, invoke });
  buildSettingsPage({
    events,
    invoke,
    platform: { getAutoStart, setAutoStart, openUrl },
    currentMonitor: () => currentWindow().then((win) => win.currentMonitor()),
    loadToken: () => auth.load(),
    storage,
    sessionStorage: pageStorage('sessionStorage'),
  });
}
