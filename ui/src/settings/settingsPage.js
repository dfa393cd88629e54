// Builds the settings page into #app once, top to bottom, and wires it to the pet and the other windows.
// Its start: the framework's event facility first, then the page itself.
import { AuthStore } from '../auth/AuthStore.js';
import { currentWindow, events as eventFacility, invoke as pageInvoke } from '../platform/pageBridge.js';
import { pageStorage } from '../platform/pageStorage.js';
import { getAutoStart, openUrl, setAutoStart } from '../platform/platform.js';
import { PET_PREFS_KEY } from '../platform/petPrefs.js';
import { pageClearTimeout, pageSetTimeout } from '../platform/timers.js';
import { COMMANDS, EVENTS } from '../platform/bridgeNames.js';
import { AgentControlDrawer } from './AgentControlDrawer.js';
import { buildAboutCard } from './cards/aboutCard.js';
import { buildBehaviourCard } from './cards/behaviourCard.js';
import { buildChatCard } from './cards/chatCard.js';
import { buildDisplayCard } from './cards/displayCard.js';
import { buildExpressionCard } from './cards/expressionCard.js';
import { buildInteractionCard } from './cards/interactionCard.js';
import { buildWindowCard } from './cards/windowCard.js';
import { PetActions } from './PetActions.js';
import { PrefsState } from './PrefsState.js';
import { SettingsRouter } from './SettingsRouter.js';

/**
 * Dependencies: events {emitTo(target, event, payload), listen(event, handler)} that never
 * reject; invoke(cmd, args) for native commands; platform {getAutoStart, setAutoStart, openUrl};
 * currentMonitor(); loadToken() answering the stored Misskey token; storage (local), the page's
 * sessionStorage, fetchImpl, now, timers, requestAnimationFrame, the document, the window and a
 * console.
 */
export function buildSettingsPage({
  events,
  invoke,
  platform,
  currentMonitor,
  loadToken,
  storage,
  sessionStorage = null,
  fetchImpl,
  now = () => Date.now(),
  setTimeout = pageSetTimeout,
  clearTimeout = pageClearTimeout,
  requestAnimationFrame = (fn) => globalThis.requestAnimationFrame(fn),
  document: doc = globalThis.document,
  window: win = globalThis.window,
  console: log = globalThis.console,
}) {
  const app = doc.getElementById('app');
  const state = new PrefsState({ storage, events });
  const actions = new PetActions({ events, setTimeout, clearTimeout });
  const page = { state, actions, platform, invoke, currentMonitor, storage, sessionStorage, loadToken, fetchImpl, console: log };

  buildInteractionCard(app, page);
  const expressions = buildExpressionCard(app, page);
  buildBehaviourCard(app, page);
  buildDisplayCard(app, page);
  const chat = buildChatCard(app, page);
  const drawer = new AgentControlDrawer({
    card: chat.card,
    openRecords: () => invoke(COMMANDS.SHOW_RECORDS),
    refreshConnectionRows: chat.refreshConnectionRows,
    loadToken,
    storage,
    sessionStorage,
    fetchImpl,
    openUrl: platform.openUrl,
    now,
    setTimeout,
    clearTimeout,
    document: doc,
    window: win,
    console: log,
  });
  buildWindowCard(app, page);
  buildAboutCard(app, page);

  const router = new SettingsRouter({ app, drawer, requestAnimationFrame });
  const route = (target) => router.route(target);
  const refreshAccount = () => {
    chat.refreshConnectionRows();
    drawer.sync();
  };
  // The pet's record is not trusted as sent: the page reads what the pet saved. The pet's page
  // runs in another web process, whose write may reach this one after its event does: the
  // storage event of the write reads it again.
  events.listen(EVENTS.SETTINGS_CHANGED, () => state.reload());
  win.addEventListener('storage', (event) => {
    if (event.key === PET_PREFS_KEY || event.key === null) state.reload();
  });
  events.listen(EVENTS.PET_MOOD, ({ payload }) => {
    if (typeof payload?.mood === 'string') expressions.setMood(payload.mood);
  });
  events.listen(EVENTS.SETTINGS_OPEN, ({ payload }) => route(typeof payload?.target === 'string' ? payload.target : ''));
  win.addEventListener('focus', refreshAccount);
  win.addEventListener('storage', refreshAccount);
  const hashTarget = () => win.location.hash.replace(/^#/, '');
  win.addEventListener('hashchange', () => route(hashTarget()));
  if (hashTarget()) route(hashTarget());
  return { state, drawer, route };
}

/** Sends and listens become silent no-ops when the facility is unavailable. */
export async function loadPageEvents(load = eventFacility, log = globalThis.console) {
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
  const auth = new AuthStore({ storage, invoke: pageInvoke });
  buildSettingsPage({
    events,
    invoke: pageInvoke,
    platform: { getAutoStart, setAutoStart, openUrl },
    currentMonitor: () => currentWindow().then((win) => win.currentMonitor()),
    loadToken: () => auth.load(),
    storage,
    sessionStorage: pageStorage('sessionStorage'),
  });
}
