import { describe, expect, it } from 'vitest';
import { DEFAULT_UPDATE_CHECK_BASES, parseUpdateBases } from '../../../src/update/dialog/updateBases.js';
import { updateCheckBases } from '../../../src/update/dialog/updateCheck.js';

describe('parseUpdateBases', () => {
  it.each([
    [
      'keeps http(s) entries in order, trimmed and without trailing slashes',
      'ftp://a.example.com, https://b.example.com/ ,https://c.example.com/check//',
      ['https://b.example.com', 'https://c.example.com/check'],
    ],
    ['keeps plain http', 'http://127.0.0.1:8080/', ['http://127.0.0.1:8080']],
    ['wants the scheme in lower case', 'HTTPS://a.example.com,https://b.example.com', ['https://b.example.com']],
    ['drops a bare scheme', 'https://,https:///', DEFAULT_UPDATE_CHECK_BASES],
    ['falls back when nothing remains', 'ftp://a.example.com, ,', DEFAULT_UPDATE_CHECK_BASES],
    ['falls back when absent', undefined, DEFAULT_UPDATE_CHECK_BASES],
  ])('%s', (_, setting, expected) => {
    expect(parseUpdateBases(setting)).toEqual(expected);
  });

  it('uses the built-in list when the build gives none', () => {
    expect(updateCheckBases).toEqual(['https://updates.orrindale.net/nuvel-pet']);
  });
});
