// Loads the model core script into the test realm and serves the public folder to an injected fetch.
import { readFileSync, existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { dirname, join } from 'node:path';
import vm from 'node:vm';

export const PUBLIC_DIR = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'public');

export function loadCore() {
  if (!globalThis.Live2DCubismCore) vm.runInThisContext(readFileSync(join(PUBLIC_DIR, 'core', 'live2dcubismcore.js'), 'utf8'));
  return globalThis.Live2DCubismCore;
}

export function readPublic(path) {
  const b = readFileSync(join(PUBLIC_DIR, path));
  return b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength);
}

const response = (buf) => ({
  ok: true,
  status: 200,
  arrayBuffer: async () => buf.slice(0),
  blob: async () => new Blob([buf]),
});

// overrides: path -> ArrayBuffer | string | null (null answers 404), or a function that throws.
export function publicFetch(overrides = {}) {
  const calls = [];
  const fetch = async (url) => {
    calls.push(url);
    if (Object.prototype.hasOwnProperty.call(overrides, url)) {
      const o = overrides[url];
      if (typeof o === 'function') return o();
      if (o === null) return { ok: false, status: 404 };
      return response(typeof o === 'string' ? new TextEncoder().encode(o).buffer : o);
    }
    const file = join(PUBLIC_DIR, url);
    if (!existsSync(file)) return { ok: false, status: 404 };
    return response(readPublic(url));
  };
  return { fetch, calls };
}
