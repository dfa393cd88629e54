// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { HiddenPagesLoader, LOAD_PAGES_COMMAND } from '../../src/pet/hiddenPages.js';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  document.body.className = '';
  document.body.style.visibility = '';
  vi.restoreAllMocks();
});

describe('the hidden windows pages', () => {
  it('are asked for once the first frame is on screen, and only once', async () => {
    const invoke = vi.fn(() => Promise.resolve(null));
    new HiddenPagesLoader({ doc: document, invoke }).start();
    document.body.classList.add('pet-startup');
    await settle();
    expect(invoke).not.toHaveBeenCalled();
    document.body.classList.add('pet-ready');
    await settle();
    document.body.classList.remove('pet-ready');
    document.body.classList.add('pet-ready');
    await settle();
    expect(invoke.mock.calls).toEqual([[LOAD_PAGES_COMMAND]]);
  });

  it.each([
    ['hidden, marked ready, shown', ['hide', 'ready', 'show'], [0, 0, 1]],
    ['hidden, shown, marked ready', ['hide', 'show', 'ready'], [0, 0, 1]],
  ])('wait while the page is hidden for the first placement: %s', async (_, steps, calls) => {
    const invoke = vi.fn(() => Promise.resolve(null));
    new HiddenPagesLoader({ doc: document, invoke }).start();
    const act = {
      hide: () => (document.body.style.visibility = 'hidden'),
      show: () => (document.body.style.visibility = ''),
      ready: () => document.body.classList.add('pet-ready'),
    };
    for (const [i, step] of steps.entries()) {
      act[step]();
      await settle();
      expect(invoke, `after ${step}`).toHaveBeenCalledTimes(calls[i]);
    }
  });

  it('are asked for at once when the page is already marked ready (also after a failed start)', async () => {
    document.body.classList.add('pet-ready');
    const invoke = vi.fn(() => Promise.resolve(null));
    new HiddenPagesLoader({ doc: document, invoke }).start();
    await settle();
    expect(invoke).toHaveBeenCalledOnce();
  });

  it('log a refusal instead of throwing it', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    document.body.classList.add('pet-ready');
    new HiddenPagesLoader({ doc: document, invoke: () => Promise.reject('fw:app:load_pages not allowed for window pet') }).start();
    await settle();
    expect(error).toHaveBeenCalledWith('[pet] loading the other pages failed', 'fw:app:load_pages not allowed for window pet');
  });
});
