import { describe, expect, it } from 'vitest';
import { compareVersions, isNewerVersion } from '../../../src/update/dialog/updateCheck.js';

describe('compareVersions', () => {
  it.each([
    ['1.2.0', '1.2.0', 0],
    ['v1.2', '1.2.0', 0],
    ['V1.2', '1.2', 0],
    [' 1.2 ', '1.2', 0],
    ['1.10', '1.9', 1],
    ['1.9', '1.10', -1],
    ['0.3.0', '0.2.9', 1],
    ['0.2.0', '0.2.1', -1],
    ['1.2.1', '1.2', 1],
    ['1', '1.0.0.0', 0],
    ['1.2-beta', '1.2', 0],
    ['1.2.rc1', '1.2.0', 0],
    ['1.3-beta', '1.2.9', 1],
    ['1. 4', '1.3', 1],
    ['1.+4', '1.3', 1],
    ['1.-1', '1.0', -1],
    ['vv1', '0', 0],
    ['abc', '', 0],
    ['', '0.0.1', -1],
    ['1..2', '1.0.2', 0],
    ['9'.repeat(400), '1', 1],
  ])('%j against %j', (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b))).toBe(sign);
    expect(Math.sign(compareVersions(b, a))).toBe(sign === 0 ? 0 : -sign);
  });

  it('answers the first difference of the parts', () => {
    expect(compareVersions('2.5.9', '2.2.100')).toBe(3);
  });

  it('isNewerVersion is true only for a strictly newer version', () => {
    expect([isNewerVersion('0.3.0', '0.2.0'), isNewerVersion('0.2.0', 'v0.2'), isNewerVersion('0.1.9', '0.2.0')]).toEqual([true, false, false]);
  });
});
