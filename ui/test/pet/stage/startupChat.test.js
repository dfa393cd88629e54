// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { ChatPerformance } from '../../../src/pet/performance/ChatPerformance.js';
import { memoryStorage } from '../../support/storage.js';
import { FakeBubble, FakeManager, makeStage } from './stageFakes.js';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

async function chatStage({ stored = {} } = {}) {
  const storage = memoryStorage(stored);
  const made = makeStage({ storage, components: { ChatPerformance } });
  const { stage } = made;
  let expression = null;
  stage._petAI = {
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
  stage._bubble = new FakeBubble();
  stage.interaction = new FakeManager();
  stage._initializeChat();
  await settle();
  const launcher = stage._doc.querySelector('.chat-launcher');
  return { ...made, launcher, storage };
}

describe('chat launcher', () => {
  it('is a button with the chat icon and label at the end of the body', async () => {
    const { stage, launcher } = await chatStage();
    expect(stage._doc.body.lastElementChild).toBe(launcher);
    expect(launcher.outerHTML).toBe(
      '<button type="button" class="chat-launcher" aria-label="和 Nuvel 聊天" aria-pressed="false">' +
        '<svg viewBox="0 0 24 24" width="13" height="13" aria-hidden="true">' +
        '<path d="M4 3h16a2 2 0 0 1 2 2v11a2 2 0 0 1-2 2H9.4L4 21.6V18H4a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linejoin="round"></path>' +
        '</svg><span>聊天</span></button>',
    );
    expect(launcher.querySelector('svg').namespaceURI).toBe('http://www.w3.org/2000/svg');
  });

  it('opens the chat window, closes it when the chat said it is open, and says so briefly when that fails', async () => {
    const { stage, launcher, invoke, deliver } = await chatStage();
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
    const [restore, ms] = stage._setTimeout.mock.calls.at(-1);
    expect(ms).toBe(1500);
    restore();
    expect(label.textContent).toBe('聊天');
  });

  it('hides while the chat is open, silences the bubble and remembers the state', async () => {
    const { stage, launcher, deliver, storage } = await chatStage();
    deliver('chat-state', { open: true, busy: true, typing: false });
    expect(launcher.hidden).toBe(true);
    expect(launcher.classList.contains('open')).toBe(true);
    expect(launcher.getAttribute('aria-pressed')).toBe('true');
    expect(stage._bubble.cancel).toHaveBeenCalledTimes(1);
    expect(storage.getItem('nuvel_chat_open')).toBe('1');
    // The open chat window does the talking: the pet's own lines wait.
    stage._speech.speak({ pages: [{ index: 0, text: '嗯' }] }, 'interaction');
    expect(stage._bubble.play).not.toHaveBeenCalled();
    expect(stage._speech.state().speaking).toBe(true);
    deliver('chat-state', { open: false, busy: false, typing: false });
    expect(launcher.hidden).toBe(false);
    expect(launcher.classList.contains('open')).toBe(false);
    expect(launcher.getAttribute('aria-pressed')).toBe('false');
    expect(storage.getItem('nuvel_chat_open')).toBe('0');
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
    const { stage, deliver } = await chatStage();
    deliver('chat-cue', { expression: 'happy', action: 'nod' });
    expect(stage._petAI.express).toHaveBeenCalledWith('happy');
    expect(stage._petAI.play).toHaveBeenCalledWith('nod');
    deliver('chat-state', { open: false, busy: false, typing: false });
    expect(stage._petAI.clearExpression).toHaveBeenCalledTimes(1);
    expect(stage._performance.active).toBe(false);
  });

  it('drops a cue while the page is hidden and ends the performance on chat-cancel', async () => {
    const { stage, deliver } = await chatStage();
    stage.setPaused(true);
    deliver('chat-cue', { expression: 'happy' });
    expect(stage._performance.active).toBe(false);
    stage.setPaused(false);
    deliver('chat-cue', { expression: 'sad' });
    expect(stage._performance.active).toBe(true);
    deliver('chat-cancel', {});
    expect(stage._performance.active).toBe(false);
  });

  it('holds cue actions and expressions back while the user handles the pet', async () => {
    const { stage, deliver } = await chatStage();
    stage._leftDown = true;
    deliver('chat-cue', { expression: 'happy', action: 'wave' });
    expect(stage._petAI.play).not.toHaveBeenCalled();
    expect(stage._petAI.express).not.toHaveBeenCalled();
    stage._leftDown = false;
    stage.interaction.isBusy = true;
    stage._performance.tick();
    expect(stage._petAI.express).not.toHaveBeenCalled();
    stage.interaction.isBusy = false;
    stage._performance.tick();
    expect(stage._petAI.express).toHaveBeenCalledWith('happy');
  });
});
