import { beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryStorage } from '../../support/storage.js';

const KEY = 'nuvel_pet_update_skip';
const OFFER = { updateAvailable: true, mandatory: false, current: '0.2.0', latest: '0.3.0' };

// The dismissed flag lives in the module for the page's run: each test loads a fresh copy.
let update;
beforeEach(async () => {
  vi.resetModules();
  update = await import('../../../src/update/dialog/updateCheck.js');
});

describe('shouldShowUpdate', () => {
  it.each([
    ['an offered newer version', {}, {}, true],
    ['no update available', { updateAvailable: false }, {}, false],
    ['latest equal to current', { latest: 'v0.2' }, {}, false],
    ['latest older than current', { latest: '0.1.9' }, {}, false],
    ['a mandatory update that is not newer', { mandatory: true, latest: '0.2.0' }, {}, false],
    ['the skipped version', {}, { [KEY]: '0.3.0' }, false],
    ['the skipped version when mandatory', { mandatory: true }, { [KEY]: '0.3.0' }, true],
    ['a version newer than the skipped one', { latest: '0.3.1' }, { [KEY]: '0.3.0' }, true],
  ])('%s', (_, change, stored, expected) => {
    expect(update.shouldShowUpdate({ ...OFFER, ...change }, { storage: memoryStorage(stored) })).toBe(expected);
  });

  it('offers nothing but mandatory updates once dismissed on this page', () => {
    const storage = memoryStorage();
    update.markUpdateDismissed();
    expect(update.shouldShowUpdate(OFFER, { storage })).toBe(false);
    expect(update.shouldShowUpdate({ ...OFFER, latest: '9.0.0' }, { storage })).toBe(false);
    expect(update.shouldShowUpdate({ ...OFFER, mandatory: true }, { storage })).toBe(true);
  });

  it('treats unreadable storage as nothing skipped', () => {
    const storage = {
      getItem() {
        throw new Error('SecurityError');
      },
    };
    expect(update.shouldShowUpdate(OFFER, { storage })).toBe(true);
  });
});

describe('skipped version', () => {
  it('is written under its key and read back; absent reads as the empty text', () => {
    const storage = memoryStorage();
    expect(update.readSkippedVersion(storage)).toBe('');
    update.writeSkippedVersion('0.3.0', storage);
    expect(storage.map.get(KEY)).toBe('0.3.0');
    expect(update.readSkippedVersion(storage)).toBe('0.3.0');
  });

  it('ignores storage that refuses writes', () => {
    const storage = {
      setItem() {
        throw new Error('QuotaExceededError');
      },
    };
    expect(() => update.writeSkippedVersion('0.3.0', storage)).not.toThrow();
  });
});
