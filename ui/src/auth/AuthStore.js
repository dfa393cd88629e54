import { MisskeyClient } from '../misskey/MisskeyClient.js';
import { MISSKEY_ORIGIN, PENDING_KEY, TOKEN_KEY, USER_KEY } from '../misskey/origin.js';
import { combineSignals } from '../misskey/signals.js';
import { randomUuid } from '../misskey/uuid.js';
import { readStored, removeStored, writeStored } from '../platform/pageStorage.js';
import { pageClearTimeout, pageSetTimeout } from '../platform/timers.js';
import { COMMANDS, EVENTS } from '../platform/bridgeNames.js';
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

/** Settles as `promise` does, or fails with the signal's reason as soon as it aborts. */
function untilAborted(promise, signal) {
  if (!signal) return promise;
  return new Promise((resolve, reject) => {
    const onAbort = () => reject(signal.reason);
    if (signal.aborted) onAbort();
    else signal.addEventListener('abort', onAbort, { once: true });
    promise.then(resolve, reject).finally(() => signal.removeEventListener('abort', onAbort));
  });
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
 *
 * The sign-ins take hooks for what the view shows meanwhile: onKeyringWait() when the token
 * goes to the secret store (which may wait for a keyring prompt), onBrowserUnavailable(url)
 * when no browser could be opened and the user has to open the address by hand.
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

  // Storage failures leave the in-memory state in charge.
  storageGet(key) {
    return readStored(this.storage, key);
  }

  storageSet(key, value) {
    writeStored(this.storage, key, value);
  }

  storageRemove(key) {
    removeStored(this.storage, key);
  }

  savedUser() {
    try {
      const user = JSON.parse(this.storageGet(USER_KEY) ?? 'null');
      return user && typeof user === 'object' ? user : null;
    } catch {
      return null;
    }
  }

  /**
   * A sign-in aborted while the secret store still works on the token signs out again: the
   * store handles its calls in order, so the removal follows the write.
   */
  async save(token, user, { signal, onKeyringWait } = {}) {
    this.memoryToken = token;
    const stored = Promise.resolve().then(() => this.invoke('plugin:secrets:set', { key: TOKEN_SECRET_KEY, value: token }));
    stored.catch(() => {});
    // Signed out the moment the caller aborts, before whatever it shows next reads the token.
    const forget = () => {
      if (this.memoryToken === token) this.memoryToken = '';
    };
    signal?.addEventListener('abort', forget, { once: true });
    onKeyringWait?.();
    try {
      await untilAborted(stored, signal);
      this.storageSet(TOKEN_KEY, `stored ${this.clock.now()}`);
    } catch {
      if (signal?.aborted) {
        forget();
        Promise.resolve()
          .then(() => this.invoke('plugin:secrets:delete', { key: TOKEN_SECRET_KEY }))
          .catch(() => {});
        throw signal.reason;
      }
      // the token stays usable in this window for this run
    } finally {
      signal?.removeEventListener('abort', forget);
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

  async loginManual(text, signal, { onKeyringWait } = {}) {
    const token = String(text ?? '').trim();
    if (!token) throw new Error(TEXT_NO_TOKEN);
    const client = this.client(token);
    const user = await client.validate(signal);
    // A pasted token may have been made without the chat's permissions; say so before keeping it.
    await client.checkPermissions(signal);
    await this.save(token, user, { signal, onKeyringWait });
    return { token, user };
  }

  async exchange(session, signal, { onKeyringWait } = {}) {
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
    await this.save(answer.token, user, { signal, onKeyringWait });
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

  // A sign-in that ended without a token leaves no session id behind for a later page to resume;
  // a record another attempt wrote meanwhile stays.
  forgetPending(session) {
    let pending;
    try {
      pending = JSON.parse(this.storageGet(PENDING_KEY) ?? 'null');
    } catch {
      return;
    }
    if (sameSession(pending?.session, session)) this.storageRemove(PENDING_KEY);
  }

  authUrl(session, callback) {
    return authUrl(session, callback);
  }

  async loginBrowser(signal, { onKeyringWait, onBrowserUnavailable } = {}) {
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

      unlisten = await this.listen(EVENTS.MIAUTH_CALLBACK, (message) => {
        const payload = message?.payload;
        if (!sameSession(payload?.session, session)) return;
        if (payload.ok !== true || !payload.query) {
          settle.reject(new Error(payload.error === 'timeout' ? TEXT_WAIT_TIMEOUT : TEXT_CALLBACK_FAILED));
        } else if (sameSession(sessionInQuery(payload.query), session)) {
          settle.resolve();
        }
      });
      const port = await this.invoke(COMMANDS.MIAUTH_BEGIN, { session });
      begun = true;
      throwIfAborted(combined.signal);
      const address = this.authUrl(session, `http://127.0.0.1:${port}/miauth/callback`);
      const opened = await this.openUrl(address);
      if (opened === false) {
        // The callback server keeps waiting, so the address still works when opened by hand.
        if (!onBrowserUnavailable) throw new Error(TEXT_NO_BROWSER);
        onBrowserUnavailable(address);
      }
      await callback;
      combined.signal.removeEventListener('abort', onAbort);
      return await this.exchange(session, combined.signal, { onKeyringWait });
    } finally {
      this.clock.clearTimeout(timer);
      combined.dispose();
      this.forgetPending(session);
      if (typeof unlisten === 'function') unlisten();
      if (begun) {
        try {
          await this.invoke(COMMANDS.MIAUTH_END, { session });
        } catch {
          // the native server also ends by itself within 300 s
        }
      }
    }
  }
}
