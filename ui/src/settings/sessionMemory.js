// What the settings page keeps in its own session storage, which outlives its document when the
// page loads again (its web process given back while the window was hidden, or a crash): JSON
// records read and written without ever throwing; without session storage a page starts afresh.

import { readStored, writeStored } from '../platform/pageStorage.js';

export function readSessionRecord(storage, key) {
  try {
    return JSON.parse(readStored(storage, key) ?? 'null');
  } catch {
    return null;
  }
}

// Kept in the document only when it cannot be stored.
export function writeSessionRecord(storage, key, value) {
  writeStored(storage, key, JSON.stringify(value));
}
