// The built code reaches the bridge modules through the platform's loader.
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { platformModuleLoader } from '../../vite.config.js';
import { installFakeBridge, launchBrowser } from './browser.js';
import { serveDirectory } from './server.js';

const fixture = fileURLToPath(new URL('./fixture/', import.meta.url));
let out;
let server;
let browser;

beforeAll(async () => {
  out = mkdtempSync(join(tmpdir(), 'nuvel-loader-'));
  await build({
    configFile: false,
    root: fixture,
    logLevel: 'warn',
    plugins: [platformModuleLoader()],
    build: { outDir: out, emptyOutDir: true, rollupOptions: { input: join(fixture, 'index.html') } },
  });
  server = await serveDirectory(out);
  browser = await launchBrowser();
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
  if (out) rmSync(out, { recursive: true, force: true });
});

it('uses no preload helper but the platform module loader', () => {
  const code = readdirSync(join(out, 'assets'))
    .filter((name) => name.endsWith('.js'))
    .map((name) => readFileSync(join(out, 'assets', name), 'utf8'))
    .join('\n');
  expect(code).toContain('__vite__mapDeps');
  expect(code).not.toContain('vite:preloadError');
});

it('loads the bridge on first use and links the dependencies of a later module', async () => {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (err) => errors.push(err.message));
  try {
    await page.addInitScript(installFakeBridge, { label: 'settings' });
    await page.goto(`${server.origin}/index.html`);
    expect(await page.evaluate(() => window.fixture.openUrl('https://example.org'))).toBe(true);
    // The fake answers null, which is not the boolean true.
    expect(await page.evaluate(() => window.fixture.getAutoStart())).toBe(false);
    await page.evaluate(() => window.fixture.loadLate());
    const state = await page.evaluate(() => ({
      sent: window.__NUVEL_BRIDGE__.sent.map(({ cmd, args }) => [cmd, args]),
      links: [...document.head.querySelectorAll('link')].map((l) => [l.rel, new URL(l.href).pathname.replace(/-[\w-]{8}\./, '.')]),
    }));
    expect(state.sent).toEqual([
      ['open_url', { url: 'https://example.org' }],
      ['get_auto_start', {}],
      ['fw:event:emit', { event: 'late-loaded', payload: { color: 'rgb(1, 2, 3)' } }],
    ]);
    expect(state.links).toContainEqual(['stylesheet', '/assets/late.css']);
    expect(state.links).toContainEqual(['modulepreload', '/assets/late.js']);
    expect(errors).toEqual([]);
  } finally {
    await page.close();
  }
}, 60_000);
