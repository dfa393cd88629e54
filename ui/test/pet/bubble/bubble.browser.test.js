// The bubble with its real style sheet and real text layout in headless Chromium.
import { describe, test, expect, beforeAll, afterAll, vi } from 'vitest';
import { openHarness, chromiumAvailable } from '../../../../tools/character/browser.mjs';

// Chromium on a loaded machine can be slow; no check here is about speed.
vi.setConfig({ testTimeout: 30000 });

const WIDE = { viewportWidth: 1200, viewportHeight: 800, baseFont: 20 };
const NARROW = { viewportWidth: 300, viewportHeight: 800, baseFont: 20 };

describe.skipIf(!chromiumAvailable())('speech bubble in Chromium', () => {
  let h;
  beforeAll(async () => {
    h = await openHarness({ width: 400, height: 400 });
    await h.exposeModule('/src/pet/bubble/DialogueBubble.js', 'kit');
    await h.page.evaluate(async () => {
      // The static server does not label style sheets, so their text goes in as style elements.
      const sheet = async (url) => {
        const text = (await (await fetch(url)).text()).replace(/@import[^;]*;/g, '');
        const style = document.createElement('style');
        style.textContent = text;
        document.head.append(style);
      };
      await sheet('/src/theme/fonts.css');
      await sheet('/src/theme/theme.css');
      await sheet('/src/pet/bubble/bubble.css');
      await document.fonts.load('20px "Nuvel Serif"', '喵');
      const stage = document.createElement('div');
      stage.id = 'stage';
      stage.style.cssText = 'position: relative; width: 100%; height: 100%';
      document.body.prepend(stage);
      // Timers the test fires by hand.
      window.timers = [];
      window.bubble = new window.kit.DialogueBubble({ now: () => 0, setTimeout: (fn) => window.timers.push(fn), clearTimeout: () => {} });
      window.natural = (text, font = 20) => {
        const el = window.bubble.el;
        el.textContent = text;
        Object.assign(el.style, { display: 'block', width: 'max-content', maxWidth: 'none', fontSize: `${font}px` });
        return el.getBoundingClientRect().width;
      };
    });
  }, 90000);
  afterAll(async () => {
    if (h) await h.close();
  });
  const run = (fn, arg) => h.page.evaluate(fn, arg);
  const fit = (text, options) =>
    run(
      ([t, o]) => {
        window.bubble.el.textContent = t;
        window.bubble.el.style.display = 'block';
        return window.kit.fitBubble(window.bubble.el, o);
      },
      [text, options],
    );
  // The shortest run of one character whose natural width at 20 px lies above the given width.
  const longerThan = async (px) => {
    for (let n = 1; n < 80; n++) if ((await run((t) => window.natural(t), '喵'.repeat(n))) > px) return '喵'.repeat(n);
    throw new Error(`no run wider than ${px}`);
  };

  test('a line of about 300 px stays one line; one over 374 px wraps at 250 px', async () => {
    const oneLine = (await fit('喵', WIDE)).height;
    const mid = await longerThan(290);
    const midWidth = await run((t) => window.natural(t), mid);
    expect(midWidth).toBeLessThan(374);
    expect(await fit(mid, WIDE)).toEqual({ width: midWidth, height: oneLine, font: 20, wrapped: false });
    const long = await fit(await longerThan(380), WIDE);
    expect(long).toMatchObject({ width: 250, font: 20, wrapped: true });
    expect(long.height).toBeGreaterThan(1.5 * oneLine);
  });

  test('in a narrow window a line a little too long shrinks its font and stays one line', async () => {
    const text = await longerThan(285);
    expect(await run((t) => window.natural(t), text)).toBeLessThan(337);
    const got = await fit(text, NARROW);
    expect(got.wrapped).toBe(false);
    expect(got.font).toBeLessThan(20);
    expect(got.font).toBeGreaterThanOrEqual(16);
    expect(got.width).toBeLessThanOrEqual(250);
    expect(got.height).toBeLessThan((await fit('喵', WIDE)).height);
  });

  test('a bubble too tall for the viewport shrinks its font, not below the smallest', async () => {
    const text = '喵'.repeat(60);
    const free = await fit(text, WIDE);
    const tight = await fit(text, { ...WIDE, viewportHeight: 200 });
    expect(free).toMatchObject({ width: 250, font: 20, wrapped: true });
    expect(free.height).toBeGreaterThan(0.62 * 200);
    expect(tight).toMatchObject({ width: 250, font: 16, wrapped: true });
    expect(tight.height).toBeLessThan(free.height);
  });

  test('never takes the pointer, sits above the canvas and animates its entry unless motion is reduced', async () => {
    const style = () =>
      run(() => {
        window.bubble.cancel();
        window.bubble.play({ pages: [{ index: 0, text: '你好' }] });
        const s = getComputedStyle(window.bubble.el);
        const tail = getComputedStyle(window.bubble.el, '::after');
        return { pointer: s.pointerEvents, z: s.zIndex, animation: s.animationName, tail: tail.content !== 'none' && tail.borderRightStyle };
      });
    expect(await style()).toEqual({ pointer: 'none', z: '10', animation: 'bubble-in', tail: 'solid' });
    await h.page.emulateMedia({ reducedMotion: 'reduce' });
    expect(await style()).toMatchObject({ animation: 'none' });
    await h.page.emulateMedia({ reducedMotion: null });
  });

  test('fades out through the closing class, or goes at once when motion is reduced', async () => {
    const ending = () =>
      run(async () => {
        window.timers.length = 0;
        window.bubble.play({ pages: [{ index: 0, text: '你好' }] });
        window.timers.pop()();
        await new Promise((resolve) => setTimeout(resolve, 0));
        return { display: window.bubble.el.style.display, closing: window.bubble.el.classList.contains('closing') };
      });
    expect(await ending()).toEqual({ display: 'block', closing: true });
    await h.page.emulateMedia({ reducedMotion: 'reduce' });
    expect(await ending()).toEqual({ display: 'none', closing: false });
    await h.page.emulateMedia({ reducedMotion: null });
  });
});
