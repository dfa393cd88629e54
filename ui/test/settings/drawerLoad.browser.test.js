// The built settings page in headless Chromium at the settings window's default size: a hosted
// page that fails to load shows its error at once, and every panel tab can be seen.
import { describe, expect, test, vi } from 'vitest';
import { MISSKEY_ORIGIN } from '../../src/misskey/origin.js';
import { useBuiltSite } from '../browser/browser.js';
import { openSignedInSettings } from './signedInSettings.js';

vi.setConfig({ testTimeout: 60000 });

const site = useBuiltSite();
const TEXT_LOAD_FAILED = '配置页未能加载，请确认 Misskey 已启动并支持托管控制台。';

// The settings window signed in, the hosted page answered by `answer(route)`.
function openSettings(answer) {
  return openSignedInSettings(site, { viewport: { width: 380, height: 620 }, prepare: (page) => page.route(`${MISSKEY_ORIGIN}/**`, answer) });
}

const status = (page) => page.evaluate(() => [document.querySelector('.control-status').textContent, document.querySelector('.control-retry').hidden]);

describe('the agent-control drawer at the default window size', () => {
  test.each([
    ['an HTTP error', (route) => route.fulfill({ status: 404, contentType: 'text/plain', body: 'Not Found' })],
    ['a network error', (route) => route.abort('connectionrefused')],
  ])('shows %s of the hosted page at once, with the retry button', async (_, answer) => {
    const { page } = await openSettings(answer);
    // Every text of the status line with the page's time it appeared at.
    await page.evaluate(() => {
      window.statusTexts = [];
      const status = document.querySelector('.control-status');
      new MutationObserver(() => window.statusTexts.push([status.textContent, performance.now()])).observe(status, {
        childList: true,
        characterData: true,
        subtree: true,
      });
    });
    await page.click('text=配置当前会话');
    await page.waitForFunction((text) => document.querySelector('.control-status').textContent === text, TEXT_LOAD_FAILED, { timeout: 40000 });
    expect(await status(page)).toEqual([TEXT_LOAD_FAILED, false]);
    const texts = await page.evaluate(() => window.statusTexts);
    const loading = texts.find(([text]) => text === '正在连接配置页');
    const failed = texts.find(([text]) => text.startsWith('配置页未能加载'));
    // Well before the 20 s time-out that would give the same text.
    expect(failed[1] - loading[1]).toBeLessThan(15000);
  });

  test('shows every panel tab whole', async () => {
    const { page } = await openSettings((route) => route.fulfill({ status: 200, contentType: 'text/html', body: '<!doctype html>' }));
    await page.click('text=配置当前会话');
    const cut = await page.evaluate(() => {
      const nav = document.querySelector('.agent-control-drawer nav');
      const box = nav.getBoundingClientRect();
      return [...nav.querySelectorAll('button')]
        .filter((button) => {
          const r = button.getBoundingClientRect();
          return r.left < box.left - 0.5 || r.right > box.right + 0.5 || r.width < button.scrollWidth;
        })
        .map((button) => button.textContent);
    });
    expect(cut).toEqual([]);
  });
});
