// The composer's keys, height and state, over a model whose provider the test holds.
import { describe, expect, it, vi } from 'vitest';
import { attachmentName } from '../../../src/chat/view/Composer.js';
import { offlineChat } from './viewHarness.js';

/** A provider whose reply waits until the test answers it. */
function heldProvider() {
  const held = {};
  held.provider = {
    async *reply({ signal }) {
      const text = await new Promise((resolve, reject) => {
        held.answer = resolve;
        held.fail = reject;
        signal.addEventListener('abort', () => reject(new Error('aborted')), { once: true });
      });
      yield { type: 'segment', id: 'r1', text };
      yield { type: 'done' };
    },
  };
  return held;
}

async function readyChat() {
  const held = heldProvider();
  const HeldProvider = class {
    constructor() {
      return held.provider;
    }
  };
  const chat = await offlineChat({ components: { AgentProvider: HeldProvider } });
  return { ...chat, held, field: chat.doc.querySelector('textarea'), composer: chat.doc.querySelector('.chat-composer') };
}

function press(chat, init) {
  const event = new chat.win.KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true, ...init });
  chat.field.dispatchEvent(event);
  return event;
}

describe('the text field', () => {
  it.each([
    ['a composition reported by the key event', false, { isComposing: true }],
    ['the composition key code', false, { keyCode: 229 }],
    ['a composition between its start and end events', false, 'composing'],
    ['Shift', false, { shiftKey: true }],
    ['nothing else', true, {}],
  ])('Enter with %s sends: %s', async (_, sends, init) => {
    const chat = await readyChat();
    const send = vi.spyOn(chat.model, 'send');
    chat.field.value = '  晚上好 ';
    if (init === 'composing') chat.field.dispatchEvent(new chat.win.Event('compositionstart'));
    const event = press(chat, init === 'composing' ? {} : init);
    expect(event.defaultPrevented).toBe(sends);
    expect(send.mock.calls).toEqual(sends ? [['晚上好']] : []);
  });

  it('grows with its text up to 88px', async () => {
    const chat = await readyChat();
    for (const [scroll, height] of [
      [44, '44px'],
      [66, '66px'],
      [130, '88px'],
    ]) {
      Object.defineProperty(chat.field, 'scrollHeight', { configurable: true, get: () => scroll });
      chat.field.dispatchEvent(new chat.win.Event('input'));
      expect(chat.field.style.height).toBe(height);
    }
  });
});

describe('the composer state', () => {
  it('follows a reply: busy, read-only with its waiting placeholder, then errored with the stop button gone', async () => {
    const chat = await readyChat();
    const { composer, field } = chat;
    expect(composer.classList.contains('empty')).toBe(true);
    chat.field.value = '讲个笑话';
    field.dispatchEvent(new chat.win.Event('input'));
    expect(composer.classList.contains('empty')).toBe(false);
    press(chat, {});
    expect(composer.classList.contains('busy')).toBe(true);
    expect([field.readOnly, field.disabled, field.placeholder]).toEqual([true, false, 'Nuvel 正在想……']);
    expect(field.classList.contains('hint-in')).toBe(true);
    expect(chat.doc.querySelector('.stop').disabled).toBe(false);
    expect(chat.doc.querySelector('.send').disabled).toBe(true);
    expect(chat.doc.querySelector('.attach').disabled).toBe(true);

    chat.held.fail(new Error('网络异常，请稍后重试。'));
    await vi.waitFor(() => expect(composer.classList.contains('errored')).toBe(true));
    expect(composer.classList.contains('busy')).toBe(false);
    expect(field.placeholder).toBe('对 Nuvel 说……');
    expect(chat.doc.querySelector('.chat-status').textContent).toBe('回复未完成');
    expect(chat.doc.querySelector('.reply-error p').textContent).toBe('网络异常，请稍后重试。');
  });

  it.each([
    ['connect', true, '先连接 Misskey…'],
    ['sessions', true, '先选择会话…'],
    ['ready', false, '对 Nuvel 说……'],
  ])('on the %s screen the field is disabled: %s, placeholder %s', async (screen, disabled, placeholder) => {
    const chat = await readyChat();
    if (screen === 'connect') chat.view.showConnect();
    if (screen === 'sessions') chat.view.loadSessions();
    expect([chat.field.disabled, chat.field.placeholder, chat.doc.querySelector('.attach').disabled]).toEqual([disabled, placeholder, disabled]);
  });
});

describe('attachment names', () => {
  it.each([
    [{ name: 'cat.webp', type: 'image/webp' }, 'cat.webp'],
    [{ name: '', type: 'image/jpeg' }, 'image.jpg'],
    [{ name: '', type: 'image/' }, 'image.png'],
    [{ name: '', type: 'image/gif' }, 'image.gif'],
  ])('%o is sent as %s', (file, name) => {
    expect(attachmentName(file, 'image')).toBe(name);
  });
});

describe('the toolbar', () => {
  it.each([
    ['.history', 'show_records', {}],
    ['.session-config', 'show_settings', { target: 'session-control' }],
    ['.app-settings', 'show_settings', { target: 'main' }],
  ])('%s invokes %s with %o', async (selector, cmd, args) => {
    const chat = await readyChat();
    chat.doc.querySelector(selector).click();
    await vi.waitFor(() => expect(chat.native.named(cmd)).toEqual([args]));
  });

  it('reports typing while the field has the focus', async () => {
    const chat = await readyChat();
    chat.field.focus();
    await vi.waitFor(() => expect(chat.native.named('set_chat_state').at(-1)).toEqual({ busy: false, typing: true }));
    chat.field.blur();
    await vi.waitFor(() => expect(chat.native.named('set_chat_state').at(-1)).toEqual({ busy: false, typing: false }));
  });

  it('the panel close button hides a reply on the ready screen and closes the view elsewhere', async () => {
    const chat = await readyChat();
    chat.view.showPending();
    chat.doc.querySelector('.close-panel').click();
    expect([chat.view.isOpen, chat.doc.querySelector('.gal-panel').classList.contains('leaving')]).toEqual([true, true]);
    chat.view.loadSessions();
    chat.doc.querySelector('.close-panel').click();
    chat.clock.advance(150);
    expect(chat.view.isOpen).toBe(false);
  });
});
