// The chat-window and launcher rules laid out by headless Chromium.
import { readFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { chromiumAvailable } from '../../../../tools/character/browser.mjs';
import { launchBrowser } from '../../browser/browser.js';

vi.setConfig({ testTimeout: 30000 });

const sheet = (path) => readFileSync(new URL(path, import.meta.url), 'utf8');
// The theme's font faces point at files this page does not serve; the tokens are what counts.
const THEME = sheet('../../../src/theme/theme.css').replace(/@font-face\s*{[^}]*}/g, '');
const CSS = [THEME, sheet('../../../src/chat/view/launcher.css'), sheet('../../../src/chat/view/chat-window.css')].join('\n');

// The view's base rule that the shell's size relies on: every element sizes its border box.
const PAGE = `<!doctype html><html><head><style>html, body { margin: 0; height: 100%; overflow: hidden; }
#chat-ui { position: fixed; inset: 0; } #chat-ui * { box-sizing: border-box; }
${CSS}</style></head><body>
<div id="chat-ui"><button class="chat-launcher"><svg width="13" height="13"></svg><span>聊天</span></button>
<div class="chat-shell"></div></div>
<button class="chat-launcher pet" style="left: 100px; bottom: 20px"><svg width="13" height="13"></svg><span>聊天</span></button>
</body></html>`;

describe.skipIf(!chromiumAvailable())('chat window styles', () => {
  let browser;
  let page;

  beforeAll(async () => {
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 560, height: 380 });
    await page.setContent(PAGE);
  }, 90000);
  afterAll(async () => {
    await browser?.close();
  });

  it.each([
    [1, 380],
    [0.789, 380],
    [1.25, 420],
  ])('at zoom %s and width %s the shell is centred, width x zoom wide, its bottom 56 - 50 x zoom above the window bottom', async (zoom, width) => {
    const box = await page.evaluate(
      ([z, w]) => {
        document.body.className = 'chat-window chat-layout-init';
        document.body.style.setProperty('--chat-zoom', String(z));
        document.body.style.setProperty('--chat-width', `${w}px`);
        const r = document.querySelector('.chat-shell').getBoundingClientRect();
        return { centre: r.left + r.width / 2, width: r.width, height: r.height, bottom: r.bottom };
      },
      [zoom, width],
    );
    expect(box.centre).toBeCloseTo(280, 1);
    expect(box.width).toBeCloseTo(width * zoom, 1);
    expect(box.height).toBeCloseTo(324 * zoom, 1);
    expect(380 - box.bottom).toBeCloseTo(56 - 50 * zoom, 1);
  });

  it('moves the shell over 90 ms once the first layout has been taken', async () => {
    const durations = await page.evaluate(() => {
      const shell = document.querySelector('.chat-shell');
      document.body.className = 'chat-window chat-layout-init';
      const first = getComputedStyle(shell).transitionDuration;
      document.body.className = 'chat-window';
      return [first, getComputedStyle(shell).transitionProperty, getComputedStyle(shell).transitionDuration];
    });
    expect(durations).toEqual(['0s', 'transform, bottom, width', '0.09s, 0.09s, 0.09s']);
  });

  it('never shows the view launcher in the chat window, nor a hidden launcher', async () => {
    const shown = await page.evaluate(() => {
      const own = document.querySelector('#chat-ui .chat-launcher');
      const pet = document.querySelector('.chat-launcher.pet');
      const display = (el) => getComputedStyle(el).display;
      document.body.className = 'chat-window';
      const inChat = [display(own), display(pet)];
      document.body.className = '';
      pet.hidden = true;
      const hidden = display(pet);
      pet.hidden = false;
      return { inChat, outside: display(own), hidden };
    });
    expect(shown).toEqual({ inChat: ['none', 'flex'], outside: 'flex', hidden: 'none' });
  });

  it('scales the launcher from its bottom centre and shrinks it to its icon when compact', async () => {
    const boxes = await page.evaluate(async () => {
      const pet = document.querySelector('.chat-launcher.pet');
      // Settle the rise-in and the transform transition before each reading.
      const rect = () => {
        pet.getAnimations().forEach((a) => a.finish());
        const r = pet.getBoundingClientRect();
        return { centre: Math.round(r.left + r.width / 2), bottom: Math.round(r.bottom), width: r.width, height: Math.round(r.height) };
      };
      const plain = rect();
      pet.style.setProperty('--launcher-k', '2');
      const scaled = rect();
      pet.classList.add('compact');
      const compact = { ...rect(), label: getComputedStyle(pet.querySelector('span')).display };
      return { plain, scaled, compact };
    });
    expect(boxes.plain).toMatchObject({ centre: 100, bottom: 360, height: 30 });
    expect(boxes.scaled).toMatchObject({ centre: 100, bottom: 360, height: 60 });
    expect(boxes.scaled.width).toBeCloseTo(boxes.plain.width * 2, 1);
    expect(boxes.compact).toEqual({ centre: 100, bottom: 360, width: 60, height: 60, label: 'none' });
  });

  it('keeps the launcher centred while it rises in', async () => {
    const centres = await page.evaluate(() => {
      const fresh = document.querySelector('.chat-launcher.pet').cloneNode(true);
      fresh.classList.remove('compact');
      fresh.style.removeProperty('--launcher-k');
      document.body.append(fresh);
      const [animation] = fresh.getAnimations();
      animation.pause();
      animation.currentTime = 0;
      const r = fresh.getBoundingClientRect();
      const start = { centre: Math.round(r.left + r.width / 2), bottom: Math.round(r.bottom), opacity: getComputedStyle(fresh).opacity };
      fresh.remove();
      return { name: animation.animationName, start };
    });
    expect(centres).toEqual({ name: 'launcher-in', start: { centre: 100, bottom: 366, opacity: '0' } });
  });
});
