import { describe, expect, it } from 'vitest';
import { pageStorage, readStored, removeStored, writeStored } from '../../src/platform/pageStorage.js';
import { memoryStorage } from '../support/storage.js';

const refusing = {
  getItem() {
    throw new Error('SecurityError');
  },
  setItem() {
    throw new Error('QuotaExceededError');
  },
  removeItem() {
    throw new Error('SecurityError');
  },
};

describe('pageStorage', () => {
  it('answers the named storage of the scope', () => {
    const local = memoryStorage();
    const session = memoryStorage();
    const scope = { localStorage: local, sessionStorage: session };
    expect(pageStorage('localStorage', scope)).toBe(local);
    expect(pageStorage('sessionStorage', scope)).toBe(session);
  });

  it.each([
    [
      'a storage whose getter throws',
      {
        get localStorage() {
          throw new Error('SecurityError');
        },
      },
    ],
    ['a scope without it', {}],
    ['no scope', null],
  ])('answers null for %s', (_, scope) => {
    expect(pageStorage('localStorage', scope)).toBeNull();
  });
});

describe('reading and writing quietly', () => {
  it('reads, writes and removes an entry', () => {
    const storage = memoryStorage();
    expect(readStored(storage, 'k')).toBeNull();
    expect(writeStored(storage, 'k', 'v')).toBe(true);
    expect(readStored(storage, 'k')).toBe('v');
    expect(removeStored(storage, 'k')).toBe(true);
    expect(storage.map.has('k')).toBe(false);
  });

  it.each([
    ['a storage that refuses', refusing],
    ['no storage', null],
  ])('%s reads null and reports every write as failed', (_, storage) => {
    expect(readStored(storage, 'k')).toBeNull();
    expect(writeStored(storage, 'k', 'v')).toBe(false);
    expect(removeStored(storage, 'k')).toBe(false);
  });
});
