// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { UpdatePage, isUpdatePayload } from '../../src/update/UpdatePage.js';
import { FakeBridge } from '../platform/fakeBridge.js';
import { settle } from '../support/settle.js';

const RESULT = { updateAvailable: true, mandatory: false, current: '0.2.0', latest: '0.3.0' };

let bridge;
let log;

// The page against the fake native side, through the real bridge modules.
async function startPage({ stored = null, handlers = {} } = {}) {
  bridge.handlers = {
    current_update_payload: () => stored,
    'fw:window:hide': () => null,
    ...handlers,
  };
  const page = new UpdatePage({ root: document.getElementById('app'), console: log, dialogOptions: { openUrl: vi.fn() } });
  await page.start();
  await settle();
  return page;
}

const app = () => document.getElementById('app');
const titles = () => [...app().querySelectorAll('.update-dialog h1')].map((h) => h.textContent);
const buttonByText = (text) => [...app().querySelectorAll('button')].find((b) => b.textContent === text);

// The page loads the bridge modules on first use; loading them here keeps that out of each test's settling.
beforeAll(async () => {
  await Promise.all([
    import('../../src/platform/bridge/event.js'),
    import('../../src/platform/bridge/core.js'),
    import('../../src/platform/bridge/window.js'),
    import('../../src/platform/bridge/updater.js'),
  ]);
});

beforeEach(() => {
  document.body.innerHTML = '<div id="app"></div>';
  bridge = new FakeBridge({ label: 'update' });
  globalThis.__NUVEL_BRIDGE__ = bridge;
  log = { error: vi.fn() };
});

afterEach(() => {
  delete globalThis.__NUVEL_BRIDGE__;
});

describe('isUpdatePayload', () => {
  it.each([
    [RESULT, true],
    [{ latest: '1', current: '0' }, true],
    [null, false],
    [42, false],
    ['0.3.0', false],
    [[1, 2], false],
    [{ latest: '1' }, false],
    [{ latest: 1, current: '0' }, false],
  ])('%j: %s', (payload, expected) => {
    expect(isUpdatePayload(payload)).toBe(expected);
  });
});

describe('start', () => {
  it('without a stored payload stays empty until "update-open" arrives', async () => {
    await startPage();
    expect(bridge.calls('current_update_payload')).toEqual([{}]);
    expect(app().childElementCount).toBe(0);
    bridge.emit('update-open', RESULT, 'update');
    expect(titles()).toEqual(['发现新版本 v0.3.0']);
    expect(log.error).not.toHaveBeenCalled();
  });

  it('shows the stored payload', async () => {
    await startPage({ stored: { ...RESULT, mandatory: true, notes: '- 一项' } });
    expect(titles()).toEqual(['发现新版本 v0.3.0']);
    expect(app().querySelector('.update-mandatory')).not.toBeNull();
    expect(app().querySelector('.update-notes li').textContent).toBe('一项');
  });

  it.each([[42], [[RESULT]], ['0.3.0'], [{ latest: '0.3.0' }], [{ latest: '0.3.0', current: 2 }]])(
    'ignores a payload that is not an update result (%j), stored or sent',
    async (payload) => {
      await startPage({ stored: payload });
      bridge.emit('update-open', payload, 'update');
      expect(app().childElementCount).toBe(0);
      bridge.emit('update-open', RESULT, 'update');
      bridge.emit('update-open', payload, 'update');
      expect(titles()).toEqual(['发现新版本 v0.3.0']);
    },
  );

  it('reads only the known members of their right types', async () => {
    await startPage({ stored: { ...RESULT, mandatory: 'yes', notes: 7, releasePage: 5, extra: '<b>' } });
    expect(app().querySelector('.update-mandatory')).toBeNull();
    expect(app().querySelector('.update-notes').textContent).toBe('优化与问题修复。');
    expect(buttonByText('稍后')).toBeDefined();
  });

  it('"update-open" during the start-up question leaves one dialog, the later one', async () => {
    let answer;
    bridge.handlers = { current_update_payload: () => new Promise((resolve) => (answer = resolve)) };
    const page = new UpdatePage({ root: app(), console: log });
    const started = page.start();
    await settle();
    bridge.emit('update-open', { ...RESULT, latest: '0.3.1' }, 'update');
    expect(titles()).toEqual(['发现新版本 v0.3.1']);
    answer({ ...RESULT, latest: '0.3.2' });
    await started;
    expect(titles()).toEqual(['发现新版本 v0.3.2']);
    bridge.emit('update-open', { ...RESULT, latest: '0.4.0' }, 'update');
    expect(titles()).toEqual(['发现新版本 v0.4.0']);
  });

  it('hears "update-open" only when sent to this window or to all', async () => {
    await startPage();
    bridge.emit('update-open', RESULT, 'settings');
    expect(app().childElementCount).toBe(0);
    bridge.emit('update-open', RESULT, null);
    expect(titles()).toHaveLength(1);
  });

  it('logs a failed start-up', async () => {
    await startPage({ handlers: { current_update_payload: () => Promise.reject('boom') } });
    expect(log.error.mock.calls).toEqual([['[update] window init failed', 'boom']]);
    expect(app().childElementCount).toBe(0);
  });
});

describe('closing', () => {
  it.each(['稍后', '跳过此版本'])('%s empties the page and hides the window', async (text) => {
    await startPage({ stored: RESULT });
    buttonByText(text).click();
    await settle();
    expect(app().childElementCount).toBe(0);
    expect(bridge.calls('fw:window:hide')).toHaveLength(1);
  });

  it('a window that cannot be hidden is left as it is, without an error', async () => {
    await startPage({ stored: RESULT, handlers: { 'fw:window:hide': () => Promise.reject('fw:window:hide not allowed') } });
    buttonByText('稍后').click();
    await settle();
    expect(app().childElementCount).toBe(0);
    expect(log.error).not.toHaveBeenCalled();
  });
});

describe('installing through the update facility', () => {
  // The native download: progress events on the page's channel, then the answer.
  function facility({ offer = { rid: 7, version: '0.3.0' }, events, failWith } = {}) {
    const labels = [];
    return {
      labels,
      handlers: {
        'plugin:updater:check': () => offer,
        'plugin:updater:download_and_install': ({ rid, channel }) => {
          expect(rid).toBe(offer.rid);
          bridge.emit('plugin:updater:progress', { channel: channel + 1, event: 'Started', data: { contentLength: 1 } }, 'update');
          for (const [event, data] of events) {
            bridge.emit('plugin:updater:progress', { channel, event, ...(data ? { data } : {}) }, 'update');
            labels.push(app().querySelector('.update-progress span').textContent);
          }
          if (failWith) throw failWith;
          return null;
        },
      },
    };
  }

  it('shows the download by its progress events, then the installer starting', async () => {
    const native = facility({
      events: [['Started', { contentLength: 400 }], ['Progress', { chunkLength: 100 }], ['Progress', { chunkLength: 300 }], ['Finished']],
    });
    await startPage({ stored: RESULT, handlers: native.handlers });
    buttonByText('立即更新').click();
    await settle();
    expect(native.labels).toEqual(['0%', '25%', '100%', '正在启动安装程序…']);
    expect(app().querySelector('.update-progress span').textContent).toBe('正在启动安装程序…');
    expect(app().querySelector('.update-primary').disabled).toBe(true);
    expect(bridge.calls('fw:window:hide')).toHaveLength(0);
  });

  it.each([
    ['nothing offered', { offer: null, events: [] }, '更新失败：服务端未提供当前平台的更新包'],
    ['a bad signature', { events: [['Started', {}], ['Finished']], failWith: 'signature verification failed' }, '更新失败：安装包校验未通过，可能下载不完整'],
  ])('%s ends in the error box with a retry', async (_name, setup, line) => {
    const native = facility(setup);
    await startPage({ stored: { ...RESULT, releasePage: 'https://example.org/r' }, handlers: native.handlers });
    buttonByText('立即更新').click();
    await settle();
    expect(app().querySelector('.update-error p').textContent).toBe(line);
    expect(buttonByText('重试')).toBeDefined();
    expect(buttonByText('改为手动下载')).toBeDefined();
  });
});

describe('a build that cannot install updates', () => {
  it.each([
    [false, ['改为手动下载', '稍后', '跳过此版本']],
    [true, ['立即更新', '稍后', '跳过此版本']],
  ])('installable %s decides what the dialog offers', async (installable, buttons) => {
    await startPage({
      stored: { ...RESULT, releasePage: 'https://example.org/r' },
      handlers: { 'plugin:updater:installable': () => installable },
    });
    const shown = [...app().querySelectorAll('.update-buttons button')].filter((b) => !b.hidden).map((b) => b.textContent);
    expect(shown).toEqual(buttons);
    expect(app().querySelector('.update-manual-only') !== null).toBe(!installable);
  });
});
