// Headless Chromium over a small static server of ui/public, ui/src and the model harness page.
// Used by the browser test, the contact sheet and the frame benchmark.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { existsSync } from 'node:fs';
import { dirname, join, normalize, extname } from 'node:path';
import { fileURLToPath } from 'node:url';

const UI = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'ui');
const require = createRequire(join(UI, 'package.json'));
export const CHROMIUM = '/usr/bin/chromium';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.json': 'application/json', '.png': 'image/png' };
const ROOTS = [
  ['/src/', join(UI, 'src')],
  ['/harness/', join(UI, 'test', 'pet', 'harness')],
  ['/', join(UI, 'public')],
];

export function startServer() {
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const [prefix, dir] = ROOTS.find(([p]) => path.startsWith(p));
    const file = normalize(join(dir, path.slice(prefix.length)));
    if (!file.startsWith(dir)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'content-type': TYPES[extname(file)] || 'application/octet-stream' }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, origin: `http://127.0.0.1:${server.address().port}` })));
}

export const chromiumAvailable = () => existsSync(CHROMIUM);

// Opens the harness page with the model loaded into a canvas of the given size (and WebGL
// context attributes over the harness's own).
export async function openHarness({ width = 548, height = 797, contextAttributes = {} } = {}) {
  const { chromium } = require('playwright-core');
  const { server, origin } = await startServer();
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: [
      '--no-sandbox',
      '--enable-unsafe-swiftshader',
      '--use-angle=swiftshader',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  const page = await browser.newPage({ viewport: { width, height } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  await page.goto(`${origin}/harness/index.html`);
  await page.evaluate(([w, h, attributes]) => window.harness.init(w, h, attributes), [width, height, contextAttributes]);
  // Puts the exports of the page-side module at `path` on window[name]. A module script, not
  // import(): the test runner would rewrite an import() in the page's code.
  const exposeModule = async (path, name) => {
    await page.addScriptTag({ type: 'module', content: `import * as m from ${JSON.stringify(path)}; window[${JSON.stringify(name)}] = m;` });
    await page.waitForFunction((global) => window[global] !== undefined, name);
  };
  const close = async () => {
    await browser.close();
    await new Promise((r) => server.close(r));
  };
  return { page, errors, exposeModule, close };
}
