// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Typewriter } from '../../../src/chat/model/Typewriter.js';

function page(html) {
  const root = document.createElement('div');
  root.innerHTML = html;
  return root;
}

function typewriter(root) {
  const tw = new Typewriter(root);
  tw.onProgress = vi.fn();
  tw.onDone = vi.fn();
  return tw;
}

beforeEach(() => vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] }));
afterEach(() => vi.useRealTimers());

describe('pacing', () => {
  it.each([
    [60, 42],
    [61, 28],
    [160, 28],
    [161, 18],
  ])('steps through %i characters every %i ms', (count, ms) => {
    // Split over two text nodes: the pace counts all of them.
    const root = page(`<p>${'a'.repeat(count - 1)}<b>b</b></p>`);
    const tw = typewriter(root);
    tw.start();
    expect(tw.typing).toBe(true);
    vi.advanceTimersByTime(ms - 1);
    expect(root.textContent).toBe('');
    vi.advanceTimersByTime(1);
    expect(root.textContent).toBe('a');
    vi.advanceTimersByTime(ms * count);
    expect(root.textContent).toBe(`${'a'.repeat(count - 1)}b`);
    expect(tw.onDone).toHaveBeenCalledTimes(1);
    expect(tw.typing).toBe(false);
  });
});

describe('units', () => {
  it('types text in document order and shows atomic elements whole in their turn', () => {
    const root = page('<p>ab<img src="x.png"><span>c</span></p><pre>code</pre><div class="msk-attachment"><em>附件</em></div>');
    const tw = typewriter(root);
    tw.start();
    const [img, pre, card] = root.querySelectorAll('img, pre, .msk-attachment');
    expect([img, pre, card].map((el) => el.className)).toEqual(['tw-atomic', 'tw-atomic', 'msk-attachment tw-atomic']);
    // Text inside atomic elements is not typed.
    expect(root.textContent).toBe('code附件');

    const seen = [];
    const snapshot = () =>
      seen.push(`${root.querySelector('p').textContent}|${[img, pre, card].map((el) => (el.classList.contains('tw-reveal') ? 1 : 0)).join('')}`);
    tw.onProgress.mockImplementation(snapshot);
    vi.advanceTimersByTime(42 * 10);
    expect(seen).toEqual(['a|000', 'ab|000', 'ab|100', 'abc|100', 'abc|110', 'abc|111']);
    expect(tw.onDone).toHaveBeenCalledTimes(1);
  });

  it('shows a surrogate pair in one step', () => {
    const root = page('😀a');
    const tw = typewriter(root);
    tw.start();
    vi.advanceTimersByTime(42);
    expect(root.textContent).toBe('😀');
  });

  it('reveals a page holding only an image at the first step, then is done', () => {
    const root = page('<img src="x.png">');
    const tw = typewriter(root);
    tw.start();
    vi.advanceTimersByTime(42);
    expect(root.firstChild.className).toBe('tw-reveal');
    expect(tw.onDone).not.toHaveBeenCalled();
    vi.advanceTimersByTime(42);
    expect(tw.onDone).toHaveBeenCalledTimes(1);
  });

  it('is done at once on an empty page', () => {
    const tw = typewriter(page('<p></p>'));
    tw.start();
    expect(tw.typing).toBe(false);
    expect(tw.onDone).toHaveBeenCalledTimes(1);
  });
});

describe('finish and cancel', () => {
  it('finishes by showing everything once, and is done only once', () => {
    const root = page('<p>你好呀</p><hr>');
    const tw = typewriter(root);
    tw.start();
    vi.advanceTimersByTime(42);
    tw.finish();
    expect(root.textContent).toBe('你好呀');
    expect(root.querySelector('hr').className).toBe('tw-reveal');
    expect(tw.onProgress).toHaveBeenCalledTimes(2);
    expect(tw.onDone).toHaveBeenCalledTimes(1);
    tw.finish();
    vi.advanceTimersByTime(1000);
    expect(tw.onProgress).toHaveBeenCalledTimes(2);
    expect(tw.onDone).toHaveBeenCalledTimes(1);
  });

  it('cancels without revealing or completing', () => {
    const root = page('<p>你好呀</p><hr>');
    const tw = typewriter(root);
    tw.start();
    vi.advanceTimersByTime(42);
    tw.cancel();
    vi.advanceTimersByTime(1000);
    tw.finish();
    expect(tw.typing).toBe(false);
    expect(root.textContent).toBe('你');
    expect(root.querySelector('hr').className).toBe('tw-atomic');
    expect(tw.onDone).not.toHaveBeenCalled();
  });
});
