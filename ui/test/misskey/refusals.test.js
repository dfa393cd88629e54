// The client against the local agent server's Misskey answers: what each refusal says, how soon
// a send without a server ends, how a rate limit is waited out and how uploads are refused.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { MisskeyClient } from '../../src/misskey/MisskeyClient.js';
import { MISSKEY_ORIGIN } from '../../src/misskey/origin.js';
import { errorFault } from '../../../tools/agent-server/errors.js';
import { FAKE_TIMERS, TEST_TOKEN, redirectingFetch, startAgentServer, until } from '../agent-server/harness.js';

vi.setConfig({ testTimeout: 20000 });

let server;
let client;
let timerSpy;

beforeAll(async () => {
  server = await startAgentServer();
});
afterAll(() => server.close());
beforeEach(() => {
  server.reset();
  client = new MisskeyClient(TEST_TOKEN, redirectingFetch(server).fetchImpl);
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const paths = () => server.log.map((entry) => entry.path);

function fakeTimers() {
  vi.useFakeTimers(FAKE_TIMERS);
  timerSpy = vi.spyOn(globalThis, 'setTimeout');
}

const untilWaiting = (ms, count = 1) => until(() => timerSpy.mock.calls.filter((call) => call[1] === ms).length >= count, `wait ${count} of ${ms} ms`);

/** Settles the promise's outcome into a value the test can look at without awaiting it. */
function outcomeOf(promise) {
  const outcome = { done: false };
  promise.then(
    (value) => Object.assign(outcome, { done: true, value }),
    (error) => Object.assign(outcome, { done: true, error: error.message }),
  );
  return outcome;
}

async function newSession() {
  const session = await client.createSession();
  server.log.length = 0;
  return session;
}

describe('what a refusal says', () => {
  it.each([
    ['an expired token', () => server.setFlags({ invalidToken: true }), '连接已失效，请重新授权。'],
    [
      'a token without the chat permission',
      () => (client = new MisskeyClient('narrow', redirectingFetch(server).fetchImpl)),
      '当前授权没有聊天或网盘的权限，请重新授权。',
    ],
    [
      'a role without the feature',
      () => server.addFault({ path: '/agents/sessions/list-mine', ...errorFault('ROLE_PERMISSION_DENIED') }),
      '你的账号所在的角色不能使用这项功能。',
    ],
    [
      'a suspended account',
      () => server.addFault({ path: '/agents/sessions/list-mine', ...errorFault('YOUR_ACCOUNT_SUSPENDED') }),
      '这个 Misskey 账号已被冻结，无法继续使用。',
    ],
    [
      'a moved account',
      () => server.addFault({ path: '/agents/sessions/list-mine', ...errorFault('YOUR_ACCOUNT_MOVED') }),
      '这个 Misskey 账号已迁移到新账号，请用新账号重新授权。',
    ],
    ['an internal error', () => server.addFault({ path: '/agents/sessions/list-mine', ...errorFault('INTERNAL_ERROR') }), '服务器出错了，请稍后重试。'],
    [
      'another 500 in English',
      () => server.addFault({ path: '/agents/sessions/list-mine', status: 500, json: { error: { code: 'DB_DOWN', message: 'Database is down.' } } }),
      '服务器出错了，请稍后重试。',
    ],
    ['a rate limit', () => server.setFlags({ rateLimits: { '/agents/sessions/list-mine': { max: 0, durationMs: 8000 } } }), '请求太频繁，请 8 秒后再试。'],
  ])('%s', async (_, arrange, text) => {
    server.addToken('narrow', ['read:account']);
    arrange();
    await expect(client.listNuvelSessions()).rejects.toThrow(text);
  });
});

describe('a send whose connection fails', () => {
  it('ends at once with the network text when the server is not running', async () => {
    const stopped = await startAgentServer();
    const stoppedUrl = stopped.url;
    await stopped.close();
    const { id } = await newSession();
    const refused = new MisskeyClient(TEST_TOKEN, (url, init) => fetch(String(url).replace(MISSKEY_ORIGIN, stoppedUrl), init));
    fakeTimers();
    const outcome = outcomeOf(refused.send(id, '在吗', undefined, undefined, 2500));
    // The one look at the timeline is retried once, 600 ms after its own refusal.
    await untilWaiting(600);
    await vi.advanceTimersByTimeAsync(600);
    await until(() => outcome.done, 'the send to end');
    expect(outcome.error).toBe('网络异常，请稍后重试。');
  });

  it('ends at once when the connection was reset before the server kept the message', async () => {
    const { id } = await newSession();
    server.addFault({ path: '/agents/messages/send', action: 'drop' });
    await expect(client.send(id, '在吗', undefined, undefined, 2500)).rejects.toThrow('发送可能未送达，请在「记录」里刷新确认后重试。');
    expect(paths()).toEqual(['/agents/messages/send', '/agents/messages/timeline']);
  });

  it('finds the reply when the connection was reset after the server kept the message', async () => {
    const { id } = await newSession();
    server.addFault({ path: '/agents/messages/send', action: 'dropAnswer' });
    const reply = await client.send(id, '在吗', undefined, undefined, 2500);
    expect(reply.text).toContain('你好呀');
    expect(paths()).toEqual(['/agents/messages/send', '/agents/messages/timeline']);
  });

  it('goes on waiting for a reply the server is still writing', async () => {
    const { id } = await newSession();
    server.setFlags({ blankReplyPolls: 2 });
    server.addFault({ path: '/agents/messages/send', action: 'dropAnswer' });
    fakeTimers();
    const result = client.send(id, '在吗', undefined, undefined, 2500);
    await untilWaiting(2500);
    await vi.advanceTimersByTimeAsync(2500);
    expect((await result).text).toContain('你好呀');
  });
});

describe('waiting for a reply under a rate limit', () => {
  it("looks again only after the server's Retry-After", async () => {
    const { id } = await newSession();
    fakeTimers();
    server.setFlags({ blankReplyPolls: 3, rateLimits: { '/agents/messages/timeline': { max: 1, durationMs: 10000 } } });
    const result = client.send(id, '在吗', undefined, undefined, 2500);
    const timelines = () => paths().filter((path) => path === '/agents/messages/timeline').length;
    await untilWaiting(2500);
    await vi.advanceTimersByTimeAsync(2500);
    await until(() => timelines() === 1, 'the first look');
    await untilWaiting(2500, 2);
    await vi.advanceTimersByTimeAsync(2500);
    await until(() => timelines() === 2, 'the refused look');
    // 7.5 s of the window were left, which Retry-After gives in whole seconds.
    await untilWaiting(8000);
    await vi.advanceTimersByTimeAsync(7999);
    expect(timelines()).toBe(2);
    await vi.advanceTimersByTimeAsync(1);
    await until(() => timelines() === 3, 'the look after the pause');
    server.setFlags({ rateLimits: {} });
    await untilWaiting(2500, 3);
    await vi.advanceTimersByTimeAsync(2500);
    expect((await result).text).toContain('你好呀');
  });
});

describe('uploads', () => {
  const image = (bytes = 4) => new Blob([new Uint8Array(bytes)], { type: 'image/png' });

  it.each([
    ['over the account limit', () => server.setFlags({ driveFileLimit: 3 })],
    ['over the upload limit', () => server.setFlags({ uploadLimit: 64 })],
    [
      'refused by a proxy',
      () => server.addFault({ path: '/drive/files/create', status: 413, text: '<html><body><h1>413 Request Entity Too Large</h1></body></html>' }),
    ],
  ])('says a file %s is too large', async (_, arrange) => {
    arrange();
    await expect(client.uploadFile(image(200), 'cat.png')).rejects.toThrow('图片超过服务器允许的大小。');
  });

  it.each([
    ['a/../b.png', 'a_._b.png'],
    [`${'长'.repeat(230)}.png`, `${'长'.repeat(196)}.png`],
  ])('sends the name %j as one the server takes', async (name, sent) => {
    expect((await client.uploadFile(image(), name)).id).toMatch(/^[0-9a-z]{16}$/);
    expect(server.log[0].body).toMatchObject({ name: sent, file: { fileName: sent } });
  });
});
