import { describe, expect, it } from 'vitest';
import { relativeTime } from '../../../src/chat/model/relativeTime.js';

// Noon UTC: the same calendar day in every time zone within eleven hours of it.
const NOW = Date.parse('2026-03-10T12:00:00Z');
const ago = (ms) => new Date(NOW - ms).toISOString();

describe('relativeTime', () => {
  it.each([
    [undefined, ''],
    ['', ''],
    ['不是时间', ''],
    [ago(-5000), '刚刚'],
    [ago(59999), '刚刚'],
    [ago(90000), '1 分钟前'],
    [ago(3599999), '59 分钟前'],
    [ago(3600000), '1 小时前'],
    [ago(86399999), '23 小时前'],
    [ago(86400000 * 6.9), '6 天前'],
    [ago(86400000 * 7), '3月3日'],
    [ago(86400000 * 8), '3月2日'],
  ])('%s reads %j', (time, text) => {
    expect(relativeTime(time, NOW)).toBe(text);
  });
});
