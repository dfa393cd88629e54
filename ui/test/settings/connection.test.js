// @vitest-environment jsdom
import { beforeEach, describe, expect, test } from 'vitest';
import { USER_KEY, sessionRecordKey } from '../../src/misskey/origin.js';
import { settle } from '../support/settle.js';
import { memoryStorage } from '../support/storage.js';
import { buildPage, cardOf, installDialog } from './fakes.js';

const USER = { id: 'u1', username: 'alice', name: '爱丽丝' };
const SESSION = { id: 's1', name: '午后闲聊', characterId: 'c1', characterName: 'Nuvel' };

function rows() {
  const subs = [...cardOf('聊天').querySelectorAll('.row .sub')].slice(1);
  return subs.map((s) => s.textContent);
}

beforeEach(() => installDialog());

describe('connection rows', () => {
  test.each([
    [
      'signed in with a session',
      'tok',
      { [USER_KEY]: JSON.stringify(USER), [sessionRecordKey('u1')]: JSON.stringify(SESSION) },
      ['已连接：爱丽丝', '午后闲聊'],
    ],
    ['no display name', 'tok', { [USER_KEY]: JSON.stringify({ ...USER, name: null }) }, ['已连接：alice', '未选择']],
    ['a user without any name', 'tok', { [USER_KEY]: JSON.stringify({ id: 'u1', username: '', name: null }) }, ['未连接（在聊天窗口中授权）', '未选择']],
    ['no token', '', { [USER_KEY]: JSON.stringify(USER) }, ['未连接（在聊天窗口中授权）', '—']],
    ['an unreadable user', 'tok', { [USER_KEY]: '{nope' }, ['未连接（在聊天窗口中授权）', '未选择']],
    ['no user: the "current" session', 'tok', { [sessionRecordKey('')]: JSON.stringify(SESSION) }, ['未连接（在聊天窗口中授权）', '午后闲聊']],
  ])('%s', async (_, token, entries, expected) => {
    buildPage({ storage: memoryStorage(entries), token });
    await settle();
    expect(rows()).toEqual(expected);
  });

  test('storage events and focus re-read them', async () => {
    const page = buildPage();
    await settle();
    expect(rows()).toEqual(['未连接（在聊天窗口中授权）', '—']);
    page.account.token = 'tok';
    page.storage.setItem(USER_KEY, JSON.stringify(USER));
    page.win.dispatchEvent(new Event('storage'));
    await settle();
    expect(rows()).toEqual(['已连接：爱丽丝', '未选择']);
    page.storage.setItem(sessionRecordKey('u1'), JSON.stringify(SESSION));
    page.win.dispatchEvent(new Event('focus'));
    await settle();
    expect(rows()).toEqual(['已连接：爱丽丝', '午后闲聊']);
  });
});

describe('routing', () => {
  const signedIn = () => memoryStorage({ [USER_KEY]: JSON.stringify(USER), [sessionRecordKey('u1')]: JSON.stringify(SESSION) });
  const drawer = () => document.querySelector('dialog.agent-control-drawer');

  test.each([
    ['about', 'bottom'],
    ['main', 'top'],
    ['elsewhere', 'top'],
    [undefined, 'top'],
  ])('"settings-open" with target %s replays the entrance and scrolls to the %s', (target, where) => {
    const page = buildPage();
    const scrolls = [];
    page.app.scrollTo = (options) => scrolls.push(options);
    Object.defineProperty(page.app, 'scrollHeight', { value: 900 });
    page.events.deliver('settings-open', target === undefined ? {} : { target });
    expect([page.app.classList.contains('enter'), scrolls]).toEqual([true, []]);
    page.runFrames();
    expect(scrolls).toEqual([{ top: where === 'bottom' ? 900 : 0, behavior: 'smooth' }]);
  });

  test('"session-control" opens the drawer; "main" closes it again', async () => {
    const page = buildPage({ storage: signedIn(), token: 'tok' });
    page.app.scrollTo = () => {};
    page.events.deliver('settings-open', { target: 'session-control' });
    page.runFrames();
    await settle();
    expect(drawer().open).toBe(true);
    page.events.deliver('settings-open', { target: 'main' });
    expect(drawer().classList.contains('closing')).toBe(true);
    page.timers.fire(160);
    expect(drawer().open).toBe(false);
  });

  test('"main" right after "session-control" wins over the drawer opening on the next frame', async () => {
    const page = buildPage({ storage: signedIn(), token: 'tok' });
    page.app.scrollTo = () => {};
    page.events.deliver('settings-open', { target: 'session-control' });
    page.events.deliver('settings-open', { target: 'main' });
    page.runFrames();
    await settle();
    expect(drawer().open).toBe(false);
  });

  test('"main" while the drawer waits for the token wins over the opening', async () => {
    const page = buildPage({ storage: signedIn() });
    page.app.scrollTo = () => {};
    let release;
    page.account.token = new Promise((resolve) => {
      release = resolve;
    });
    page.events.deliver('settings-open', { target: 'session-control' });
    page.runFrames();
    await settle();
    page.events.deliver('settings-open', { target: 'main' });
    page.runFrames();
    release('tok');
    await settle();
    expect(drawer().open).toBe(false);
  });

  test('a hash at start and a hash change route too', async () => {
    const page = buildPage({ storage: signedIn(), token: 'tok', hash: '#session-control' });
    page.runFrames();
    await settle();
    expect(drawer().open).toBe(true);
    const scrolls = [];
    page.app.scrollTo = (options) => scrolls.push(options.top);
    page.win.location.hash = '#main';
    page.win.dispatchEvent(new Event('hashchange'));
    page.runFrames();
    expect(scrolls).toEqual([0]);
  });
});
