// @vitest-environment jsdom
import { describe, test, expect, vi, beforeEach, afterEach } from 'vitest';
import { DialogueBubble, bubbleFontSize } from '../../../src/pet/bubble/DialogueBubble.js';

const line = (...texts) => ({ entryId: 'e1', finalText: texts.join(''), pages: texts.map((text, index) => ({ index, text })) });
const chars = (n) => '喵'.repeat(n);

function makeBubble({ reduced = false, random = () => 0.5 } = {}) {
  const matchMedia = vi.fn((query) => ({ matches: reduced && query === '(prefers-reduced-motion: reduce)' }));
  return new DialogueBubble({ now: () => Date.now(), random, window: { matchMedia } });
}

// What the page shows of the bubble: its text, its display and its animation classes.
const seen = (b) => ({ text: b.el.textContent, display: b.el.style.display, classes: [...b.el.classList].sort().join(' '), active: b.isActive });

beforeEach(() => {
  vi.useFakeTimers();
  document.body.innerHTML = '<div id="stage"><canvas></canvas></div>';
});
afterEach(() => {
  vi.useRealTimers();
});

describe('the bubble element', () => {
  test('is a hidden div in the stage, or the element it is given', () => {
    const b = makeBubble();
    expect([b.el.id, b.el.parentElement.id, b.el.style.display, b.isActive]).toEqual(['dialogue-bubble', 'stage', 'none', false]);
    const own = document.createElement('div');
    expect(new DialogueBubble({ element: own }).el).toBe(own);
    expect(own.style.display).toBe('none');
  });
});

describe('playing a line', () => {
  test.each([
    [0, 4320],
    [0.5, 4620],
    [0.75, 4770],
  ])('pages of 18 and 10 characters at 0 and 2220 ms; with random %s the fade starts at %s ms', async (r, fadeAt) => {
    const b = makeBubble({ random: () => r });
    let done = false;
    b.play(line(chars(18), chars(10))).then(() => (done = true));
    expect(seen(b)).toEqual({ text: chars(18), display: 'block', classes: '', active: true });
    await vi.advanceTimersByTimeAsync(2219);
    expect(b.el.textContent).toBe(chars(18));
    await vi.advanceTimersByTimeAsync(1);
    expect(seen(b)).toEqual({ text: chars(10), display: 'block', classes: 'turn', active: true });
    await vi.advanceTimersByTimeAsync(fadeAt - 1 - 2220);
    expect(seen(b)).toMatchObject({ classes: 'turn', active: true });
    await vi.advanceTimersByTimeAsync(1);
    expect(seen(b)).toEqual({ text: chars(10), display: 'block', classes: 'closing turn', active: false });
    expect(done).toBe(true);
    await vi.advanceTimersByTimeAsync(149);
    expect(b.el.style.display).toBe('block');
    await vi.advanceTimersByTimeAsync(1);
    expect(seen(b)).toMatchObject({ display: 'none', classes: 'turn' });
  });

  test('the schedule is measured from the start: a late timer shortens the next wait', async () => {
    let now = 0;
    const timers = [];
    const b = new DialogueBubble({ now: () => now, random: () => 0, setTimeout: (fn, ms) => timers.push({ fn, ms }), clearTimeout: () => {} });
    b.play(line(chars(10), chars(10), chars(10)));
    expect(timers.map((t) => t.ms)).toEqual([1500]);
    now = 1620;
    timers[0].fn();
    await Promise.resolve();
    now = 3000;
    timers[1].fn();
    await Promise.resolve();
    expect([timers.map((t) => t.ms), b.el.textContent]).toEqual([[1500, 1380, 2100], chars(10)]);
  });

  test('a line without pages does nothing and the line before it goes on', async () => {
    const b = makeBubble();
    b.play(line('第一页', '第二页'));
    await b.play({ entryId: 'e2', finalText: '', pages: [] });
    await b.play(null);
    expect(seen(b)).toEqual({ text: '第一页', display: 'block', classes: '', active: true });
    await vi.advanceTimersByTimeAsync(870);
    expect(b.el.textContent).toBe('第二页');
  });

  test('a new line while one shows replaces the text at once with a page turn; the old play stops silently', async () => {
    const b = makeBubble();
    let oldDone = false;
    b.play(line(chars(10), '旧的第二页')).then(() => (oldDone = true));
    await vi.advanceTimersByTimeAsync(1000);
    const next = b.play(line('新的一句'));
    expect(seen(b)).toEqual({ text: '新的一句', display: 'block', classes: 'turn', active: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(oldDone).toBe(true);
    await vi.advanceTimersByTimeAsync(600);
    expect(seen(b)).toMatchObject({ text: '新的一句', active: true });
    await vi.advanceTimersByTimeAsync(5000);
    await next;
    expect(seen(b)).toMatchObject({ text: '新的一句', display: 'none', active: false });
  });

  test('a new line during the closing fade shows afresh and the pending hide is cancelled', async () => {
    const b = makeBubble({ random: () => 0 });
    b.play(line('你好', '再见'));
    await vi.advanceTimersByTimeAsync(780 + 780 + 600);
    expect(seen(b).classes).toBe('closing turn');
    b.play(line('又见面了'));
    expect(seen(b)).toEqual({ text: '又见面了', display: 'block', classes: '', active: true });
    await vi.advanceTimersByTimeAsync(150);
    expect(seen(b)).toMatchObject({ display: 'block', active: true });
  });

  test('with reduced motion preferred the bubble goes without a fade', async () => {
    const b = makeBubble({ reduced: true, random: () => 0 });
    b.play(line('你好'));
    await vi.advanceTimersByTimeAsync(1379);
    expect(b.el.style.display).toBe('block');
    await vi.advanceTimersByTimeAsync(1);
    expect(seen(b)).toEqual({ text: '你好', display: 'none', classes: '', active: false });
  });

  test('cancel hides at once, ends the play and leaves nothing behind', async () => {
    const b = makeBubble();
    let done = false;
    b.play(line(chars(10), '第二页')).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(100);
    b.cancel();
    expect(seen(b)).toEqual({ text: chars(10), display: 'none', classes: '', active: false });
    await vi.advanceTimersByTimeAsync(0);
    expect(done).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
    await vi.advanceTimersByTimeAsync(10000);
    expect(seen(b)).toMatchObject({ text: chars(10), display: 'none' });
  });

  test('cancel during the closing fade hides at once', async () => {
    const b = makeBubble({ random: () => 0 });
    b.play(line('你好'));
    await vi.advanceTimersByTimeAsync(1380);
    b.cancel();
    expect(seen(b)).toEqual({ text: '你好', display: 'none', classes: '', active: false });
    expect(vi.getTimerCount()).toBe(0);
  });

  test('the text is shown as text, never as markup', () => {
    const b = makeBubble();
    b.play(line('<b>喵</b>'));
    expect([b.el.textContent, b.el.children.length]).toEqual(['<b>喵</b>', 0]);
  });
});

describe('bubble font size', () => {
  test.each([
    [1, 20],
    [0.4, 11.5],
    [2, 30],
    [1.2, 22.5],
    [0.7, 16],
    [0.05, 11],
    [0, 11],
    [-3, 11],
    [10, 30],
    [Number.NaN, 20],
  ])('size factor %s gives %s px', (f, px) => {
    expect(bubbleFontSize(f)).toBe(px);
  });
});
