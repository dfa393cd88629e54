// What the settings page keeps in its own session storage, which outlives its document when the
// page loads again (its web process given back while the window was hidden, or a crash): JSON
// records read and written without ever throwing; without session storage a page starts afresh.

export function readSessionRecord(storage, key) {
  try {
    return JSON.parse(storage?.getItem(key) ?? 'null');
  } catch {
    return null;
  }
}

export function writeSessionRecord(storage, key, value) {
  try {
    storage?.setItem(key, JSON.stringify(value));
  } catch {
    // Kept in the document only.
  }
}
