// A chat page in a jsdom window of its own, with a hand-driven clock and a fake native side.
// The tests run in Node's environment, so fetch, FormData and Blob stay Node's own and
// reach the local agent server unchanged.
import { JSDOM } from 'jsdom';
import { AuthStore } from '../../../src/auth/AuthStore.js';
import { TOKEN_SECRET_KEY } from '../../../src/auth/secretKey.js';
import { sessionRecordKey } from '../../../src/misskey/origin.js';
import { ChatModel } from '../../../src/chat/model/ChatModel.js';
import { ChatView } from '../../../src/chat/view/ChatView.js';

// The provider the model starts with before a session is entered.
const notConnected = {
  async *reply() {
    throw new Error('请先连接 Misskey。');
  },
};

/** Timers that run only when the test moves the clock. */
export class ManualClock {
  constructor(start = Date.now()) {
    this.time = start;
    this.timers = new Map();
    this.nextId = 1;
    this.now = () => this.time;
    this.setTimeout = (fn, ms) => this.add(fn, ms, false);
    this.setInterval = (fn, ms) => this.add(fn, ms, true);
    this.clearTimeout = (id) => this.timers.delete(id);
    this.clearInterval = (id) => this.timers.delete(id);
  }

  add(fn, ms, repeat) {
    const id = this.nextId++;
    this.timers.set(id, { fn, at: this.time + Math.max(0, Number(ms) || 0), every: repeat ? Math.max(1, Number(ms) || 1) : 0 });
    return id;
  }

  /** Moves the clock on, firing every timer that falls due in order. */
  advance(ms) {
    const end = this.time + ms;
    for (;;) {
      let next = null;
      for (const [id, timer] of this.timers) if (timer.at <= end && (!next || timer.at < next[1].at)) next = [id, timer];
      if (!next) break;
      const [id, timer] = next;
      this.time = timer.at;
      if (timer.every) timer.at += timer.every;
      else this.timers.delete(id);
      timer.fn();
    }
    this.time = end;
  }

  get pending() {
    return this.timers.size;
  }
}

/** The native side as far as the chat view and the token store reach it. */
export function fakeNative(overrides = {}) {
  const secrets = new Map();
  const calls = [];
  const handlers = {
    'plugin:secrets:get': ({ key }) => secrets.get(key) ?? null,
    'plugin:secrets:set': ({ key, value }) => void secrets.set(key, value),
    'plugin:secrets:delete': ({ key }) => void secrets.delete(key),
    miauth_begin: () => 45678,
    miauth_end: () => null,
    ...overrides,
  };
  const invoke = async (cmd, args = {}) => {
    calls.push({ cmd, args });
    const handler = handlers[cmd];
    return handler ? handler(args) : null;
  };
  const named = (cmd) => calls.filter((call) => call.cmd === cmd).map((call) => call.args);
  return { secrets, calls, invoke, named };
}

/** Another window of the chat page, its local and session storage as `win` left them. */
export function windowAfter(win) {
  const next = chatWindow();
  for (const name of ['localStorage', 'sessionStorage']) {
    const from = win[name];
    for (let index = 0; index < from.length; index += 1) next[name].setItem(from.key(index), from.getItem(from.key(index)));
  }
  return next;
}

export function chatWindow() {
  const dom = new JSDOM('<!doctype html><html lang="zh-CN"><head></head><body class="chat-window"></body></html>', {
    url: 'http://localhost/chat.html',
    pretendToBeVisual: true,
  });
  const win = dom.window;
  let urls = 0;
  win.URL.createObjectURL = () => `blob:preview-${++urls}`;
  win.URL.revokeObjectURL = () => {};
  return win;
}

/**
 * Builds model, token store and view the way the chat page does.
 * fetchImpl: the fetch the token store and the Misskey clients use; browser: what opening a
 * link answers (false: no browser could be opened); auth: a token store to use instead.
 */
export function buildChat({
  fetchImpl,
  clock = new ManualClock(),
  native = fakeNative(),
  win = chatWindow(),
  components,
  browser = true,
  auth: givenAuth,
} = {}) {
  const storage = win.localStorage;
  const opened = [];
  const openUrl = async (url) => {
    opened.push(url);
    return browser;
  };
  const listeners = new Map();
  const auth =
    givenAuth ??
    new AuthStore({
      storage,
      fetchImpl,
      invoke: native.invoke,
      listen: (event, handler) => {
        listeners.set(event, handler);
        return () => listeners.delete(event);
      },
      openUrl,
      clock,
      pageQuery: () => '',
    });
  const model = new ChatModel(notConnected, null, { now: clock.now });
  const cues = [];
  const cancels = [];
  model.onCue = (cue) => cues.push(cue);
  model.onCancelPerformance = () => cancels.push(clock.now());
  // What the view said after each change: whether the page may go while hidden.
  const settles = [];
  const view = new ChatView(model, auth, () => {}, storage, {
    onSettle: (releasable) => settles.push(releasable),
    window: win,
    document: win.document,
    now: clock.now,
    setTimeout: clock.setTimeout,
    clearTimeout: clock.clearTimeout,
    setInterval: clock.setInterval,
    clearInterval: clock.clearInterval,
    invoke: native.invoke,
    openUrl,
    components,
  });
  return { view, model, auth, storage, win, doc: win.document, clock, native, opened, cues, cancels, listeners, settles };
}

/** A Misskey client answering from memory: an empty session, a listing that never ends, reads noted. */
export function offlineClient() {
  const read = [];
  return {
    read,
    post: async (path) => (path === '/agents/characters/show' ? { regexRules: [] } : {}),
    timeline: async () => [],
    listNuvelSessions: () => new Promise(() => {}),
    markSessionRead: async (id) => void read.push(id),
  };
}

/** A signed-in token store whose clients are the one given. */
function signedIn(client) {
  return { token: 'token', client: () => client, savedUser: () => null, logout: () => {} };
}

/** An open chat page entered into session "s1" of an offline client, its panel's leave played out. */
export async function offlineChat({ components, client = offlineClient() } = {}) {
  const chat = buildChat({ components, auth: signedIn(client) });
  chat.view.setOpen(true);
  chat.view.enterSession({ id: 's1' });
  await settle(() => chat.view.screen === 'ready', 'ready screen');
  chat.clock.advance(150);
  return { ...chat, client };
}

// Generous: a loaded CI machine runs every suite at once, and each wait ends on its condition anyway.
const SETTLE_LIMIT_MS = 60000;

/** Lets promises and the loopback network run until cond() holds. */
export async function settle(cond, what = 'condition') {
  const started = performance.now();
  while (!cond()) {
    if (performance.now() - started > SETTLE_LIMIT_MS) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setImmediate(resolve));
  }
}

export const text = (node) => node?.textContent ?? '';

export const TEST_USER_ID = 'a1nuveltestuser1';

/** A signed-in chat page inside a freshly created session of the agent server, open on the ready screen. */
export async function enteredChat(server, { token, ...options } = {}) {
  const post = (path, body) =>
    fetch(`${server.url}/api${path}`, { method: 'POST', body: JSON.stringify({ i: token, ...body }) })
      .then((r) => r.text())
      .then((body) => (body ? JSON.parse(body) : null));
  await post('/agents/styles/subscribe', { styleId: 'a1nuvelstyle0001' });
  const session = await post('/agents/sessions/create', {
    characterId: 'a1nuvelpetchar01',
    dialogueStyleId: 'a1nuvelstyle0001',
    sessionKind: 'community',
  });
  const native = options.native ?? fakeNative();
  native.secrets.set(TOKEN_SECRET_KEY, token);
  const chat = buildChat({ ...options, native });
  // The token check at start stores the server's user, whose record names the session.
  chat.storage.setItem(sessionRecordKey(TEST_USER_ID), JSON.stringify({ id: session.id }));
  chat.view.setOpen(true);
  chat.view.start();
  await settle(() => chat.view.screen === 'ready', 'ready screen');
  chat.clock.advance(150);
  return { ...chat, session, post };
}

/** Types a text into the composer and presses Enter. */
export function typeAndSend(chat, value) {
  const field = chat.doc.querySelector('textarea');
  field.value = value;
  field.dispatchEvent(new chat.win.Event('input', { bubbles: true }));
  field.dispatchEvent(new chat.win.KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
}
