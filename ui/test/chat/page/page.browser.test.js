// The built chat page in headless Chromium: the real view, its style sheet and the click-through grid.
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { chromiumAvailable } from '../../../../tools/character/browser.mjs';
import { useBuiltSite } from '../../browser/browser.js';

vi.setConfig({ testTimeout: 60000 });

// In the page: the latest of at least count grids once it agrees with the panels' boxes as they
// stand (animations settle, so a grid sent mid-way must be followed by one of the final boxes).
// A cell must be set when its centre lies in a box, and clear when it lies wholly outside every
// box grown by one cell.
function settledGrid(count) {
  const masks = window.__NUVEL_BRIDGE__.sent.filter((m) => m.cmd === 'update_hit_mask');
  if (masks.length < count) return null;
  const mask = masks.at(-1).args;
  const iw = innerWidth;
  const ih = innerHeight;
  const boxes = [...document.querySelectorAll('.gal-panel, .chat-composer')].filter((el) => !el.hidden).map((el) => el.getBoundingClientRect());
  const cw = iw / mask.cols;
  const ch = ih / mask.rows;
  const wrong = [];
  for (let row = 0; row < mask.rows; row++) {
    for (let col = 0; col < mask.cols; col++) {
      const x = (col + 0.5) * cw;
      const y = (row + 0.5) * ch;
      const inside = boxes.some((b) => x >= b.left && x <= b.right && y >= b.top && y <= b.bottom);
      const near = boxes.some((b) => x >= b.left - cw && x <= b.right + cw && y >= b.top - ch && y <= b.bottom + ch);
      const cell = mask.data[row * mask.cols + col];
      if ((inside && cell !== 1) || (!near && cell !== 0)) wrong.push([row, col]);
    }
  }
  if (wrong.length) return null;
  const { data, ...rest } = mask;
  return { ...rest, count: masks.length, boxes: boxes.length, set: data.filter(Boolean).length, zoom: document.body.style.getPropertyValue('--chat-zoom') };
}

describe.skipIf(!chromiumAvailable())('chat page in Chromium', () => {
  const site = useBuiltSite();
  let page;
  let problems;

  beforeAll(async () => {
    ({ page, problems } = await site.open('/chat.html', {
      viewport: { width: 560, height: 380 },
      consoleErrors: true,
      bridge: {
        label: 'chat',
        answers: {
          chat_layout: { zoom: 1, width: 380 },
          'fw:window:outer_position': { x: 100, y: 200 },
          'fw:window:outer_size': { width: 560, height: 380 },
        },
      },
    }));
  }, 240000);

  const grid = (count) => page.waitForFunction(settledGrid, count, { polling: 50, timeout: 20000 }).then((handle) => handle.jsonValue());

  it('lets the mouse through everywhere but the panel and the composer of the open view', async () => {
    const first = await grid(1);
    expect(first).toMatchObject({ label: 'chat', cols: 64, rows: 43, interacting: false, sticky: true, winX: 100, winY: 200, winW: 560, winH: 380 });
    expect(first.boxes).toBe(2);
    expect(first.set).toBeGreaterThan(0);
    expect(problems).toEqual([]);
  });

  it('reports the smaller panels after a new layout has moved the shell', async () => {
    const before = await grid(1);
    await page.evaluate(() => window.__NUVEL_BRIDGE__.emit('chat-layout', { zoom: 0.789, width: 380 }));
    const after = await grid(before.count + 1);
    expect(after.zoom).toBe('0.789');
    expect(after.set).toBeLessThan(before.set);
  });

  it('reports a moved window on its next check, with nothing else changed', async () => {
    const { count } = await grid(1);
    await page.evaluate(() => {
      window.__NUVEL_BRIDGE__.answers['fw:window:outer_position'] = { x: 140, y: 200 };
    });
    const moved = await grid(count + 1);
    expect(moved.winX).toBe(140);
    expect(problems).toEqual([]);
  });
});
