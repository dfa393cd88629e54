// Control requests from other windows, read from local storage, against the local agent server.
import { describe, expect, it, vi } from 'vitest';
import { CONTROL_REQUEST_KEY } from '../../../src/misskey/origin.js';
import { TEST_TOKEN, redirectingFetch, sharedAgentServer } from '../../agent-server/harness.js';
import { enteredChat, settle, text, typeAndSend } from './viewHarness.js';

vi.setConfig({ testTimeout: 120000 });

const agent = sharedAgentServer();

const logged = (path) => agent.server.log.filter((entry) => entry.path === path);
const statusLine = (chat) => text(chat.doc.querySelector('.chat-status'));

/** An entered session whose history holds one finished exchange. */
async function chatWithHistory() {
  const chat = await enteredChat(agent.server, { token: TEST_TOKEN, fetchImpl: redirectingFetch(agent.server).fetchImpl });
  typeAndSend(chat, '你好');
  await settle(() => chat.view.playing, 'first reply');
  chat.view.hideReply();
  chat.clock.advance(150);
  const reply = chat.model.latest;
  return { ...chat, replyId: reply.messageId };
}

function request(chat, fields) {
  const value = { sessionId: chat.session.id, at: chat.clock.now(), ...fields };
  chat.storage.setItem(CONTROL_REQUEST_KEY, JSON.stringify(value));
  chat.win.dispatchEvent(new chat.win.StorageEvent('storage', { key: CONTROL_REQUEST_KEY }));
  return value;
}

const stored = (chat) => JSON.parse(chat.storage.getItem(CONTROL_REQUEST_KEY) ?? 'null');

describe('control requests', () => {
  it('replay a loaded reply, or one fetched from the server, and show the chat window', async () => {
    const chat = await chatWithHistory();
    const { view, native } = chat;
    view.setOpen(false);
    request(chat, { action: 'replay', messageId: chat.replyId });
    expect(stored(chat)).toBeNull();
    expect(view.isOpen).toBe(true);
    expect(view.replyActive).toBe(true);
    await settle(() => native.named('show_chat').length === 1, 'show_chat');
    await settle(() => view.playing, 'replayed');
    view.hideReply();
    chat.clock.advance(150);

    // Not among the loaded messages any more: fetched around its id.
    chat.model.replaceHistory([]);
    request(chat, { action: 'replay', messageId: chat.replyId });
    await settle(() => native.named('show_chat').length === 2, 'second show_chat');
    expect(logged('/agents/messages/timeline').some((entry) => entry.body.sinceId === chat.replyId)).toBe(true);
    expect(view.replyActive).toBe(true);
  });

  it('say so when the reply to replay is gone', async () => {
    const chat = await chatWithHistory();
    request(chat, { action: 'replay', messageId: 'a1nonexistent000' });
    await settle(() => statusLine(chat) === '这条回复已删除，无法重新播放。', 'gone text');
    expect(chat.native.named('show_chat')).toHaveLength(0);
  });

  it('navigate: the records window is shown once and the request stays for the records page', async () => {
    const chat = await chatWithHistory();
    const written = request(chat, { action: 'navigate', messageId: chat.replyId, divider: false });
    await settle(() => chat.native.named('show_records').length === 1, 'show_records');
    expect(stored(chat)).toEqual(written);
    chat.win.dispatchEvent(new chat.win.Event('focus'));
    typeAndSend(chat, '再来');
    await settle(() => chat.view.playing, 'next reply');
    expect(chat.native.named('show_records')).toHaveLength(1);
  });

  it('leave a request for another session in place until a focus finds it too old', async () => {
    const chat = await chatWithHistory();
    const written = request(chat, { action: 'refresh', sessionId: 'a1othersession00' });
    chat.win.dispatchEvent(new chat.win.Event('focus'));
    expect(stored(chat)).toEqual(written);
    chat.clock.advance(20001);
    chat.win.dispatchEvent(new chat.win.Event('focus'));
    expect(stored(chat)).toBeNull();
  });

  it('deleted: the session is forgotten and the list is shown; refresh enters the session again', async () => {
    const chat = await chatWithHistory();
    const shows = logged('/agents/sessions/show').length;
    request(chat, { action: 'refresh' });
    await settle(() => logged('/agents/sessions/show').length === shows + 1 && chat.view.screen === 'ready', 'entered again');
    expect(chat.model.messages.map((m) => m.role)).toEqual(['user', 'assistant']);

    request(chat, { action: 'deleted' });
    expect(chat.view.activeSession).toBeNull();
    expect(chat.model.messages).toEqual([]);
    await settle(() => chat.doc.querySelector('.session-row'), 'session list');
    expect(chat.view.screen).toBe('sessions');
  });

  it('a replay asked for while a reply is awaited survives leaving for the session list', async () => {
    const chat = await chatWithHistory();
    typeAndSend(chat, '再来');
    expect(chat.model.busy).toBe(true);
    const written = request(chat, { action: 'replay', messageId: chat.replyId });
    expect(stored(chat)).toEqual(written);
    chat.doc.querySelector('.sessions').click();
    await settle(() => chat.doc.querySelector('.session-row'), 'session list');
    expect([chat.native.named('show_chat'), stored(chat)]).toEqual([[], written]);
    chat.doc.querySelector('.session-row').click();
    await settle(() => chat.native.named('show_chat').length === 1, 'replayed in the session');
    expect(stored(chat)).toBeNull();
  });

  it('are applied one at a time: a request written meanwhile follows the first', async () => {
    const chat = await chatWithHistory();
    chat.model.replaceHistory([]);
    const shows = logged('/agents/sessions/show').length;
    request(chat, { action: 'replay', messageId: chat.replyId });
    expect(chat.view.controlRequestActive).toBe(true);
    chat.clock.advance(1);
    request(chat, { action: 'refresh' });
    await settle(() => chat.native.named('show_chat').length === 1, 'replayed');
    await settle(() => logged('/agents/sessions/show').length === shows + 1 && chat.view.screen === 'ready', 'refreshed after');
    expect(stored(chat)).toBeNull();
  });
});
