import { describe, expect, it } from 'vitest';
import { UpdateCheckError, parseUpdateResult } from '../../../src/update/dialog/updateCheck.js';

const BASE = { current: '0.2.0', latest: '0.3.0' };

describe('parseUpdateResult', () => {
  it('keeps the known members in the record order and drops the rest', () => {
    const raw = {
      extra: 1,
      releasePage: 'https://example.com/r',
      size: 1024,
      downloadUrl: 'https://example.com/d.exe',
      notes: '## 新功能',
      publishedAt: '2026-01-01',
      latest: '0.3.0',
      current: '0.2.0',
      mandatory: true,
      updateAvailable: true,
    };
    const result = parseUpdateResult(raw);
    expect(Object.entries(result)).toEqual([
      ['updateAvailable', true],
      ['mandatory', true],
      ['current', '0.2.0'],
      ['latest', '0.3.0'],
      ['publishedAt', '2026-01-01'],
      ['notes', '## 新功能'],
      ['downloadUrl', 'https://example.com/d.exe'],
      ['size', 1024],
      ['releasePage', 'https://example.com/r'],
    ]);
  });

  it.each([
    ['flags absent', {}, { updateAvailable: false, mandatory: false }],
    ['flags as texts', { updateAvailable: 'true', mandatory: 'true' }, { updateAvailable: false, mandatory: false }],
    ['flags as numbers', { updateAvailable: 1, mandatory: 1 }, { updateAvailable: false, mandatory: false }],
    ['flags true', { updateAvailable: true, mandatory: false }, { updateAvailable: true, mandatory: false }],
  ])('%s', (_, flags, expected) => {
    expect(parseUpdateResult({ ...BASE, ...flags })).toEqual({ ...BASE, ...expected });
  });

  it('leaves out optional members of the wrong type', () => {
    const result = parseUpdateResult({
      ...BASE,
      size: '1024',
      notes: null,
      publishedAt: 20260101,
      downloadUrl: {},
      releasePage: ['https://example.com'],
    });
    expect(result).toEqual({ ...BASE, updateAvailable: false, mandatory: false });
  });

  it.each([
    ['null', null, '响应不是对象'],
    ['a text', '{"current":"1"}', '响应不是对象'],
    ['a number', 3, '响应不是对象'],
    ['an array', [BASE], '响应不是对象'],
    ['no current', { latest: '0.3.0' }, '响应缺少 current/latest'],
    ['no latest', { current: '0.2.0' }, '响应缺少 current/latest'],
    ['latest as a number', { current: '0.2.0', latest: 3 }, '响应缺少 current/latest'],
    ['current null', { current: null, latest: '0.3.0' }, '响应缺少 current/latest'],
  ])('refuses %s', (_, raw, message) => {
    let error;
    try {
      parseUpdateResult(raw);
    } catch (caught) {
      error = caught;
    }
    expect(error).toBeInstanceOf(UpdateCheckError);
    expect(error.message).toBe(message);
  });
});
