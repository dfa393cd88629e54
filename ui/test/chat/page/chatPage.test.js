// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { AuthStore } from '../../../src/auth/AuthStore.js';
import { ChatPage } from '../../../src/chat/page/ChatPage.js';
import { unconnectedProvider } from '../../../src/chat/page/unconnectedProvider.js';
import { FakeBridge } from '../../platform/fakeBridge.js';
import { FakeResizeObserver, Frames, Timers, flush, layOut } from './pageFakes.js';

// A view with the members the page uses; it builds the panel and composer like the real one.
class FakeView {
  constructor(model, auth, onOpen, storage, options) {
    Object.assign(this, { model, auth, onOpen, storage, options, isOpen: false, calls: [] });
    document.body.insertAdjacentHTML(
      'beforeend',
      '<div id="chat-ui"><div class="chat-shell"><section class="gal-panel"></section><form class="chat-composer"></form></div></div>',
    );
    layOut(document.querySelector('.gal-panel'), { left: 98, top: 120, width: 364, height: 170 }, { hidden: true });
    layOut(document.querySelector('.chat-composer'), { left: 90, top: 300, width: 380, height: 52 });
  }

  setOpen(open) {
    this.isOpen = open;
    this.calls.push(`setOpen ${open}`);
  }

  start() {
    this.calls.push('start');
  }

  playEnter() {
    this.calls.push('playEnter');
  }
}

let bridge;
let frames;
let timers;
let storage;
let log;

beforeAll(async () => {
  await Promise.all([
    import('../../../src/platform/bridge/core.js'),
    import('../../../src/platform/bridge/event.js'),
    import('../../../src/platform/bridge/window.js'),
  ]);
});

beforeEach(() => {
  document.body.className = '';
  document.body.removeAttribute('style');
  document.body.innerHTML = '';
  bridge = new FakeBridge({
    label: 'chat',
    handlers: {
      chat_layout: () => ({ zoom: 0.789, width: 380 }),
      send_chat_cue: () => null,
      update_hit_mask: () => null,
      'fw:event:emit_to': () => null,
      'fw:window:outer_position': () => ({ x: 640, y: 420 }),
      'fw:window:outer_size': () => ({ width: 560, height: 380 }),
      'fw:window:keep_page': () => null,
    },
  });
  globalThis.__NUVEL_BRIDGE__ = bridge;
  frames = new Frames();
  timers = new Timers();
  storage = { getItem: () => null, setItem: () => {}, removeItem: () => {} };
  log = { error: vi.fn() };
});

afterEach(() => {
  delete globalThis.__NUVEL_BRIDGE__;
});

async function startPage({ createView = (...args) => new FakeView(...args) } = {}) {
  const page = new ChatPage({
    window: { innerWidth: 560, innerHeight: 380 },
    document,
    storage,
    requestAnimationFrame: frames.raf,
    setInterval: timers.setInterval,
    ResizeObserver: FakeResizeObserver,
    createView,
    console: log,
  });
  await page.start();
  await flush();
  return page;
}

const body = () => document.body;
const zoom = () => body().style.getPropertyValue('--chat-zoom');
const width = () => body().style.getPropertyValue('--chat-width');

async function runFrames(count = 1) {
  for (let i = 0; i < count; i++) {
    frames.run();
    await flush();
  }
}

describe('start-up', () => {
  it('opens and starts the view over an unconnected model, then follows the layout', async () => {
    const page = await startPage();
    expect(body().classList.contains('chat-window')).toBe(true);
    const view = page.view;
    expect(view.model).toBe(page.model);
    expect(page.model.provider).toBe(unconnectedProvider);
    expect(page.model.persist).toBe(false);
    expect(view.auth).toBeInstanceOf(AuthStore);
    expect(view.auth.storage).toBe(storage);
    expect(view.storage).toBe(storage);
    expect(view.calls).toEqual(['setOpen true', 'start']);
    expect(bridge.calls('chat_layout')).toEqual([{}]);
    expect([zoom(), width()]).toEqual(['0.789', '380px']);
  });

  it('keeps its page from the start, and lets it go only while the view says it may', async () => {
    const page = await startPage();
    const kept = () => bridge.calls('fw:window:keep_page').map((args) => args.keep);
    expect(kept()).toEqual([true]);
    const { onSettle } = page.view.options;
    onSettle(true);
    onSettle(true);
    await flush();
    expect(kept()).toEqual([true, false]);
    onSettle(false);
    await flush();
    expect(kept()).toEqual([true, false, true]);
  });

  it('asks the pet to stop on a cancel and forwards cues', async () => {
    const page = await startPage();
    await page.model.send('你好');
    expect(page.model.error).toBe('请先连接 Misskey。');
    await flush();
    // Once for the stop before sending, once for the failure.
    const cancel = { target: 'pet', event: 'chat-cancel', payload: {} };
    expect(bridge.calls('fw:event:emit_to')).toEqual([cancel, cancel]);

    page.model.onCue({ expression: 'happy', action: 'wave' });
    await flush();
    expect(bridge.calls('send_chat_cue')).toEqual([{ cue: { expression: 'happy', action: 'wave' } }]);
  });

  it('runs without a view and without a layout', async () => {
    bridge.handlers.chat_layout = () => {
      throw 'chat_layout failed';
    };
    const page = await startPage({ createView: null });
    bridge.emit('chat-state', { busy: false, open: true, typing: false });
    await runFrames(2);
    expect(page.view).toBeNull();
    expect([zoom(), width()]).toEqual(['', '']);
    expect(body().classList.contains('chat-layout-init')).toBe(false);
    expect(log.error).not.toHaveBeenCalled();
  });

  it('keeps the page going when the view fails to build', async () => {
    const page = await startPage({
      createView: () => {
        throw new Error('broken');
      },
    });
    expect(page.view).toBeNull();
    expect(log.error).toHaveBeenCalledWith('[chat] view failed', expect.any(Error));
    expect(zoom()).toBe('0.789');
  });
});

describe('open state', () => {
  it.each([
    ['a first close', [false], []],
    ['the first showing', [true], ['playEnter']],
    ['a repeated open', [true, true], ['playEnter']],
    ['a close from elsewhere', [true, false], ['playEnter', 'setOpen false']],
    ['a reopening', [true, false, true], ['playEnter', 'setOpen false', 'setOpen true']],
  ])('%s', async (_, opens, calls) => {
    const page = await startPage();
    page.view.calls.length = 0;
    for (const open of opens) bridge.emit('chat-state', { busy: false, open, typing: false });
    expect(page.view.calls).toEqual(calls);
  });

  it('leaves alone a view that closed itself before the chat window closed', async () => {
    const page = await startPage();
    bridge.emit('chat-state', { busy: false, open: true, typing: false });
    page.view.isOpen = false;
    page.view.calls.length = 0;
    bridge.emit('chat-state', { busy: false, open: false, typing: false });
    expect(page.view.calls).toEqual([]);
  });
});

describe('layout', () => {
  it('applies the first layout without the transition and later ones with it', async () => {
    await startPage();
    expect(body().classList.contains('chat-layout-init')).toBe(true);
    await runFrames(1);
    expect(body().classList.contains('chat-layout-init')).toBe(true);
    await runFrames(1);
    expect(body().classList.contains('chat-layout-init')).toBe(false);

    bridge.emit('chat-layout', { zoom: 1.25, width: 420 }, 'chat');
    expect([zoom(), width()]).toEqual(['1.25', '420px']);
    expect(body().classList.contains('chat-layout-init')).toBe(false);
  });

  it.each([
    [{ zoom: 0, width: 500 }, '0.789', '380px'],
    [null, '0.789', '380px'],
    [{ zoom: 1, width: 0 }, '1', '380px'],
    [{ zoom: -1, width: 300 }, '0.789', '380px'],
  ])('after %j zoom is %s and width %s', async (layout, z, w) => {
    await startPage();
    bridge.emit('chat-layout', layout, 'chat');
    expect([zoom(), width()]).toEqual([z, w]);
  });
});

describe('hit mask', () => {
  it('reports the visible composer over the window after a layout, a shell transition or a move', async () => {
    await startPage();
    await runFrames(2);
    const [first] = bridge.calls('update_hit_mask');
    expect(first).toMatchObject({ label: 'chat', cols: 64, rows: 43, interacting: false, sticky: true, winX: 640, winY: 420, winW: 560, winH: 380 });
    expect(first.data.reduce((n, cell) => n + cell, 0)).toBe(7 * 44);

    document.querySelector('.gal-panel').hiddenFromLayout = false;
    document.querySelector('.gal-panel').dispatchEvent(new Event('transitionend', { bubbles: true }));
    expect(frames.queue).toHaveLength(0);
    document.querySelector('.chat-shell').dispatchEvent(new Event('transitionend', { bubbles: true }));
    await runFrames(1);
    expect(bridge.calls('update_hit_mask')).toHaveLength(2);
    expect(bridge.calls('update_hit_mask')[1].data.reduce((n, cell) => n + cell, 0)).toBe(20 * 42 + 7 * 44);

    bridge.handlers['fw:window:outer_position'] = () => ({ x: 600, y: 420 });
    timers.tick(500);
    await runFrames(1);
    expect(bridge.calls('update_hit_mask').at(-1).winX).toBe(600);
  });
});
