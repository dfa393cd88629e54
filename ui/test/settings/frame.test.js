// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { MISSKEY_ORIGIN } from '../../src/misskey/origin.js';
import { AgentControlFrame } from '../../src/settings/AgentControlFrame.js';
import { CONTROL_APPEARANCE } from '../../src/settings/controlProtocol.js';
import { manualTimers } from '../support/clock.js';
import { settle } from '../support/settle.js';
import { messageFrom, pageWindow } from './fakes.js';

const type = (name) => `misskey:agent-control:${name}`;

// A path, not a URL: under jsdom the URL class is not the one node:fs takes.
const THEME = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../../src/theme/theme.css'), 'utf8');
const themeToken = (name) => THEME.match(new RegExp(`${name}:\\s*([^;]+);`))[1].trim();

function makeFrame({ token = 'tok-1', sessionId = 's1', panel = 'model' } = {}) {
  document.body.innerHTML = '<div class="control-body"></div>';
  const body = document.querySelector('.control-body');
  const win = pageWindow();
  const timers = manualTimers();
  const events = [];
  const account = { token };
  const frame = new AgentControlFrame(
    body,
    sessionId,
    panel,
    async () => account.token,
    (name, message) => events.push([name, message]),
    { window: win, ...timers },
  );
  const hosted = frame.iframe.contentWindow;
  const posted = [];
  hosted.postMessage = vi.fn((message, origin) => posted.push([message, origin]));
  const send = (data, { origin = MISSKEY_ORIGIN, source = hosted } = {}) => win.dispatchEvent(messageFrom(source, origin, data));
  return { frame, body, win, timers, events, account, posted, send, hosted };
}

beforeEach(() => {
  document.body.innerHTML = '';
});

describe('the iframe', () => {
  test('loads the hosted page of the session and panel', () => {
    const { frame, body } = makeFrame({ sessionId: 'a/b c', panel: 'worldbook' });
    const { iframe } = frame;
    expect([iframe.parentElement, iframe.className, iframe.title, iframe.referrerPolicy, iframe.src]).toEqual([
      body,
      'agent-control-frame',
      'Nuvel · 世界书',
      'origin',
      `${MISSKEY_ORIGIN}/agents/embed/a%2Fb%20c/worldbook`,
    ]);
  });

  test('is sandboxed to scripts, its own storage and forms', () => {
    const { iframe } = makeFrame({ sessionId: 's', panel: 'rules' }).frame;
    expect(iframe.getAttribute('sandbox').split(' ').sort()).toEqual(['allow-forms', 'allow-same-origin', 'allow-scripts']);
  });
});

describe('received messages', () => {
  test.each([
    ['another origin', { origin: 'https://evil.example' }],
    ['the origin with a path', { origin: `${MISSKEY_ORIGIN}/` }],
    ['an opaque origin', { origin: 'null' }],
    ['the settings window itself', { source: 'page' }],
    ['another iframe', { source: 'other' }],
    ['no source', { source: null }],
  ])('from %s are ignored', (_, { origin, source }) => {
    const context = makeFrame();
    const other = document.createElement('iframe');
    document.body.append(other);
    const sources = { page: window, other: other.contentWindow, null: null };
    context.send({ type: type('authenticated') }, { origin, source: source === undefined ? undefined : sources[source] });
    context.send({ type: type('ready') }, { origin, source: source === undefined ? undefined : sources[source] });
    expect([context.events, context.frame.authenticated, context.frame.iframe.classList.contains('ready'), context.posted]).toEqual([[], false, false, []]);
  });

  test.each([
    ['not an object', 'misskey:agent-control:authenticated'],
    ['null', null],
    ['a type that is no text', { type: 7 }],
    ['another protocol', { type: 'misskey:other:authenticated' }],
  ])('whose data is %s are ignored', (_, data) => {
    const { send, events, frame } = makeFrame();
    send(data);
    expect([events, frame.authenticated]).toEqual([[], false]);
  });

  test('ready with a token: the token and the theme go to the Misskey origin only, then the drawer hears of it', async () => {
    const { send, posted, events } = makeFrame();
    send({ type: type('ready') });
    await settle();
    expect(posted).toEqual([
      [
        {
          type: type('configure'),
          token: 'tok-1',
          appearance: CONTROL_APPEARANCE,
        },
        MISSKEY_ORIGIN,
      ],
    ]);
    expect(events.map(([name]) => name)).toEqual(['ready']);
  });

  test("the theme sent is the program's own dark theme", () => {
    const { colorScheme, accent, background, panel, foreground, muted, radius } = CONTROL_APPEARANCE;
    expect([colorScheme, accent, background, panel, foreground, muted, radius]).toEqual([
      'dark',
      themeToken('--nv-accent'),
      themeToken('--nv-bg-0'),
      themeToken('--nv-bg-2'),
      themeToken('--nv-text-1'),
      themeToken('--nv-text-2'),
      themeToken('--nv-r-m'),
    ]);
  });

  test('ready without a token: a local authentication failure, nothing posted, the load timer keeps running', async () => {
    const { send, posted, events, timers, account } = makeFrame();
    account.token = '';
    send({ type: type('ready') });
    await settle();
    expect([posted, events, timers.active.size]).toEqual([[], [['error', { type: type('error'), code: 'AUTHENTICATION_FAILED' }]], 1]);
    timers.fire(20000);
    expect(events.at(-1)).toEqual(['error', { type: type('error'), code: 'LOAD_TIMEOUT' }]);
  });

  test('authenticated: the frame shows, the load timer stops and panels switch in place', () => {
    const { send, frame, timers, posted, events } = makeFrame();
    expect(frame.setPanel('rules')).toBe(false);
    send({ type: type('authenticated') });
    expect([frame.authenticated, frame.iframe.classList.contains('ready'), timers.active.size]).toEqual([true, true, 0]);
    expect(frame.setPanel('rules')).toBe(true);
    expect([frame.iframe.title, posted]).toEqual(['Nuvel · 规则', [[{ type: type('set-panel'), panel: 'rules' }, MISSKEY_ORIGIN]]]);
    send({ type: type('error'), code: 'BOOM' });
    expect([frame.authenticated, frame.setPanel('style'), events.map(([name]) => name)]).toEqual([false, false, ['authenticated', 'error']]);
  });

  test('a received error stops the load timer', () => {
    const { send, timers } = makeFrame();
    send({ type: type('error'), code: 'X' });
    expect(timers.active.size).toBe(0);
  });

  test('the load timer reports LOAD_TIMEOUT after 20000 ms', () => {
    const { timers, events } = makeFrame();
    expect([...timers.active.values()].map((t) => t.ms)).toEqual([20000]);
    timers.fire();
    expect(events).toEqual([['error', { type: type('error'), code: 'LOAD_TIMEOUT' }]]);
  });

  // The frame's document has loaded (an HTTP error page, the browser's network-error page or
  // the hosted page itself); only the hosted page says ready.
  const loaded = (frame) => frame.iframe.dispatchEvent(new Event('load'));

  test('a document that loads and stays silent is a failed load, reported long before the time-out', () => {
    const { frame, timers, events } = makeFrame();
    loaded(frame);
    expect([...timers.active.values()].map((t) => t.ms).sort((a, b) => a - b)).toEqual([1500, 20000]);
    timers.fire(1500);
    expect(events).toEqual([['error', { type: type('error'), code: 'LOAD_FAILED' }]]);
    expect(timers.active.size).toBe(0);
  });

  test.each([
    ['said ready before its load event', (send) => send({ type: type('ready') }), 'before'],
    ['says ready after its load event', (send) => send({ type: type('ready') }), 'after'],
    ['reports an error of its own', (send) => send({ type: type('error'), code: 'X' }), 'after'],
  ])('a hosted page that %s is not taken for a failed load', async (_, act, when) => {
    const { frame, send, timers, events } = makeFrame();
    if (when === 'before') act(send);
    loaded(frame);
    if (when === 'after') act(send);
    await settle();
    timers.fire(1500);
    expect(events.map(([, message]) => message.code)).not.toContain('LOAD_FAILED');
  });

  test('setToken posts update-token to the Misskey origin', () => {
    const { frame, posted } = makeFrame();
    frame.setToken('tok-2');
    expect(posted).toEqual([[{ type: type('update-token'), token: 'tok-2' }, MISSKEY_ORIGIN]]);
  });
});

describe('destroy', () => {
  test('removes the iframe, stops the timer and ignores everything afterwards', async () => {
    const { frame, send, events, posted, timers, body } = makeFrame();
    send({ type: type('ready') });
    frame.destroy();
    await settle();
    send({ type: type('authenticated') });
    frame.setToken('tok-2');
    expect([body.children.length, timers.active.size, events, posted, frame.setPanel('draw')]).toEqual([0, 0, [], [], false]);
  });
});
