import { describe, expect, it } from 'vitest';
import { DRIVE_NAME_LIMIT, driveFileName } from '../../src/misskey/driveFileName.js';
import { asksForSignIn, isAccountFailure, refusalText, retryAfterMs } from '../../src/misskey/failures.js';

describe('Retry-After', () => {
  const now = Date.parse('2025-05-01T10:00:00Z');
  it.each([
    ['7', 7000],
    [' 0 ', 0],
    ['Thu, 01 May 2025 10:00:30 GMT', 30000],
    ['Thu, 01 May 2025 09:00:00 GMT', 0],
    ['soon', null],
    ['-3', null],
    [null, null],
  ])('%s', (header, ms) => {
    expect(retryAfterMs(header, now)).toBe(ms);
  });
});

describe('refusal texts', () => {
  it.each([
    [403, 'PERMISSION_DENIED', '当前授权没有聊天或网盘的权限，请重新授权。'],
    [403, 'ROLE_PERMISSION_DENIED', '你的账号所在的角色不能使用这项功能。'],
    [403, 'YOUR_ACCOUNT_SUSPENDED', '这个 Misskey 账号已被冻结，无法继续使用。'],
    [403, 'YOUR_ACCOUNT_MOVED', '这个 Misskey 账号已迁移到新账号，请用新账号重新授权。'],
    [403, 'ACCESS_DENIED', '连接已失效，请重新授权。'],
    [403, '', '连接已失效，请重新授权。'],
    [401, 'AUTHENTICATION_FAILED', '连接已失效，请重新授权。'],
    [200, 'CREDENTIAL_REQUIRED', '连接已失效，请重新授权。'],
    [500, 'INTERNAL_ERROR', '服务器出错了，请稍后重试。'],
    [500, 'NO_SUCH_SESSION', '会话不存在或已不属于当前账号，请重新选择会话。'],
    [413, 'MAX_FILE_SIZE_EXCEEDED', '图片超过服务器允许的大小。'],
    [400, 'WHAT', null],
    [502, '', null],
  ])('%i %s', (status, code, text) => {
    expect(refusalText(status, code ? { code, message: 'English' } : null, null)).toBe(text);
  });

  it('says how long a rate limit lasts when the server tells', () => {
    expect(refusalText(429, { code: 'RATE_LIMIT_EXCEEDED' }, 2100)).toBe('请求太频繁，请 3 秒后再试。');
    expect(refusalText(429, null, null)).toBe('请求太频繁，请稍后再试。');
  });

  it('knows which failures a new sign-in mends and which end a wait for a reply', () => {
    expect([asksForSignIn('连接已失效，请重新授权。'), asksForSignIn(new Error('当前授权没有聊天或网盘的权限，请重新授权。'))]).toEqual([true, true]);
    expect([asksForSignIn('这个 Misskey 账号已被冻结，无法继续使用。'), isAccountFailure('这个 Misskey 账号已被冻结，无法继续使用。')]).toEqual([false, true]);
    expect([asksForSignIn('网络异常，请稍后重试。'), isAccountFailure(new Error('网络异常，请稍后重试。'))]).toEqual([false, false]);
  });
});

describe('drive file names', () => {
  const long = 'a'.repeat(250);
  it.each([
    ['cat.png', 'cat.png'],
    ['  cat.png ', 'cat.png'],
    ['a/b\\c.png', 'a_b_c.png'],
    ['..\\..\\x..png', '._._x.png'],
    ['...', 'image'],
    ['.png', 'image.png'],
    ['', 'image'],
    [`${long}.jpeg`, `${'a'.repeat(DRIVE_NAME_LIMIT - 5)}.jpeg`],
    [long, 'a'.repeat(DRIVE_NAME_LIMIT)],
  ])('%j becomes %j', (name, cleaned) => {
    expect(driveFileName(name)).toBe(cleaned);
  });

  it('never splits a character made of two UTF-16 units, nor leaves ".." where it cut', () => {
    const emoji = driveFileName(`${'😺'.repeat(150)}.png`);
    expect(emoji.length).toBeLessThanOrEqual(DRIVE_NAME_LIMIT);
    expect(emoji).toMatch(/^(😺)+\.png$/u);
    const dots = driveFileName(`${'a.'.repeat(120)}.png`);
    expect(dots.length).toBeLessThanOrEqual(DRIVE_NAME_LIMIT);
    expect(dots).not.toContain('..');
  });
});
