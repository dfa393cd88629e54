// Paging through a reply with a renderer whose pages the test decides.
import { describe, expect, it } from 'vitest';
import { offlineChat, settle, text } from './viewHarness.js';

const TEXT_A = '<div class="msk-segment">第一页的文字。<a href="https://example.com/">链接</a></div>';
const CUE = '<div class="msk-segment msk-cue" data-express="happy"></div>';
const TEXT_B = '<div class="msk-segment">第二页。</div>';
const TEXT_C = '<div class="msk-segment">第三页。</div>';

/** Render tasks that settle at once with the html given for the message, and can be updated later. */
class PageRenderer {
  constructor(html) {
    this.html = html;
    this.tasks = [];
  }

  render(input) {
    const renderer = this;
    const task = {
      input,
      target: null,
      settled: Promise.resolve(),
      cancelled: false,
      bind(target) {
        this.target = target;
        target.innerHTML = renderer.html;
        // Links open elsewhere, as with the real renderer.
        target.addEventListener('click', (event) => {
          if (event.target.closest('a')) event.preventDefault();
        });
      },
      update(html) {
        this.target.innerHTML = html;
        input.onUpdate(html);
      },
      cancel() {
        this.cancelled = true;
      },
    };
    this.tasks.push(task);
    return task;
  }

  cancelAll() {}
}

async function playing(html) {
  const renderer = new PageRenderer(html);
  const SessionRenderer = class {
    constructor() {
      return renderer;
    }
  };
  const chat = await offlineChat({ components: { MessageRenderer: SessionRenderer } });
  chat.view.showReply({ id: 'm1', messageId: 'm1', role: 'assistant', text: 'x', status: 'complete' });
  await renderer.tasks[0].settled;
  await Promise.resolve();
  return { ...chat, renderer, read: chat.client.read };
}

const hint = (chat) => text(chat.doc.querySelector('.page-hint'));
const click = (chat, target = chat.doc.querySelector('.gal-content')) =>
  target.dispatchEvent(new chat.win.MouseEvent('click', { bubbles: true, cancelable: true }));
const finishTyping = (chat) => chat.clock.advance(2000);

describe('reply pages', () => {
  it('two text pages with a cue page between them: hints, one cue, a timed advance and the closing click', async () => {
    const chat = await playing(TEXT_A + CUE + TEXT_B);
    expect(chat.view.typewriter.typing).toBe(true);
    expect(hint(chat)).toBe('1/2');
    finishTyping(chat);
    expect(hint(chat)).toBe('点击继续 1/2');

    click(chat);
    expect(chat.view.pageIndex).toBe(1);
    expect(chat.view.segments.filter((page) => !page.hidden)).toEqual([chat.view.segments[1]]);
    expect(chat.cues).toEqual([{ expression: 'happy' }]);
    chat.clock.advance(399);
    expect(chat.view.pageIndex).toBe(1);
    chat.clock.advance(1);
    expect(chat.view.pageIndex).toBe(2);
    expect(hint(chat)).toBe('2/2');
    finishTyping(chat);
    expect(hint(chat)).toBe('点击收起 2/2');

    click(chat);
    await settle(() => chat.read.length === 1, 'marked read');
    expect(chat.read).toEqual(['s1']);
    expect(chat.doc.querySelector('.gal-panel').classList.contains('leaving')).toBe(true);
    expect(chat.cues).toHaveLength(1);
  });

  it('a last cue page completes the reply by itself after its time', async () => {
    const chat = await playing(TEXT_B + CUE);
    finishTyping(chat);
    click(chat);
    expect(chat.read).toEqual([]);
    chat.clock.advance(400);
    await settle(() => chat.read.length === 1, 'marked read');
    expect(chat.view.replyActive).toBe(false);
  });

  it('a click while typing finishes the page; the next click goes on; a link is left to itself', async () => {
    const chat = await playing(TEXT_A + TEXT_B);
    click(chat, chat.doc.querySelector('.gal-content a'));
    expect(chat.view.typewriter.typing).toBe(true);
    click(chat);
    expect([chat.view.pageIndex, chat.view.typewriter.typing]).toEqual([0, false]);
    expect(text(chat.view.segments[0])).toBe('第一页的文字。链接');
    click(chat);
    expect(chat.view.pageIndex).toBe(1);
  });

  it('a renderer update keeps the current page, shown complete, and does not send its cue again', async () => {
    const chat = await playing(CUE + TEXT_A + TEXT_B + TEXT_C);
    chat.clock.advance(400);
    finishTyping(chat);
    click(chat);
    expect(chat.view.pageIndex).toBe(2);
    chat.renderer.tasks[0].update(CUE + TEXT_A + TEXT_B.replace('第二页。', '第二页，改过了。') + TEXT_C);
    expect(chat.view.pageIndex).toBe(2);
    expect(chat.view.typewriter).toBeNull();
    expect(text(chat.view.segments[2])).toBe('第二页，改过了。');
    expect(hint(chat)).toBe('点击继续 2/3');

    chat.renderer.tasks[0].update(CUE + TEXT_A);
    expect(chat.view.pageIndex).toBe(1);
    expect(hint(chat)).toBe('点击收起');
    expect(chat.cues).toHaveLength(1);
  });

  it('a reply that yields no page hides the panel; Escape hides a playing one', async () => {
    const empty = await playing('');
    expect(empty.view.replyActive).toBe(false);
    expect(empty.doc.querySelector('.gal-panel').classList.contains('leaving')).toBe(true);

    const chat = await playing(TEXT_B);
    const key = new chat.win.KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    chat.doc.querySelector('.gal-content').dispatchEvent(key);
    expect(key.defaultPrevented).toBe(true);
    expect(chat.view.replyActive).toBe(false);
    expect(chat.cancels.length).toBeGreaterThan(0);
  });
});

describe('opening and closing', () => {
  it('plays the entry once per opening and closes after the exit; with reduced motion both happen at once', async () => {
    const chat = await playing(TEXT_B);
    const { view, doc, clock } = chat;
    const shell = doc.querySelector('.chat-shell');
    expect(shell.classList.contains('with-panel')).toBe(true);
    view.close();
    expect(shell.classList.contains('shell-exit')).toBe(true);
    view.close();
    clock.advance(150);
    expect([view.isOpen, shell.classList.contains('shell-exit'), doc.body.classList.contains('chat-open')]).toEqual([false, false, false]);
    await settle(() => chat.native.named('hide_chat').length === 1, 'hide_chat once');

    view.setOpen(true);
    expect(shell.classList.contains('shell-enter')).toBe(true);
    expect([shell.classList.contains('composer-only'), doc.body.dataset.chatLayout]).toEqual([true, 'composer']);
    clock.advance(320);
    expect(shell.classList.contains('shell-enter')).toBe(false);

    chat.win.matchMedia = (query) => ({ matches: query === '(prefers-reduced-motion: reduce)' });
    view.showPending();
    view.hideReply();
    expect(doc.querySelector('.gal-panel').hidden).toBe(true);
    view.close();
    expect(view.isOpen).toBe(false);
    view.setOpen(true);
    expect(shell.classList.contains('shell-enter')).toBe(false);
  });
});
