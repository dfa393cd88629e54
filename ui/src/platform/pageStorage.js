// The page's web storage, reached without ever throwing: merely reading `localStorage` throws where
// the page may not use it, and a full or blocked storage throws on write. Callers keep their own
// copy of what they store, so a failed read answers null and a failed write is only reported.

export function pageStorage(name = 'localStorage', scope = globalThis) {
  try {
    return scope?.[name] ?? null;
  } catch {
    return null;
  }
}

// The stored text, or null when there is none or it cannot be read.
export function readStored(storage, key) {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

// Whether the text was stored.
export function writeStored(storage, key, text) {
  try {
    if (!storage) return false;
    storage.setItem(key, text);
    return true;
  } catch {
    return false;
  }
}

// Whether the entry is gone.
export function removeStored(storage, key) {
  try {
    if (!storage) return false;
    storage.removeItem(key);
    return true;
  } catch {
    return false;
  }
}
