import { readFileSync } from 'node:fs';
import { describe, expect, it, vi } from 'vitest';
import { APP_VERSION, runStartupUpdateCheck } from '../../../src/update/dialog/updateCheck.js';
import { manualTimers } from '../../support/clock.js';
import { settle } from '../../support/settle.js';
import { memoryStorage } from '../../support/storage.js';
import { ANSWER, fakeFetch, jsonResponse } from './fakes.js';

const BASE = 'https://updates.orrindale.net/nuvel-pet';

function setup({ answer = () => jsonResponse(ANSWER), stored = {}, invoke = vi.fn(async () => null) } = {}) {
  const fetch = fakeFetch({ [BASE]: answer });
  const console = { error: vi.fn() };
  const options = { fetchImpl: fetch.fetchImpl, storage: memoryStorage(stored), invoke, console };
  return { fetch, console, invoke, options };
}

describe('runStartupUpdateCheck', () => {
  it('reports the version that the native build carries', () => {
    const cmake = readFileSync(new URL('../../../../CMakeLists.txt', import.meta.url), 'utf8');
    expect(cmake).toMatch(new RegExp(`\\bproject\\(nuvel_pet VERSION ${APP_VERSION.replaceAll('.', '\\.')}\\b`));
  });

  it("asks for linux-x86_64 0.2.0 (the native facility's target) and hands an update to show_update", async () => {
    const { fetch, invoke, console, options } = setup({
      answer: () => jsonResponse({ ...ANSWER, notes: '修复', extra: 1 }),
    });
    await expect(runStartupUpdateCheck(options)).resolves.toBe(true);
    expect(fetch.calls.map((c) => c.url)).toEqual([`${BASE}/api/check?platform=linux-x86_64&version=0.2.0`]);
    expect(invoke.mock.calls).toEqual([['show_update', { payload: { ...ANSWER, notes: '修复' } }]]);
    expect(console.error).not.toHaveBeenCalled();
  });

  it.each([
    ['no update', () => jsonResponse({ ...ANSWER, updateAvailable: false }), {}],
    ['the available flag as a text', () => jsonResponse({ ...ANSWER, updateAvailable: 'true' }), {}],
    ['latest equal to current', () => jsonResponse({ ...ANSWER, latest: '0.2.0' }), {}],
    ['a skipped version', () => jsonResponse(ANSWER), { nuvel_pet_update_skip: '0.3.0' }],
  ])('stays quiet for %s', async (_, answer, stored) => {
    const { invoke, options } = setup({ answer, stored });
    await expect(runStartupUpdateCheck(options)).resolves.toBe(false);
    expect(invoke).not.toHaveBeenCalled();
  });

  it.each([
    ['a network error', new TypeError('fetch failed')],
    ['a bad status', () => jsonResponse(ANSWER, 500)],
    ['a body that is not JSON', () => jsonResponse('oops')],
  ])('swallows %s without a word', async (_, answer) => {
    const { invoke, console, options } = setup({ answer });
    await expect(runStartupUpdateCheck(options)).resolves.toBe(false);
    expect(invoke).not.toHaveBeenCalled();
    expect(console.error).not.toHaveBeenCalled();
  });

  it('swallows a time-out', async () => {
    const timers = manualTimers();
    const { invoke, options } = setup({ answer: 'hang' });
    const run = runStartupUpdateCheck({ ...options, ...timers });
    await settle();
    expect([...timers.active.values()].map((t) => t.ms)).toEqual([6000]);
    timers.fire();
    await expect(run).resolves.toBe(false);
    expect(invoke).not.toHaveBeenCalled();
  });

  it('logs a failed show_update and still resolves', async () => {
    const { console, options } = setup({ invoke: async () => Promise.reject('update 窗口未预创建') });
    await expect(runStartupUpdateCheck(options)).resolves.toBe(false);
    expect(console.error.mock.calls).toEqual([['[update] show_update failed', 'update 窗口未预创建']]);
  });

  it('reaches the native shell through the page bridge by default', async () => {
    const { FakeBridge } = await import('../../platform/fakeBridge.js');
    const bridge = new FakeBridge({ label: 'pet', handlers: { show_update: () => null } });
    globalThis.__NUVEL_BRIDGE__ = bridge;
    try {
      const { options } = setup({ answer: () => jsonResponse({ ...ANSWER, mandatory: true }) });
      delete options.invoke;
      await expect(runStartupUpdateCheck(options)).resolves.toBe(true);
      expect(bridge.calls('show_update')).toEqual([{ payload: { ...ANSWER, mandatory: true } }]);
    } finally {
      delete globalThis.__NUVEL_BRIDGE__;
    }
  });
});
