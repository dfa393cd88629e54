import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { installFakeBridge, launchBrowser } from './browser.js';
import { ensureDist } from './dist.js';
import { serveDirectory } from './server.js';

const PAGES = [
  ['/index.html', 'pet', 'transparent'],
  ['/chat.html', 'chat', 'transparent'],
  ['/settings.html', 'settings', '#141312'],
  ['/records.html', 'records', '#141312'],
  ['/update.html', 'update', '#141312'],
  ['/bubble.html', 'pet', 'transparent'],
];

// lang, title, viewport, ids of the body's elements.
const SHELLS = {
  '/index.html': ['zh', 'Nuvel Pet', 'width=device-width, initial-scale=1, user-scalable=no', ['stage']],
  '/chat.html': ['zh-CN', 'Nuvel 对话', 'width=device-width,initial-scale=1', []],
  '/settings.html': ['zh', 'Nuvel 设置', null, ['app']],
  '/records.html': ['zh', 'Nuvel · 聊天记录', 'width=device-width, initial-scale=1', ['app']],
  '/update.html': ['zh', 'Nuvel · 软件更新', null, ['app']],
  '/bubble.html': ['zh', 'Nuvel Pet', 'width=device-width, initial-scale=1, user-scalable=no', ['bubble']],
};

// Files that other parts of the app put into the bundle; a page may name them
// before they exist.
const OTHERS_FILES = ['/core/live2dcubismcore.js', '/icon.png'];

const FULL_FONT = '/fonts/NotoSerifSC-var.ttf';
const LATIN_SLICE = '/fonts/NotoSerifSC-common-latin.woff2';

let dist;
let server;
let browser;

beforeAll(async () => {
  dist = await ensureDist();
  server = await serveDirectory(dist);
  browser = await launchBrowser();
}, 240_000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

async function openPage(path, label, { reducedMotion = 'no-preference' } = {}) {
  const page = await browser.context.newPage();
  const problems = [];
  const tolerated = (url) => {
    const { pathname } = new URL(url);
    return OTHERS_FILES.includes(pathname) && !existsSync(join(dist, pathname));
  };
  page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
  page.on('console', (msg) => {
    if (msg.type() === 'error' && !tolerated(msg.location().url || server.origin)) problems.push(`console: ${msg.text()}`);
  });
  page.on('response', (res) => {
    if (res.status() >= 400 && !tolerated(res.url())) problems.push(`${res.status()} ${res.url()}`);
  });
  page.on('requestfailed', (req) => {
    if (!tolerated(req.url())) problems.push(`failed ${req.url()}`);
  });
  await page.addInitScript(installFakeBridge, { label });
  await page.emulateMedia({ reducedMotion });
  await page.goto(server.origin + path, { waitUntil: 'load' });
  await page.evaluate(() => document.fonts.ready);
  return { page, problems };
}

// Renders text in the serif face and waits for the fonts it needs.
async function showSerif(page, text) {
  await page.evaluate(async (t) => {
    const p = document.createElement('p');
    p.style.fontFamily = 'var(--nv-font-serif)';
    p.textContent = t;
    document.body.append(p);
    void p.offsetWidth;
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    await document.fonts.ready;
  }, text);
}

describe.each(PAGES)('%s', (path, label, background) => {
  it('is a thin shell: entry module, then preloads, then style sheets, all in the head', async () => {
    const { page } = await openPage(path, label);
    try {
      // The shell as served: entry modules add preload links and elements of their own once they run.
      const shell = await page.evaluate(async () => {
        const document = new DOMParser().parseFromString(await (await fetch(location.href)).text(), 'text/html');
        const kinds = [...document.head.querySelectorAll('script, link:not([rel="icon"])')].map((el) => {
          if (el.localName === 'script') return el.type === 'module' ? 'entry' : 'classic';
          return el.rel;
        });
        const scripts = [...document.querySelectorAll('script[src]')].map((el) => new URL(el.src).pathname);
        return {
          doctype: document.doctype?.name,
          charset: document.characterSet,
          icon: document.querySelector('link[rel="icon"]')?.getAttribute('href'),
          lang: document.documentElement.lang,
          title: document.title,
          viewport: document.querySelector('meta[name="viewport"]')?.content ?? null,
          roots: [...document.body.children].filter((el) => el.localName !== 'script').map((el) => el.id),
          order: kinds.filter((k, i) => k !== kinds[i - 1]),
          crossorigin: [...document.head.querySelectorAll('script, link:not([rel="icon"])')].every((el) => el.crossOrigin === 'anonymous'),
          entry: scripts[0],
          classic: scripts.slice(1),
        };
      });
      const [lang, title, viewport, roots] = SHELLS[path];
      expect(shell).toMatchObject({ doctype: 'html', charset: 'UTF-8', icon: '/icon.png', lang, title, viewport, roots, crossorigin: true });
      expect(['entry,stylesheet', 'entry,modulepreload,stylesheet']).toContain(shell.order.join(','));
      expect(shell.entry).toMatch(/^\/assets\/[\w-]+-[\w-]{8}\.js$/);
      expect(shell.classic).toEqual(path === '/index.html' ? ['/core/live2dcubismcore.js'] : []);
    } finally {
      await page.close();
    }
  }, 60_000);

  it('loads without errors, with the theme and the desktop platform layer', async () => {
    const { page, problems } = await openPage(path, label);
    try {
      const state = await page.evaluate(() => {
        const root = getComputedStyle(document.documentElement);
        const tokens = new Set();
        for (const sheet of document.styleSheets) {
          for (const rule of sheet.cssRules) {
            if (rule.selectorText !== ':root') continue;
            for (const name of rule.style) if (name.startsWith('--nv-')) tokens.add(name);
          }
        }
        const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
        document.body.dispatchEvent(menu);
        return {
          tokens: tokens.size,
          bg0: root.getPropertyValue('--nv-bg-0').trim(),
          activeFill: root.getPropertyValue('--nv-active-fill').trim(),
          ease: root.getPropertyValue('--nv-ease').replace(/\s/g, ''),
          colorScheme: root.colorScheme,
          background: getComputedStyle(document.body).backgroundColor,
          menuBlocked: menu.defaultPrevented,
        };
      });
      expect(problems).toEqual([]);
      expect(state).toEqual({
        tokens: 59,
        bg0: '#141312',
        activeFill: '#e29ba321',
        ease: 'cubic-bezier(.2,.8,.2,1)',
        colorScheme: 'dark',
        background: background === 'transparent' ? 'rgba(0, 0, 0, 0)' : 'rgb(20, 19, 18)',
        menuBlocked: true,
      });
    } finally {
      await page.close();
    }
  }, 60_000);

  it('cuts animations and transitions short under reduced motion', async () => {
    const probe = () => {
      const el = document.createElement('div');
      el.style.animation = 'nv-spin 2s linear infinite';
      el.style.transition = 'opacity 1s';
      document.body.append(el);
      const s = getComputedStyle(el);
      return [s.animationDuration, s.animationIterationCount, s.transitionDuration];
    };
    const normal = await openPage(path, label);
    const reduced = await openPage(path, label, { reducedMotion: 'reduce' });
    try {
      expect(await normal.page.evaluate(probe)).toEqual(['2s', 'infinite', '1s']);
      expect(await reduced.page.evaluate(probe)).toEqual(['1e-05s', '1', '1e-05s']);
    } finally {
      await normal.page.close();
      await reduced.page.close();
    }
  }, 60_000);
});

// The slice files whose declared unicode-range holds a character of text, read
// from the page's own style sheets.
function slicesHolding(page, text) {
  return page.evaluate((t) => {
    const holds = (range, c) =>
      range.split(',').some((part) => {
        const [first, last = first] = part.trim().replace(/^U\+/i, '').split('-');
        return c >= parseInt(first, 16) && c <= parseInt(last, 16);
      });
    const chars = [...t].map((ch) => ch.codePointAt(0));
    const rules = [...document.styleSheets].flatMap((sheet) => [...sheet.cssRules]).filter((rule) => rule instanceof CSSFontFaceRule);
    return rules
      .filter((rule) => {
        const range = rule.style.getPropertyValue('unicode-range');
        return range && chars.some((c) => holds(range, c));
      })
      .map((rule) => new URL(/url\("?([^")]+)"?\)/.exec(rule.style.getPropertyValue('src'))[1], location.href).pathname)
      .sort();
  }, text);
}

// The width of the product name in the serif face at the lightest and boldest weight.
function weightWidths(page) {
  return page.evaluate(() =>
    [200, 900].map((weight) => {
      const span = document.createElement('span');
      span.style.font = `${weight} 32px "Nuvel Serif"`;
      span.textContent = 'Nuvel Pet';
      document.body.append(span);
      return span.getBoundingClientRect().width;
    }),
  );
}

describe('serif fonts', () => {
  // Shows text in the serif face on a fresh page. Returns the font files that
  // fetched (sorted), how many serif faces the page has and how many loaded,
  // and what probe(page) gives afterwards.
  async function showOnFreshPage(text, probe = async () => undefined) {
    const { page, problems } = await openPage('/records.html', 'records');
    try {
      const before = server.requests.length;
      await showSerif(page, text);
      const fetched = server.requests
        .slice(before)
        .filter((p) => p.startsWith('/fonts/'))
        .sort();
      const statuses = await page.evaluate(() => [...document.fonts].filter((f) => f.family === 'Nuvel Serif').map((f) => f.status));
      const probed = await probe(page);
      expect(problems).toEqual([]);
      return { fetched, faces: statuses.length, loaded: statuses.filter((s) => s === 'loaded').length, probed };
    } finally {
      await page.close();
    }
  }

  it('draws ASCII from the Latin slice alone, which keeps the weight axis', async () => {
    const { fetched, faces, loaded, probed: widths } = await showOnFreshPage('Nuvel Pet 0.2.0', weightWidths);
    expect(fetched).toEqual([LATIN_SLICE]);
    expect([faces, loaded]).toEqual([15, 1]);
    expect(widths[1]).toBeGreaterThan(widths[0] * 1.02);
  }, 60_000);

  it('draws a Chinese line from the slices that hold its characters, never the full font', async () => {
    const line = '你好，世界！今天天气不错。';
    const { fetched, faces, loaded, probed: holding } = await showOnFreshPage(line, (page) => slicesHolding(page, line));
    expect(holding.length).toBeGreaterThan(1);
    expect(holding.length).toBeLessThan(faces - 1);
    expect(fetched).toEqual(holding);
    expect(fetched).not.toContain(FULL_FONT);
    expect(loaded).toBe(holding.length);
  }, 60_000);

  it.each([
    ['a rare ideograph outside GB 2312', '䶮', [FULL_FONT]],
    ['a Latin letter outside the set', 'Straße', [LATIN_SLICE, FULL_FONT].sort()],
  ])(
    'draws %s from the full font',
    async (_name, text, files) => {
      const { fetched } = await showOnFreshPage(text);
      expect(fetched).toEqual(files);
    },
    60_000,
  );
});

describe('focus', () => {
  it('shows no outline for a mouse focus and keeps it for a keyboard focus', async () => {
    const { page } = await openPage('/settings.html', 'settings');
    try {
      await page.evaluate(() => {
        document.querySelector('#app').innerHTML = '<button id="a">一</button><button id="b">二</button>';
      });
      await page.click('#a');
      const mouse = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
      await page.keyboard.press('Tab');
      const keyboard = await page.evaluate(() => [document.activeElement.id, getComputedStyle(document.activeElement).outlineStyle]);
      expect(mouse).toBe('none');
      expect(keyboard[0]).toBe('b');
      expect(keyboard[1]).not.toBe('none');
    } finally {
      await page.close();
    }
  }, 60_000);
});
