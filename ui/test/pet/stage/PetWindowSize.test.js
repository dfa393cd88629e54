import { describe, expect, test } from 'vitest';
import { FakeAppWindow, TestStage, monitor, fitted, stageTopLeft, tightSize, started } from './windowHarness.js';

describe('first application', () => {
  test('without a saved position the window takes the size of the stage at the scale, no larger, and the feet stay put', async () => {
    const stage = new TestStage();
    const feetBefore = stage.feet();
    const visibility = [];
    const task = stage.applySettings(stage.settings, true);
    stage.invoke = ((inner) => (cmd, args) => {
      if (cmd === 'set_pet_bounds') visibility.push(stage.doc.body.style.visibility);
      return inner(cmd, args);
    })(stage.invoke);
    await stage.drive(task);

    expect(stage.calls('set_pet_bounds')).toHaveLength(1);
    expect(stage.appWindow.size).toEqual(tightSize(stage));
    const feet = stage.feet(fitted(stage));
    expect(feet.x).toBeCloseTo(feetBefore.x, 9);
    expect(feet.y).toBeCloseTo(feetBefore.y, 9);
    expect(visibility).toEqual(['hidden']);
    expect(stage.doc.body.style.visibility).toBe('');
    expect(stage.scale.capacityReady).toBe(true);
    expect(stage.metrics.synced).toBe(true);
    expect(stage.savedPositions().at(-1)).toEqual(stageTopLeft(stage));
    expect(stage.calls('sync_chat_anchor')).toHaveLength(1);
    expect(stage.appWindow.ops).toContainEqual(['setAlwaysOnTop', true]);
  });

  test.each([
    ['scale factor 1', 1],
    ['scale factor 1.5', 1.5],
  ])("a saved position lands the stage's top-left on it (%s)", async (_, factor) => {
    const current = monitor({ width: 1920 * factor, height: 1080 * factor, scaleFactor: factor });
    const stage = await started({ window: new FakeAppWindow({ scaleFactor: factor, current }), settings: { posX: 100, posY: 200 } });
    expect(stageTopLeft(stage)).toEqual({ x: 100, y: 200 });
    expect(stage.metrics.position.x).toBe(stage.appWindow.pos.x);
    expect(stage.savedPositions().at(-1)).toEqual({ x: 100, y: 200 });
  });

  test.each([
    ['before it starts', false],
    ['while it reads the monitor', true],
  ])('an application superseded %s gives up; the newer one still restores the saved position', async (_, midway) => {
    const stage = new TestStage({ settings: { posX: 100, posY: 200 } });
    const newer = () => stage.applySettings({ ...stage.settings, scale: 0.6 }, false);
    let second = null;
    if (midway) {
      const read = stage.appWindow.currentMonitor.bind(stage.appWindow);
      stage.appWindow.currentMonitor = () => {
        second ??= newer();
        return read();
      };
    }
    const first = stage.applySettings(stage.settings, true);
    if (!midway) second = newer();
    await stage.drive(first);
    expect(second).not.toBeNull();
    await stage.drive(second);
    expect(stage.calls('set_pet_bounds')).toHaveLength(1);
    expect(stageTopLeft(stage)).toEqual({ x: 100, y: 200 });
    expect(stage.settings.scale).toBe(0.6);
    expect(stage.warnings).toEqual([]);
  });

  test('a refused resize still aligns the window with the feet and keeps the failure', async () => {
    const stage = new TestStage();
    const feetBefore = stage.feet();
    stage.failCommand.set_pet_bounds = 'The parameter is incorrect. (os error 87)';
    await stage.drive(stage.applySettings(stage.settings, true));
    expect(stage.appWindow.size).toEqual({ width: 400, height: 600 });
    // The stage stands at the bottom of the window it has, her feet where they were.
    const feet = stage.feet(fitted(stage));
    expect(feet.x).toBeCloseTo(feetBefore.x, 9);
    expect(feet.y).toBeCloseTo(feetBefore.y, 9);
    expect(stage.windowQueue.lastError).toBe('The parameter is incorrect. (os error 87)');
    expect(stage.warnings).toEqual([['Failed to apply pet window settings', 'The parameter is incorrect. (os error 87)']]);
    // No recovery is left pending: the next change runs without reading the window first.
    const ops = stage.appWindow.ops.length;
    expect(await stage.windowQueue.queue(async () => {}, 'next')).toBe(true);
    expect(stage.appWindow.ops).toHaveLength(ops);
    expect(stage.doc.body.style.visibility).toBe('');
  });

  test('a window that answers with another size is aligned to the feet at that size, carrying the sub-pixel rest', async () => {
    const stage = new TestStage();
    const feetBefore = stage.feet();
    stage.resizeTo = ({ w, h }) => ({ width: w - 37, height: h - 51 });
    await stage.drive(stage.applySettings(stage.settings, true));
    const feet = stage.feet(fitted(stage));
    expect(feet.x).toBeCloseTo(feetBefore.x, 9);
    expect(feet.y).toBeCloseTo(feetBefore.y, 9);
    expect(stage.appWindow.moves()).toHaveLength(1);
    expect(stage.metrics.position.x).toBe(stage.appWindow.pos.x);
  });
});

describe('a resize left pending', () => {
  test('a pending recovery runs before the next task, and when it fails the task is skipped', async () => {
    // A refused resize whose window then cannot tell its size leaves the alignment pending.
    const stage = new TestStage();
    const ran = [];
    let fail = true;
    const innerSize = stage.appWindow.innerSize.bind(stage.appWindow);
    stage.appWindow.innerSize = () => {
      if (fail && stage.calls('set_pet_bounds').length > 0) {
        ran.push('recovery');
        return Promise.reject(new Error('no size'));
      }
      return innerSize();
    };
    stage.failCommand.set_pet_bounds = 'refused';
    expect(await stage.drive(stage.applySettings(stage.settings, true))).toBe(false);
    ran.length = 0;
    expect(await stage.windowQueue.queue(async () => ran.push('task 1'), 'first')).toBe(false);
    fail = false;
    expect(await stage.windowQueue.queue(async () => ran.push('task 2'), 'second')).toBe(true);
    expect(ran).toEqual(['recovery', 'task 2']);
    expect(stage.windowQueue.lastError).toBeNull();
  });
});

describe('hidden page', () => {
  test.each([
    ['the page has caught up', null, false, 2],
    ['the page lags by 2 px', 598, false, 22],
    ['the page is 1 px off', 599, false, 2],
    ['the task fails', null, true, 2],
  ])('%s', async (_, pageHeight, fails, frames) => {
    const stage = new TestStage();
    stage.pageHeight = pageHeight;
    let hiddenFrames = 0;
    const raf = stage.raf;
    stage.raf = (cb) => {
      if (stage.doc.body.style.visibility === 'hidden') hiddenFrames += 1;
      raf(cb);
    };
    const run = stage.size.withHiddenPage(async () => {
      if (fails) throw new Error('resize failed');
      return 'done';
    });
    if (fails) await expect(stage.drive(run)).rejects.toThrow('resize failed');
    else expect(await stage.drive(run)).toBe('done');
    expect(hiddenFrames).toBe(frames);
    expect(stage.doc.body.style.visibility).toBe('');
  });
});

describe('refit', () => {
  test('a monitor that holds the stage leaves the window alone; one too small for it shrinks the window, feet unchanged', async () => {
    const stage = await started({ settings: { scale: 0.9 } });
    await stage.drive(stage.size.refitWindow());
    stage.appWindow.current = monitor({ x: 1920, width: 1280, height: 1024 });
    await stage.drive(stage.size.refitWindow());
    expect(stage.calls('set_pet_bounds')).toHaveLength(1);

    const feetBefore = stage.feet(0.9);
    stage.appWindow.current = monitor({ x: 1920, width: 1280, height: 560 });
    await stage.drive(stage.size.refitWindow());
    expect(stage.calls('set_pet_bounds')).toHaveLength(2);
    expect(stage.appWindow.size).toEqual(tightSize(stage));
    expect(stage.appWindow.size.height).toBeLessThanOrEqual(520);
    const feet = stage.feet(fitted(stage));
    expect(feet.x).toBeCloseTo(feetBefore.x, 9);
    expect(feet.y).toBeCloseTo(feetBefore.y, 9);
  });
});
