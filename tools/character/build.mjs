// Builds every generated file of the character from the art and the rig, byte for byte reproducibly.
//   node tools/character/build.mjs          write the files
//   node tools/character/build.mjs --check  compare with the files in the tree; exit 1 on a difference
import { mkdirSync, readFileSync, writeFileSync, existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { iconFiles } from './icon.mjs';
import { packAtlas, renderAtlas } from './atlas.mjs';
import { bakeMoc } from './moc.mjs';
import { actionManifestFile, jsonFiles } from './data.mjs';
import { MESHES } from './rig.mjs';
import { measureReach } from './reach.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

export async function generate() {
  const files = new Map();
  for (const [k, v] of iconFiles()) files.set(k, v);
  const dir = 'ui/public/live2d/nuvel/';
  const atlas = packAtlas(MESHES.map((m) => m.layer));
  files.set(`${dir}16.moc3`, bakeMoc(atlas));
  for (const [folder, size] of [
    ['nuvel.2048', 2048],
    ['16.1024', 1024],
  ]) {
    const { png, mips } = renderAtlas(atlas.place, size);
    files.set(`${dir}${folder}/texture_00.png`, png);
    files.set(`${dir}${folder}/texture_00.mips`, mips);
  }
  for (const [k, v] of jsonFiles()) files.set(k, v);
  // Measured on every other file, the manifest then ships it.
  files.set(`${dir}actions.json`, actionManifestFile(await measureReach(files, dir)));
  return files;
}

async function main() {
  const check = process.argv.includes('--check');
  const files = await generate();
  let stale = 0;
  for (const [rel, data] of files) {
    const path = join(ROOT, rel);
    const same = existsSync(path) && Buffer.compare(readFileSync(path), Buffer.from(data)) === 0;
    if (check) {
      if (!same) {
        stale += 1;
        console.log(`differs: ${rel}`);
      }
    } else if (!same) {
      mkdirSync(dirname(path), { recursive: true });
      writeFileSync(path, data);
      console.log(`wrote ${rel}`);
    }
  }
  if (check) {
    console.log(stale ? `${stale} generated file(s) differ` : `${files.size} generated files match`);
    process.exit(stale ? 1 : 0);
  }
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) await main();
