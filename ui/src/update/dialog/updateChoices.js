// What the user chose about an offered update: a skipped version, kept in
// local storage for every page, and "later", kept only in this page's memory
// for this run.

import { pageStorage, readStored, writeStored } from '../../platform/pageStorage.js';

const SKIPPED_VERSION_KEY = 'nuvel_pet_update_skip';

let dismissed = false;

export function readSkippedVersion(storage) {
  const value = readStored(storage ?? pageStorage(), SKIPPED_VERSION_KEY);
  return typeof value === 'string' ? value : '';
}

// A full or blocked storage only means the version is offered again.
export function writeSkippedVersion(version, storage) {
  writeStored(storage ?? pageStorage(), SKIPPED_VERSION_KEY, String(version));
}

export function markUpdateDismissed() {
  dismissed = true;
}

export function isUpdateDismissed() {
  return dismissed;
}
