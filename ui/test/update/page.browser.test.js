// The built update page in headless Chromium at the update window's size:
// the dialog's style sheet as it really lays out.
import { describe, expect, it } from 'vitest';
import { useBuiltSite } from '../browser/browser.js';

const NOTES = ['## 新功能', '- 第一项 `code`', '- 第二项 **强调**', '', ...Array.from({ length: 40 }, (_, i) => `第 ${i + 1} 行说明`)].join('\n');
const PAYLOAD = { updateAvailable: true, mandatory: false, current: '0.2.0', latest: '0.3.0', notes: NOTES, releasePage: 'https://example.org/r' };

const site = useBuiltSite();

// A native side that answers the stored payload and nothing it does not know, and either never
// answers the update check (the download stays in its indeterminate start) or fails it with the
// given text.
async function openUpdatePage({ payload = PAYLOAD, checkError = null, reducedMotion = 'no-preference' } = {}) {
  const check = 'plugin:updater:check';
  const { page, problems } = await site.open('/update.html', {
    viewport: { width: 420, height: 520 },
    bridge: {
      label: 'update',
      answers: { current_update_payload: payload, 'fw:window:hide': null },
      ...(checkError ? { errors: { [check]: checkError } } : { unanswered: [check] }),
      strict: true,
    },
    prepare: (page) => page.emulateMedia({ reducedMotion }),
  });
  await page.waitForSelector('.update-dialog');
  return { page, problems };
}

const layout = () => {
  const box = (selector) => {
    const el = document.querySelector(selector);
    const r = el.getBoundingClientRect();
    return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, width: r.width, display: getComputedStyle(el).display };
  };
  const notes = document.querySelector('.update-notes');
  const style = (selector, name) => getComputedStyle(document.querySelector(selector))[name];
  return {
    dialog: box('.update-dialog'),
    notes: { ...box('.update-notes'), scrolls: notes.scrollHeight > notes.clientHeight, overflowY: style('.update-notes', 'overflowY') },
    buttons: box('.update-buttons'),
    lastButton: box('.update-buttons button:last-child'),
    progress: box('.update-progress'),
    error: box('.update-error'),
    fill: box('.update-progress-bar i'),
    bar: box('.update-progress-bar'),
    heading: [style('.update-notes h4', 'fontSize'), style('.update-notes h4', 'marginTop')],
    primaryWeight: style('.update-primary', 'fontWeight'),
    primaryOpacity: style('.update-primary', 'opacity'),
    codeFont: style('.update-notes code', 'fontFamily'),
    animation: style('.update-progress-bar i', 'animationName'),
    label: document.querySelector('.update-progress span').textContent,
  };
};

describe('the update page in the update window', () => {
  it('fills the window; the notes take the free height and scroll; the buttons sit at the bottom right', async () => {
    const { page, problems } = await openUpdatePage();
    try {
      const seen = await page.evaluate(layout);
      expect(problems).toEqual([]);
      expect(seen.dialog).toMatchObject({ top: 0, bottom: 520, width: 420 });
      expect(seen.notes).toMatchObject({ scrolls: true, overflowY: 'auto' });
      expect([seen.progress.display, seen.error.display]).toEqual(['none', 'none']);
      expect(seen.buttons.bottom).toBeCloseTo(520 - 16, 0);
      expect(seen.buttons.top - seen.notes.bottom).toBeCloseTo(14, 0);
      expect(seen.lastButton.right).toBeCloseTo(420 - 18, 0);
      expect(seen.heading).toEqual(['12.5px', '0px']);
      expect(seen.primaryWeight).toBe('600');
      expect(seen.codeFont).toMatch(/Cascadia Code/);
    } finally {
      await page.close();
    }
  }, 60_000);

  it.each([
    ['no-preference', 'update-indeterminate'],
    ['reduce', 'none'],
  ])(
    'a download of unknown length slides a third-wide fill (reduced motion %s: %s)',
    async (reducedMotion, animation) => {
      const { page } = await openUpdatePage({ reducedMotion });
      try {
        await page.click('.update-primary');
        const seen = await page.evaluate(layout);
        expect(seen.progress.display).toBe('block');
        expect(seen.fill.width / seen.bar.width).toBeCloseTo(0.34, 2);
        expect([seen.animation, seen.label, seen.primaryOpacity]).toEqual([animation, '正在下载…', '0.45']);
      } finally {
        await page.close();
      }
    },
    60_000,
  );

  it('shows a failure in the error box with the manual download, below the notes', async () => {
    const { page } = await openUpdatePage({ checkError: 'signature mismatch' });
    try {
      await page.click('.update-primary');
      await page.waitForSelector('.update-error:not([hidden])');
      const seen = await page.evaluate(() => ({
        line: document.querySelector('.update-error p').textContent,
        color: getComputedStyle(document.querySelector('.update-error p')).color,
        manual: document.querySelector('.update-error button')?.textContent,
        progress: getComputedStyle(document.querySelector('.update-progress')).display,
        primary: document.querySelector('.update-primary').textContent,
        bottom: document.querySelector('.update-dialog').getBoundingClientRect().bottom,
      }));
      expect(seen).toEqual({
        line: '更新失败：安装包校验未通过，可能下载不完整',
        color: 'rgb(229, 139, 122)',
        manual: '改为手动下载',
        progress: 'none',
        primary: '重试',
        bottom: 520,
      });
    } finally {
      await page.close();
    }
  }, 60_000);
});
