// One road: a private desktop, a fresh home, the program's runs, and an artefacts folder under
// the build tree (<build>/tests/e2e/artifacts/<road>/) with its screenshots and logs, kept
// when the road fails (and always when NUVEL_E2E_KEEP is set).
import { test } from 'node:test';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Desktop } from './desktop.mjs';
import { ARTIFACTS } from './paths.mjs';
import { PetRun, freshHome } from './pet.mjs';

// With NUVEL_E2E_DOCS set to a folder, roads copy their best screenshot there (./dev screenshots).
const DOCS = process.env.NUVEL_E2E_DOCS;

// `desktop`: more of the desktop's options (screen, X resources); `startDesktop` starts another
// kind of desktop instead (a nested compositor); `env`: more of the program's environment for
// every start.
export function road(
  name,
  body,
  { timeoutMs = 480_000, tray = true, compositor = true, desktop: desktopOptions = {}, env = {}, startDesktop = () => Desktop.start({ tray, compositor, ...desktopOptions }) } = {},
) {
  test(name, { timeout: timeoutMs }, async (t) => {
    const dir = join(ARTIFACTS, name);
    rmSync(dir, { recursive: true, force: true });
    mkdirSync(dir, { recursive: true });
    const root = mkdtempSync(join(tmpdir(), `nuvel-e2e-${name}-`));
    const desktop = await startDesktop();
    const runs = [];
    let failedChecks = 0;
    const context = {
      desktop,
      dir,
      home: freshHome(root),
      log: join(dir, 'nuvel-pet.log'),
      async start() {
        const run = await PetRun.start(desktop, context.home, context.log, { env });
        runs.push(run);
        return run;
      },
      // One check of the road, reported on its own.
      check(checkName, fn) {
        return t.test(checkName, async () => {
          try {
            await fn();
          } catch (error) {
            failedChecks += 1;
            throw error;
          }
        });
      },
      // A screenshot of the whole screen; a later one of the same label replaces it.
      shot(label) {
        return desktop.screenshot(join(dir, `${label}.png`));
      },
      // Crops `shot` to `rect` into docs/screenshot-<name>.png when refreshing the docs.
      async docs(docName, shot, { x, y, width, height }) {
        if (!DOCS) return;
        const file = join(DOCS, `screenshot-${docName}.png`);
        await desktop.run(['convert', shot.file, '-crop', `${width}x${height}+${x}+${y}`, '+repage', '-strip', '-define', 'png:compression-level=9', '-colors', '256', file]);
      },
    };
    let passed = false;
    try {
      await body(context);
      passed = failedChecks === 0;
    } finally {
      for (const run of runs) await run.stop().catch(() => {});
      await desktop.stop();
      rmSync(root, { recursive: true, force: true });
      if (passed && !process.env.NUVEL_E2E_KEEP) rmSync(dir, { recursive: true, force: true });
    }
  });
}
