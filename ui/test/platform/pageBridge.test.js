import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeBridge } from './fakeBridge.js';

// Each test starts from a page that has loaded none of the framework's modules yet.
const MODULES = { commands: '../../src/platform/bridge/core.js', events: '../../src/platform/bridge/event.js', windows: '../../src/platform/bridge/window.js' };
let loads;

async function freshBridge() {
  return import('../../src/platform/pageBridge.js');
}

beforeEach(() => {
  vi.resetModules();
  loads = { commands: 0, events: 0, windows: 0 };
  for (const [name, path] of Object.entries(MODULES)) {
    vi.doMock(path, async (importOriginal) => {
      loads[name] += 1;
      return importOriginal();
    });
  }
});

afterEach(() => {
  for (const path of Object.values(MODULES)) vi.doUnmock(path);
  delete globalThis.__NUVEL_BRIDGE__;
});

describe('the page bridge', () => {
  it('loads a framework module on its first use only, once, and sends in the order called', async () => {
    const bridge = new FakeBridge({ label: 'chat', handlers: { ping: () => 'pong', 'fw:event:emit_to': () => null, 'fw:window:scale_factor': () => 2 } });
    globalThis.__NUVEL_BRIDGE__ = bridge;
    const page = await freshBridge();
    expect(loads).toEqual({ commands: 0, events: 0, windows: 0 });

    await expect(Promise.all([page.invoke('ping'), page.invoke('ping', { a: 1 })])).resolves.toEqual(['pong', 'pong']);
    expect(loads).toEqual({ commands: 1, events: 0, windows: 0 });
    expect(bridge.calls('ping')).toEqual([{}, { a: 1 }]);

    await page.emitTo('pet', 'chat-cue', { express: 'happy' });
    await page.emitTo('pet', 'chat-cancel');
    expect(bridge.calls('fw:event:emit_to')).toEqual([
      { target: 'pet', event: 'chat-cue', payload: { express: 'happy' } },
      { target: 'pet', event: 'chat-cancel', payload: null },
    ]);
    const win = await page.currentWindow();
    await expect(win.scaleFactor()).resolves.toBe(2);
    expect(win.label).toBe('chat');
    expect(loads).toEqual({ commands: 1, events: 1, windows: 1 });
  });

  it('a listener registered before the event module has loaded hears what is sent to this window, and only that', async () => {
    const bridge = new FakeBridge({ label: 'pet' });
    globalThis.__NUVEL_BRIDGE__ = bridge;
    const page = await freshBridge();
    const heard = [];
    const registered = page.listenOwn('tray-action', (message) => heard.push(message.payload));
    // Sent while the module is still on its way.
    bridge.emit('tray-action', 'cycle-size', 'pet');
    bridge.emit('tray-action', 'for-chat', 'chat');
    const unlisten = await registered;
    bridge.emit('tray-action', 'reset-position');
    expect(heard).toEqual(['cycle-size', 'reset-position']);

    unlisten();
    bridge.emit('tray-action', 'after');
    expect(heard).toEqual(['cycle-size', 'reset-position']);
  });

  it('without a bridge rejects every call as the framework modules do', async () => {
    const page = await freshBridge();
    const { BRIDGE_UNAVAILABLE } = await import('../../src/platform/bridge/transport.js');
    await expect(page.invoke('ping')).rejects.toBe(BRIDGE_UNAVAILABLE);
    await expect(page.listenOwn('tray-action', () => {})).rejects.toBe(BRIDGE_UNAVAILABLE);
    await expect(page.emitTo('pet', 'chat-cue')).rejects.toBe(BRIDGE_UNAVAILABLE);
  });
});
