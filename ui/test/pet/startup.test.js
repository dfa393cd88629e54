// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { CORE_POLL_MS, startPetPage, waitForCubismCore } from '../../src/pet/startup.js';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  vi.restoreAllMocks();
});

describe('waiting for the model core', () => {
  it('checks every 50 ms until the core answers', async () => {
    const timers = [];
    const scope = {};
    const waiting = waitForCubismCore({ scope, setTimeout: (fn, ms) => timers.push([fn, ms]) });
    let checks = 0;
    scope.Live2DCubismCore = {
      Version: {
        csmGetLatestMocVersion: () => 4,
        csmGetMocVersion: (buffer) => {
          checks += 1;
          if (checks < 3 || buffer.byteLength !== 64) throw new Error('not yet');
          return 0;
        },
      },
    };
    for (let i = 0; i < 3; i++) {
      const [fn, ms] = timers.shift();
      expect(ms).toBe(CORE_POLL_MS);
      fn();
    }
    await expect(waiting).resolves.toBe(scope.Live2DCubismCore);
    expect(timers).toEqual([]);
  });
});

describe('page start', () => {
  function page() {
    const doc = document.implementation.createHTMLDocument('pet');
    const win = {
      location: { reload: vi.fn() },
      Live2DCubismCore: { Version: { csmGetLatestMocVersion: () => 4, csmGetMocVersion: () => 0, csmGetVersion: () => 16777216 } },
    };
    const log = { log: vi.fn(), error: vi.fn(), warn: vi.fn() };
    const timers = [];
    return { doc, win, log, timers, setTimeout: (fn, ms) => timers.push([fn, ms]) };
  }

  it('loads the model, exposes the stage and schedules the update check 3 s later', async () => {
    const p = page();
    const stage = { initialize: () => true, loadModel: vi.fn(async () => {}) };
    const updateCheck = vi.fn();
    await startPetPage({ window: p.win, document: p.doc, console: p.log, setTimeout: p.setTimeout, createStage: () => stage, updateCheck });
    expect(p.log.log).toHaveBeenCalledWith('[pet] cubism core ready, version =', 16777216);
    expect(stage.loadModel).toHaveBeenCalledWith('/live2d/nuvel/16.model3.json');
    expect(p.win.__pet).toBe(stage);
    expect(p.timers.map(([fn, ms]) => [fn, ms])).toEqual([[updateCheck, 3000]]);
  });

  it.each([
    ['no WebGL2', { initialize: () => false, loadModel: vi.fn() }, 'WebGL2 初始化失败'],
    [
      'a missing model file',
      {
        initialize: () => true,
        loadModel: async () => {
          throw new Error('failed to load /live2d/nuvel/16.model3.json: HTTP 404');
        },
      },
      'failed to load /live2d/nuvel/16.model3.json: HTTP 404',
    ],
  ])('shows the start-up notice for %s, with a retry that reloads', async (_name, stage, reason) => {
    const p = page();
    const updateCheck = vi.fn();
    await startPetPage({ window: p.win, document: p.doc, console: p.log, setTimeout: p.setTimeout, createStage: () => stage, updateCheck });
    const notice = p.doc.getElementById('pet-startup-error');
    expect(notice.querySelector('p').textContent).toBe(`桌宠启动失败，请重新加载重试。 原因：${reason}`);
    expect(p.doc.body.classList.contains('pet-ready')).toBe(true);
    expect(p.log.error.mock.calls[0][0]).toBe('[pet] startup failed');
    expect(p.timers).toEqual([]);
    notice.querySelector('button').click();
    await settle();
    expect(p.win.location.reload).toHaveBeenCalledTimes(1);
  });
});
