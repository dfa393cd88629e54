// The built chat page in headless Chromium: the panel's height animation, started from the
// panel's own resize notification, leaves no resize-observer notification undelivered.
import { describe, expect, it, vi } from 'vitest';
import { chromiumAvailable } from '../../../../tools/character/browser.mjs';
import { useBuiltSite } from '../../browser/browser.js';

vi.setConfig({ testTimeout: 120000 });

describe.skipIf(!chromiumAvailable())('the chat panel growing and shrinking', () => {
  const site = useBuiltSite();

  it('reports no resize-observer loop while the token field opens and closes', async () => {
    const { page, problems } = await site.open('/chat.html', {
      viewport: { width: 560, height: 380 },
      consoleErrors: true,
      bridge: { label: 'chat', answers: { chat_layout: { zoom: 1, width: 380 } } },
      prepare: async (page) => {
        page.setDefaultTimeout(60000);
        // The browser reports the loop as an error event on the window, not on the console.
        await page.addInitScript(() => {
          window.__resizeLoops = 0;
          window.addEventListener('error', (event) => {
            if (String(event.message).includes('ResizeObserver')) window.__resizeLoops += 1;
          });
        });
      },
    });
    const summary = page.getByText('使用已有 token');
    await summary.waitFor();
    const panelHeight = () => page.evaluate(() => document.querySelector('.gal-panel').getBoundingClientRect().height);
    for (let round = 0; round < 3; round++) {
      const before = await panelHeight();
      await summary.click();
      // The morph takes 220 ms; wait for the new height to settle.
      await page.waitForFunction((from) => Math.abs(document.querySelector('.gal-panel').getBoundingClientRect().height - from) > 20, before);
      await page.waitForTimeout(400);
    }
    expect(await page.evaluate(() => window.__resizeLoops)).toBe(0);
    expect(problems).toEqual([]);
  });
});
