import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { AuthStore } from '../../src/auth/AuthStore.js';
import { authUrl } from '../../src/auth/miauth.js';
import { TOKEN_SECRET_KEY, secretKeyFor } from '../../src/auth/secretKey.js';
import { MISSKEY_ORIGIN, PENDING_KEY, TOKEN_KEY, USER_KEY, sessionRecordKey } from '../../src/misskey/origin.js';
import { TEST_TOKEN, redirectingFetch, startAgentServer, until } from '../agent-server/harness.js';
import { manualClock } from '../support/clock.js';
import { memoryStorage } from '../support/storage.js';

// These talk to a real server over the loopback; a loaded machine may be slow.
vi.setConfig({ testTimeout: 20000 });

const SESSION = '3f2b8c1e-9d4a-4e6b-8f7c-2a1b3c4d5e6f';
const USER = { id: 'a1nuveltestuser1', username: 'nuvel_tester', name: '测试用户' };

let server;
let fetchImpl;
beforeAll(async () => {
  server = await startAgentServer({ autoApprove: true });
});
afterAll(() => server.close());

function nativeSide() {
  const secrets = new Map();
  const handlers = new Set();
  const invoke = vi.fn(async (cmd, args) => {
    switch (cmd) {
      case 'plugin:secrets:get':
        return secrets.get(args.key) ?? null;
      case 'plugin:secrets:set':
        secrets.set(args.key, args.value);
        return { persistent: true };
      case 'plugin:secrets:delete':
        secrets.delete(args.key);
        return null;
      case 'miauth_begin':
        return 45678;
      case 'miauth_end':
        return null;
      default:
        throw `unknown command: ${cmd}`;
    }
  });
  const listen = vi.fn(async (event, handler) => {
    const entry = { event, handler };
    handlers.add(entry);
    return () => handlers.delete(entry);
  });
  const emit = (payload) => {
    for (const { handler } of [...handlers]) handler({ event: 'miauth-callback', payload, target: 'chat' });
  };
  return { secrets, handlers, invoke, listen, emit };
}

let storage;
let native;
let clock;
let openUrl;
let store;
beforeEach(() => {
  server.reset();
  fetchImpl = redirectingFetch(server).fetchImpl;
  storage = memoryStorage();
  native = nativeSide();
  clock = manualClock();
  openUrl = vi.fn(async () => true);
  store = new AuthStore({ storage, fetchImpl, invoke: native.invoke, listen: native.listen, openUrl, clock, randomUUID: () => SESSION, pageQuery: () => '' });
});

/** The browser part: open the MiAuth page on the test server and follow it to the callback. */
async function approveInBrowser(url) {
  const response = await fetch(url.replace(MISSKEY_ORIGIN, server.url), { redirect: 'manual' });
  return new URL(response.headers.get('location'));
}

describe('token keeping', () => {
  it('keeps the token in the secret store and only a marker in local storage', async () => {
    await store.save('secret-token', USER);
    expect(native.secrets.get(TOKEN_SECRET_KEY)).toBe('secret-token');
    expect(storage.getItem(TOKEN_KEY)).not.toContain('secret-token');
    expect(JSON.parse(storage.getItem(USER_KEY))).toEqual(USER);
    const other = new AuthStore({ storage, invoke: native.invoke });
    expect(other.token).toBe('');
    expect(await other.load()).toBe('secret-token');
    expect(other.savedUser()).toEqual(USER);
  });

  it('changes the marker on every sign-in so other windows hear of it', async () => {
    await store.save('a', USER);
    const first = storage.getItem(TOKEN_KEY);
    clock.advance(5);
    await store.save('b', USER);
    expect(storage.getItem(TOKEN_KEY)).not.toBe(first);
  });

  it('logs out without touching the pending sign-in or the chosen session', async () => {
    await store.save('a', USER);
    storage.setItem(PENDING_KEY, '{"session":"x","at":1}');
    storage.setItem(sessionRecordKey(USER.id), '{"id":"s"}');
    await store.logout();
    expect(store.token).toBe('');
    expect(native.secrets.size).toBe(0);
    expect([...storage.map.keys()].sort()).toEqual([PENDING_KEY, sessionRecordKey(USER.id)].sort());
  });

  it('survives failing storage and a failing secret store', async () => {
    const broken = {
      getItem: () => {
        throw new Error('x');
      },
      setItem: () => {
        throw new Error('x');
      },
      removeItem: () => {
        throw new Error('x');
      },
    };
    const failing = vi.fn(async () => {
      throw 'secret service unavailable';
    });
    const quiet = new AuthStore({ storage: broken, invoke: failing });
    await quiet.save('t', USER);
    expect(quiet.token).toBe('t');
    expect(quiet.savedUser()).toBeNull();
    expect(await quiet.load()).toBe('');
    await quiet.logout();
  });

  it('escapes the origin of a scoped key into a key the secret store accepts', () => {
    expect(TOKEN_SECRET_KEY).toBe('nuvel_msk_token');
    expect(secretKeyFor('nuvel_msk_token@https://misskey.example:8443')).toBe('nuvel_msk_token:https:_2f_2fmisskey.example:8443');
    expect(secretKeyFor('nuvel_msk_token@http://[::1]:1')).toBe('nuvel_msk_token:http:_2f_2f_5b::1_5d:1');
    const long = secretKeyFor(`nuvel_msk_token@https://${'a'.repeat(200)}.example`);
    expect(long).toMatch(/^[A-Za-z0-9_.:-]{128}$/);
  });
});

describe('loginManual and validateSaved', () => {
  it('stores a pasted token trimmed, after checking it', async () => {
    expect(await store.loginManual(`  ${TEST_TOKEN} \n`)).toEqual({ token: TEST_TOKEN, user: USER });
    expect(native.secrets.get(TOKEN_SECRET_KEY)).toBe(TEST_TOKEN);
  });

  it('refuses blank text without a request', async () => {
    await expect(store.loginManual('   ')).rejects.toThrow('请输入 token。');
    expect(server.log).toHaveLength(0);
  });

  it('passes on the client text for a token the server rejects, and keeps the saved token', async () => {
    await expect(store.loginManual('wrong')).rejects.toThrow('连接已失效，请重新授权。');
    await store.save(TEST_TOKEN, USER);
    server.setFlags({ invalidToken: true });
    await expect(store.validateSaved()).rejects.toThrow('连接已失效，请重新授权。');
    expect(store.token).toBe(TEST_TOKEN);
    server.setFlags({ invalidToken: false });
    expect(await store.validateSaved()).toEqual(USER);
  });

  it('answers null without a token', async () => {
    expect(await store.validateSaved()).toBeNull();
  });

  it.each([
    ['the chat permissions', ['read:account', 'read:drive', 'write:drive']],
    ['the drive permissions', ['read:account', 'read:chat', 'write:chat']],
  ])('refuses and keeps nothing of a pasted token made without %s', async (_, permission) => {
    server.addToken('narrow-token', permission);
    await expect(store.loginManual('narrow-token')).rejects.toThrow(
      '这个 token 没有聊天或网盘的权限。请在 Misskey 的设置里生成带这些权限的 token，或改用浏览器授权。',
    );
    expect([store.token, native.secrets.has(TOKEN_SECRET_KEY)]).toEqual(['', false]);
  });
});

describe('a secret store that waits for the keyring', () => {
  // The store's answer to plugin:secrets:set stays out until the test gives it.
  function waitingKeyring() {
    let answer;
    native.invoke.mockImplementation(async (cmd, args) => {
      if (cmd === 'plugin:secrets:set') {
        return new Promise((resolve) => {
          answer = () => {
            native.secrets.set(args.key, args.value);
            resolve({ persistent: true });
          };
        });
      }
      if (cmd === 'plugin:secrets:delete') native.secrets.delete(args.key);
      return null;
    });
    return { answer: () => answer() };
  }

  it('says so while the token waits for the keyring, and signs in once it is stored', async () => {
    const keyring = waitingKeyring();
    const onKeyringWait = vi.fn();
    let done = false;
    const attempt = store.loginManual(TEST_TOKEN, undefined, { onKeyringWait }).then(() => (done = true));
    await until(() => onKeyringWait.mock.calls.length === 1, 'the keyring wait');
    await Promise.resolve();
    expect(done).toBe(false);
    keyring.answer();
    await attempt;
    expect(native.secrets.get(TOKEN_SECRET_KEY)).toBe(TEST_TOKEN);
    expect(storage.getItem(TOKEN_KEY)).toMatch(/^stored /);
  });

  it('ends at once when the caller aborts meanwhile, signed out and with the token removed after its write', async () => {
    const keyring = waitingKeyring();
    const controller = new AbortController();
    const onKeyringWait = vi.fn();
    const attempt = store.loginManual(TEST_TOKEN, controller.signal, { onKeyringWait });
    await until(() => onKeyringWait.mock.calls.length === 1, 'the keyring wait');
    const reason = new Error('取消');
    controller.abort(reason);
    await expect(attempt).rejects.toBe(reason);
    expect(store.token).toBe('');
    expect(storage.getItem(TOKEN_KEY)).toBeNull();
    expect(storage.getItem(USER_KEY)).toBeNull();
    const commands = native.invoke.mock.calls.map(([cmd]) => cmd);
    expect(commands.slice(-2)).toEqual(['plugin:secrets:set', 'plugin:secrets:delete']);
    keyring.answer();
    await Promise.resolve();
    expect(store.token).toBe('');
  });
});

describe('MiAuth', () => {
  it('builds the MiAuth page address with its three parameters in order', () => {
    expect(authUrl(SESSION, 'http://127.0.0.1:5/miauth/callback')).toBe(
      `${MISSKEY_ORIGIN}/miauth/${SESSION}?name=Nuvel+Pet&callback=http%3A%2F%2F127.0.0.1%3A5%2Fmiauth%2Fcallback` +
        '&permission=read%3Aaccount%2Cread%3Achat%2Cwrite%3Achat%2Cread%3Adrive%2Cwrite%3Adrive',
    );
  });

  it.each([
    ['a refused check', () => server.addFault({ path: `/miauth/${SESSION}/check`, json: { ok: false } }), '未取得授权，请重新在浏览器中允许连接。'],
    [
      'a body that is not JSON',
      () => server.addFault({ path: `/miauth/${SESSION}/check`, text: 'oops', status: 200 }),
      '未取得授权，请重新在浏览器中允许连接。',
    ],
    ['a dropped connection', () => server.addFault({ path: `/miauth/${SESSION}/check`, action: 'drop' }), '网络异常，请稍后重试。'],
  ])('turns %s into a sign-in text', async (_, arrange, text) => {
    arrange();
    await expect(store.exchange(SESSION)).rejects.toThrow(text);
  });

  it('puts only a UUID into the check path', async () => {
    await expect(store.exchange('../../i/x')).rejects.toThrow('未取得授权，请重新在浏览器中允许连接。');
    expect(server.log).toHaveLength(0);
  });

  it('resumes a sign-in whose callback reached the page address, once the session checks out', async () => {
    storage.setItem(PENDING_KEY, JSON.stringify({ session: SESSION, at: clock.now() - 1000 }));
    const url = authUrl(SESSION, 'http://127.0.0.1:1/miauth/callback');
    const callback = await approveInBrowser(url);
    const resuming = new AuthStore({
      storage,
      fetchImpl,
      invoke: native.invoke,
      clock,
      pageQuery: () => `?session=${callback.searchParams.get('session').toUpperCase()}`,
    });
    expect(await resuming.resumeCallback()).toEqual({ token: TEST_TOKEN, user: expect.objectContaining({ id: USER.id }) });
    expect(storage.getItem(PENDING_KEY)).toBeNull();
  });

  it.each([
    ['no pending record', null, `?session=${SESSION}`],
    ['a stale record', JSON.stringify({ session: SESSION, at: 1_700_000_000_000 - 300001 }), `?session=${SESSION}`],
    ['a record whose session is no UUID', JSON.stringify({ session: '../x', at: 1_700_000_000_000 }), '?session=../x'],
    ['another session in the address', JSON.stringify({ session: SESSION, at: 1_700_000_000_000 }), '?session=other'],
  ])('does not resume with %s', async (_, pending, query) => {
    if (pending) storage.setItem(PENDING_KEY, pending);
    const resuming = new AuthStore({ storage, fetchImpl, clock, pageQuery: () => query });
    expect(await resuming.resumeCallback()).toBeNull();
    expect(server.log).toHaveLength(0);
  });
});

describe('loginBrowser', () => {
  const cleanedUp = (begun = true) => {
    expect(clock.timers.size).toBe(0);
    expect(native.handlers.size).toBe(0);
    const ends = native.invoke.mock.calls.filter(([cmd]) => cmd === 'miauth_end');
    expect(ends).toEqual(begun ? [['miauth_end', { session: SESSION }]] : []);
    expect(storage.getItem(PENDING_KEY)).toBeNull();
  };

  it('signs in through the browser and the loopback callback', async () => {
    openUrl.mockImplementation(async (url) => {
      const callback = await approveInBrowser(url);
      expect(callback.origin + callback.pathname).toBe('http://127.0.0.1:45678/miauth/callback');
      // the native server reports the raw query; the session's letter case may differ
      const query = `session=${callback.searchParams.get('session').toUpperCase()}`;
      queueMicrotask(() => native.emit({ ok: true, query, session: SESSION }));
      return true;
    });
    const result = await store.loginBrowser();
    expect(result.token).toBe(TEST_TOKEN);
    expect(native.invoke).toHaveBeenCalledWith('miauth_begin', { session: SESSION });
    expect(storage.getItem(PENDING_KEY)).toBeNull();
    expect(JSON.parse(storage.getItem(USER_KEY)).avatarUrl).toBeTypeOf('string');
    expect(store.token).toBe(TEST_TOKEN);
    cleanedUp();
  });

  it('ignores callbacks of other sessions and callbacks without the session parameter', async () => {
    const attempt = store.loginBrowser();
    await until(() => openUrl.mock.calls.length === 1, 'the browser');
    native.emit({ ok: true, query: 'session=00000000-0000-4000-8000-000000000000', session: '00000000-0000-4000-8000-000000000000' });
    native.emit({ ok: false, error: 'timeout', session: '00000000-0000-4000-8000-000000000000' });
    native.emit({ ok: true, query: 'state=1', session: SESSION });
    await Promise.resolve();
    expect(native.handlers.size).toBe(1);
    native.emit({ ok: true, query: `a=1&session=${SESSION}`, session: SESSION });
    await expect(attempt).rejects.toThrow('未取得授权，请重新在浏览器中允许连接。');
    cleanedUp();
  });

  it('ends with the wait text after 300 s', async () => {
    const attempt = store.loginBrowser();
    await until(() => openUrl.mock.calls.length === 1, 'the browser');
    clock.advance(299999);
    expect(native.handlers.size).toBe(1);
    clock.advance(1);
    await expect(attempt).rejects.toThrow('授权等待已超时，请重新连接。');
    cleanedUp();
  });

  it('leaves the pending record of another attempt in place', async () => {
    const attempt = store.loginBrowser();
    await until(() => openUrl.mock.calls.length === 1, 'the browser');
    const newer = JSON.stringify({ session: '00000000-0000-4000-8000-000000000000', at: clock.now() });
    storage.setItem(PENDING_KEY, newer);
    native.emit({ ok: false, error: 'timeout', session: SESSION });
    await expect(attempt).rejects.toThrow('授权等待已超时，请重新连接。');
    expect(storage.getItem(PENDING_KEY)).toBe(newer);
  });

  const failures = [
    ['the native time-out event', () => native.emit({ ok: false, error: 'timeout', session: SESSION }), '授权等待已超时，请重新连接。'],
    ['a failed callback', () => native.emit({ ok: false, error: 'other', session: SESSION }), '授权回调失败，请重试。'],
    ['a callback without query', () => native.emit({ ok: true, session: SESSION }), '授权回调失败，请重试。'],
  ];
  it.each(failures)('cleans up after %s', async (_, act, text) => {
    const attempt = store.loginBrowser();
    await until(() => openUrl.mock.calls.length === 1, 'the browser');
    act();
    await expect(attempt).rejects.toThrow(text);
    cleanedUp();
  });

  it('cleans up when the caller aborts', async () => {
    const controller = new AbortController();
    const attempt = store.loginBrowser(controller.signal);
    await until(() => openUrl.mock.calls.length === 1, 'the browser');
    const reason = new Error('取消');
    controller.abort(reason);
    await expect(attempt).rejects.toBe(reason);
    cleanedUp();
  });

  it('cleans up when the browser cannot be opened', async () => {
    openUrl.mockResolvedValue(false);
    await expect(store.loginBrowser()).rejects.toThrow('无法打开默认浏览器。');
    cleanedUp();
  });

  it('keeps waiting for the callback when the caller opens the address by hand', async () => {
    openUrl.mockResolvedValue(false);
    const onBrowserUnavailable = vi.fn();
    const attempt = store.loginBrowser(undefined, { onBrowserUnavailable });
    await until(() => onBrowserUnavailable.mock.calls.length === 1, 'the address to copy');
    const [address] = onBrowserUnavailable.mock.calls[0];
    expect(address).toBe(authUrl(SESSION, 'http://127.0.0.1:45678/miauth/callback'));
    expect(native.handlers.size).toBe(1);
    const callback = await approveInBrowser(address);
    native.emit({ ok: true, query: callback.search.slice(1), session: SESSION });
    expect((await attempt).token).toBe(TEST_TOKEN);
    cleanedUp();
  });

  it('passes on the refusal of miauth_begin and does not end what never began', async () => {
    native.invoke.mockImplementation(async (cmd) => {
      if (cmd === 'miauth_begin') throw 'session 必须是带连字符的标准 UUID';
      return null;
    });
    await expect(store.loginBrowser()).rejects.toBe('session 必须是带连字符的标准 UUID');
    expect(openUrl).not.toHaveBeenCalled();
    cleanedUp(false);
  });

  it('ends at once when the pending record cannot be written', async () => {
    storage.setItem = () => {
      throw new Error('quota');
    };
    await expect(store.loginBrowser()).rejects.toThrow('quota');
    expect(native.listen).not.toHaveBeenCalled();
    cleanedUp(false);
  });
});
