import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { MisskeyClient } from '../../src/misskey/MisskeyClient.js';
import { DEFAULT_CHARACTER_ID } from '../../src/misskey/character.js';
import { MAX_UPLOAD_BYTES } from '../../src/misskey/constants.js';
import { MISSKEY_ORIGIN } from '../../src/misskey/origin.js';
import { CHARACTERS, SECOND_CHARACTER_REPLIES } from '../../../tools/agent-server/script.js';
import { FAKE_TIMERS, TEST_TOKEN, redirectingFetch, startAgentServer, until } from '../agent-server/harness.js';

// These talk to a real server over the loopback; a loaded machine may be slow.
vi.setConfig({ testTimeout: 20000 });

let server;
let calls;
let client;

beforeAll(async () => {
  server = await startAgentServer();
});
afterAll(() => server.close());
beforeEach(() => {
  server.reset();
  const redirect = redirectingFetch(server);
  calls = redirect.calls;
  client = new MisskeyClient(TEST_TOKEN, redirect.fetchImpl);
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const paths = () => server.log.map((entry) => entry.path);

let timerSpy;
function fakeTimers() {
  vi.useFakeTimers(FAKE_TIMERS);
  timerSpy = vi.spyOn(globalThis, 'setTimeout');
}

/** Waits until the client has started its count-th wait of ms milliseconds. */
const untilWaiting = (ms, count = 1) => until(() => timerSpy.mock.calls.filter((call) => call[1] === ms).length >= count, `wait ${count} of ${ms} ms`);

async function newSession() {
  const session = await client.createSession();
  server.log.length = 0;
  calls.length = 0;
  return session;
}

describe('the character of this build', () => {
  const [nuvel, lumi] = CHARACTERS;

  // Sessions of both characters on one account, made directly on the server.
  async function sessionsOfBoth() {
    const raw = new MisskeyClient(TEST_TOKEN, redirectingFetch(server).fetchImpl);
    const ids = {};
    for (const character of [nuvel, lumi]) {
      await raw.post('/agents/styles/subscribe', { styleId: character.styleId });
      ids[character.id] = (await raw.post('/agents/sessions/create', { characterId: character.id, dialogueStyleId: character.styleId })).id;
    }
    return ids;
  }

  afterEach(() => {
    vi.unstubAllEnvs();
    vi.resetModules();
  });

  it("a default build lists only the pet character's sessions", async () => {
    const ids = await sessionsOfBoth();
    expect((await client.listNuvelSessions()).map((s) => s.id)).toEqual([ids[nuvel.id]]);
  });

  it('a build set to the second character by its settings alone lists, creates and chats with only it', async () => {
    const ids = await sessionsOfBoth();
    vi.stubEnv('VITE_CHARACTER_ID', lumi.id);
    vi.stubEnv('VITE_DIALOGUE_STYLE_ID', lumi.styleId);
    vi.resetModules();
    const { MisskeyClient: Configured } = await import('../../src/misskey/MisskeyClient.js');
    const configured = new Configured(TEST_TOKEN, redirectingFetch(server).fetchImpl);
    expect((await configured.listNuvelSessions()).map((s) => [s.id, s.characterName])).toEqual([[ids[lumi.id], '露米']]);
    const created = await configured.createSession();
    expect(created.characterId).toBe(lumi.id);
    expect(server.log.at(-1).body).toMatchObject({ characterId: lumi.id, dialogueStyleId: lumi.styleId });
    expect((await configured.send(created.id, '你是谁？')).text).toBe(SECOND_CHARACTER_REPLIES[0]);
  });

  it.each(['a1/../x', 'has space', '<b>'])('a configured id that is not a server id (%s) stops the pages', async (id) => {
    vi.stubEnv('VITE_CHARACTER_ID', id);
    vi.resetModules();
    await expect(import('../../src/misskey/character.js')).rejects.toThrow('VITE_CHARACTER_ID must be a server id');
  });
});

describe('requests', () => {
  it('posts JSON with the token to the configured origin', async () => {
    const user = await client.validate();
    expect(user).toEqual({ id: 'a1nuveltestuser1', username: 'nuvel_tester', name: '测试用户' });
    expect(calls[0].url).toBe(`${MISSKEY_ORIGIN}/api/i`);
    expect(server.log[0]).toMatchObject({ path: '/i', body: { i: TEST_TOKEN } });
  });

  it('creates a session, subscribing to the dialogue style first', async () => {
    const session = await client.createSession();
    expect(session).toMatchObject({ characterId: DEFAULT_CHARACTER_ID, name: 'Nuvel' });
    expect(session.id).toMatch(/^[0-9a-z]{16}$/);
    expect(paths()).toEqual(['/agents/styles/list-usable', '/agents/styles/subscribe', '/agents/styles/list-usable', '/agents/sessions/create']);
    const listed = await client.listNuvelSessions();
    expect(listed.map((s) => s.id)).toEqual([session.id]);
  });

  it('keeps the timeline in time order and finds messages around a target', async () => {
    const { id } = await newSession();
    await client.send(id, '一');
    await client.send(id, '二');
    const timeline = await client.timeline(id);
    expect(timeline.map((m) => m.role)).toEqual(['user', 'assistant', 'user', 'assistant']);
    const around = await client.messagesAround(id, timeline[1].id);
    expect(around.map((m) => m.id)).toEqual(timeline.map((m) => m.id));
  });
});

describe('error answers', () => {
  const cases = [
    ['500 with a known code', { status: 500, json: { error: { code: 'NO_SUCH_SESSION', message: 'x' } } }, '会话不存在或已不属于当前账号，请重新选择会话。'],
    ['400 with an unknown code and a message', { status: 400, json: { error: { code: 'WHAT', message: '不行' } } }, '服务器拒绝了请求：不行'],
    ['502 without a JSON body', { status: 502, text: 'bad gateway' }, '请求失败（502）。'],
    ['403', { status: 403, json: {} }, '连接已失效，请重新授权。'],
    ['200 carrying CREDENTIAL_REQUIRED', { status: 200, json: { error: { code: 'CREDENTIAL_REQUIRED' } } }, '连接已失效，请重新授权。'],
    ['404 with an empty error', { status: 404, json: { error: {} } }, '请求失败（404）。'],
  ];
  it.each(cases)('%s', async (_, fault, text) => {
    server.addFault({ path: '/agents/sessions/show', ...fault });
    await expect(client.post('/agents/sessions/show', { sessionId: 'x' })).rejects.toThrow(new Error(text));
    expect(paths()).toEqual(['/agents/sessions/show']);
  });

  it('rejects a token the server does not know', async () => {
    server.setFlags({ invalidToken: true });
    await expect(client.validate()).rejects.toThrow('连接已失效，请重新授权。');
  });

  it('answers null for a 2xx body that is not JSON, which validate refuses', async () => {
    server.addFault({ path: '/i', status: 200, text: 'hello' });
    expect(await client.post('/i', {})).toBeNull();
    server.addFault({ path: '/i', status: 200, text: 'hello' });
    await expect(client.validate()).rejects.toThrow('授权无效，请重新连接。');
  });

  it('drops U+0000 from every text of an answer, however deep', async () => {
    const answer = { name: 'a\u0000b', list: [{ url: 'https://e.test/\u00000\u0000' }], 'k\u0000': 'v' };
    server.addFault({ path: '/emojis', status: 200, text: JSON.stringify(answer) });
    expect(await client.post('/emojis', {})).toEqual({ name: 'ab', list: [{ url: 'https://e.test/0' }], 'k\u0000': 'v' });
  });
});

describe('time limits and retries', () => {
  it('retries a retryable path once, 600 ms after a network failure', async () => {
    const { id } = await newSession();
    fakeTimers();
    server.addFault({ path: '/agents/messages/timeline', action: 'drop' });
    const result = client.timeline(id);
    await untilWaiting(600);
    await vi.advanceTimersByTimeAsync(599);
    expect(paths()).toEqual(['/agents/messages/timeline']);
    await vi.advanceTimersByTimeAsync(1);
    expect(await result).toEqual([]);
    expect(paths()).toEqual(['/agents/messages/timeline', '/agents/messages/timeline']);
  });

  it('does not retry other paths', async () => {
    server.addFault({ path: '/agents/sessions/read', action: 'drop' });
    await expect(client.markSessionRead('x')).rejects.toThrow('网络异常，请稍后重试。');
    expect(paths()).toEqual(['/agents/sessions/read']);
  });

  it('gives up after the time limit and does not retry a time-out', async () => {
    fakeTimers();
    server.addFault({ path: '/i', action: 'stall' });
    const result = client.validate();
    result.catch(() => {});
    await until(() => server.log.length === 1, 'the stalled request');
    await vi.advanceTimersByTimeAsync(14999);
    expect(calls[0].settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await expect(result).rejects.toThrow('请求超时，请检查网络。');
    await vi.advanceTimersByTimeAsync(5000);
    expect(paths()).toEqual(['/i']);
  });

  it('lets the caller abort while the body is still coming, after the time limit is over', async () => {
    fakeTimers();
    server.addFault({ path: '/agents/sessions/show', action: 'stallBody' });
    const controller = new AbortController();
    let outcome = null;
    const result = client.post('/agents/sessions/show', { sessionId: 'x' }, controller.signal, 1000);
    result.then(
      () => (outcome = 'resolved'),
      () => (outcome = 'rejected'),
    );
    await until(() => calls[0]?.settled, 'the headers');
    await vi.advanceTimersByTimeAsync(5000);
    expect(outcome).toBeNull();
    const reason = new Error('用户取消');
    controller.abort(reason);
    await expect(result).rejects.toBe(reason);
  });
});

describe('send', () => {
  it('answers the reply text and id', async () => {
    const { id } = await newSession();
    const reply = await client.send(id, '你好', undefined, 'req-1', 2500, { expressions: [], actions: [] });
    expect(reply.text).toContain('[[agent_cue express=happy play=wave]]');
    expect(server.log[0].body).toMatchObject({ sessionId: id, text: '你好', clientRequestId: 'req-1' });
    expect(server.log[0].body).not.toHaveProperty('fileId');
  });

  it('tries three times on AGENTS_LLM_FAILED, waiting 800 and 1600 ms', async () => {
    const { id } = await newSession();
    fakeTimers();
    server.addFault({ path: '/agents/messages/send', times: 3, status: 500, json: { error: { code: 'AGENTS_LLM_FAILED' } } });
    const result = client.send(id, '你好');
    result.catch(() => {});
    await untilWaiting(800);
    await vi.advanceTimersByTimeAsync(799);
    expect(calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    await untilWaiting(1600);
    await vi.advanceTimersByTimeAsync(1599);
    expect(calls).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    await expect(result).rejects.toThrow('Nuvel 暂时没能生成回复，请稍后重试。');
    const ids = server.log.map((entry) => entry.body.clientRequestId);
    expect(new Set(ids).size).toBe(1);
  });

  it.each([
    ['moderation', () => server.setFlags({ moderation: true }), '这条消息被审核拦截，没有产生回复。'],
    [
      'a pending reply',
      () => server.addFault({ path: '/agents/messages/send', status: 400, json: { error: { code: 'AGENT_REPLY_PENDING' } } }),
      '上一条回复还在生成，稍等片刻再发。',
    ],
    [
      'an unknown code',
      () => server.addFault({ path: '/agents/messages/send', status: 400, json: { error: { code: 'ODD' } } }),
      '服务器暂时无法完成请求，请稍后重试。',
    ],
    ['a 503 without error', () => server.addFault({ path: '/agents/messages/send', status: 503, text: '' }), '服务器暂时不可用，请稍后重试。'],
    ['a 409 without error', () => server.addFault({ path: '/agents/messages/send', status: 409, text: '' }), '请求失败（409）。'],
  ])('maps %s', async (_, arrange, text) => {
    const { id } = await newSession();
    arrange();
    await expect(client.send(id, '你好')).rejects.toThrow(text);
  });

  it('polls the timeline every pollMs after a blank reply until the reply shows up', async () => {
    const { id } = await newSession();
    fakeTimers();
    server.setFlags({ blankReplyPolls: 2 });
    const result = client.send(id, '在吗', undefined, undefined, 2500);
    await untilWaiting(2500);
    await vi.advanceTimersByTimeAsync(2499);
    expect(paths()).toEqual(['/agents/messages/send']);
    await vi.advanceTimersByTimeAsync(1);
    await untilWaiting(2500, 2);
    await vi.advanceTimersByTimeAsync(2500);
    const reply = await result;
    expect(reply.text).toContain('你好呀');
    expect(paths()).toEqual(['/agents/messages/send', '/agents/messages/timeline', '/agents/messages/timeline']);
  });

  it('falls back to polling when the send request times out, and reports a message that never arrived', async () => {
    const { id } = await newSession();
    fakeTimers();
    server.addFault({ path: '/agents/messages/send', action: 'stall' });
    const result = client.send(id, '在吗', undefined, undefined, 2500);
    result.catch(() => {});
    await until(() => server.log.length === 1, 'the stalled send');
    await vi.advanceTimersByTimeAsync(120000);
    let polls = 0;
    while (polls < 36) {
      await untilWaiting(2500, polls + 1);
      await vi.advanceTimersByTimeAsync(2500);
      polls += 1;
    }
    await expect(result).rejects.toThrow('发送可能未送达，请在「记录」里刷新确认后重试。');
    expect(paths().filter((p) => p === '/agents/messages/send')).toHaveLength(1);
  });
});

describe('uploadFile', () => {
  it('uploads a picture as a multipart form', async () => {
    const file = new Blob([new Uint8Array([137, 80, 78, 71])], { type: 'image/png' });
    const uploaded = await client.uploadFile(file, 'cat.png');
    expect(uploaded.id).toMatch(/^[0-9a-z]{16}$/);
    expect(uploaded.type).toBe('image/png');
    expect(server.log[0].body).toMatchObject({ i: TEST_TOKEN, name: 'cat.png', force: 'true', file: { fileName: 'cat.png', size: 4 } });
  });

  it('refuses a file above the limit without a request, and sends one exactly at it', async () => {
    await expect(client.uploadFile({ size: MAX_UPLOAD_BYTES + 1 }, 'big.png')).rejects.toThrow('图片太大了（上限 20MB）。');
    expect(calls).toHaveLength(0);
    // The limit check alone decides; a stand-in answers so that 20 MiB need not cross the loopback.
    const answering = vi.fn(async () => new Response(JSON.stringify({ id: 'f1', type: 'image/png' })));
    const exact = new Blob([new Uint8Array(MAX_UPLOAD_BYTES)], { type: 'image/png' });
    await expect(new MisskeyClient(TEST_TOKEN, answering).uploadFile(exact, 'exact.png')).resolves.toMatchObject({ id: 'f1' });
    expect(answering.mock.calls[0][1].body.get('file').size).toBe(MAX_UPLOAD_BYTES);
  });

  it.each([
    [{ status: 400, json: { error: { code: 'NO_FREE_SPACE' } } }, 'Misskey 网盘空间不足，图片没能上传。'],
    [{ status: 500, text: '' }, '图片上传失败（500）。'],
    [{ status: 200, json: {} }, '图片上传失败。'],
    [{ action: 'drop' }, '图片上传失败，请稍后重试。'],
  ])('maps upload failure %#', async (fault, text) => {
    server.addFault({ path: '/drive/files/create', ...fault });
    const file = new Blob(['x'], { type: 'image/png' });
    await expect(client.uploadFile(file, 'a.png')).rejects.toThrow(text);
  });
});
