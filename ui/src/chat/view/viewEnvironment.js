// What every part of the chat view is given: the page, its clock and timers, the model and the token store.
import { invoke as pageInvoke } from '../../platform/pageBridge.js';
import { pageStorage } from '../../platform/pageStorage.js';
import { openUrl as platformOpenUrl } from '../../platform/platform.js';
import { prefersReducedMotion } from '../../platform/reducedMotion.js';
import { pageClearTimeout, pageSetTimeout } from '../../platform/timers.js';
import { AgentProvider } from '../model/AgentProvider.js';
import { CONTROL_REQUEST_FOCUS_AGE_MS, CUE_PAGE_MS, TIMELINE_LIMIT } from '../model/constants.js';
import { relativeTime } from '../model/relativeTime.js';
import { Typewriter } from '../model/Typewriter.js';
import { MessageRenderer } from '../../renderer/MessageRenderer.js';

/** The classes and values the view builds on; tests may swap any of them. */
const VIEW_COMPONENTS = Object.freeze({
  MessageRenderer,
  AgentProvider,
  Typewriter,
  relativeTime,
  TIMELINE_LIMIT,
  CUE_PAGE_MS,
  CONTROL_REQUEST_FOCUS_AGE_MS,
});

/** The page's collaborators with their defaults filled in. */
export function readViewOptions(options = {}) {
  const {
    window: win = globalThis,
    document: doc = win.document,
    now = () => Date.now(),
    setTimeout = pageSetTimeout,
    clearTimeout = pageClearTimeout,
    setInterval = (fn, ms) => globalThis.setInterval(fn, ms),
    clearInterval = (id) => globalThis.clearInterval(id),
    invoke = pageInvoke,
    openUrl = platformOpenUrl,
    components = {},
    sessionStorage = pageStorage('sessionStorage', win),
    onSettle = () => {},
  } = options;
  return { win, doc, now, setTimeout, clearTimeout, setInterval, clearInterval, invoke, openUrl, components, sessionStorage, onSettle };
}

/** The components with the view's own timers and clock bound in. */
function boundComponents({ components, now, setInterval, clearInterval }) {
  const parts = { ...VIEW_COMPONENTS, ...components };
  const { Typewriter: TypewriterClass, relativeTime: sinceText } = parts;
  return {
    ...parts,
    Typewriter: class extends TypewriterClass {
      constructor(root) {
        super(root, { setInterval, clearInterval });
      }
    },
    relativeTime: (time) => sinceText(time, now()),
  };
}

/**
 * The environment the view's parts share. Nothing in it changes after construction:
 * win, doc, dom (the skeleton's named elements), now, setTimeout, clearTimeout, controller
 * (the ChatModel), auth (the AuthStore), storage (local storage or null), sessionStorage (the
 * page's session storage or null), components,
 * openUrl(url) (answers false on failure), invokeQuietly(cmd, args) (failures ignored),
 * reducedMotion() and client() (a Misskey client for the stored token).
 */
export function viewEnvironment({ controller, auth, storage, dom, options }) {
  const { win, doc, now, setTimeout, clearTimeout, invoke, openUrl, sessionStorage } = options;
  return Object.freeze({
    win,
    doc,
    dom,
    now,
    setTimeout,
    clearTimeout,
    controller,
    auth,
    storage,
    sessionStorage,
    components: boundComponents(options),
    openUrl: (url) =>
      Promise.resolve()
        .then(() => openUrl(url))
        .catch(() => false),
    invokeQuietly: (cmd, args = {}) => {
      Promise.resolve()
        .then(() => invoke(cmd, args))
        .catch(() => {});
    },
    reducedMotion: () => prefersReducedMotion(win),
    client: () => auth.client(auth.token),
  });
}
