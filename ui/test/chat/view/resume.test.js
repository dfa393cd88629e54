// The chat page going while its window is hidden and coming back, against the local agent server.
import { describe, expect, it, vi } from 'vitest';
import { TOKEN_SECRET_KEY } from '../../../src/auth/secretKey.js';
import { RESUME_KEY } from '../../../src/chat/view/PageResume.js';
import { CONTROL_REQUEST_KEY, sessionRecordKey } from '../../../src/misskey/origin.js';
import { TEST_TOKEN, redirectingFetch, sharedAgentServer } from '../../agent-server/harness.js';
import { TEST_USER_ID, buildChat, enteredChat, fakeNative, settle, text, typeAndSend, windowAfter } from './viewHarness.js';

vi.setConfig({ testTimeout: 120000 });

const agent = sharedAgentServer();
const fetchImpl = () => redirectingFetch(agent.server).fetchImpl;

const record = (chat) => JSON.parse(chat.win.sessionStorage.getItem(RESUME_KEY) ?? 'null');
const field = (chat) => chat.doc.querySelector('textarea');

/** An entered session with one finished exchange, its reply put away and the window closed. */
async function closedAfterReply() {
  const chat = await enteredChat(agent.server, { token: TEST_TOKEN, fetchImpl: fetchImpl() });
  typeAndSend(chat, '你好');
  await settle(() => chat.view.playing, 'reply');
  chat.view.hideReply();
  chat.clock.advance(150);
  chat.view.setOpen(false);
  return chat;
}

/** The page loaded again in a window with the storage the one before left; its secret store as `secrets` say. */
function cameBack(chat, { secrets = new Map([[TOKEN_SECRET_KEY, TEST_TOKEN]]), change = () => {} } = {}) {
  const win = windowAfter(chat.win);
  change(win);
  const native = fakeNative();
  for (const [key, value] of secrets) native.secrets.set(key, value);
  const next = buildChat({ fetchImpl: fetchImpl(), native, win });
  const requests = agent.server.log.length;
  next.view.setOpen(true);
  next.view.start();
  return { ...next, session: chat.session, requests: () => agent.server.log.slice(requests) };
}

describe('the page going while hidden', () => {
  it('may go once closed on the ready screen with nothing of its own, and writes what it holds first', async () => {
    const chat = await closedAfterReply();
    expect(chat.settles.at(-1)).toBe(true);
    const written = record(chat);
    expect(written.session.id).toBe(chat.session.id);
    expect(written.userId).toBe(TEST_USER_ID);
    expect(written.messages.map((message) => message.role)).toEqual(['user', 'assistant']);
    expect(written.lastAnswer).toBe(chat.model.latest.id);
    expect(chat.view.releasable).toBe(true);
  });

  it('is kept while open, while a draft or a status line is there, and while a reply is on its way', async () => {
    const chat = await closedAfterReply();
    chat.view.setOpen(true);
    expect(chat.settles.at(-1)).toBe(false);
    expect(record(chat)).toBeNull();
    field(chat).value = '还没写完';
    chat.view.setOpen(false);
    expect(chat.settles.at(-1)).toBe(false);

    chat.view.setOpen(true);
    field(chat).value = '';
    typeAndSend(chat, '再来');
    chat.view.setOpen(false);
    expect(chat.model.busy).toBe(true);
    expect(chat.settles.at(-1)).toBe(false);
    // The reply that came while hidden waits on the panel for the next show.
    await settle(() => !chat.model.busy, 'second reply');
    expect(chat.view.replyActive).toBe(true);
    expect(chat.settles.at(-1)).toBe(false);
  });
});

describe('the page coming back', () => {
  it('shows the ready screen of the same session at once, opened as at a show, and asks the server nothing', async () => {
    const before = await closedAfterReply();
    const chat = cameBack(before);
    expect(chat.view.screen).toBe('ready');
    expect(chat.view.activeSession.id).toBe(before.session.id);
    expect(chat.model.messages).toEqual(before.model.messages);
    expect(chat.view.isOpen).toBe(true);
    expect(chat.doc.activeElement).toBe(field(chat));
    expect(field(chat).placeholder).toBe('对 Nuvel 说……');
    expect(chat.doc.querySelector('.gal-panel').hidden).toBe(true);
    expect(chat.win.sessionStorage.getItem(RESUME_KEY)).toBeNull();
    await settle(() => chat.native.named('plugin:secrets:get').length === 1, 'token read');
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(chat.view.screen).toBe('ready');
    expect(chat.requests()).toEqual([]);
    // The newest reply was played before: not again.
    expect(chat.view.replyActive).toBe(false);

    typeAndSend(chat, '又见面了');
    await settle(() => chat.view.playing, 'reply after coming back');
    expect(text(chat.doc.querySelector('.message-text'))).not.toBe('');
    expect(chat.requests().some((entry) => entry.path === '/agents/messages/send')).toBe(true);
  });

  it('restores the connection as at start when the session was deleted elsewhere meanwhile', async () => {
    const before = await closedAfterReply();
    const chat = cameBack(before, { change: (win) => win.localStorage.removeItem(sessionRecordKey(TEST_USER_ID)) });
    expect(chat.view.screen).toBe('connect');
    await settle(() => chat.view.screen === 'sessions' && chat.doc.querySelector('.session-row'), 'session list');
    expect(chat.requests().some((entry) => entry.path === '/i')).toBe(true);
  });

  it('comes back on the connect screen when the secret store holds no token', async () => {
    const before = await closedAfterReply();
    const chat = cameBack(before, { secrets: new Map() });
    expect(chat.view.screen).toBe('ready');
    await settle(() => chat.view.screen === 'connect' && text(chat.doc.querySelector('.gal-content h2')) === '连接 Misskey', 'connect screen');
    expect(field(chat).disabled).toBe(true);
  });

  it('applies a request another window left while it was gone', async () => {
    const before = await closedAfterReply();
    const replyId = before.model.latest.messageId;
    const chat = cameBack(before, {
      change: (win) =>
        win.localStorage.setItem(
          CONTROL_REQUEST_KEY,
          JSON.stringify({ sessionId: before.session.id, messageId: replyId, action: 'replay', at: before.clock.now() }),
        ),
    });
    expect(chat.view.replyActive).toBe(true);
    await settle(() => chat.native.named('show_chat').length === 1, 'show_chat');
    expect(chat.win.localStorage.getItem(CONTROL_REQUEST_KEY)).toBeNull();
  });
});
