import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createIdSource } from '../../../tools/agent-server/ids.js';
import { parseMultipart } from '../../../tools/agent-server/multipart.js';
import { CHARACTERS, SCRIPTED_REPLIES, SECOND_CHARACTER_REPLIES } from '../../../tools/agent-server/script.js';
import { TEST_TOKEN, startAgentServer } from './harness.js';

// These talk to a real server over the loopback; a loaded machine may be slow.
vi.setConfig({ testTimeout: 20000 });

let server;
beforeAll(async () => {
  server = await startAgentServer();
});
afterAll(() => server.close());
beforeEach(() => server.reset());

const api = (path, body = {}, headers = {}) =>
  fetch(`${server.url}/api${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...headers },
    body: JSON.stringify({ i: TEST_TOKEN, ...body }),
  });
const json = async (path, body) => (await api(path, body)).json();

async function session() {
  await api('/agents/styles/subscribe', { styleId: 'a1nuvelstyle0001' });
  return json('/agents/sessions/create', { characterId: 'a1nuvelpetchar01', dialogueStyleId: 'a1nuvelstyle0001', sessionKind: 'community' });
}

describe('ids', () => {
  it('are 16 characters wide and sort in creation order, even when the clock stands still or goes back', () => {
    let now = 5000;
    const next = createIdSource(() => now);
    const ids = [next(), next()];
    now = 4000;
    ids.push(next());
    now = 1e12;
    ids.push(next());
    expect(ids.every((id) => /^[0-9a-z]{16}$/.test(id))).toBe(true);
    expect([...ids].sort()).toEqual(ids);
    expect(new Set(ids).size).toBe(4);
  });
});

describe('http', () => {
  it('listens on the loopback interface only', () => {
    expect(server.url).toMatch(/^http:\/\/127\.0\.0\.1:\d+$/);
  });

  it.each([
    ['nuvel://app', true],
    ['http://localhost:5173', true],
    ['http://127.0.0.1:1420', true],
    ['https://evil.example', false],
    ['http://192.168.1.2:5173', false],
  ])('answers CORS for %s: %s', async (origin, allowed) => {
    const preflight = await fetch(`${server.url}/api/i`, { method: 'OPTIONS', headers: { origin } });
    expect(preflight.status).toBe(204);
    expect(preflight.headers.get('access-control-allow-origin')).toBe(allowed ? origin : null);
    const answer = await api('/i', {}, { origin });
    expect(answer.headers.get('access-control-allow-origin')).toBe(allowed ? origin : null);
    expect(server.log.at(-1)).toMatchObject({ path: '/i', origin });
  });

  it('refuses a wrong token with the Misskey error shape', async () => {
    const answer = await fetch(`${server.url}/api/i`, { method: 'POST', body: '{"i":"nope"}' });
    expect(answer.status).toBe(401);
    expect((await answer.json()).error).toEqual({
      message: 'Authentication failed. Please ensure your token is correct.',
      code: 'AUTHENTICATION_FAILED',
      id: 'b0a7f5f8-dc2f-4171-b91f-de88ad238e14',
      kind: 'client',
    });
  });

  it('takes fault rules and flags over HTTP from Node but not from a browser page', async () => {
    const post = (path, body, headers = {}) => fetch(`${server.url}${path}`, { method: 'POST', headers, body: JSON.stringify(body) });
    expect((await post('/__agent/faults', { path: '/i', status: 503, text: '' }, { origin: 'http://localhost:5173' })).status).toBe(403);
    await post('/__agent/faults', { path: '/i', status: 503, text: '' });
    expect((await api('/i')).status).toBe(503);
    expect((await api('/i')).status).toBe(200);
    await post('/__agent/flags', { invalidToken: true });
    expect((await api('/i')).status).toBe(401);
    const log = await (await fetch(`${server.url}/__agent/log`)).json();
    expect(log.map((entry) => entry.path)).toEqual(['/i', '/i', '/i']);
  });

  it('answers a page path with a fault rule too, with the headers it names, once', async () => {
    const path = '/agents/embed/s1/model';
    server.addFault({ path, status: 302, headers: { location: 'file:///etc/passwd' }, text: '' });
    const faulted = await fetch(`${server.url}${path}`, { redirect: 'manual' });
    expect([faulted.status, faulted.headers.get('location')]).toEqual([302, 'file:///etc/passwd']);
    // Once: then the hosted page itself answers.
    expect((await fetch(`${server.url}${path}`, { redirect: 'manual' })).status).toBe(200);
  });
});

describe('agent endpoints', () => {
  it('hands out the scripted replies in turn and keeps them in the timeline', async () => {
    const { id } = await session();
    const first = await json('/agents/messages/send', { sessionId: id, text: '你好', clientRequestId: 'c1' });
    const second = await json('/agents/messages/send', { sessionId: id, text: '再说', clientRequestId: 'c2' });
    expect([first.assistantText, second.assistantText]).toEqual(SCRIPTED_REPLIES.slice(0, 2));
    const again = await json('/agents/messages/send', { sessionId: id, text: '你好', clientRequestId: 'c1' });
    expect(again).toEqual(first);
    const reused = await json('/agents/messages/send', { sessionId: id, text: '别的', clientRequestId: 'c1' });
    expect(reused.error.code).toBe('AGENT_CLIENT_REQUEST_ID_REUSED');
    const timeline = await json('/agents/messages/timeline', { sessionId: id, limit: 10 });
    expect(timeline.map((m) => m.role)).toEqual(['assistant', 'user', 'assistant', 'user']);
    const since = await json('/agents/messages/timeline', { sessionId: id, limit: 10, sinceId: timeline[3].id });
    expect(since.map((m) => m.id)).toEqual([timeline[2].id, timeline[1].id, timeline[0].id]);
  });

  it('covers the tags the renderer knows across its script', () => {
    const all = SCRIPTED_REPLIES.join('\n');
    for (const form of ['[[agent_cue', '[[agent_sticker', '[[agent_draw', '[[heart_rate:', ':nuvel_wave:', '$[x2']) expect(all).toContain(form);
    expect(SCRIPTED_REPLIES[0].startsWith('[[agent_cue')).toBe(true);
    expect(SCRIPTED_REPLIES.some((reply) => reply.trimEnd().endsWith(']]') && reply.trimEnd().split('\n').at(-1).startsWith('[[agent_cue'))).toBe(true);
    expect(SCRIPTED_REPLIES.some((reply) => reply.split('\n').some((line) => line.length > 72))).toBe(true);
  });

  it('stores uploads under generated ids and never uses the given name as a path', async () => {
    const form = new FormData();
    form.append('i', TEST_TOKEN);
    form.append('name', 'passwd');
    form.append('force', 'true');
    form.append('file', new Blob(['<svg/>'], { type: 'image/svg+xml' }), '../../etc/passwd');
    const uploaded = await (await fetch(`${server.url}/api/drive/files/create`, { method: 'POST', body: form })).json();
    expect(uploaded.url).toBe(`${server.url}/files/${uploaded.id}`);
    const served = await fetch(uploaded.url);
    expect(served.headers.get('content-type')).toBe('application/octet-stream');
    expect(await served.text()).toBe('<svg/>');
    expect(server.log[0].body.file).toEqual({ fileName: '../../etc/passwd', type: 'image/svg+xml', size: 6 });
  });

  it('answers picture placeholders and serves their images', async () => {
    const body = { sessionId: 's', messageId: 'm', placeholderIndex: 0 };
    expect(await json('/agents/images/placeholder-status', body)).toBeNull();
    const made = await json('/agents/images/generate-placeholder', { ...body, regenerate: false, regenerationOfId: null });
    expect(made).toMatchObject({ status: 'succeeded' });
    expect(await json('/agents/images/placeholder-status', body)).toEqual(made);
    const image = await fetch(made.url);
    expect(image.headers.get('content-type')).toBe('image/svg+xml');
    expect((await json('/emojis')).emojis[0]).toEqual(expect.objectContaining({ name: 'nuvel_wave' }));
  });
});

describe('two characters', () => {
  it('keeps each session with its character, style, rules and replies', async () => {
    const [nuvel, lumi] = CHARACTERS;
    const created = [];
    for (const character of [nuvel, lumi]) {
      await api('/agents/styles/subscribe', { styleId: character.styleId });
      created.push(await json('/agents/sessions/create', { characterId: character.id, dialogueStyleId: character.styleId, sessionKind: 'community' }));
    }
    const listed = await json('/agents/sessions/list-mine');
    expect(listed.map((s) => [s.id, s.characterId, s.characterName])).toEqual([
      [created[0].id, nuvel.id, 'Nuvel'],
      [created[1].id, lumi.id, '露米'],
    ]);
    const replies = [];
    for (const { id } of created) replies.push((await json('/agents/messages/send', { sessionId: id, text: '你是谁？' })).assistantText);
    expect(replies).toEqual([SCRIPTED_REPLIES[0], SECOND_CHARACTER_REPLIES[0]]);
    expect((await json('/agents/characters/show', { characterId: lumi.id })).name).toBe('露米');
    const unknown = await api('/agents/sessions/create', { characterId: 'a1nosuchcharactr', dialogueStyleId: nuvel.styleId });
    expect([unknown.status, (await unknown.json()).error.code]).toEqual([400, 'NO_SUCH_CHARACTER']);
  });
});

describe('the web page', () => {
  it('answers /chat with a small page, so the Misskey button opens something', async () => {
    const response = await fetch(`${server.url}/chat`);
    expect([response.status, response.headers.get('content-type')]).toEqual([200, 'text/html; charset=utf-8']);
    expect(await response.text()).toContain('本地 Agent 服务器');
  });
});

describe('MiAuth', () => {
  const SESSION = '3f2b8c1e-9d4a-4e6b-8f7c-2a1b3c4d5e6f';
  const page = (callback) =>
    fetch(`${server.url}/miauth/${SESSION}?${new URLSearchParams({ name: 'Nuvel <Pet>', callback, permission: 'read:account' })}`, { redirect: 'manual' });

  it('shows a permission page, then sends the browser to the loopback callback', async () => {
    const shown = await page('http://127.0.0.1:4567/miauth/callback');
    const html = await shown.text();
    expect(html).toContain('Nuvel &#60;Pet&#62;');
    expect((await json(`/miauth/${SESSION}/check`)).ok).toBe(false);
    const approved = await fetch(`${server.url}/miauth/${SESSION}/approve`, { redirect: 'manual' });
    expect(approved.headers.get('location')).toBe(`http://127.0.0.1:4567/miauth/callback?session=${SESSION}`);
    const check = await (await fetch(`${server.url}/api/miauth/${SESSION}/check`, { method: 'POST', body: '{}' })).json();
    expect(check).toMatchObject({ ok: true, token: TEST_TOKEN, user: { id: 'a1nuveltestuser1' } });
    expect((await json(`/miauth/${SESSION}/check`)).ok).toBe(false);
  });

  it('refuses a callback away from the loopback interface', async () => {
    expect((await page('https://evil.example/cb')).status).toBe(400);
  });
});

it('parses a multipart body and refuses a malformed one', () => {
  const body = Buffer.from('--b\r\ncontent-disposition: form-data; name="a"\r\n\r\n1\r\n--b--\r\n');
  expect(parseMultipart(body, 'multipart/form-data; boundary=b')).toEqual({ fields: { a: '1' }, files: {} });
  expect(parseMultipart(Buffer.from('--b\r\nbroken'), 'multipart/form-data; boundary=b')).toBeNull();
  expect(parseMultipart(body, 'text/plain')).toBeNull();
});

it('starts from the command line on the port of its setting and prints the token to paste', async () => {
  const main = fileURLToPath(new URL('../../../tools/agent-server/main.js', import.meta.url));
  const { NUVEL_AGENT_TOKEN: _unset, ...env } = process.env;
  const child = spawn(process.execPath, [main], { env: { ...env, NUVEL_AGENT_PORT: '0' } });
  try {
    const [url, token] = await new Promise((resolve, reject) => {
      let output = '';
      child.stdout.on('data', (chunk) => {
        output += chunk;
        const match = /listening on (http:\/\/127\.0\.0\.1:\d+)\n.*test account token: (\S+)\n/.exec(output);
        if (match) resolve([match[1], match[2]]);
      });
      child.on('exit', (code) => reject(new Error(`exited with ${code}`)));
    });
    const answer = await fetch(`${url}/api/i`, { method: 'POST', body: JSON.stringify({ i: token }) });
    expect(answer.status).toBe(200);
  } finally {
    child.kill('SIGTERM');
  }
});
