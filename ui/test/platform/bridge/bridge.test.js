import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../../../src/platform/bridge/core.js';
import { emit, emitTo, listen, listenOwn } from '../../../src/platform/bridge/event.js';
import { BRIDGE_UNAVAILABLE } from '../../../src/platform/bridge/transport.js';
import { check } from '../../../src/platform/bridge/updater.js';
import { currentWindow } from '../../../src/platform/bridge/window.js';
import { FakeBridge } from '../fakeBridge.js';

let bridge;

beforeEach(() => {
  bridge = new FakeBridge({ label: 'pet' });
  globalThis.__NUVEL_BRIDGE__ = bridge;
});

afterEach(() => {
  delete globalThis.__NUVEL_BRIDGE__;
  vi.restoreAllMocks();
});

describe('invoke', () => {
  it('sends the command with its arguments and resolves with the result', async () => {
    bridge.handlers.chat_layout = () => ({ zoom: 1, width: 420 });
    await expect(invoke('chat_layout', { a: 1 })).resolves.toEqual({ zoom: 1, width: 420 });
    expect(bridge.sent).toEqual([{ kind: 'invoke', id: 1, cmd: 'chat_layout', args: { a: 1 } }]);
  });

  it('sends an empty object when no arguments are given and answers null for no value', async () => {
    bridge.handlers.hide_chat = () => undefined;
    await expect(invoke('hide_chat')).resolves.toBeNull();
    expect(bridge.sent[0].args).toEqual({});
  });

  it.each(['settings 窗口未预创建', 'pet 窗口不存在', '系统找不到指定的文件。 (os error 2)'])(
    'rejects with the native error text unchanged: %s',
    async (text) => {
      bridge.handlers.show_settings = () => {
        throw text;
      };
      await expect(invoke('show_settings')).rejects.toBe(text);
    },
  );

  it('keeps concurrent calls apart when answers come out of order', async () => {
    let releaseSlow;
    bridge.handlers.slow = () => new Promise((resolve) => (releaseSlow = resolve));
    bridge.handlers.fast = () => 'fast';
    const slow = invoke('slow');
    await expect(invoke('fast')).resolves.toBe('fast');
    releaseSlow('slow');
    await expect(slow).resolves.toBe('slow');
  });

  it.each([[null], [[1, 2]], ['text']])('rejects arguments that are not an object (%j) without sending', async (args) => {
    await expect(invoke('open_url', args)).rejects.toMatch(/must be an object/);
    expect(bridge.sent).toEqual([]);
  });

  it('rejects cleanly when the page has no bridge', async () => {
    delete globalThis.__NUVEL_BRIDGE__;
    await expect(invoke('open_url', { url: 'https://example.org' })).rejects.toBe(BRIDGE_UNAVAILABLE);
    await expect(listen('chat-state', () => {})).rejects.toBe(BRIDGE_UNAVAILABLE);
  });

  it('ignores answers to calls it never made and unreadable messages', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.handlers.ping = () => 'pong';
    const pong = invoke('ping');
    bridge.deliver({ kind: 'answer', id: 99, ok: true, value: 1 });
    bridge.receive('{not json');
    await expect(pong).resolves.toBe('pong');
    expect(errors).toHaveBeenCalledTimes(1);
  });
});

describe('events', () => {
  it('delivers events for all windows and for this window to listen handlers', async () => {
    const seen = [];
    await listen('chat-state', (e) => seen.push(e));
    bridge.emit('chat-state', { busy: false, open: true, typing: false });
    bridge.emit('chat-state', { busy: true, open: true, typing: false }, 'pet');
    bridge.emit('chat-cue', { expression: 'happy' });
    expect(seen).toEqual([
      { event: 'chat-state', payload: { busy: false, open: true, typing: false }, target: null },
      { event: 'chat-state', payload: { busy: true, open: true, typing: false }, target: 'pet' },
    ]);
  });

  it('own-window listeners skip events addressed to another window', async () => {
    const seen = [];
    await listenOwn('tray-action', (e) => seen.push(e.target));
    bridge.emit('tray-action', { action: 'toggle' }, 'pet');
    bridge.emit('tray-action', { action: 'toggle' }, 'settings');
    bridge.emit('tray-action', { action: 'toggle' });
    expect(seen).toEqual(['pet', null]);
  });

  it('stops delivering after unlisten, also to a handler listening twice', async () => {
    const handler = vi.fn();
    const first = await listen('global-mouse', handler);
    await listen('global-mouse', handler);
    bridge.emit('global-mouse', { x: 1, y: 2 });
    first();
    bridge.emit('global-mouse', { x: 3, y: 4 });
    expect(handler).toHaveBeenCalledTimes(3);
  });

  it('a failing handler does not keep the others from the event', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const later = vi.fn();
    await listen('settings-changed', () => {
      throw new Error('boom');
    });
    await listen('settings-changed', later);
    bridge.emit('settings-changed', { scale: 1 });
    expect(later).toHaveBeenCalledOnce();
  });

  it('emits to all windows and to one window through the framework commands', async () => {
    bridge.handlers['fw:event:emit'] = () => null;
    bridge.handlers['fw:event:emit_to'] = () => null;
    await emit('pet-mood', { mood: 'happy' });
    await emitTo('pet', 'settings-changed', { scale: 0.5 });
    expect(bridge.sent.map(({ cmd, args }) => [cmd, args])).toEqual([
      ['fw:event:emit', { event: 'pet-mood', payload: { mood: 'happy' } }],
      ['fw:event:emit_to', { target: 'pet', event: 'settings-changed', payload: { scale: 0.5 } }],
    ]);
  });
});

describe('events sent before the page listens', () => {
  it('keeps those addressed to this window, in order, for the first listener of each event', async () => {
    bridge.emit('records-open', null, 'pet');
    bridge.emit('settings-open', { target: 'about' }, 'pet');
    bridge.emit('records-open', { again: true }, 'pet');
    bridge.emit('records-open', null, 'settings');
    bridge.emit('records-open', null);
    const seen = [];
    // Listeners added by the same code hear them alike.
    await Promise.all([listenOwn('records-open', (e) => seen.push(e.payload)), listen('records-open', (e) => seen.push(['second listener', e.payload]))]);
    await Promise.resolve();
    expect(seen).toEqual([null, ['second listener', null], { again: true }, ['second listener', { again: true }]]);
    const opened = [];
    await listen('settings-open', (e) => opened.push(e.payload));
    await Promise.resolve();
    expect(opened).toEqual([{ target: 'about' }]);
  });

  it('keeps nothing once the page has listened for the event, and only the latest few', async () => {
    const stop = await listen('tray-action', () => {});
    stop();
    bridge.emit('tray-action', { action: 'toggle' }, 'pet');
    for (let i = 0; i < 40; i++) bridge.emit('fw:window:moved', { x: i, y: 0 }, 'pet');
    const actions = vi.fn();
    await listen('tray-action', actions);
    const moves = [];
    await listen('fw:window:moved', (e) => moves.push(e.payload.x));
    await Promise.resolve();
    expect(actions).not.toHaveBeenCalled();
    expect(moves).toEqual(Array.from({ length: 16 }, (_, i) => 24 + i));
  });
});

describe('current window', () => {
  it.each([
    ['outerPosition', [], 'fw:window:outer_position', {}],
    ['innerSize', [], 'fw:window:inner_size', {}],
    ['outerSize', [], 'fw:window:outer_size', {}],
    ['scaleFactor', [], 'fw:window:scale_factor', {}],
    ['currentMonitor', [], 'fw:window:current_monitor', {}],
    ['primaryMonitor', [], 'fw:window:primary_monitor', {}],
    ['setPosition', [10.4, -20.6], 'fw:window:set_position', { x: 10, y: -21 }],
    ['setAlwaysOnTop', [false], 'fw:window:set_always_on_top', { value: false }],
    ['hide', [], 'fw:window:hide', {}],
  ])('%s invokes %s', async (method, args, cmd, sent) => {
    bridge.handlers[cmd] = () => 'answer';
    await expect(currentWindow()[method](...args)).resolves.toBe('answer');
    expect(bridge.calls(cmd)).toEqual([sent]);
  });

  it('passes the refusal of a window command through', async () => {
    bridge.label = 'chat';
    bridge.handlers['fw:window:hide'] = () => {
      throw 'fw:window:hide not allowed for window chat';
    };
    await expect(currentWindow().hide()).rejects.toBe('fw:window:hide not allowed for window chat');
  });

  it('reports moves and scale changes of this window only', async () => {
    const moves = [];
    const scales = [];
    await currentWindow().onMoved((p) => moves.push(p));
    await currentWindow().onScaleChanged((p) => scales.push(p.scaleFactor));
    bridge.emit('fw:window:moved', { x: 5, y: 6 }, 'pet');
    bridge.emit('fw:window:moved', { x: 7, y: 8 }, 'chat');
    bridge.emit('fw:window:scale-changed', { scaleFactor: 1.5, size: { width: 768, height: 1152 } }, 'pet');
    expect(moves).toEqual([{ x: 5, y: 6 }]);
    expect(scales).toEqual([1.5]);
  });
});

describe('updater', () => {
  it('answers null when nothing is offered', async () => {
    bridge.handlers['plugin:updater:check'] = () => null;
    await expect(check()).resolves.toBeNull();
  });

  it('downloads and installs with progress from its own channel only', async () => {
    bridge.label = 'update';
    bridge.handlers['plugin:updater:check'] = () => ({ rid: 4, version: '0.3.0', currentVersion: '0.2.0' });
    bridge.handlers['plugin:updater:download_and_install'] = ({ channel }) => {
      bridge.emit('plugin:updater:progress', { channel, event: 'Started', data: { contentLength: 10 } }, 'update');
      bridge.emit('plugin:updater:progress', { channel: channel + 100, event: 'Progress', data: { chunkLength: 9 } }, 'update');
      bridge.emit('plugin:updater:progress', { channel, event: 'Progress', data: { chunkLength: 4 } }, 'update');
      bridge.emit('plugin:updater:progress', { channel, event: 'Finished' }, 'update');
      return null;
    };
    const update = await check();
    expect(update.version).toBe('0.3.0');
    const events = [];
    await update.downloadAndInstall((e) => events.push(e));
    expect(events).toEqual([{ event: 'Started', data: { contentLength: 10 } }, { event: 'Progress', data: { chunkLength: 4 } }, { event: 'Finished' }]);
    expect(bridge.calls('plugin:updater:download_and_install')[0].rid).toBe(4);
    bridge.emit('plugin:updater:progress', { channel: 1, event: 'Finished' }, 'update');
    expect(events).toHaveLength(3);
  });

  it('rejects with the facility error text', async () => {
    bridge.handlers['plugin:updater:check'] = () => ({ rid: 1, version: '0.3.0' });
    bridge.handlers['plugin:updater:download_and_install'] = () => {
      throw 'signature verification failed';
    };
    const update = await check();
    await expect(update.downloadAndInstall()).rejects.toBe('signature verification failed');
  });
});
