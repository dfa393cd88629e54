// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { ChatPerformance } from '../../../src/pet/performance/ChatPerformance.js';
import { memoryStorage } from '../../support/storage.js';
import { PetChatCues } from '../../../src/pet/stage/PetChatCues.js';
import { PetChatWindow } from '../../../src/pet/stage/PetChatWindow.js';
import { fakeGl, loadedStage } from './stageFakes.js';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const MOUSE = { pointerId: 1, pointerType: 'mouse', isPrimary: true };

// The chat window and its cues started on a page of its own, with the character and the bridge faked;
// scene.busy stands for the user handling the pet, scene.paused for a hidden page.
async function chatStage({ stored = {} } = {}) {
  const storage = memoryStorage(stored);
  const doc = document.implementation.createHTMLDocument('pet');
  const listeners = new Map();
  const listen = vi.fn(async (event, handler) => {
    listeners.set(event, handler);
    return () => listeners.delete(event);
  });
  const invoke = vi.fn(async () => null);
  const setTimeout = vi.fn(() => 1);
  const scene = { busy: false, paused: false };
  let expression = null;
  const petAI = {
    expressions: () => ['happy', 'sad'],
    state: () => ({ mood: 'neutral', expression, expressions: ['happy', 'sad'], actions: ['nod', 'wave'] }),
    express: vi.fn((name) => {
      expression = name;
      return true;
    }),
    clearExpression: vi.fn(() => {
      expression = null;
    }),
    play: vi.fn(() => true),
  };
  const bubble = { cancel: vi.fn() };
  const character = { petAI, bubble };
  const cues = new PetChatCues({
    now: () => 0,
    ChatPerformance,
    character,
    handling: {
      get interacting() {
        return scene.busy;
      },
    },
    loop: {
      get paused() {
        return scene.paused;
      },
    },
  });
  const chat = new PetChatWindow({ document: doc, storage, setTimeout, clearTimeout: vi.fn(), invoke, listen, cues, character });
  cues.start();
  chat.start();
  await settle();
  const deliver = (event, payload) => listeners.get(event)?.({ event, payload, target: 'pet' });
  const launcher = doc.querySelector('.chat-launcher');
  return { chat, cues, doc, launcher, storage, invoke, deliver, setTimeout, scene, petAI, bubble };
}

describe('chat launcher', () => {
  it('is a button with the chat icon and label at the end of the body', async () => {
    const { chat, doc, launcher } = await chatStage();
    expect(doc.body.lastElementChild).toBe(launcher);
    expect(chat.element).toBe(launcher);
    expect(launcher.outerHTML).toBe(
      '<button type="button" class="chat-launcher" aria-label="和 Nuvel 聊天" aria-pressed="false">' +
        '<svg viewBox="0 0 24 24" width="13" height="13" aria-hidden="true">' +
        '<path d="M4 3h16a2 2 0 0 1 2 2v11a2 2 0 0 1-2 2H9.4L4 21.6V18H4a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linejoin="round"></path>' +
        '</svg><span>聊天</span></button>',
    );
    expect(launcher.querySelector('svg').namespaceURI).toBe('http://www.w3.org/2000/svg');
  });

  it('opens the chat window, closes it when the chat said it is open, and says so briefly when that fails', async () => {
    const { launcher, invoke, deliver, setTimeout } = await chatStage();
    launcher.click();
    await settle();
    deliver('chat-state', { open: true, busy: false, typing: false });
    launcher.click();
    await settle();
    expect(invoke.mock.calls.map(([cmd]) => cmd)).toEqual(['show_chat', 'hide_chat']);
    deliver('chat-state', { open: false, busy: false, typing: false });
    invoke.mockRejectedValueOnce('chat 窗口未预创建');
    launcher.click();
    await settle();
    const label = launcher.querySelector('span');
    expect(label.textContent).toBe('打开失败');
    const [restore, ms] = setTimeout.mock.calls.at(-1);
    expect(ms).toBe(1500);
    restore();
    expect(label.textContent).toBe('聊天');
  });

  it('loads the chat page ahead when the pointer comes to the launcher of a closed chat', async () => {
    const { launcher, invoke, deliver } = await chatStage();
    launcher.dispatchEvent(new Event('pointerenter'));
    await settle();
    expect(invoke.mock.calls).toEqual([['load_chat_ahead', {}]]);
    deliver('chat-state', { open: true, busy: false, typing: false });
    launcher.dispatchEvent(new Event('pointerenter'));
    invoke.mockRejectedValueOnce(new Error('no chat window'));
    deliver('chat-state', { open: false, busy: false, typing: false });
    launcher.dispatchEvent(new Event('pointerenter'));
    await settle();
    expect(invoke.mock.calls.map(([cmd]) => cmd)).toEqual(['load_chat_ahead', 'load_chat_ahead']);
    expect(launcher.textContent).toBe('聊天');
  });

  it('hides while the chat is open, silences the bubble and remembers the state', async () => {
    const { chat, launcher, deliver, storage, bubble } = await chatStage();
    deliver('chat-state', { open: true, busy: true, typing: false });
    expect(launcher.hidden).toBe(true);
    expect(launcher.classList.contains('open')).toBe(true);
    expect(launcher.getAttribute('aria-pressed')).toBe('true');
    expect(bubble.cancel).toHaveBeenCalledTimes(1);
    expect(storage.getItem('nuvel_chat_open')).toBe('1');
    expect(chat.state).toEqual({ open: true, busy: true, typing: false });
    deliver('chat-state', { open: false, busy: false, typing: false });
    expect(launcher.hidden).toBe(false);
    expect(launcher.classList.contains('open')).toBe(false);
    expect(launcher.getAttribute('aria-pressed')).toBe('false');
    expect(storage.getItem('nuvel_chat_open')).toBe('0');
  });

  it('on the stage, lets the open chat window do the talking', async () => {
    const { built, deliver } = await loadedStage({ components: { ChatPerformance } });
    const speak = built.manager.args[0].pettingHost.playPettingDialogue;
    const speechState = built.coordinator.args[0];
    deliver('chat-state', { open: true, busy: true, typing: false });
    expect(built.bubble.cancel).toHaveBeenCalledTimes(1);
    speak({ pages: [{ index: 0, text: '嗯' }] });
    expect(built.bubble.play).not.toHaveBeenCalled();
    expect(speechState().speaking).toBe(true);
  });

  it('reopens the chat window at start when it was open at the last run', async () => {
    const { invoke } = await chatStage({ stored: { nuvel_chat_open: '1' } });
    expect(invoke).toHaveBeenCalledWith('show_chat', {});
    const closed = await chatStage({ stored: { nuvel_chat_open: '0' } });
    expect(closed.invoke).not.toHaveBeenCalled();
  });
});

describe('chat cues', () => {
  it('wears the cue expression and ends the performance when the chat closes', async () => {
    const { cues, petAI, deliver } = await chatStage();
    deliver('chat-cue', { expression: 'happy', action: 'nod' });
    expect(petAI.express).toHaveBeenCalledWith('happy');
    expect(petAI.play).toHaveBeenCalledWith('nod');
    deliver('chat-state', { open: false, busy: false, typing: false });
    expect(petAI.clearExpression).toHaveBeenCalledTimes(1);
    expect(cues.performing).toBe(false);
  });

  it('drops a cue while the page is hidden and ends the performance on chat-cancel', async () => {
    const { cues, scene, deliver } = await chatStage();
    scene.paused = true;
    deliver('chat-cue', { expression: 'happy' });
    expect(cues.performing).toBe(false);
    scene.paused = false;
    deliver('chat-cue', { expression: 'sad' });
    expect(cues.performing).toBe(true);
    deliver('chat-cancel', {});
    expect(cues.performing).toBe(false);
  });

  it('holds cue actions and expressions back while the user handles the pet or the page is hidden', async () => {
    const { cues, scene, petAI, deliver } = await chatStage();
    scene.busy = true;
    deliver('chat-cue', { expression: 'happy', action: 'wave' });
    expect(petAI.play).not.toHaveBeenCalled();
    expect(petAI.express).not.toHaveBeenCalled();
    scene.busy = false;
    scene.paused = true;
    cues.tick();
    expect(petAI.express).not.toHaveBeenCalled();
    scene.paused = false;
    cues.tick();
    expect(petAI.express).toHaveBeenCalledWith('happy');
  });

  it('on the stage, counts a left press as handling the pet', async () => {
    let petAI;
    class Facade {
      constructor() {
        petAI = this;
        this.express = vi.fn();
        this.clearExpression = vi.fn();
        this.play = vi.fn();
      }

      expressions() {
        return ['happy'];
      }

      state() {
        return { expression: null, actions: ['wave'] };
      }
    }
    const { canvas, frames, deliver } = await loadedStage({
      gl: fakeGl({ alphaAt: () => 255 }),
      box: { left: 0, top: 0, width: 200, height: 300 },
      components: { ChatPerformance, PetAI: Facade },
    });
    const fire = (type, init) => canvas.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, clientX: 100, clientY: 100, ...init }));
    fire('pointerdown', { ...MOUSE, button: 0, buttons: 1, screenX: 10, screenY: 10 });
    deliver('chat-cue', { expression: 'happy', action: 'wave' });
    expect(petAI.play).not.toHaveBeenCalled();
    expect(petAI.express).not.toHaveBeenCalled();
    fire('pointerup', { ...MOUSE, button: 0, screenX: 10, screenY: 10 });
    frames.run(1000 / 30);
    expect(petAI.express).toHaveBeenCalledWith('happy');
  });
});
