import { MisskeyClient } from '../chat/misskey/client.js';
import { MISSKEY_ORIGIN, PENDING_KEY, TOKEN_KEY, USER_KEY } from '../chat/misskey/origin.js';
import { combineSignals } from '../chat/misskey/signals.js';
import { randomUuid } from '../chat/misskey/uuid.js';
import { pageClearTimeout, pageSetTimeout } from '../platform/timers.js';
import { authUrl, isSessionId, sameSession, sessionInQuery } from './miauth.js';
import { TOKEN_SECRET_KEY } from './secretKey.js';

const SIGN_IN_WAIT_MS = 300000;
const TEXT_NO_TOKEN = '请输入 token。';
const TEXT_NOT_AUTHORISED = '未取得授权，请重新在浏览器中允许连接。';
const TEXT_WAIT_TIMEOUT = '授权等待已超时，请重新连接。';
const TEXT_CALLBACK_FAILED = '授权回调失败，请重试。';
const TEXT_NO_BROWSER = '无法打开默认浏览器。';
const TEXT_NETWORK = '网络异常，请稍后重试。';

const systemClock = {
  now: () => Date.now(),
  setTimeout: pageSetTimeout,
  clearTimeout: pageClearTimeout,
};

function throwIfAborted(signal) {
  if (signal?.aborted) throw signal.reason;
}

/**
 * Keeps the Misskey token and the signed-in user. The token lives in the
 * native secret store; local storage holds only a change marker under the
 * token key (so other windows hear of sign-in and sign-out through `storage`
 * events and then call `load`) and the non-secret user record.
 *
 * Dependencies: storage (local storage or absent), fetchImpl, invoke(cmd, args)
 * for native commands, listen(event, handler) as the bridge's `listenOwn`
 * (handlers get {event, payload, target}; answers the unlisten function or a
 * promise of it), openUrl(url) answering false on failure,
 * clock {now, setTimeout, clearTimeout}, randomUUID, pageQuery() for the
 * page's own address query.
 */
export class AuthStore {
  constructor({
    storage,
    fetchImpl,
    invoke,
    listen,
    openUrl,
    clock = systemClock,
    randomUUID = randomUuid,
    pageQuery = () => globalThis.location?.search ?? '',
  } = {}) {
    Object.assign(this, { storage, fetchImpl, invoke, listen, openUrl, clock, randomUUID, pageQuery });
    this.memoryToken = '';
  }

  get token() {
    return this.memoryToken;
  }

  /** Reads the token from the secret store; empty when there is none or the store fails. */
  async load() {
    try {
      const value = await this.invoke('plugin:secrets:get', { key: TOKEN_SECRET_KEY });
      this.memoryToken = typeof value === 'string' ? value : '';
    } catch {
      this.memoryToken = '';
    }
    return this.memoryToken;
  }

  storageGet(key) {
    try {
      return this.storage?.getItem(key) ?? null;
    } catch {
      return null;
    }
  }

  storageSet(key, value) {
    try {
      this.storage?.setItem(key, value);
    } catch {
      // storage failures leave the in-memory state in charge
    }
  }

  storageRemove(key) {
    try {
      this.storage?.removeItem(key);
    } catch {
      // as above
    }
  }

  savedUser() {
    try {
      const user = JSON.parse(this.storageGet(USER_KEY) ?? 'null');
      return user && typeof user === 'object' ? user : null;
    } catch {
      return null;
    }
  }

  async save(token, user) {
    this.memoryToken = token;
    try {
      await this.invoke('plugin:secrets:set', { key: TOKEN_SECRET_KEY, value: token });
      this.storageSet(TOKEN_KEY, `stored ${this.clock.now()}`);
    } catch {
      // the token stays usable in this window for this run
    }
    this.storageSet(USER_KEY, JSON.stringify(user));
  }

  async logout() {
    this.memoryToken = '';
    try {
      await this.invoke('plugin:secrets:delete', { key: TOKEN_SECRET_KEY });
    } catch {
      // nothing more to do; the marker below still tells the other windows
    }
    this.storageRemove(TOKEN_KEY);
    this.storageRemove(USER_KEY);
  }

  client(token) {
    return new MisskeyClient(token, this.fetchImpl);
  }

  async validateSaved(signal) {
    if (!this.memoryToken) return null;
    const token = this.memoryToken;
    const user = await this.client(token).validate(signal);
    await this.save(token, user);
    return user;
  }

  async loginManual(text, signal) {
    const token = String(text ?? '').trim();
    if (!token) throw new Error(TEXT_NO_TOKEN);
    const user = await this.client(token).validate(signal);
    await this.save(token, user);
    return { token, user };
  }

  async exchange(session, signal) {
    throwIfAborted(signal);
    if (!isSessionId(session)) throw new Error(TEXT_NOT_AUTHORISED);
    const fetchImpl = this.fetchImpl ?? globalThis.fetch.bind(globalThis);
    let text;
    let response;
    try {
      response = await fetchImpl(`${MISSKEY_ORIGIN}/api/miauth/${session}/check`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: '{}',
        signal,
      });
      text = await response.text();
    } catch {
      throwIfAborted(signal);
      throw new Error(TEXT_NETWORK);
    }
    throwIfAborted(signal);
    let answer;
    try {
      answer = JSON.parse(text);
    } catch {
      throw new Error(TEXT_NOT_AUTHORISED);
    }
    const user = answer?.user;
    const ok = response.ok && answer?.ok && typeof answer.token === 'string' && answer.token && typeof user?.id === 'string' && user.id;
    if (!ok) throw new Error(TEXT_NOT_AUTHORISED);
    await this.save(answer.token, user);
    this.storageRemove(PENDING_KEY);
    return { token: answer.token, user };
  }

  async resumeCallback(signal) {
    let pending;
    try {
      pending = JSON.parse(this.storageGet(PENDING_KEY) ?? 'null');
    } catch {
      return null;
    }
    if (!isSessionId(pending?.session) || typeof pending.at !== 'number') return null;
    if (this.clock.now() - pending.at > SIGN_IN_WAIT_MS) return null;
    if (!sameSession(sessionInQuery(this.pageQuery()), pending.session)) return null;
    return this.exchange(pending.session, signal);
  }

  authUrl(session, callback) {
    return authUrl(session, callback);
  }

  async loginBrowser(signal) {
    const session = this.randomUUID();
    const internal = new AbortController();
    const timer = this.clock.setTimeout(() => internal.abort(new Error(TEXT_WAIT_TIMEOUT)), SIGN_IN_WAIT_MS);
    const combined = combineSignals([internal.signal, signal]);
    let unlisten = null;
    let begun = false;
    try {
      if (this.storage) this.storage.setItem(PENDING_KEY, JSON.stringify({ session, at: this.clock.now() }));
      let settle;
      const callback = new Promise((resolve, reject) => {
        settle = { resolve, reject };
      });
      callback.catch(() => {}); // awaited below; may fail before that
      const onAbort = () => settle.reject(combined.signal.reason);
      if (combined.signal.aborted) onAbort();
      else combined.signal.addEventListener('abort', onAbort, { once: true });

      unlisten = await this.listen('miauth-callback', (message) => {
        const payload = message?.payload;
        if (!sameSession(payload?.session, session)) return;
        if (payload.ok !== true || !payload.query) {
          settle.reject(new Error(payload.error === 'timeout' ? TEXT_WAIT_TIMEOUT : TEXT_CALLBACK_FAILED));
        } else if (sameSession(sessionInQuery(payload.query), session)) {
          settle.resolve();
        }
      });
      const port = await this.invoke('miauth_begin', { session });
      begun = true;
      throwIfAborted(combined.signal);
      const opened = await this.openUrl(this.authUrl(session, `http://127.0.0.1:${port}/miauth/callback`));
      if (opened === false) throw new Error(TEXT_NO_BROWSER);
      await callback;
      combined.signal.removeEventListener('abort', onAbort);
      return await this.exchange(session, combined.signal);
    } finally {
      this.clock.clearTimeout(timer);
      combined.dispose();
      if (typeof unlisten === 'function') unlisten();
      if (begun) {
        try {
          await this.invoke('miauth_end', { session });
        } catch {
          // the native server also ends by itself within 300 s
        }
      }
    }
  }
}
