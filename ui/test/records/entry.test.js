// @vitest-environment jsdom
import { afterAll, beforeAll, expect, it, vi } from 'vitest';
import { CONTROL_REQUEST_KEY, MISSKEY_ORIGIN } from '../../src/misskey/origin.js';
import { pageTransport } from '../../src/platform/bridge/transport.js';
import { FakeBridge } from '../platform/fakeBridge.js';
import { TEST_TOKEN, startAgentServer, until } from '../agent-server/harness.js';
import { serverClient, signIn } from './harness.js';

vi.setConfig({ testTimeout: 30000 });

let server;
beforeAll(async () => {
  server = await startAgentServer({ stylesUsable: true });
});
afterAll(() => {
  vi.unstubAllGlobals();
  return server.close();
});

it('builds the page, reads the token through the bridge and loads on "records-open"', async () => {
  const client = serverClient(server);
  const session = await client.createSession();
  await client.postRaw('/agents/messages/send', { sessionId: session.id, text: '你好', clientRequestId: crypto.randomUUID() });
  signIn(localStorage, session);
  document.body.innerHTML = '<div id="app"></div>';
  const bridge = new FakeBridge({
    label: 'records',
    handlers: { 'plugin:secrets:get': () => TEST_TOKEN, show_chat: () => null },
  });
  window.__NUVEL_BRIDGE__ = bridge;
  const pageFetch = globalThis.fetch;
  vi.stubGlobal('fetch', (url, init) => pageFetch(String(url).replace(MISSKEY_ORIGIN, server.url), init));

  await import('../../src/records/main.js');
  expect(document.querySelector('#app > main.records-shell h1').textContent).toBe('聊天记录');
  await until(() => pageTransport().listeners.has('records-open'), 'the records-open listener');
  expect(server.log.filter((entry) => entry.path === '/agents/messages/timeline')).toHaveLength(0);

  bridge.emit('records-open', null, 'records');
  await until(() => document.querySelectorAll('.record-message').length === 2, 'the records');
  expect(document.querySelector('.records-meta').textContent).toBe('最近 50 轮 · 2 条');

  document.querySelector('.record-replay').click();
  await until(() => bridge.calls('show_chat').length === 1, 'show_chat');
  expect(JSON.parse(localStorage.getItem(CONTROL_REQUEST_KEY))).toMatchObject({ sessionId: session.id, action: 'replay' });
});
