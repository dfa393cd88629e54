// The local agent server refuses requests the way a Misskey server does: the same statuses,
// codes, ids and kinds, in Misskey's order of checks, and serves a hosted control page.
import { describe, expect, it, vi } from 'vitest';
import { TEST_TOKEN, sharedAgentServer } from './harness.js';

vi.setConfig({ testTimeout: 20000 });

const agent = sharedAgentServer();

const api = (path, body = {}, token = TEST_TOKEN) =>
  fetch(`${agent.server.url}/api${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(token === null ? body : { i: token, ...body }),
  });

async function refusal(answer) {
  const { error } = await answer.json();
  return [answer.status, error.code, error.kind, typeof error.id === 'string' && error.id.length === 36];
}

function upload(name, bytes = 4) {
  const form = new FormData();
  form.append('i', TEST_TOKEN);
  form.append('name', name);
  form.append('force', 'true');
  form.append('file', new Blob([new Uint8Array(bytes)], { type: 'image/png' }), name);
  return fetch(`${agent.server.url}/api/drive/files/create`, { method: 'POST', body: form });
}

describe('refusals', () => {
  it.each([
    ['a wrong token', () => api('/i', {}, 'not-a-token'), [401, 'AUTHENTICATION_FAILED', 'client', true]],
    ['a wrong token where none is needed', () => api('/emojis', {}, 'not-a-token'), [401, 'AUTHENTICATION_FAILED', 'client', true]],
    ['no token', () => api('/agents/sessions/list-mine', {}, null), [401, 'CREDENTIAL_REQUIRED', 'client', true]],
    ['an endpoint the server does not have', () => api('/agents/no-such-thing'), [404, 'UNKNOWN_API_ENDPOINT', 'client', true]],
  ])('%s', async (_, request, expected) => {
    expect(await refusal(await request())).toEqual(expected);
  });

  it('lets a token do only what its permissions allow', async () => {
    agent.server.addToken('account-only', ['read:account']);
    expect((await api('/i', {}, 'account-only')).status).toBe(200);
    for (const path of ['/agents/sessions/list-mine', '/agents/sessions/read', '/drive/files/update']) {
      expect(await refusal(await api(path, {}, 'account-only'))).toEqual([403, 'PERMISSION_DENIED', 'permission', true]);
    }
    // With the permission, the same harmless requests fail only for their parameters.
    expect((await api('/agents/sessions/read', { sessionId: '' })).status).toBe(400);
    expect((await api('/drive/files/update', { fileId: '' })).status).toBe(400);
  });

  it('limits an endpoint and says when to come back', async () => {
    agent.server.setFlags({ rateLimits: { '/agents/messages/timeline': { max: 1, durationMs: 4500 } } });
    await api('/agents/messages/timeline', { sessionId: 'x' });
    const limited = await api('/agents/messages/timeline', { sessionId: 'x' });
    expect(limited.headers.get('retry-after')).toBe('5');
    expect(await refusal(limited)).toEqual([429, 'RATE_LIMIT_EXCEEDED', 'client', true]);
    expect((await api('/i')).status).toBe(200);
  });
});

describe('drive uploads', () => {
  it.each([['a'.repeat(201)], ['a/b.png'], ['a\\b.png'], ['a..png'], ['../x.png']])('refuses the name %s', async (name) => {
    expect(await refusal(await upload(name))).toEqual([400, 'INVALID_FILE_NAME', 'client', true]);
  });

  it('takes a name of 200 characters', async () => {
    expect((await upload(`${'a'.repeat(196)}.png`)).status).toBe(200);
  });

  it("refuses a file over the account's limit with MAX_FILE_SIZE_EXCEEDED", async () => {
    agent.server.setFlags({ driveFileLimit: 3 });
    expect(await refusal(await upload('big.png', 4))).toEqual([413, 'MAX_FILE_SIZE_EXCEEDED', 'client', true]);
  });

  it('answers a bare 413 to a body over its upload limit', async () => {
    agent.server.setFlags({ uploadLimit: 1024 });
    const answer = await upload('huge.png', 2048);
    expect([answer.status, await answer.text()]).toEqual([413, '']);
  });
});

describe('the hosted control page', () => {
  it('is served for each panel of a session, speaking the control messages', async () => {
    const answer = await fetch(`${agent.server.url}/agents/embed/a1session000001/memory`);
    expect([answer.status, answer.headers.get('content-type')]).toEqual([200, 'text/html; charset=utf-8']);
    const html = await answer.text();
    expect(html).toContain('misskey:agent-control:');
    expect(html).toContain('"sessionId":"a1session000001","panel":"memory"');
    expect((await fetch(`${agent.server.url}/agents/embed/a1session000001/nothing`)).status).toBe(404);
  });

  it('keeps a session id from ending its script', async () => {
    const html = await (await fetch(`${agent.server.url}/agents/embed/${encodeURIComponent('</script><b>')}/model`)).text();
    expect(html).not.toContain('</script><b>');
  });
});
