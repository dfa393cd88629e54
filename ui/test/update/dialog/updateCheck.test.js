import { describe, expect, it } from 'vitest';
import { UpdateCheckError, checkForUpdate } from '../../../src/update/dialog/updateCheck.js';
import { manualTimers } from '../../support/clock.js';
import { settle } from '../../support/settle.js';
import { ANSWER, fakeFetch, jsonResponse } from './fakes.js';

const A = 'https://a.example.com';
const B = 'https://b.example.com/updates';

async function failure(promise) {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  throw new Error('expected the check to fail');
}

describe('checkForUpdate', () => {
  it('sends one plain GET with the platform and version percent-encoded', async () => {
    const { fetchImpl, calls } = fakeFetch({ [A]: () => jsonResponse(ANSWER) });
    await checkForUpdate('win dows&x=1', '0.2.0+build/7', { fetchImpl, bases: [A] });
    expect(calls).toHaveLength(1);
    expect(calls[0].url).toBe(`${A}/api/check?platform=win%20dows%26x%3D1&version=0.2.0%2Bbuild%2F7`);
    expect(Object.keys(calls[0].init).sort()).toEqual(['method', 'signal']);
    expect(calls[0].init.method).toBe('GET');
  });

  it('answers the validated result of the first base that answers', async () => {
    const { fetchImpl, calls } = fakeFetch({
      [A]: () => jsonResponse({ ...ANSWER, extra: true, size: '12' }),
      [B]: () => jsonResponse(ANSWER),
    });
    await expect(checkForUpdate('windows', '0.2.0', { fetchImpl, bases: [A, B] })).resolves.toEqual(ANSWER);
    expect(calls.map((c) => c.url.slice(0, A.length))).toEqual([A]);
  });

  it.each([
    ['a network error', new TypeError('fetch failed')],
    ['a bad status', () => jsonResponse(ANSWER, 503)],
    ['a body that is not JSON', () => jsonResponse('<html>oops</html>')],
    ['an answer without latest', () => jsonResponse({ current: '0.2.0' })],
  ])('goes on to the next base after %s', async (_, first) => {
    const { fetchImpl, calls } = fakeFetch({ [A]: first, [B]: () => jsonResponse(ANSWER) });
    await expect(checkForUpdate('windows', '0.2.0', { fetchImpl, bases: [A, B] })).resolves.toEqual(ANSWER);
    expect(calls.map((c) => c.url.startsWith(B))).toEqual([false, true]);
  });

  it.each([
    [200, true],
    [299, true],
    [199, false],
    [300, false],
    [404, false],
  ])('takes status %i as a success: %s', async (status, ok) => {
    const fetchImpl = async () => ({ status, json: async () => ANSWER });
    const check = checkForUpdate('windows', '0.2.0', { fetchImpl, bases: [A] });
    if (ok) await expect(check).resolves.toEqual(ANSWER);
    else expect((await failure(check)).message).toBe(`更新检查失败：UpdateCheckError: HTTP ${status}`);
  });

  it('aborts a base after the time limit and uses the next one', async () => {
    const timers = manualTimers();
    const { fetchImpl, calls } = fakeFetch({ [A]: 'hang', [B]: () => jsonResponse(ANSWER) });
    const check = checkForUpdate('windows', '0.2.0', { fetchImpl, bases: [A, B], ...timers });
    await settle();
    expect(calls).toHaveLength(1);
    expect([...timers.active.values()].map((t) => t.ms)).toEqual([6000]);
    timers.fire();
    await expect(check).resolves.toEqual(ANSWER);
    expect(calls[0].init.signal.aborted).toBe(true);
    expect(calls[1].init.signal.aborted).toBe(false);
    expect(timers.active.size).toBe(0);
  });

  it('stops the time limit once the response head has arrived', async () => {
    const timers = manualTimers();
    let releaseBody;
    const body = new Promise((resolve) => {
      releaseBody = resolve;
    });
    const fetchImpl = async () => ({ status: 200, json: () => body });
    const check = checkForUpdate('windows', '0.2.0', { fetchImpl, bases: [A], timeoutMs: 50, ...timers });
    await settle();
    expect(timers.active.size).toBe(0);
    releaseBody(ANSWER);
    await expect(check).resolves.toEqual(ANSWER);
  });

  it('tries the bases one after another, never together', async () => {
    const { fetchImpl, calls } = fakeFetch({ [A]: 'hang', [B]: 'hang' });
    const timers = manualTimers();
    const check = checkForUpdate('windows', '0.2.0', { fetchImpl, bases: [A, B], ...timers });
    await settle();
    expect(calls).toHaveLength(1);
    timers.fire();
    await settle();
    expect(calls).toHaveLength(2);
    timers.fire();
    await failure(check);
  });

  it.each([
    ['a network error', new TypeError('fetch failed'), '更新检查失败：TypeError: fetch failed'],
    ['a bad status', () => jsonResponse(ANSWER, 500), '更新检查失败：UpdateCheckError: HTTP 500'],
    ['an answer that is no object', () => jsonResponse('[1]'), '更新检查失败：UpdateCheckError: 响应不是对象'],
    ['an answer without current', () => jsonResponse({ latest: '1' }), '更新检查失败：UpdateCheckError: 响应缺少 current/latest'],
  ])('fails with the last error after %s at every base', async (_, last, message) => {
    const { fetchImpl } = fakeFetch({ [A]: () => jsonResponse(ANSWER, 502), [B]: last });
    const error = await failure(checkForUpdate('windows', '0.2.0', { fetchImpl, bases: [A, B] }));
    expect(error).toBeInstanceOf(UpdateCheckError);
    expect(error.message).toBe(message);
  });

  it('names the JSON reader and the abort in the failure text', async () => {
    const { fetchImpl } = fakeFetch({ [A]: () => jsonResponse('not json') });
    expect((await failure(checkForUpdate('windows', '0.2.0', { fetchImpl, bases: [A] }))).message).toMatch(/^更新检查失败：SyntaxError: ./);
    const timers = manualTimers();
    const hanging = fakeFetch({ [A]: 'hang' });
    const check = checkForUpdate('windows', '0.2.0', { fetchImpl: hanging.fetchImpl, bases: [A], ...timers });
    await settle();
    timers.fire();
    expect((await failure(check)).message).toMatch(/^更新检查失败：AbortError: ./);
  });
});
