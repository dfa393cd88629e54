// What the user chose about an offered update: a skipped version, kept in
// local storage for every page, and "later", kept only in this page's memory
// for this run.

export const SKIPPED_VERSION_KEY = 'nuvel_pet_update_skip';

let dismissed = false;

// The page's storage is looked up inside the try: merely reaching it may throw.
export function readSkippedVersion(storage) {
  try {
    const value = (storage ?? globalThis.localStorage).getItem(SKIPPED_VERSION_KEY);
    return typeof value === 'string' ? value : '';
  } catch {
    return '';
  }
}

export function writeSkippedVersion(version, storage) {
  try {
    (storage ?? globalThis.localStorage).setItem(SKIPPED_VERSION_KEY, String(version));
  } catch {
    // A full or blocked storage only means the version is offered again.
  }
}

export function markUpdateDismissed() {
  dismissed = true;
}

export function isUpdateDismissed() {
  return dismissed;
}
