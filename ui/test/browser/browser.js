// Headless Debian Chromium through playwright-core; no browser download.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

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

// Runs in the page before its scripts: a bridge marker that answers every
// invoke with null, as the native side does for the top frame only.
export function installFakeBridge({ label }) {
  if (window.top !== window) return;
  const bridge = {
    label,
    sent: [],
    receive: null,
    post(text) {
      const message = JSON.parse(text);
      bridge.sent.push(message);
      setTimeout(() => bridge.receive(JSON.stringify({ kind: 'answer', id: message.id, ok: true, value: null })));
    },
  };
  window.__NUVEL_BRIDGE__ = bridge;
}
