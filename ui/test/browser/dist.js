// Finds ui/dist, building it first when it is missing or older than its inputs.
import { execFile } from 'node:child_process';
import { mkdirSync, readdirSync, rmSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

export const UI_DIR = fileURLToPath(new URL('../..', import.meta.url));
export const DIST_DIR = join(UI_DIR, 'dist');

const LOCK = join(UI_DIR, 'node_modules', '.cache', 'nuvel-dist.lock');
const LOCK_STALE_MS = 10 * 60 * 1000;

function newestInput(path) {
  const stat = statSync(path, { throwIfNoEntry: false });
  if (!stat) return 0;
  if (!stat.isDirectory()) return stat.mtimeMs;
  let newest = stat.mtimeMs;
  for (const name of readdirSync(path)) newest = Math.max(newest, newestInput(join(path, name)));
  return newest;
}

function isStale() {
  const built = statSync(join(DIST_DIR, 'index.html'), { throwIfNoEntry: false });
  if (!built) return true;
  const pages = readdirSync(UI_DIR).filter((name) => name.endsWith('.html'));
  const inputs = [...pages, 'src', 'public', 'vite.config.js', 'package-lock.json'];
  return inputs.some((name) => newestInput(join(UI_DIR, name)) > built.mtimeMs);
}

async function withLock(work) {
  mkdirSync(dirname(LOCK), { recursive: true });
  for (;;) {
    try {
      mkdirSync(LOCK);
      break;
    } catch (err) {
      if (err.code !== 'EEXIST') throw err;
      const held = statSync(LOCK, { throwIfNoEntry: false });
      if (held && Date.now() - held.mtimeMs > LOCK_STALE_MS) rmSync(LOCK, { recursive: true, force: true });
      else await new Promise((resolve) => setTimeout(resolve, 200));
    }
  }
  try {
    return await work();
  } finally {
    rmSync(LOCK, { recursive: true, force: true });
  }
}

export async function ensureDist() {
  if (!isStale()) return DIST_DIR;
  await withLock(async () => {
    if (!isStale()) return;
    const vite = join(UI_DIR, 'node_modules', 'vite', 'bin', 'vite.js');
    await promisify(execFile)(process.execPath, [vite, 'build', '--logLevel', 'warn'], { cwd: UI_DIR });
  });
  return DIST_DIR;
}
