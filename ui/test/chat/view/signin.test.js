// Signing in, the session list and entering a session, against the local agent server.
import { describe, expect, it, vi } from 'vitest';
import { TOKEN_SECRET_KEY } from '../../../src/auth/secretKey.js';
import { sessionRecordKey } from '../../../src/misskey/origin.js';
import { TEST_TOKEN, redirectingFetch, sharedAgentServer } from '../../agent-server/harness.js';
import { buildChat, fakeNative, settle, text } from './viewHarness.js';

vi.setConfig({ testTimeout: 120000 });

const agent = sharedAgentServer({ stylesUsable: true });

const paths = () => agent.server.log.map((entry) => entry.path);
const statusText = (chat) => text(chat.doc.querySelector('.auth-status'));

function signedInNative() {
  const native = fakeNative();
  native.secrets.set(TOKEN_SECRET_KEY, TEST_TOKEN);
  return native;
}

async function createSession(name) {
  const post = (path, body) =>
    fetch(`${agent.server.url}/api${path}`, { method: 'POST', body: JSON.stringify({ i: TEST_TOKEN, ...body }) }).then((r) => r.json());
  const created = await post('/agents/sessions/create', {
    characterId: 'a1nuvelpetchar01',
    dialogueStyleId: 'a1nuvelstyle0001',
    sessionKind: 'community',
  });
  if (name) created.name = name;
  return created;
}

describe('connect screen', () => {
  it('shows the connect texts, hides the reconnect button without a token and keeps the field disabled', async () => {
    const chat = buildChat({ fetchImpl: redirectingFetch(agent.server).fetchImpl });
    chat.view.setOpen(true);
    chat.view.start();
    await settle(() => statusText(chat) === '' && chat.view.screen === 'connect' && chat.view.started, 'connect screen');
    const { doc } = chat;
    expect(text(doc.querySelector('.gal-content h2'))).toBe('连接 Misskey');
    expect(text(doc.querySelector('.authorize'))).toBe('打开浏览器授权');
    expect(doc.querySelector('.reconnect').hidden).toBe(true);
    expect(text(doc.querySelector('summary'))).toBe('使用已有 token');
    const field = doc.querySelector('textarea');
    expect(field.disabled).toBe(true);
    expect(field.placeholder).toBe('先连接 Misskey…');
    expect(doc.body.dataset.chatLayout).toBe('setup');
  });

  it('signs in with a pasted token, creates a session and enters it', async () => {
    const chat = buildChat({ fetchImpl: redirectingFetch(agent.server).fetchImpl });
    const { view, doc } = chat;
    view.setOpen(true);
    view.start();
    await settle(() => doc.querySelector('.manual'), 'manual form');
    doc.querySelector('.manual input').value = `  ${TEST_TOKEN}  `;
    doc.querySelector('.manual').dispatchEvent(new chat.win.Event('submit', { cancelable: true }));
    await settle(() => text(doc.querySelector('.gal-content .muted-note')).startsWith('还没有'), 'empty session list');
    expect(text(doc.querySelector('.gal-content .muted-note'))).toBe('还没有与 Nuvel 的会话。可以创建会话，或打开 Misskey 管理现有会话。');
    expect(chat.native.secrets.get(TOKEN_SECRET_KEY)).toBe(TEST_TOKEN);
    expect(doc.querySelector('textarea').placeholder).toBe('先选择会话…');
    const buttons = [...doc.querySelectorAll('.session-actions button')].map(text);
    expect(buttons).toEqual(['新建会话', 'Misskey', '刷新', '退出账号']);

    doc.querySelector('.session-actions .btn-primary').click();
    await settle(() => view.screen === 'ready', 'ready screen');
    const field = doc.querySelector('textarea');
    expect(field.disabled).toBe(false);
    expect(field.placeholder).toBe('对 Nuvel 说……');
    // The ready screen starts with the composer alone.
    expect(doc.querySelector('.gal-panel').classList.contains('leaving')).toBe(true);
    chat.clock.advance(150);
    expect(doc.querySelector('.gal-panel').hidden).toBe(true);
    expect(doc.body.dataset.chatLayout).toBe('composer');
    const record = JSON.parse(chat.storage.getItem(sessionRecordKey('a1nuveltestuser1')));
    expect(record).toEqual({ id: view.activeSession.id, name: 'Nuvel', characterId: 'a1nuvelpetchar01', characterName: 'Nuvel' });
    expect(paths()).toEqual(expect.arrayContaining(['/agents/sessions/show', '/agents/characters/show', '/agents/messages/timeline']));
    expect(chat.native.named('set_chat_state').at(-1)).toEqual({ busy: false, typing: false });
  });

  it('cancels a browser sign-in that waits for its callback', async () => {
    const chat = buildChat({ fetchImpl: redirectingFetch(agent.server).fetchImpl });
    const { view, doc } = chat;
    view.setOpen(true);
    view.start();
    await settle(() => doc.querySelector('.authorize'), 'connect screen');
    doc.querySelector('.authorize').click();
    await settle(() => chat.opened.length === 1, 'browser opened');
    expect(statusText(chat)).toBe('等待授权……');
    expect(doc.querySelector('.authorize').disabled).toBe(true);
    expect(chat.opened[0]).toContain('/miauth/');
    doc.querySelector('.cancel-auth').click();
    expect(statusText(chat)).toBe('已取消。');
    await settle(() => chat.native.named('miauth_end').length === 1, 'native server stopped');
    expect(statusText(chat)).toBe('已取消。');
  });

  it('shows the failure of a pasted empty token', async () => {
    const chat = buildChat({ fetchImpl: redirectingFetch(agent.server).fetchImpl });
    chat.view.start();
    await settle(() => chat.doc.querySelector('.manual'), 'manual form');
    chat.doc.querySelector('.manual').dispatchEvent(new chat.win.Event('submit', { cancelable: true }));
    await settle(() => statusText(chat) === '请输入 token。', 'empty token text');
  });
});

describe('signing in on a desktop that makes the user wait or act', () => {
  it('shows that a pasted token waits for the keyring, and "取消" ends the wait at once, signed out', async () => {
    const native = fakeNative({ 'plugin:secrets:set': () => new Promise(() => {}) });
    const chat = buildChat({ fetchImpl: redirectingFetch(agent.server).fetchImpl, native });
    const { view, doc } = chat;
    view.setOpen(true);
    view.start();
    await settle(() => doc.querySelector('.manual'), 'manual form');
    doc.querySelector('.manual input').value = TEST_TOKEN;
    doc.querySelector('.manual').dispatchEvent(new chat.win.Event('submit', { cancelable: true }));
    await settle(() => statusText(chat) === '正在等待系统密钥环……', 'the keyring wait');
    doc.querySelector('.cancel-auth').click();
    expect(statusText(chat)).toBe('已取消。');
    expect(view.screen).toBe('connect');
    expect(doc.querySelector('.reconnect').hidden).toBe(true);
    await settle(() => native.named('plugin:secrets:delete').length === 1, 'the token removed again');
    expect(chat.auth.token).toBe('');
    expect(statusText(chat)).toBe('已取消。');
  });

  it('keeps a refused pasted token open in its field', async () => {
    const chat = buildChat({ fetchImpl: redirectingFetch(agent.server).fetchImpl });
    const { view, doc } = chat;
    view.setOpen(true);
    view.start();
    await settle(() => doc.querySelector('.manual'), 'manual form');
    doc.querySelector('.manual input').value = 'not-a-valid-token';
    doc.querySelector('.manual').dispatchEvent(new chat.win.Event('submit', { cancelable: true }));
    await settle(() => statusText(chat) !== '' && statusText(chat) !== '等待授权……' && statusText(chat) !== '正在等待系统密钥环……', 'the refusal');
    expect(doc.querySelector('.gal-content details').open).toBe(true);
    expect(doc.querySelector('.manual input').value).toBe('not-a-valid-token');
    expect(doc.activeElement).toBe(doc.querySelector('.manual input'));
  });

  it('says at once that a pasted token lacks the chat permissions, and keeps it out', async () => {
    agent.server.addToken('account-only', ['read:account']);
    const chat = buildChat({ fetchImpl: redirectingFetch(agent.server).fetchImpl });
    const { view, doc } = chat;
    view.setOpen(true);
    view.start();
    await settle(() => doc.querySelector('.manual'), 'manual form');
    doc.querySelector('.manual input').value = 'account-only';
    doc.querySelector('.manual').dispatchEvent(new chat.win.Event('submit', { cancelable: true }));
    await settle(() => statusText(chat).startsWith('这个 token'), 'the refusal');
    expect(statusText(chat)).toBe('这个 token 没有聊天或网盘的权限。请在 Misskey 的设置里生成带这些权限的 token，或改用浏览器授权。');
    expect([view.screen, chat.native.secrets.has(TOKEN_SECRET_KEY)]).toEqual(['connect', false]);
  });

  it('offers the sign-in address to copy when no browser can be opened, and goes on waiting', async () => {
    const chat = buildChat({ fetchImpl: redirectingFetch(agent.server).fetchImpl, browser: false });
    const { view, doc } = chat;
    const copied = [];
    Object.defineProperty(chat.win.navigator, 'clipboard', { value: { writeText: async (value) => void copied.push(value) } });
    view.setOpen(true);
    view.start();
    await settle(() => doc.querySelector('.authorize'), 'connect screen');
    doc.querySelector('.authorize').click();
    await settle(() => doc.querySelector('.copy-address-field'), 'the address to copy');
    expect(statusText(chat)).toBe('无法打开默认浏览器。请复制下面的地址，在浏览器中打开并允许连接：');
    const address = doc.querySelector('.copy-address-field').value;
    expect(address).toBe(chat.opened[0]);
    expect(doc.querySelector('.copy-address-field').readOnly).toBe(true);
    doc.querySelector('.copy-address-button').click();
    await settle(() => copied.length === 1, 'the copy');
    expect(copied).toEqual([address]);
    await settle(() => text(doc.querySelector('.copy-address-button')) === '已复制', 'the copy mark');
    // The loopback server still waits: nothing ended the attempt.
    expect(chat.native.named('miauth_end')).toEqual([]);
    doc.querySelector('.cancel-auth').click();
    expect(statusText(chat)).toBe('已取消。');
    expect(doc.querySelector('.copy-address')).toBeNull();
    await settle(() => chat.native.named('miauth_end').length === 1, 'native server stopped');
  });
});

describe('a session', () => {
  it('entered without its character still opens, with no hide rules; with it, the rules apply', async () => {
    const session = await createSession();
    for (const [fault, rules] of [
      [true, []],
      [false, ['hide-inner-voice']],
    ]) {
      if (fault) agent.server.addFault({ path: '/agents/characters/show', status: 500, text: 'down' });
      const chat = buildChat({ fetchImpl: redirectingFetch(agent.server).fetchImpl, native: signedInNative() });
      chat.storage.setItem(sessionRecordKey('a1nuveltestuser1'), JSON.stringify({ id: session.id }));
      chat.view.start();
      await settle(() => chat.view.screen === 'ready', 'ready screen');
      expect(chat.view.renderer.context.regexRules.map((rule) => rule.id)).toEqual(rules);
    }
  });

  it('is left for the list from the ready screen and entered again with its history, whose last reply is not played', async () => {
    const session = await createSession();
    const chat = buildChat({ fetchImpl: redirectingFetch(agent.server).fetchImpl, native: signedInNative() });
    chat.storage.setItem(sessionRecordKey('a1nuveltestuser1'), JSON.stringify({ id: session.id }));
    chat.view.setOpen(true);
    chat.view.start();
    await settle(() => chat.view.screen === 'ready', 'ready screen');
    await fetch(`${agent.server.url}/api/agents/messages/send`, {
      method: 'POST',
      body: JSON.stringify({ i: TEST_TOKEN, sessionId: session.id, text: '早上好' }),
    });

    chat.doc.querySelector('.sessions').click();
    expect(chat.view.screen).toBe('sessions');
    expect(chat.doc.querySelector('.gal-panel').hidden).toBe(false);
    await settle(() => chat.doc.querySelector('.session-row'), 'session list');
    chat.doc.querySelector('.session-row').click();
    await settle(() => chat.view.screen === 'ready', 'entered again');
    expect(chat.model.messages.map((message) => [message.role, message.status])).toEqual([
      ['user', 'complete'],
      ['assistant', 'complete'],
    ]);
    expect(chat.view.lastAnswer).toBe(chat.model.latest.id);
    chat.clock.advance(150);
    expect([chat.view.replyActive, chat.doc.querySelector('.gal-panel').hidden]).toEqual([false, true]);
  });
});

describe('restoring the stored connection', () => {
  it('re-enters the stored session at start, also when its listing answers after the token check', async () => {
    const session = await createSession();
    // The listing started beside the token check is held until the session list waits for it.
    const { fetchImpl } = redirectingFetch(agent.server);
    let release;
    const held = new Promise((resolve) => {
      release = resolve;
    });
    const slowListing = async (url, init) => {
      if (String(url).endsWith('/agents/sessions/list-mine')) await held;
      return fetchImpl(url, init);
    };
    const chat = buildChat({ fetchImpl: slowListing, native: signedInNative() });
    chat.storage.setItem(sessionRecordKey('a1nuveltestuser1'), JSON.stringify({ id: session.id, name: 'Nuvel' }));
    chat.view.setOpen(true);
    chat.view.start();
    expect(statusText(chat)).toBe('正在恢复连接……');
    await settle(() => chat.view.screen === 'sessions', 'session list waiting');
    release();
    await settle(() => chat.view.screen !== 'sessions', 'the listing to settle');
    expect([chat.view.screen, statusText(chat)]).toEqual(['ready', '']);
    expect(chat.view.activeSession.id).toBe(session.id);
    expect(paths().filter((path) => path === '/agents/sessions/list-mine')).toHaveLength(1);
  });

  it('lists the sessions, newest first, when the stored one no longer exists', async () => {
    const older = await createSession();
    const newer = await createSession();
    await fetch(`${agent.server.url}/api/agents/messages/send`, {
      method: 'POST',
      body: JSON.stringify({ i: TEST_TOKEN, sessionId: newer.id, text: '早上好' }),
    });
    const chat = buildChat({ fetchImpl: redirectingFetch(agent.server).fetchImpl, native: signedInNative() });
    chat.storage.setItem(sessionRecordKey(''), JSON.stringify({ id: 'gone' }));
    chat.view.start();
    await settle(() => chat.doc.querySelectorAll('.session-row').length === 2, 'session list');
    const rows = [...chat.doc.querySelectorAll('.session-row')];
    expect(chat.view.screen).toBe('sessions');
    // The stored user came with the token check, so the record under "current" no longer counts.
    expect(rows[0].querySelector('.unread-dot').title).toBe('有新消息');
    // The preview of the newest message as plain text (its cue tag dropped) and its time, joined.
    expect(text(rows[0].querySelector('small'))).toBe('你好 · 刚刚');
    expect(rows[1].querySelector('small')).toBeNull();
    expect(rows.map((row) => text(row.querySelector('span')))).toEqual(['Nuvel', 'Nuvel']);
    expect(older.id).not.toBe(newer.id);
  });

  it('aborts the prefetched listing when the stored token fails its check and offers to retry', async () => {
    agent.server.setFlags({ invalidToken: true });
    const chat = buildChat({ fetchImpl: redirectingFetch(agent.server).fetchImpl, native: signedInNative() });
    chat.view.start();
    await settle(() => statusText(chat) === '连接已失效，请重新授权。', 'failure text');
    expect(chat.view.screen).toBe('connect');
    expect(chat.doc.querySelector('.reconnect').hidden).toBe(false);
    agent.server.setFlags({ invalidToken: false });
    chat.doc.querySelector('.reconnect').click();
    await settle(() => chat.view.screen === 'sessions' && chat.doc.querySelector('.session-actions'), 'session list after retry');
  });

  it('signs out from the session list', async () => {
    const chat = buildChat({ fetchImpl: redirectingFetch(agent.server).fetchImpl, native: signedInNative() });
    chat.view.start();
    await settle(() => chat.doc.querySelector('.session-actions'), 'session list');
    [...chat.doc.querySelectorAll('.session-actions .ghost')].find((b) => text(b) === '退出账号').click();
    expect(statusText(chat)).toBe('已退出账号。');
    expect(chat.doc.querySelector('.reconnect').hidden).toBe(true);
    await settle(() => !chat.native.secrets.has(TOKEN_SECRET_KEY), 'token removed');
  });
});
