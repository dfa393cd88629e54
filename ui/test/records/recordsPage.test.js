// @vitest-environment jsdom
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { CONTROL_REQUEST_KEY, TOKEN_KEY, sessionRecordKey } from '../../src/misskey/origin.js';
import { readControlRequest } from '../../src/misskey/records.js';
import { listenOwn } from '../../src/platform/bridge/event.js';
import { FakeBridge } from '../platform/fakeBridge.js';
import { startAgentServer, until } from '../agent-server/harness.js';
import { manualClock } from '../support/clock.js';
import { memoryStorage } from '../support/storage.js';
import { USER, makePage, nativeSide, rows, sendAt, serverClient, settle, signIn } from './harness.js';

// These talk to a real server over the loopback; a loaded machine may be slow.
vi.setConfig({ testTimeout: 30000 });

// 09:00 in Shanghai, the zone the pages are given here.
const NOW = Date.parse('2026-03-10T01:00:00Z');

let server;
let client;
let clock;
beforeAll(async () => {
  server = await startAgentServer({ stylesUsable: true });
  client = serverClient(server);
});
afterAll(() => server.close());
beforeEach(() => {
  server.reset();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  clock = manualClock(NOW);
});
afterEach(() => {
  vi.useRealTimers();
  delete window.__NUVEL_BRIDGE__;
});

const timelineRequests = () => server.log.filter((entry) => entry.path === '/agents/messages/timeline');

async function sessionWith(sends) {
  const session = await client.createSession();
  for (const [iso, text] of sends) await sendAt(client, session.id, iso, text);
  vi.setSystemTime(NOW);
  server.log.length = 0;
  return session;
}

async function openedPage(session, options) {
  const storage = memoryStorage();
  signIn(storage, session);
  const made = makePage(server, { storage, clock, ...options });
  await made.page.load('open');
  await settle(made.page);
  return made;
}

describe('latest records', () => {
  it('groups the messages by local calendar day and renders them as the chat view does', async () => {
    const session = await sessionWith([
      ['2025-12-31T15:59:00Z', '跨年前一分钟'],
      ['2026-03-07T15:59:30Z', '前天深夜'],
      ['2026-03-08T16:00:10Z', '昨天零点'],
      ['2026-03-10T00:30:00Z', '今天早上'],
    ]);
    const { page } = await openedPage(session);
    const table = rows(page).map(([kind, text]) => [kind, text.replace(/^Nuvel\|(\d\d:\d\d)\|.*$/s, 'Nuvel|$1')]);
    expect(table).toEqual([
      ['record-day', '2025年12月31日'],
      ['record-message record-user', '你|23:59|跨年前一分钟'],
      ['record-message record-assistant', 'Nuvel|23:59'],
      ['record-day', '3月7日'],
      ['record-message record-user', '你|23:59|前天深夜'],
      ['record-message record-assistant', 'Nuvel|23:59'],
      ['record-day', '昨天'],
      ['record-message record-user', '你|00:00|昨天零点'],
      ['record-message record-assistant', 'Nuvel|00:00'],
      ['record-day', '今天'],
      ['record-message record-user', '你|08:30|今天早上'],
      ['record-message record-assistant', 'Nuvel|08:30'],
    ]);
    expect(page.parts.title.textContent).toBe('Nuvel');
    expect(page.parts.meta.textContent).toBe('最近 50 轮 · 8 条');
    expect(timelineRequests().map((entry) => entry.body.limit)).toEqual([100]);

    const replies = [...page.parts.list.querySelectorAll('.record-assistant .message-text')].map((el) => el.innerHTML);
    expect(replies[0]).toContain('class="msk-emoji-img msk-zoom"'); // the server's emoji list
    expect(replies[0]).not.toContain('agent_cue');
    expect(replies[1]).not.toContain('内心'); // the character's hide rule
    expect(replies[2]).toContain('class="msk-sticker msk-zoom"'); // the session's stickers
    expect(replies[2]).toContain('msk-draw-card'); // generated images shown by default
    expect(page.parts.list.querySelectorAll('.record-user .record-replay')).toHaveLength(0);
    expect(page.parts.list.querySelectorAll('.record-assistant .record-replay')).toHaveLength(4);
    expect(page.parts.list.querySelector('time').dateTime).toBe('2025-12-31T15:59:00.000Z');
  });

  it('keeps the latest 50 user rounds and says that earlier ones were left out', async () => {
    const session = await client.createSession();
    server.setFlags({ moderation: true }); // user messages without replies
    for (let i = 0; i < 60; i += 1) await sendAt(client, session.id, `2026-03-10T00:${String(i).padStart(2, '0')}:00Z`, `m${i}`);
    server.setFlags({ moderation: false });
    for (let i = 60; i < 70; i += 1) await sendAt(client, session.id, `2026-03-10T00:59:${i - 10}Z`, `m${i}`);
    vi.setSystemTime(NOW);

    const { page } = await openedPage(session);
    const table = rows(page);
    expect(table.slice(0, 3)).toEqual([
      ['records-truncated', '更早的对话已省略 · 仅显示最近 50 轮'],
      ['record-day', '今天'],
      ['record-message record-user', '你|08:20|m20'],
    ]);
    expect(table).toHaveLength(62);
    expect(page.parts.meta.textContent).toBe('最近 50 轮 · 60 条');
  });

  it('shows the empty timeline with its own text', async () => {
    const session = await sessionWith([]);
    const { page } = await openedPage(session);
    expect(page.parts.list.querySelector('.records-empty h2').textContent).toBe('还没有聊天记录');
    expect(page.parts.list.querySelector('.records-empty p').textContent).toBe('在聊天窗口和 Nuvel 说点什么吧。');
    expect(page.parts.meta.textContent).toBe('最近 50 轮 · 0 条');
  });
});

describe('when the page loads', () => {
  it('loads on each "records-open" for this window, once per context while a load runs', async () => {
    const session = await sessionWith([['2026-03-10T00:10:00Z', '第一句']]);
    const bridge = new FakeBridge({ label: 'records' });
    window.__NUVEL_BRIDGE__ = bridge;
    const storage = memoryStorage();
    signIn(storage, session);
    const { page, invoke } = makePage(server, { storage, clock });
    const loadsStarted = () => invoke.mock.calls.filter(([cmd]) => cmd === 'plugin:secrets:get').length;
    await page.connect(listenOwn);
    expect(timelineRequests()).toHaveLength(0); // nothing before the window is opened

    bridge.emit('records-open', null, 'settings');
    expect(page.loading).toBe(false);
    window.dispatchEvent(new Event('focus'));
    bridge.emit('records-open', null, 'records');
    expect(page.parts.shell.classList.contains('enter')).toBe(true);
    const skeleton = () =>
      [...page.parts.list.querySelectorAll('.record-skeleton')].map((b) => [b.className.split(' ')[1], b.style.getPropertyValue('--w'), b.children.length]);
    expect(skeleton()).toEqual([
      ['record-skeleton-left', '46%', 2],
      ['record-skeleton-right', '30%', 1],
      ['record-skeleton-left', '58%', 3],
      ['record-skeleton-right', '36%', 1],
      ['record-skeleton-left', '42%', 2],
    ]);
    await settle(page);
    expect(loadsStarted()).toBe(1);
    expect(timelineRequests()).toHaveLength(1);
    expect(rows(page).filter(([kind]) => kind.includes('record-user'))).toHaveLength(1);

    await sendAt(client, session.id, '2026-03-10T00:20:00Z', '第二句');
    bridge.emit('records-open', null, null);
    expect(skeleton()).toEqual([]); // the shown records stay while loading
    await settle(page);
    expect(timelineRequests()).toHaveLength(2);
    expect(page.parts.meta.textContent).toBe('最近 50 轮 · 4 条');

    // Nothing new: the same entries stay, a manual refresh says so for a while.
    const first = page.parts.list.querySelector('.record-message');
    page.parts.refresh.click();
    expect(page.parts.refresh.disabled).toBe(true);
    await settle(page);
    expect(page.parts.refresh.disabled).toBe(false);
    expect(page.parts.list.querySelector('.record-message')).toBe(first);
    expect(page.parts.status.textContent).toBe('已是最新');
    expect(page.parts.status.classList.contains('show')).toBe(true);
    clock.advance(4199);
    expect(page.parts.status.classList.contains('show')).toBe(true);
    clock.advance(1);
    expect(page.parts.status.classList.contains('show')).toBe(false);

    // Switching generated images off renders again.
    storage.setItem('nuvel_pet_settings_v1', JSON.stringify({ showGeneratedImages: false }));
    bridge.emit('records-open', null, 'records');
    await settle(page);
    expect(page.parts.list.querySelector('.record-message')).not.toBe(first);
  });

  it('reloads on focus at most every 30 s, and on storage changes of the keys it reads', async () => {
    const session = await sessionWith([['2026-03-10T00:10:00Z', '你好']]);
    const storage = memoryStorage();
    signIn(storage, session);
    const { page } = makePage(server, { storage, clock });
    await page.connect();
    const focus = async () => {
      window.dispatchEvent(new Event('focus'));
      await settle(page);
    };
    await focus();
    clock.advance(29999);
    await focus();
    expect(timelineRequests()).toHaveLength(1);
    clock.advance(1);
    await focus();
    expect(timelineRequests()).toHaveLength(2);

    window.dispatchEvent(new StorageEvent('storage', { key: 'nuvel_pet_settings_v1' }));
    expect(page.loading).toBe(false);

    // Signing out in the chat window.
    storage.removeItem(TOKEN_KEY);
    window.dispatchEvent(new StorageEvent('storage', { key: TOKEN_KEY }));
    await settle(page);
    expect(page.parts.list.querySelector('.records-empty h2').textContent).toBe('尚未连接 Misskey');
    expect(page.parts.title.textContent).toBe('');

    // Signing in again shows the same records again.
    signIn(storage, session);
    window.dispatchEvent(new StorageEvent('storage', { key: sessionRecordKey(USER.id) }));
    await settle(page);
    expect(rows(page).filter(([kind]) => kind.includes('record-message'))).toHaveLength(2);
  });

  it('drops an older load when the context changes, silently', async () => {
    const first = await sessionWith([['2026-03-10T00:10:00Z', '第一个会话']]);
    const second = await sessionWith([['2026-03-10T00:20:00Z', '第二个会话']]);
    const storage = memoryStorage();
    signIn(storage, first);
    const { page } = makePage(server, { storage, clock });
    server.addFault({ path: '/agents/messages/timeline', action: 'stall' });
    const stalled = page.load('open');
    await until(() => timelineRequests().length === 1, 'the stalled request');
    signIn(storage, second);
    await page.load('auto');
    await stalled;
    await settle(page);
    expect(rows(page).find(([kind]) => kind.includes('record-user'))[1]).toBe('你|08:20|第二个会话');
    expect(page.parts.status.classList.contains('show')).toBe(false);
  });
});

describe('reading position', () => {
  it('holds the bottom after opening, and keeps the reader where they were on an automatic reload', async () => {
    const session = await sessionWith([['2026-03-10T00:10:00Z', '一']]);
    const storage = memoryStorage();
    signIn(storage, session);
    const { page } = makePage(server, { storage, clock });
    const { list, toBottom } = page.parts;
    const geometry = { scrollHeight: 1000, clientHeight: 400 };
    for (const name of Object.keys(geometry)) Object.defineProperty(list, name, { get: () => geometry[name] });
    Object.defineProperty(list, 'scrollTop', { value: 0, writable: true });

    await page.load('open');
    await settle(page);
    clock.frame();
    expect(list.scrollTop).toBe(1000);
    list.dispatchEvent(new Event('wheel'));
    list.scrollTop = 100;
    list.dispatchEvent(new Event('scroll'));
    expect(toBottom.classList.contains('show')).toBe(true);

    await sendAt(client, session.id, '2026-03-10T00:20:00Z', '二');
    geometry.scrollHeight = 1300;
    await page.load('auto');
    await settle(page);
    clock.frame();
    expect([list.scrollTop, rows(page).length]).toEqual([100, 5]);

    await page.load('open'); // nothing new, yet opened: back to the bottom
    await settle(page);
    clock.frame();
    expect(list.scrollTop).toBe(1300);
    expect(toBottom.classList.contains('show')).toBe(false);
  });
});

describe('not connected and failures', () => {
  const notConnected = ['尚未连接 Misskey', '请先在聊天窗口完成授权。'];
  const noSession = ['尚未选择会话', '回到聊天窗口选择一个会话后，这里会显示记录。'];
  it.each([
    ['no token marker', (s) => s.removeItem(TOKEN_KEY), {}, notConnected],
    ['an empty secret store', () => {}, { invoke: nativeSide(null) }, notConnected],
    ['no chosen session', (s) => s.removeItem(sessionRecordKey(USER.id)), {}, noSession],
    ['a session record without an id', (s) => s.setItem(sessionRecordKey(USER.id), '{"name":"x"}'), {}, noSession],
    [
      'unreadable storage',
      (s) => {
        s.getItem = () => {
          throw new Error('denied');
        };
      },
      {},
      notConnected,
    ],
    ['an expired token', () => server.setFlags({ invalidToken: true }), {}, ['记录读取失败', '连接已失效，请重新授权。']],
    [
      'a session the account lost',
      (s) => s.setItem(sessionRecordKey(USER.id), '{"id":"a1nosuchsession0"}'),
      {},
      ['记录读取失败', '会话不存在或已不属于当前账号，请重新选择会话。'],
    ],
    [
      'a failing timeline',
      () => server.addFault({ path: '/agents/messages/timeline', status: 502, text: 'bad gateway' }),
      {},
      ['记录读取失败', '请求失败（502）。'],
    ],
  ])('%s', async (_, arrange, options, [heading, text]) => {
    const session = await sessionWith([['2026-03-10T00:10:00Z', '你好']]);
    const storage = memoryStorage();
    signIn(storage, session);
    arrange(storage);
    const { page, invoke } = makePage(server, { storage, clock, ...options });
    await page.load('open');
    expect(page.parts.list.querySelector('.records-empty h2').textContent).toBe(heading);
    expect(page.parts.list.querySelector('.records-empty p').textContent).toBe(text);
    expect(page.parts.refresh.disabled).toBe(false);
    page.parts.list.querySelector('.records-open-chat').click();
    expect(invoke).toHaveBeenCalledWith('show_chat', {});
  });

  it.each([
    ['an expired token', 'expired', '连接已失效，请重新授权。'],
    ['a token without the chat permission', 'narrow', '当前授权没有聊天或网盘的权限，请重新授权。'],
  ])('with %s, "打开聊天窗口" opens the chat on its connect screen', async (_, token, text) => {
    server.addToken('narrow', ['read:account']);
    const session = await sessionWith([['2026-03-10T00:10:00Z', '你好']]);
    const storage = memoryStorage();
    signIn(storage, session);
    const { page, invoke } = makePage(server, { storage, clock, invoke: nativeSide(token) });
    await page.load('open');
    expect(page.parts.list.querySelector('.records-empty p').textContent).toBe(text);
    page.parts.list.querySelector('.records-open-chat').click();
    expect(JSON.parse(storage.getItem(CONTROL_REQUEST_KEY))).toEqual({ sessionId: session.id, action: 'sign-in', reason: text, at: clock.now() });
    expect(invoke).toHaveBeenCalledWith('show_chat', {});
  });

  it('keeps the shown records and tells a later failure in the toast', async () => {
    const session = await sessionWith([['2026-03-10T00:10:00Z', '你好']]);
    const { page } = await openedPage(session);
    server.addFault({ path: '/agents/messages/timeline', json: { error: { code: 'X', message: '维护中' } }, status: 400 });
    await page.load('manual');
    expect(rows(page).filter(([kind]) => kind.includes('record-message'))).toHaveLength(2);
    expect(page.parts.status.textContent).toBe('服务器拒绝了请求：维护中');
    expect(page.parts.status.dataset.kind).toBe('error');
    clock.advance(4200);
    expect(page.parts.status.classList.contains('show')).toBe(false);
  });
});

describe('around a target message', () => {
  async function navigateTo(session, targetId, extra = {}) {
    const storage = memoryStorage();
    signIn(storage, session);
    const request = { sessionId: session.id, action: 'navigate', messageId: targetId, at: NOW - 1000, ...extra };
    storage.setItem(CONTROL_REQUEST_KEY, JSON.stringify(request));
    const made = makePage(server, { storage, clock });
    await made.page.load('open');
    await settle(made.page);
    return made;
  }

  it('shows the messages around the target, centred and focused, then the latest again', async () => {
    const sends = Array.from({ length: 30 }, (_, i) => [`2026-03-10T00:${String(i).padStart(2, '0')}:00Z`, `第${i}句`]);
    const session = await sessionWith(sends);
    const all = await client.timeline(session.id, 100);
    server.log.length = 0;
    const target = all.find((m) => m.content === '第10句');
    const { page, storage } = await navigateTo(session, target.id);

    expect(page.parts.meta.textContent).toBe('上下文定位');
    const shown = page.parts.list.querySelectorAll('.record-message');
    expect(shown).toHaveLength(41); // the target, 20 before it and 20 after it
    const marked = page.parts.list.querySelector('.record-target');
    expect(marked.querySelector('.message-text').textContent.trim()).toBe('第10句');
    expect(marked.tabIndex).toBe(-1);
    expect(storage.getItem(CONTROL_REQUEST_KEY)).toBeNull();
    expect(document.activeElement).not.toBe(marked);
    clock.frame();
    expect(document.activeElement).toBe(marked);

    await page.load('open');
    await settle(page);
    expect(page.parts.meta.textContent).toBe('最近 50 轮 · 60 条');
    expect(page.parts.list.querySelector('.record-target')).toBeNull();
  });

  it('keeps the messages it was opened at when the focus comes after the opening', async () => {
    const session = await sessionWith(Array.from({ length: 6 }, (_, i) => [`2026-03-10T00:0${i}:00Z`, `第${i}句`]));
    const target = (await client.timeline(session.id, 100)).find((m) => m.content === '第2句');
    server.log.length = 0;
    const bridge = new FakeBridge({ label: 'records' });
    window.__NUVEL_BRIDGE__ = bridge;
    const storage = memoryStorage();
    signIn(storage, session);
    storage.setItem(CONTROL_REQUEST_KEY, JSON.stringify({ sessionId: session.id, action: 'navigate', messageId: target.id, at: NOW - 1000 }));
    const { page } = makePage(server, { storage, clock });
    await page.connect(listenOwn);
    const marked = () => page.parts.list.querySelector('.record-target .message-text')?.textContent.trim() ?? null;

    bridge.emit('records-open', null, 'records');
    await settle(page);
    expect(marked()).toBe('第2句');
    window.dispatchEvent(new Event('focus'));
    await settle(page);
    expect(marked()).toBe('第2句');

    clock.advance(30000);
    window.dispatchEvent(new Event('focus'));
    await settle(page);
    expect(marked()).toBeNull();
    expect(page.parts.meta.textContent).toBe('最近 50 轮 · 12 条');
  });

  const divider = { id: 'a1target00000002', role: 'system', content: 'summary', createdAt: '2026-03-10T00:05:00.000Z' };
  const around = [
    { id: 'a1target00000001', role: 'user', content: '之前', createdAt: '2026-03-10T00:04:00.000Z' },
    divider,
    { id: 'a1target00000003', role: 'system', content: '另一个分界', createdAt: '2026-03-10T00:06:00.000Z' },
    { id: 'a1target00000004', role: 'assistant', content: '之后', createdAt: '2026-03-10T00:07:00.000Z' },
  ];
  it.each([
    ['a context divider', divider.id, { divider: true }, '从这里开始新的上下文', ''],
    ['a system message', divider.id, {}, 'summary', ''],
    ['a target that is gone', 'a1target00000009', {}, null, '目标消息已删除或不在可见记录中。'],
  ])('navigating to %s', async (_, targetId, extra, targetText, toast) => {
    const session = await sessionWith([]);
    server.addFault({ path: '/agents/messages/timeline', json: around.slice(2) });
    server.addFault({ path: '/agents/messages/timeline', json: around.slice(0, 2) });
    const { page } = await navigateTo(session, targetId, extra);
    const requests = timelineRequests().map((entry) => entry.body);
    expect(requests).toEqual([
      { i: expect.any(String), sessionId: session.id, sinceId: targetId, limit: 20 },
      { i: expect.any(String), sessionId: session.id, untilId: around[2].id, limit: 21 },
    ]);
    const marked = page.parts.list.querySelector('.record-target');
    expect(marked?.querySelector('.message-text').textContent ?? null).toBe(targetText);
    expect(page.parts.list.querySelectorAll('.record-system')).toHaveLength(targetText === null ? 0 : 1);
    expect(page.parts.status.textContent).toBe(toast);
  });

  it.each([
    ['another session', { sessionId: 'a1othersession00' }],
    ['an old request', { at: NOW - 300001 }],
  ])('ignores a navigation request for %s', async (_, extra) => {
    const session = await sessionWith([['2026-03-10T00:10:00Z', '你好']]);
    const { page } = await navigateTo(session, 'a1target00000001', extra);
    expect(page.parts.meta.textContent).toBe('最近 50 轮 · 2 条');
  });
});

describe('replay', () => {
  it('leaves a replay request for the chat view and shows the chat window', async () => {
    const session = await sessionWith([['2026-03-10T00:10:00Z', '你好']]);
    const { page, storage, invoke } = await openedPage(session);
    const reply = (await client.timeline(session.id)).find((m) => m.role === 'assistant');
    const button = page.parts.list.querySelector('.record-assistant .record-replay');
    clock.time = NOW + 5000;
    button.click();
    expect(button.disabled).toBe(true);
    expect(button.classList.contains('busy')).toBe(true);
    await until(() => !button.disabled, 'the replay');
    expect(readControlRequest(storage, clock.now())).toEqual({ sessionId: session.id, messageId: reply.id, action: 'replay', at: NOW + 5000 });
    expect(invoke).toHaveBeenCalledWith('show_chat', {});
    expect([button.textContent, button.classList.contains('done'), button.classList.contains('busy')]).toEqual(['已播放', true, false]);
    clock.advance(1599);
    expect(button.textContent).toBe('已播放');
    clock.advance(1);
    expect([button.textContent, button.classList.contains('done')]).toEqual(['重新播放', false]);
  });

  it('loads the chat page ahead as the pointer comes onto a button that shows the chat', async () => {
    const session = await sessionWith([['2026-03-10T00:10:00Z', '你好']]);
    const { page, invoke } = await openedPage(session);
    const loadsAhead = () => invoke.mock.calls.filter(([cmd]) => cmd === 'load_chat_ahead').length;
    const over = (element) => element.dispatchEvent(new Event('pointerover', { bubbles: true }));
    over(page.parts.list.querySelector('.record-user .message-text'));
    over(page.parts.list.querySelector('.record-assistant'));
    expect(loadsAhead()).toBe(0);
    over(page.parts.list.querySelector('.record-assistant .record-replay'));
    expect(loadsAhead()).toBe(1);

    page.showEmpty('还没有聊天记录', '在聊天窗口和 Nuvel 说点什么吧。');
    over(page.parts.list.querySelector('.records-open-chat'));
    expect(loadsAhead()).toBe(2);
  });

  it('says so when the chat window cannot be shown', async () => {
    const session = await sessionWith([['2026-03-10T00:10:00Z', '你好']]);
    const invoke = vi.fn(async (cmd, args) => {
      if (cmd === 'show_chat') throw 'chat 窗口未预创建';
      return nativeSide()(cmd, args);
    });
    const { page } = await openedPage(session, { invoke });
    const button = page.parts.list.querySelector('.record-replay');
    button.click();
    await until(() => !button.disabled, 'the replay');
    expect(button.textContent).toBe('重新播放');
    expect(page.parts.status.textContent).toBe('重新播放失败，请重试。');
    expect(page.parts.status.dataset.kind).toBe('error');
  });
});
