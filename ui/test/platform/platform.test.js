// @vitest-environment jsdom
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { FakeBridge } from './fakeBridge.js';

const bridge = new FakeBridge({ label: 'settings' });
let platform;

beforeAll(async () => {
  // The platform is fixed when the module loads, so the marker goes first.
  window.__NUVEL_BRIDGE__ = bridge;
  platform = await import('../../src/platform/platform.js');
});

afterAll(() => {
  delete window.__NUVEL_BRIDGE__;
});

describe('detectPlatform', () => {
  it.each([
    ['?platform=android', {}, 'android'],
    ['?platform=web', { __NUVEL_BRIDGE__: {} }, 'web'],
    ['?platform=desktop', {}, 'desktop'],
    ['?platform=ios', { __NUVEL_BRIDGE__: {} }, 'desktop'],
    ['?platform=Android', {}, 'web'],
    ['', { NuvelAndroid: {}, __NUVEL_BRIDGE__: {} }, 'android'],
    ['', { __NUVEL_BRIDGE__: {} }, 'desktop'],
    ['', {}, 'web'],
  ])('search %j with globals %j is %s', (search, globals, expected) => {
    expect(platform.detectPlatform({ location: { search }, ...globals })).toBe(expected);
  });

  it('cannot fail, even without a location', () => {
    const broken = {
      get location() {
        throw new Error('no address');
      },
    };
    expect(platform.detectPlatform(broken)).toBe('web');
  });

  it('marks this page as the desktop build', () => {
    expect(platform.currentPlatform).toBe(platform.DESKTOP);
  });
});

describe('shell services', () => {
  const reject = (text) => () => {
    throw text;
  };

  it.each([
    ['open_url accepted', { open_url: () => null }, () => platform.openUrl('https://example.org'), true],
    ['open_url refused', { open_url: reject('只能打开 http 或 https 链接') }, () => platform.openUrl('file:///etc'), false],
    ['set_auto_start accepted', { set_auto_start: () => null }, () => platform.setAutoStart(true), true],
    ['set_auto_start refused', { set_auto_start: reject('拒绝访问。 (os error 5)') }, () => platform.setAutoStart(false), false],
    ['get_auto_start true', { get_auto_start: () => true }, () => platform.getAutoStart(), true],
    ['get_auto_start false', { get_auto_start: () => false }, () => platform.getAutoStart(), false],
    ['get_auto_start truthy text', { get_auto_start: () => 'true' }, () => platform.getAutoStart(), false],
    ['get_auto_start one', { get_auto_start: () => 1 }, () => platform.getAutoStart(), false],
    ['get_auto_start refused', { get_auto_start: reject('boom') }, () => platform.getAutoStart(), false],
    ['unknown command', {}, () => platform.openUrl('https://example.org'), false],
  ])('%s', async (_name, handlers, call, expected) => {
    bridge.handlers = handlers;
    await expect(call()).resolves.toBe(expected);
  });

  it('sends the arguments the native commands read', async () => {
    bridge.handlers = { open_url: () => null, set_auto_start: () => null };
    bridge.sent = [];
    await platform.openUrl('https://example.org/a?b=1');
    await platform.setAutoStart(true);
    expect(bridge.sent.map(({ cmd, args }) => [cmd, args])).toEqual([
      ['open_url', { url: 'https://example.org/a?b=1' }],
      ['set_auto_start', { enabled: true }],
    ]);
  });

  it('never throws when the bridge marker is broken', async () => {
    const broken = new FakeBridge();
    broken.post = () => {
      throw new Error('gone');
    };
    window.__NUVEL_BRIDGE__ = broken;
    try {
      await expect(platform.openUrl('https://example.org')).resolves.toBe(false);
      await expect(platform.getAutoStart()).resolves.toBe(false);
      await expect(platform.setAutoStart(true)).resolves.toBe(false);
    } finally {
      window.__NUVEL_BRIDGE__ = bridge;
    }
  });

  it('the hooks of other shells answer neutral values', () => {
    expect(platform.forwardShellAction('toggle')).toBeUndefined();
    expect(platform.forwardPetAction({ action: 'wave' })).toBeUndefined();
    expect(platform.nativeShell()).toBeNull();
    expect(platform.shellOverlayMode()).toBe(false);
  });
});

describe('context menu', () => {
  function rightClick(target) {
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    target.dispatchEvent(event);
    return event.defaultPrevented ? 'blocked' : 'menu';
  }

  it.each([
    ['<input id="t">', '#t', 'menu'],
    ['<textarea id="t"></textarea>', '#t', 'menu'],
    ['<div contenteditable="true"><p id="t">x</p></div>', '#t', 'menu'],
    ['<div contenteditable="false"><p id="t">x</p></div>', '#t', 'blocked'],
    ['<div id="t">plain</div>', '#t', 'blocked'],
    ['<canvas id="t"></canvas>', '#t', 'blocked'],
  ])('%s gives %s', (html, selector, expected) => {
    document.body.innerHTML = html;
    window.getSelection().removeAllRanges();
    expect(rightClick(document.querySelector(selector))).toBe(expected);
  });

  it('opens on a text node inside a text field', () => {
    document.body.innerHTML = '<div contenteditable="true">hello</div>';
    window.getSelection().removeAllRanges();
    expect(rightClick(document.body.firstChild.firstChild)).toBe('menu');
  });

  it('opens over selected text and not over a selection of blanks', () => {
    document.body.innerHTML = '<p id="a">选中的文字</p><p id="b">   </p>';
    const select = (el) => {
      const range = document.createRange();
      range.selectNodeContents(el);
      window.getSelection().removeAllRanges();
      window.getSelection().addRange(range);
    };
    select(document.querySelector('#a'));
    expect(rightClick(document.querySelector('#b'))).toBe('menu');
    select(document.querySelector('#b'));
    expect(rightClick(document.querySelector('#a'))).toBe('blocked');
  });
});
