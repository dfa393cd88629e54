import { TOKEN_KEY } from '../misskey/origin.js';

const MAX_KEY_LENGTH = 128;

/**
 * The secret store takes keys of [A-Za-z0-9_.:-] only, so the origin part of a
 * scoped key is escaped ("_" + hex per byte, "_" itself included, so distinct
 * origins never share a key). Oversized keys keep a hash of their full text.
 */
export function secretKeyFor(storageKey) {
  const at = storageKey.indexOf('@');
  if (at < 0) return storageKey;
  const bytes = new TextEncoder().encode(storageKey.slice(at + 1));
  let escaped = '';
  for (const byte of bytes) {
    const ch = String.fromCharCode(byte);
    escaped += /[A-Za-z0-9.:-]/.test(ch) ? ch : `_${byte.toString(16).padStart(2, '0')}`;
  }
  const key = `${storageKey.slice(0, at)}:${escaped}`;
  if (key.length <= MAX_KEY_LENGTH) return key;
  let hash = 0x811c9dc5;
  for (const byte of new TextEncoder().encode(key)) hash = Math.imul(hash ^ byte, 0x01000193) >>> 0;
  return `${key.slice(0, MAX_KEY_LENGTH - 9)}-${hash.toString(16).padStart(8, '0')}`;
}

export const TOKEN_SECRET_KEY = secretKeyFor(TOKEN_KEY);
