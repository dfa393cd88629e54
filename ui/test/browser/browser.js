// Headless Debian Chromium through playwright-core (no browser download), the built pages served
// to it, and a fake native side for them.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';
import { ensureDist } from './dist.js';
import { serveDirectory } from './server.js';

const ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--enable-unsafe-swiftshader',
];

export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'nuvel-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ARGS,
  });
  return {
    context,
    close: async () => {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/**
 * The built ui/dist served on loopback and one browser for the enclosing suite. `open` loads one
 * of its pages under a fake native side (see installFakeBridge); `prepare` runs before the page
 * loads and after the bridge is set, so its own init scripts see the bridge. `problems` gathers
 * the page's uncaught errors and, with `consoleErrors`, what it logs as errors.
 */
export function useBuiltSite() {
  const site = {
    origin: null,
    browser: null,
    async open(path, { bridge, viewport, consoleErrors = false, prepare } = {}) {
      const page = await site.browser.context.newPage();
      const problems = [];
      page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
      if (consoleErrors) {
        page.on('console', (message) => {
          if (message.type() === 'error') problems.push(`console: ${message.text()}`);
        });
      }
      if (viewport) await page.setViewportSize(viewport);
      if (bridge) await page.addInitScript(installFakeBridge, bridge);
      await prepare?.(page);
      await page.goto(`${site.origin}${path}`, { waitUntil: 'load' });
      return { page, problems };
    },
  };
  let server;
  beforeAll(async () => {
    [server, site.browser] = await Promise.all([ensureDist().then(serveDirectory), launchBrowser()]);
    site.origin = server.origin;
  }, 240_000);
  afterAll(async () => {
    await site.browser?.close();
    await server?.close();
  });
  return site;
}

// Runs in the page before its scripts: the native side as the top frame sees it (frames get
// none). It keeps what the page sends in `sent` and answers in a microtask, so a page under a
// paused clock still hears back: from `handlers` (a later init script may fill them), else
// `answers`, else fails with the text in `errors`; commands in `unanswered` hear nothing, and any
// other gets null or, when `strict`, a failure. `storage` is put into localStorage first.
export function installFakeBridge({ label, answers = {}, errors = {}, unanswered = [], strict = false, storage = {} }) {
  if (window.top !== window) return;
  for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
  const bridge = {
    label,
    sent: [],
    answers,
    handlers: {},
    receive: null,
    post(text) {
      const message = JSON.parse(text);
      bridge.sent.push(message);
      const { id, cmd, args } = message;
      if (unanswered.includes(cmd)) return;
      const reply = (answer) => bridge.receive(JSON.stringify({ kind: 'answer', id, ...answer }));
      Promise.resolve()
        .then(() => {
          if (Object.hasOwn(bridge.handlers, cmd)) return bridge.handlers[cmd](args);
          if (Object.hasOwn(bridge.answers, cmd)) return bridge.answers[cmd];
          if (Object.hasOwn(errors, cmd)) throw new Error(errors[cmd]);
          if (strict) throw new Error(`unknown command: ${cmd}`);
          return null;
        })
        .then(
          (value) => reply({ ok: true, value: value ?? null }),
          (error) => reply({ ok: false, error: error.message }),
        );
    },
    emit(event, payload, target = label) {
      bridge.receive(JSON.stringify({ kind: 'event', event, payload, target }));
    },
    calls(cmd) {
      return bridge.sent.filter((m) => m.cmd === cmd).map((m) => m.args);
    },
  };
  window.__NUVEL_BRIDGE__ = bridge;
}
