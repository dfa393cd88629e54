// The chat when the server refuses the sign-in, and the start with a kept session, against the local agent server.
import { describe, expect, it, vi } from 'vitest';
import { TOKEN_SECRET_KEY } from '../../../src/auth/secretKey.js';
import { CONTROL_REQUEST_KEY, sessionRecordKey } from '../../../src/misskey/origin.js';
import { RESTORE_NOTICE_MS } from '../../../src/chat/view/ConnectionScreen.js';
import { TEST_TOKEN, redirectingFetch, sharedAgentServer } from '../../agent-server/harness.js';
import { TEST_USER_ID, buildChat, enteredChat, fakeNative, settle, text, typeAndSend } from './viewHarness.js';

vi.setConfig({ testTimeout: 120000 });

const agent = sharedAgentServer({ stylesUsable: true });

const EXPIRED = '连接已失效，请重新授权。';
const open = () => enteredChat(agent.server, { token: TEST_TOKEN, fetchImpl: redirectingFetch(agent.server).fetchImpl });
const authStatus = (chat) => text(chat.doc.querySelector('.auth-status'));

function expectConnectScreen(chat, message) {
  expect([chat.view.screen, authStatus(chat), chat.doc.querySelector('.gal-panel').hidden]).toEqual(['connect', message, false]);
  expect(text(chat.doc.querySelector('.authorize'))).toBe('打开浏览器授权');
  expect(chat.doc.querySelector('.reconnect').hidden).toBe(false);
}

describe('a refusal that only a new sign-in mends', () => {
  it('offers the connect screen instead of sending again', async () => {
    const chat = await open();
    agent.server.setFlags({ invalidToken: true });
    typeAndSend(chat, '在吗');
    await settle(() => chat.doc.querySelector('.reply-error'), 'error panel');
    expect(text(chat.doc.querySelector('.reply-error p'))).toBe(EXPIRED);
    const buttons = [...chat.doc.querySelectorAll('.reply-error button')];
    expect(buttons.map(text)).toEqual(['重新授权']);
    buttons[0].click();
    expectConnectScreen(chat, EXPIRED);
  });

  it('leads there from a refused upload too', async () => {
    const chat = await open();
    agent.server.setFlags({ invalidToken: true });
    chat.view.setAttachment(new File([new Uint8Array(8)], 'cat.png', { type: 'image/png' }));
    typeAndSend(chat, '');
    await settle(() => chat.doc.querySelector('.reply-error'), 'error panel');
    expect(text(chat.doc.querySelector('.chat-status'))).toBe(EXPIRED);
    chat.doc.querySelector('.reply-error button').click();
    expectConnectScreen(chat, EXPIRED);
  });

  it('shows the connect screen when the records window asks for it, whatever the chat shows', async () => {
    const chat = await open();
    const reason = '当前授权没有聊天或网盘的权限，请重新授权。';
    const request = { sessionId: chat.session.id, action: 'sign-in', reason, at: chat.clock.now() };
    chat.storage.setItem(CONTROL_REQUEST_KEY, JSON.stringify(request));
    chat.win.dispatchEvent(new chat.win.StorageEvent('storage', { key: CONTROL_REQUEST_KEY }));
    expectConnectScreen(chat, reason);
    expect(chat.storage.getItem(CONTROL_REQUEST_KEY)).toBeNull();
  });
});

describe('a start with a kept session', () => {
  async function startKept({ fetchImpl = redirectingFetch(agent.server).fetchImpl } = {}) {
    const session = await (
      await fetch(`${agent.server.url}/api/agents/sessions/create`, {
        method: 'POST',
        body: JSON.stringify({ i: TEST_TOKEN, characterId: 'a1nuvelpetchar01', dialogueStyleId: 'a1nuvelstyle0001', sessionKind: 'community' }),
      })
    ).json();
    const native = fakeNative();
    native.secrets.set(TOKEN_SECRET_KEY, TEST_TOKEN);
    const chat = buildChat({ fetchImpl, native });
    chat.storage.setItem(sessionRecordKey(TEST_USER_ID), JSON.stringify({ id: session.id }));
    const panel = chat.doc.querySelector('.gal-panel');
    const shown = [];
    new chat.win.MutationObserver(() => {
      if (!panel.hidden) shown.push(text(chat.doc.querySelector('.gal-content')));
    }).observe(panel, { attributes: true, attributeFilter: ['hidden'] });
    chat.view.setOpen(true);
    chat.view.start();
    return { chat, panel, shown };
  }

  it('brings her chat back without showing the connect panel first', async () => {
    const { chat, panel, shown } = await startKept();
    expect(panel.hidden).toBe(true);
    await settle(() => chat.view.screen === 'ready', 'ready screen');
    chat.clock.advance(RESTORE_NOTICE_MS);
    await Promise.resolve();
    expect([panel.hidden, shown]).toEqual([true, []]);
    expect(chat.doc.body.dataset.chatLayout).toBe('composer');
  });

  it('shows what it is doing once restoring takes longer than a moment', async () => {
    let release;
    const held = new Promise((resolve) => {
      release = resolve;
    });
    const { fetchImpl } = redirectingFetch(agent.server);
    const slowListing = async (url, init) => {
      if (String(url).endsWith('/agents/sessions/list-mine')) await held;
      return fetchImpl(url, init);
    };
    const { chat, panel } = await startKept({ fetchImpl: slowListing });
    await settle(() => chat.view.screen === 'sessions', 'the listing');
    chat.clock.advance(RESTORE_NOTICE_MS - 1);
    expect(panel.hidden).toBe(true);
    chat.clock.advance(1);
    expect([panel.hidden, text(chat.doc.querySelector('.gal-content'))]).toEqual([false, '正在读取会话']);
    release();
    await settle(() => chat.view.screen === 'ready', 'ready screen');
  });

  it('shows a failure at once', async () => {
    agent.server.setFlags({ invalidToken: true });
    const { chat } = await startKept();
    await settle(() => authStatus(chat) === EXPIRED, 'the failure');
    expectConnectScreen(chat, EXPIRED);
  });
});
