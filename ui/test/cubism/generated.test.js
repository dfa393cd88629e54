// The committed character files are exactly what the generator produces.
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { test, expect } from 'vitest';
import { generate } from '../../../tools/character/build.mjs';

const ROOT = join(import.meta.dirname, '..', '..', '..');

test('generated files match tools/character', async () => {
  const files = await generate();
  const stale = [...files].filter(([rel, data]) => !existsSync(join(ROOT, rel)) || Buffer.compare(readFileSync(join(ROOT, rel)), Buffer.from(data)) !== 0);
  expect(stale.map(([rel]) => rel)).toEqual([]);
  expect(files.size).toBeGreaterThan(30);
}, 60000);
