import { describe, expect, it } from 'vitest';
import { CONTROL_REQUEST_KEY, DEFAULT_MISSKEY_ORIGIN, parseMisskeyOrigin, scopedKey, sessionRecordKey } from '../../src/misskey/origin.js';
import { readControlRequest } from '../../src/misskey/records.js';
import { combineSignals } from '../../src/misskey/signals.js';
import { randomUuid } from '../../src/misskey/uuid.js';
import { isSessionId } from '../../src/auth/miauth.js';

describe('configured origin', () => {
  it.each([
    ['', DEFAULT_MISSKEY_ORIGIN],
    ['  ', DEFAULT_MISSKEY_ORIGIN],
    ['https://Misskey.Example', 'https://misskey.example'],
    ['https://misskey.example:443/', 'https://misskey.example'],
    ['https://misskey.example:8443', 'https://misskey.example:8443'],
    ['http://127.0.0.1:39117', DEFAULT_MISSKEY_ORIGIN],
    ['http://LOCALHOST:8080', 'http://localhost:8080'],
    ['http://[::1]:9000', 'http://[::1]:9000'],
  ])('accepts %j', (text, origin) => {
    expect(parseMisskeyOrigin(text)).toBe(origin);
  });

  it.each([
    'http://misskey.example',
    'http://10.0.0.2:3000',
    'https://misskey.example/api',
    'https://misskey.example?x=1',
    'https://misskey.example?',
    'https://misskey.example#top',
    'https://user:pw@misskey.example',
    'ftp://misskey.example',
    'not an origin',
  ])('refuses %j', (text) => {
    expect(() => parseMisskeyOrigin(text)).toThrow(/HTTP\(S\) origin/);
  });

  it('scopes keys by any origin other than the default', () => {
    expect(scopedKey('nuvel_msk_token')).toBe('nuvel_msk_token');
    expect(scopedKey('nuvel_msk_token', 'https://misskey.example')).toBe('nuvel_msk_token@https://misskey.example');
    expect(sessionRecordKey('')).toBe('nuvel_session:current');
    expect(sessionRecordKey('u1')).toBe('nuvel_session:u1');
  });
});

describe('readControlRequest', () => {
  const now = 1_000_000_000;
  const storageWith = (value) => ({ getItem: (key) => (key === CONTROL_REQUEST_KEY ? value : null) });
  const request = (fields) => JSON.stringify({ sessionId: 's1', action: 'refresh', at: now, ...fields });
  it.each([
    ['written 299 s ago', request({ at: now - 299000 }), true],
    ['written exactly 300 s ago', request({ at: now - 300000 }), true],
    ['written 301 s ago', request({ at: now - 301000 }), false],
    ['with the action open', request({ action: 'open' }), false],
    ['replay without messageId', request({ action: 'replay' }), false],
    ['navigate with messageId', request({ action: 'navigate', messageId: 'm1', divider: true }), true],
    ['unparsable', '{', false],
    ['absent', null, false],
    ['not an object', '[1]', false],
  ])('%s', (_, stored, valid) => {
    const result = readControlRequest(storageWith(stored), now);
    if (valid) expect(result).toEqual(JSON.parse(stored));
    else expect(result).toBeNull();
  });
});

describe('combineSignals', () => {
  it('follows the first given signal that aborts and detaches on dispose', () => {
    const a = new AbortController();
    const b = new AbortController();
    const combined = combineSignals([a.signal, null, b.signal]);
    b.abort('b went');
    expect(combined.signal.reason).toBe('b went');
    const other = combineSignals([a.signal]);
    other.dispose();
    a.abort('late');
    expect(other.signal.aborted).toBe(false);
  });

  it('is aborted at once by an already aborted signal', () => {
    const combined = combineSignals([AbortSignal.abort('gone')], 10);
    expect(combined.signal.reason).toBe('gone');
  });
});

it('makes version-4 UUIDs that the sign-in accepts', () => {
  const zero = randomUuid((bytes) => bytes.fill(0));
  expect(zero).toBe('00000000-0000-4000-8000-000000000000');
  const full = randomUuid((bytes) => bytes.fill(255));
  expect(full).toBe('ffffffff-ffff-4fff-bfff-ffffffffffff');
  expect(isSessionId(randomUuid())).toBe(true);
});
