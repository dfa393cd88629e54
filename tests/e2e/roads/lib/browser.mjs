// The stand-in browser as the home's default web browser; answers the log of what it opened.
import { chmodSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setBrowser } from './pet.mjs';

const STANDIN = fileURLToPath(new URL('./standin-browser.mjs', import.meta.url));

export function useStandInBrowser(context) {
  const log = join(context.dir, 'browser.log');
  const browser = join(context.home.bin, 'nuvel-e2e-browser');
  writeFileSync(browser, `#!/bin/sh\nNUVEL_E2E_BROWSER_LOG='${log}' exec '${process.execPath}' '${STANDIN}' "$@"\n`);
  chmodSync(browser, 0o755);
  setBrowser(context.home, browser);
  return log;
}
