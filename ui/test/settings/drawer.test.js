// @vitest-environment jsdom
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { CONTROL_REQUEST_KEY, MISSKEY_ORIGIN, USER_KEY, sessionRecordKey } from '../../src/misskey/origin.js';
import { settle } from '../support/settle.js';
import { memoryStorage } from '../support/storage.js';
import { buildPage, buttonOf, cardOf, installDialog, messageFrom, storedJson } from './fakes.js';

const NOW = 1700000000000;
const USER = { id: 'u1', username: 'alice', name: '爱丽丝' };
const SESSION = { id: 's1', name: '午后闲聊', characterId: 'c1', characterName: '奴薇' };
const type = (name) => `misskey:agent-control:${name}`;

const signedIn = (session = SESSION) => memoryStorage({ [USER_KEY]: JSON.stringify(USER), [sessionRecordKey('u1')]: JSON.stringify(session) });
const dialog = () => document.querySelector('dialog.agent-control-drawer');
const status = () => dialog().querySelector('.control-status');
const retry = () => dialog().querySelector('.control-retry');
const iframe = () => dialog().querySelector('iframe');
const navButton = (panel) => dialog().querySelector(`nav button[data-panel="${panel}"]`);
const opener = () => buttonOf(cardOf('聊天'), '配置当前会话');

/** The page with the drawer opened on the hosted page, whose window records what it is posted. */
async function openDrawer(options = {}) {
  const page = buildPage({ storage: signedIn(), token: 'tok-1', ...options });
  await settle();
  opener().click();
  await settle();
  return withHostedPage(page);
}

function withHostedPage(page) {
  const posted = [];
  const hosted = iframe().contentWindow;
  hosted.postMessage = (message, origin) => posted.push([message, origin]);
  const send = (name, members = {}) => page.win.dispatchEvent(messageFrom(hosted, MISSKEY_ORIGIN, { type: type(name), ...members }));
  // A press in the hosted page: the browser's activation, and the focus moves into its frame.
  const pressInFrame = () => {
    iframe().focus();
    page.win.navigator.userActivation.activate();
  };
  return { ...page, posted, send, hosted, pressInFrame };
}

const okResponse = (body) => new Response(JSON.stringify(body), { status: 200, headers: { 'content-type': 'application/json' } });

beforeEach(() => installDialog());

describe('the opener', () => {
  test.each([
    ['no token', '', signedIn()],
    ['no session', 'tok-1', memoryStorage({ [USER_KEY]: JSON.stringify(USER) })],
  ])('is disabled with an explanation: %s', async (_, token, storage) => {
    buildPage({ storage, token });
    await settle();
    expect([opener().disabled, opener().title]).toEqual([true, '请先在聊天中连接账号并选择会话']);
  });

  test('signing in from the chat window enables it through the storage event', async () => {
    const page = buildPage({ storage: memoryStorage({ [USER_KEY]: JSON.stringify(USER) }) });
    await settle();
    page.account.token = 'tok-1';
    page.storage.setItem(sessionRecordKey('u1'), JSON.stringify(SESSION));
    page.win.dispatchEvent(new Event('storage'));
    await settle();
    expect([opener().disabled, opener().hasAttribute('title')]).toEqual([false, false]);
  });
});

describe('opening', () => {
  test('shows the dialog with the session name and the loading frame of the first panel', async () => {
    await openDrawer();
    expect(dialog().open).toBe(true);
    expect(dialog().querySelector('.control-session').textContent).toBe('午后闲聊');
    expect([status().className, status().textContent, retry().hidden]).toEqual(['control-status loading', '正在连接配置页', true]);
    expect(iframe().src).toBe(`${MISSKEY_ORIGIN}/agents/embed/s1/model`);
    expect([...dialog().querySelectorAll('nav button')].map((b) => [b.textContent, b.getAttribute('aria-pressed')])).toEqual([
      ['模型', 'true'],
      ['生图', 'false'],
      ['主动消息', 'false'],
      ['记忆', 'false'],
      ['世界书', 'false'],
      ['规则', 'false'],
      ['对话风格', 'false'],
      ['会话', 'false'],
    ]);
  });

  test('signs the hosted page in; authenticated clears the status', async () => {
    const { send, posted } = await openDrawer();
    send('ready');
    await settle();
    expect(posted.map(([m, origin]) => [m.type, m.token, origin])).toEqual([[type('configure'), 'tok-1', MISSKEY_ORIGIN]]);
    send('authenticated');
    expect([status().textContent, status().className, retry().hidden]).toEqual(['', 'control-status', true]);
  });

  test.each([
    ['AUTHENTICATION_FAILED', '连接已失效，请回聊天重新授权。'],
    ['LOAD_TIMEOUT', '配置页未能加载，请确认 Misskey 已启动并支持托管控制台。'],
    ['SOMETHING_ELSE', '配置页未能加载，请确认 Misskey 已启动并支持托管控制台。'],
  ])('an error %s shows its text and the retry button', async (code, text) => {
    const { send } = await openDrawer();
    send('error', { code });
    expect([status().textContent, status().className, retry().hidden]).toEqual([text, 'control-status error', false]);
  });

  test('a silent hosted page times out; retry builds a new frame; a late authenticated still clears the error', async () => {
    const page = await openDrawer();
    page.timers.fire(20000);
    expect(status().textContent).toBe('配置页未能加载，请确认 Misskey 已启动并支持托管控制台。');
    const first = iframe();
    retry().click();
    expect([iframe() !== first, first.isConnected, status().textContent]).toEqual([true, false, '正在连接配置页']);
    page.timers.fire(20000);
    const again = withHostedPage(page);
    again.send('authenticated');
    expect([status().textContent, retry().hidden]).toEqual(['', true]);
  });

  test('messages from another origin or another window change nothing', async () => {
    const page = await openDrawer();
    page.win.dispatchEvent(messageFrom(page.hosted, 'https://evil.example', { type: type('close-requested'), reason: 'session-deleted' }));
    page.win.dispatchEvent(messageFrom(window, MISSKEY_ORIGIN, { type: type('close-requested'), reason: 'session-deleted' }));
    page.timers.fire(160);
    expect([dialog().open, page.storage.getItem(sessionRecordKey('u1')) !== null]).toEqual([true, true]);
  });
});

describe('panels', () => {
  test('before authentication a panel reloads the frame on it; after it, set-panel keeps the frame', async () => {
    const page = await openDrawer();
    navButton('memory').click();
    expect([iframe().src, navButton('memory').getAttribute('aria-pressed'), navButton('model').getAttribute('aria-pressed')]).toEqual([
      `${MISSKEY_ORIGIN}/agents/embed/s1/memory`,
      'true',
      'false',
    ]);
    const hosted = withHostedPage(page);
    hosted.send('authenticated');
    const frame = iframe();
    navButton('style').click();
    expect([iframe(), hosted.posted.map(([m]) => m), navButton('style').getAttribute('aria-pressed')]).toEqual([
      frame,
      [{ type: type('set-panel'), panel: 'style' }],
      'true',
    ]);
  });

  test('the current panel survives closing', async () => {
    const page = await openDrawer({ reducedMotion: true });
    navButton('draw').click();
    dialog().querySelector('.control-close').click();
    expect(dialog().open).toBe(false);
    opener().click();
    await settle();
    expect(iframe().src).toBe(`${MISSKEY_ORIGIN}/agents/embed/s1/draw`);
    expect(page.timers.active.size).toBe(1);
  });
});

describe('keeping up with the chat window', () => {
  test('a changed token is forwarded as update-token without reloading', async () => {
    const page = await openDrawer();
    const frame = iframe();
    page.account.token = 'tok-2';
    page.win.dispatchEvent(new Event('storage'));
    await settle();
    expect([iframe(), page.posted]).toEqual([frame, [[{ type: type('update-token'), token: 'tok-2' }, MISSKEY_ORIGIN]]]);
  });

  test.each([
    ['another session', (page) => page.storage.setItem(sessionRecordKey('u1'), JSON.stringify({ ...SESSION, id: 's2' }))],
    ['signed out', (page) => (page.account.token = '')],
    ['another user', (page) => page.storage.setItem(USER_KEY, JSON.stringify({ ...USER, id: 'u2' }))],
  ])('%s closes the drawer', async (_, change) => {
    const page = await openDrawer();
    change(page);
    page.win.dispatchEvent(new Event('focus'));
    await settle();
    expect(dialog().classList.contains('closing')).toBe(true);
    page.timers.fire(160);
    expect([dialog().open, dialog().classList.contains('closing'), dialog().querySelector('iframe')]).toEqual([false, false, null]);
  });
});

describe('notifications from the hosted page', () => {
  test.each([
    ['/agents/sessions/update', true],
    ['/agents/worldbook/import-context', true],
    ['/agents/sessions/set-status', true],
    ['/agents/sessions/show', false],
    ['/agents/sessions/xupdate', false],
    ['update', false],
    [42, false],
  ])('api-success %j refreshes the session: %s', async (endpoint, refreshes) => {
    const fetchImpl = vi.fn(async () => okResponse({ id: 's1', name: '新名字' }));
    const page = await openDrawer({ fetchImpl });
    page.send('api-success', { endpoint });
    await settle();
    expect(fetchImpl.mock.calls.map(([url, init]) => [url, JSON.parse(init.body)])).toEqual(
      refreshes ? [[`${MISSKEY_ORIGIN}/api/agents/sessions/show`, { i: 'tok-1', sessionId: 's1' }]] : [],
    );
    expect(dialog().querySelector('.control-session').textContent).toBe(refreshes ? '新名字' : '午后闲聊');
    expect(storedJson(page.storage, sessionRecordKey('u1'))).toEqual(
      refreshes ? { id: 's1', name: '新名字', characterId: 'c1', characterName: '奴薇' } : SESSION,
    );
    expect(page.storage.getItem(CONTROL_REQUEST_KEY)).toBe(refreshes ? JSON.stringify({ action: 'refresh', sessionId: 's1', at: NOW }) : null);
    if (refreshes) expect(cardOf('聊天').querySelectorAll('.row .sub')[2].textContent).toBe('新名字');
  });

  test('a nameless answer names the session "Nuvel"; a failed refresh says so', async () => {
    const answers = [okResponse({ id: 's1', name: '' }), new Response('{"error":{"code":"X"}}', { status: 500 })];
    const page = await openDrawer({ fetchImpl: vi.fn(async () => answers.shift()) });
    page.send('api-success', { endpoint: '/agents/sessions/update' });
    await settle();
    expect(storedJson(page.storage, sessionRecordKey('u1')).name).toBe('Nuvel');
    page.send('api-success', { endpoint: '/agents/sessions/update' });
    await settle();
    expect([status().textContent, status().className]).toEqual(['配置已保存，但会话信息刷新失败。', 'control-status error']);
  });

  test('only the newest refresh writes, and none after closing', async () => {
    const pending = [];
    const fetchImpl = vi.fn(() => new Promise((resolve) => pending.push(resolve)));
    const page = await openDrawer({ fetchImpl, reducedMotion: true });
    page.send('api-success', { endpoint: '/agents/sessions/update' });
    page.send('api-success', { endpoint: '/agents/sessions/add' });
    await settle();
    pending[1](okResponse({ name: '第二次' }));
    await settle();
    pending[0](okResponse({ name: '第一次' }));
    await settle();
    expect(storedJson(page.storage, sessionRecordKey('u1')).name).toBe('第二次');
    page.send('api-success', { endpoint: '/agents/sessions/update' });
    await settle();
    dialog().querySelector('.control-close').click();
    pending[2](okResponse({ name: '关闭后' }));
    await settle();
    expect(storedJson(page.storage, sessionRecordKey('u1')).name).toBe('第二次');
  });

  test.each([
    ['/notes/9abc', `${MISSKEY_ORIGIN}/notes/9abc`],
    ['https://example.com/a?b=1', 'https://example.com/a?b=1'],
    ['javascript:alert(1)', null],
    ['file:///C:/Windows/system32/calc.exe', null],
    ['http://[bad', null],
    [null, null],
  ])('open-url %j opens %s', async (url, opened) => {
    const page = await openDrawer();
    page.pressInFrame();
    page.send('open-url', { url });
    expect(page.platform.openUrl.mock.calls).toEqual(opened ? [[opened]] : []);
  });

  test.each([
    ['navigate-message', false],
    ['navigate-context-divider', true],
  ])('%s leaves a navigate request and opens the records window', async (name, divider) => {
    const page = await openDrawer();
    page.pressInFrame();
    page.send(name, { messageId: 'm7' });
    await settle();
    expect(storedJson(page.storage, CONTROL_REQUEST_KEY)).toEqual({ action: 'navigate', sessionId: 's1', at: NOW, messageId: 'm7', divider });
    expect(page.invoke.mock.calls.filter(([cmd]) => cmd === 'show_records')).toHaveLength(1);
  });

  test('a records window that cannot open is reported', async () => {
    const invoke = vi.fn(async (cmd) => (cmd === 'show_records' ? Promise.reject('records 窗口未预创建') : null));
    const page = await openDrawer({ invoke });
    page.pressInFrame();
    page.send('navigate-message', { messageId: 'm7' });
    await settle();
    expect(status().textContent).toBe('无法打开聊天记录。');
  });

  test('close-requested for a deleted session removes the record, leaves a "deleted" request and closes', async () => {
    const page = await openDrawer();
    page.send('close-requested', { reason: 'session-deleted' });
    page.timers.fire(160);
    await settle();
    expect([dialog().open, page.storage.getItem(sessionRecordKey('u1')), storedJson(page.storage, CONTROL_REQUEST_KEY)]).toEqual([
      false,
      null,
      { action: 'deleted', sessionId: 's1', at: NOW },
    ]);
    expect([cardOf('聊天').querySelectorAll('.row .sub')[2].textContent, opener().disabled]).toEqual(['未选择', true]);
  });

  test('close-requested for any other reason only closes', async () => {
    const page = await openDrawer();
    page.send('close-requested', { reason: 'done' });
    page.timers.fire(160);
    await settle();
    expect([dialog().open, storedJson(page.storage, sessionRecordKey('u1')), page.storage.getItem(CONTROL_REQUEST_KEY)]).toEqual([false, SESSION, null]);
  });
});

describe('the hosted page cannot flood the desktop', () => {
  // The page with its own clock, which the hostile page's timer moves.
  async function openHostile() {
    const clock = { time: NOW };
    const warnings = [];
    const page = await openDrawer({ now: () => clock.time, log: { warn: (line) => warnings.push(line), log() {}, error() {} } });
    const records = () => page.invoke.mock.calls.filter(([cmd]) => cmd === 'show_records').length;
    // The hosted page's timer: `count` messages `everyMs` apart.
    const every = (everyMs, count, name, members) => {
      for (let i = 0; i < count; i += 1) {
        if (i) clock.time += everyMs;
        page.send(name, members);
      }
    };
    return { ...page, clock, warnings, records, every };
  }

  test.each([
    ['open-url', { url: '/notes/1' }],
    ['navigate-message', { messageId: 'm1' }],
    ['navigate-context-divider', { messageId: 'm1' }],
  ])('%s from a timer without a press in the frame does nothing, with one log line', async (name, members) => {
    const page = await openHostile();
    page.every(200, 15, name, members);
    await settle();
    expect([page.platform.openUrl.mock.calls.length, page.records(), page.storage.getItem(CONTROL_REQUEST_KEY)]).toEqual([0, 0, null]);
    expect(page.warnings).toEqual([`[settings] hosted page's ${name} dropped: no user action in its frame (more drops unlogged until one runs)`]);
  });

  test('a press in the frame counts when the focus stays on a button of the settings page, as WebKit leaves it, once the page saw it leave', async () => {
    const page = await openHostile();
    const nav = navButton('memory');
    nav.focus();
    nav.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    page.send('open-url', { url: '/notes/1' });
    page.win.dispatchEvent(new Event('blur'));
    page.win.navigator.userActivation.activate();
    page.send('open-url', { url: '/notes/2' });
    expect(page.platform.openUrl.mock.calls).toEqual([[`${MISSKEY_ORIGIN}/notes/2`]]);
  });

  test('a press in the settings page itself does not count: the focus is not in the frame', async () => {
    const page = await openHostile();
    navButton('memory').focus();
    page.win.navigator.userActivation.activate();
    page.send('open-url', { url: '/notes/1' });
    expect(page.platform.openUrl).not.toHaveBeenCalled();
  });

  test('after one press, a burst opens at most one link a second while the activation lasts', async () => {
    const page = await openHostile();
    page.pressInFrame();
    page.every(100, 100, 'open-url', { url: '/notes/1' });
    // Sent over 9.9 s; the activation ends after 5 s.
    expect(page.platform.openUrl.mock.calls.length).toBe(5);
    expect(page.warnings).toHaveLength(5);
  });

  test('links and the records window share a budget of five a minute, however often the user presses', async () => {
    const page = await openHostile();
    const act = (name, members) => {
      page.clock.time += 2000;
      page.pressInFrame();
      page.send(name, members);
    };
    for (let i = 0; i < 4; i += 1) act('open-url', { url: `/notes/${i}` });
    act('navigate-message', { messageId: 'm1' });
    act('open-url', { url: '/notes/late' });
    act('navigate-message', { messageId: 'm2' });
    await settle();
    expect([page.platform.openUrl.mock.calls.length, page.records()]).toEqual([4, 1]);
    page.clock.time += 60000;
    act('open-url', { url: '/notes/next-minute' });
    expect(page.platform.openUrl.mock.calls.at(-1)).toEqual([`${MISSKEY_ORIGIN}/notes/next-minute`]);
  });
});

describe('closing', () => {
  test('Escape closes with the animation; the focus returns to the opener', async () => {
    const page = await openDrawer();
    const cancel = new Event('cancel', { cancelable: true });
    dialog().dispatchEvent(cancel);
    expect([cancel.defaultPrevented, dialog().open, dialog().classList.contains('closing')]).toEqual([true, true, true]);
    dialog().dispatchEvent(new Event('cancel', { cancelable: true }));
    page.timers.fire(160);
    expect([dialog().open, document.activeElement]).toEqual([false, opener()]);
  });

  test('with reduced motion it closes at once; a frame message after closing is ignored', async () => {
    const page = await openDrawer({ reducedMotion: true });
    dialog().querySelector('.control-close').click();
    expect(dialog().open).toBe(false);
    page.send('close-requested', { reason: 'session-deleted' });
    expect(page.storage.getItem(sessionRecordKey('u1'))).not.toBeNull();
  });

  test('leaving the page destroys the frame', async () => {
    const page = await openDrawer();
    page.win.dispatchEvent(new Event('pagehide'));
    page.send('authenticated');
    expect([iframe(), page.timers.active.size]).toEqual([null, 0]);
  });

  test('reopening while closing cancels the close', async () => {
    const page = await openDrawer();
    dialog().querySelector('.control-close').click();
    opener().click();
    await settle();
    page.timers.fire(160);
    expect([dialog().open, dialog().classList.contains('closing'), iframe() !== null]).toEqual([true, false, true]);
  });
});

describe('the page loading again after its web process ended', () => {
  // The next document of the same page: its own session storage, the same local storage.
  async function reloaded(before) {
    const page = buildPage({ storage: before.storage, sessionStorage: before.sessionStorage, token: 'tok-1' });
    await settle();
    return page;
  }
  const pressed = () => [...dialog().querySelectorAll('nav button[aria-pressed="true"]')].map((b) => b.dataset.panel);

  test('a frame on screen when its process went: the drawer opens again with its load error and the retry, no frame', async () => {
    const before = await openDrawer();
    navButton('memory').click();
    await reloaded(before);
    expect([dialog().open, status().textContent, status().className, retry().hidden, iframe(), pressed()]).toEqual([
      true,
      '配置页未能加载，请确认 Misskey 已启动并支持托管控制台。',
      'control-status error',
      false,
      null,
      ['memory'],
    ]);
    expect(dialog().querySelector('.control-session').textContent).toBe('午后闲聊');
    retry().click();
    expect([iframe().src, status().textContent]).toEqual([`${MISSKEY_ORIGIN}/agents/embed/s1/memory`, '正在连接配置页']);
  });

  test.each([
    ['the page unloaded', (page) => page.win.dispatchEvent(new Event('pagehide'))],
    ['the drawer was closed', () => dialog().querySelector('.control-close').click()],
    [
      'the window was hidden',
      () => {
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
        document.dispatchEvent(new Event('visibilitychange'));
      },
    ],
  ])('no frame is counted lost when %s; the panel is kept', async (_, end) => {
    const before = await openDrawer({ reducedMotion: true });
    navButton('rules').click();
    end(before);
    delete document.visibilityState;
    await reloaded(before);
    expect(dialog().open).toBe(false);
    opener().click();
    await settle();
    expect(iframe().src).toBe(`${MISSKEY_ORIGIN}/agents/embed/s1/rules`);
  });

  test('a lost frame of a session no longer chosen opens nothing', async () => {
    const before = await openDrawer();
    before.storage.setItem(sessionRecordKey('u1'), JSON.stringify({ ...SESSION, id: 's2' }));
    await reloaded(before);
    expect(dialog().open).toBe(false);
  });

  test('an opening asked for while the context is read wins', async () => {
    const before = await openDrawer();
    buildPage({ storage: before.storage, sessionStorage: before.sessionStorage, token: 'tok-1' });
    opener().click();
    await settle();
    expect([iframe()?.src, status().textContent]).toEqual([`${MISSKEY_ORIGIN}/agents/embed/s1/model`, '正在连接配置页']);
  });
});
