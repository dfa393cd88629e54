// @vitest-environment jsdom
// The drawer's session refresh against the local agent server.
import { afterAll, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { CONTROL_REQUEST_KEY, MISSKEY_ORIGIN, USER_KEY, sessionRecordKey } from '../../src/misskey/origin.js';
import { TEST_TOKEN, redirectingFetch, startAgentServer, until } from '../agent-server/harness.js';
import { settle } from '../support/settle.js';
import { memoryStorage } from '../support/storage.js';
import { buildPage, buttonOf, cardOf, installDialog, messageFrom, storedJson } from './fakes.js';

vi.setConfig({ testTimeout: 20000 });

let server;
beforeAll(async () => {
  server = await startAgentServer();
});
afterAll(() => server.close());
beforeEach(() => {
  server.reset();
  installDialog();
});

async function createSession() {
  const api = (path, body) =>
    fetch(`${server.url}/api${path}`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ i: TEST_TOKEN, ...body }) })
      .then((r) => r.text())
      .then((text) => (text ? JSON.parse(text) : null));
  await api('/agents/styles/subscribe', { styleId: 'a1nuvelstyle0001' });
  return api('/agents/sessions/create', { characterId: 'a1nuvelpetchar01', dialogueStyleId: 'a1nuvelstyle0001', sessionKind: 'community' });
}

async function openOnServer(token = TEST_TOKEN) {
  const created = await createSession();
  const user = { id: 'a1nuveltestuser1', username: 'nuvel_tester', name: '测试用户' };
  const record = { id: created.id, name: '旧名字', characterId: 'a1nuvelpetchar01', characterName: 'Nuvel' };
  const storage = memoryStorage({ [USER_KEY]: JSON.stringify(user), [sessionRecordKey(user.id)]: JSON.stringify(record) });
  const page = buildPage({ storage, token, fetchImpl: redirectingFetch(server).fetchImpl });
  await settle();
  buttonOf(cardOf('聊天'), '配置当前会话').click();
  await settle();
  const hosted = document.querySelector('dialog iframe').contentWindow;
  hosted.postMessage = () => {};
  const apiSuccess = (endpoint) => page.win.dispatchEvent(messageFrom(hosted, MISSKEY_ORIGIN, { type: 'misskey:agent-control:api-success', endpoint }));
  return { page, created, user, apiSuccess };
}

const statusText = () => document.querySelector('.control-status').textContent;

describe('refreshing the session from the server', () => {
  test('writes the name the server holds and leaves a refresh request', async () => {
    const { page, created, user, apiSuccess } = await openOnServer();
    apiSuccess('/agents/sessions/update');
    await until(() => page.storage.getItem(CONTROL_REQUEST_KEY) !== null, 'the refresh request');
    expect(storedJson(page.storage, sessionRecordKey(user.id))).toEqual({
      id: created.id,
      name: created.name || 'Nuvel',
      characterId: 'a1nuvelpetchar01',
      characterName: 'Nuvel',
    });
    expect(storedJson(page.storage, CONTROL_REQUEST_KEY)).toMatchObject({ action: 'refresh', sessionId: created.id });
  });

  test.each([
    ['a server failing twice', (s) => s.addFault({ path: '/agents/sessions/show', times: 2, status: 500, text: 'down' }), TEST_TOKEN],
    ['an expired token', () => {}, 'not-the-token'],
  ])('%s keeps the record and says the refresh failed', async (_, breakServer, token) => {
    const { page, user, apiSuccess } = await openOnServer(token);
    breakServer(server);
    apiSuccess('/agents/sessions/update');
    await until(() => statusText() === '配置已保存，但会话信息刷新失败。', 'the failure status');
    expect(storedJson(page.storage, sessionRecordKey(user.id)).name).toBe('旧名字');
    expect(page.storage.getItem(CONTROL_REQUEST_KEY)).toBeNull();
  });
});
