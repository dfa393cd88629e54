// What the records page tests share: a page over the local agent server,
// the stored sign-in and message seeding.
import { vi } from 'vitest';
import { AuthStore } from '../../src/auth/AuthStore.js';
import { TOKEN_SECRET_KEY } from '../../src/auth/secretKey.js';
import { MisskeyClient } from '../../src/misskey/MisskeyClient.js';
import { DEFAULT_CHARACTER_ID } from '../../src/misskey/character.js';
import { TOKEN_KEY, USER_KEY, sessionRecordKey } from '../../src/misskey/origin.js';
import { RecordsPage } from '../../src/records/RecordsPage.js';
import { TEST_TOKEN, redirectingFetch, until } from '../agent-server/harness.js';
import { memoryStorage } from '../support/storage.js';

export const USER = { id: 'a1nuveltestuser1', username: 'nuvel_tester', name: '测试用户' };

/** Stores what the chat view leaves behind after signing in and entering a session. */
export function signIn(storage, session) {
  storage.setItem(TOKEN_KEY, 'stored 1');
  storage.setItem(USER_KEY, JSON.stringify(USER));
  if (session) {
    storage.setItem(
      sessionRecordKey(USER.id),
      JSON.stringify({ id: session.id, name: session.name ?? 'Nuvel', characterId: DEFAULT_CHARACTER_ID, characterName: 'Nuvel' }),
    );
  }
}

/** The native side as far as the records page uses it: the secret store and show_chat. */
export function nativeSide(token = TEST_TOKEN) {
  return vi.fn(async (cmd, args) => {
    if (cmd === 'plugin:secrets:get') return args.key === TOKEN_SECRET_KEY ? token : null;
    if (cmd === 'show_chat') return null;
    throw `unknown command: ${cmd}`;
  });
}

export function makePage(server, { storage = memoryStorage(), clock, invoke = nativeSide(), timeZone = 'Asia/Shanghai' } = {}) {
  const app = document.createElement('div');
  app.id = 'app';
  document.body.replaceChildren(app);
  const { fetchImpl } = redirectingFetch(server);
  const auth = new AuthStore({ storage, invoke });
  const openUrl = vi.fn(async () => true);
  const page = new RecordsPage({
    app,
    storage,
    loadToken: () => auth.load(),
    invoke,
    openUrl,
    fetchImpl,
    now: () => clock.now(),
    setTimeout: (fn, ms) => clock.setTimeout(fn, ms),
    clearTimeout: (id) => clock.clearTimeout(id),
    requestAnimationFrame: (fn) => clock.requestAnimationFrame(fn),
    cancelAnimationFrame: (id) => clock.cancelAnimationFrame(id),
    timeZone,
    console: { warn() {}, error() {} },
  });
  return { page, app, storage, invoke, openUrl };
}

export function serverClient(server) {
  return new MisskeyClient(TEST_TOKEN, redirectingFetch(server).fetchImpl);
}

/** Sends one user message at the given instant (the server stamps messages with the clock). */
export async function sendAt(client, sessionId, iso, text) {
  vi.setSystemTime(new Date(iso));
  const { data } = await client.postRaw('/agents/messages/send', { sessionId, text, clientRequestId: crypto.randomUUID() });
  return data;
}

/** Waits for the load under way and for every message's text. */
export async function settle(page) {
  await until(() => !page.loading, 'the load');
  await Promise.all(page.rendered.map((task) => task.settled));
}

/** The list as [class, text] rows: day, message (speaker and text) and note entries. */
export function rows(page) {
  return [...page.parts.list.children].map((entry) => {
    if (entry.matches('.record-message')) {
      const speaker = entry.querySelector('strong').textContent;
      return [entry.className, `${speaker}|${entry.querySelector('time').textContent}|${entry.querySelector('.message-text').textContent.trim()}`];
    }
    return [entry.className, entry.textContent];
  });
}
