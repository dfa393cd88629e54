import { describe, expect, test } from 'vitest';
import { BASE_HEIGHT, capacity, cssScale, stageRect, windowSize } from '../../../src/pet/stage/geometry.js';
import { percentToScale } from '../../../src/platform/pet-prefs.js';
import { FakeAppWindow, MODEL_BOUNDS, TestStage, monitor, settle } from './geometry-harness.js';

function stageTopLeft(stage) {
  const w = stage._appWindow;
  const rect = stageRect(stage.settings.scale, w.size.width, w.size.height, w.factor, stage._modelFrame());
  return { x: w.pos.x + Math.round(rect.left), y: w.pos.y + Math.round(rect.top) };
}

function fullSize(stage) {
  const w = stage._appWindow;
  return windowSize(stage._scaleLimitsFrom(w.current).maxS, w.factor, stage._modelFrame());
}

async function started(options) {
  const stage = new TestStage(options);
  await stage.drive(stage.applySettings(stage.settings, true));
  return stage;
}

describe('first application', () => {
  test('without a saved position the window grows to the largest stage and the feet stay put', async () => {
    const stage = new TestStage();
    const feetBefore = stage.feet();
    const visibility = [];
    const task = stage.applySettings(stage.settings, true);
    stage._invoke = ((inner) => (cmd, args) => {
      if (cmd === 'set_pet_bounds') visibility.push(stage._doc.body.style.visibility);
      return inner(cmd, args);
    })(stage._invoke);
    await stage.drive(task);

    expect(stage.calls('set_pet_bounds')).toHaveLength(1);
    expect(stage._appWindow.size).toEqual(fullSize(stage));
    const feet = stage.feet();
    expect(feet.x).toBeCloseTo(feetBefore.x, 9);
    expect(feet.y).toBeCloseTo(feetBefore.y, 9);
    expect(visibility).toEqual(['hidden']);
    expect(stage._doc.body.style.visibility).toBe('');
    expect(stage._deskCapacityReady).toBe(true);
    expect(stage._metricsSynced).toBe(true);
    expect(stage.savedPositions().at(-1)).toEqual(stageTopLeft(stage));
    expect(stage.calls('sync_chat_anchor')).toHaveLength(1);
    expect(stage._appWindow.ops).toContainEqual(['setAlwaysOnTop', true]);
  });

  test.each([
    ['scale factor 1', 1],
    ['scale factor 1.5', 1.5],
  ])("a saved position lands the stage's top-left on it (%s)", async (_, factor) => {
    const current = monitor({ width: 1920 * factor, height: 1080 * factor, scaleFactor: factor });
    const stage = await started({ window: new FakeAppWindow({ scaleFactor: factor, current }), settings: { posX: 100, posY: 200 } });
    expect(stageTopLeft(stage)).toEqual({ x: 100, y: 200 });
    expect(stage._winPhysX).toBe(stage._appWindow.pos.x);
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
      const read = stage._appWindow.currentMonitor.bind(stage._appWindow);
      stage._appWindow.currentMonitor = () => {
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
    expect(stage._appWindow.size).toEqual({ width: 400, height: 600 });
    expect(stage.feet().x).toBeCloseTo(feetBefore.x, 9);
    expect(stage._appWindow.pos).toEqual({ x: 300, y: 200 });
    expect(stage._windowGeometryError).toBe('The parameter is incorrect. (os error 87)');
    expect(stage.warnings).toEqual([['Failed to apply pet window settings', 'The parameter is incorrect. (os error 87)']]);
    expect(stage._windowResizeRecovery).toBeNull();
    expect(stage._doc.body.style.visibility).toBe('');
  });

  test('a window that answers with another size is aligned to the feet at that size, carrying the sub-pixel rest', async () => {
    const stage = new TestStage();
    const feetBefore = stage.feet();
    stage.resizeTo = ({ w, h }) => ({ width: w - 37, height: h - 51 });
    await stage.drive(stage.applySettings(stage.settings, true));
    const feet = stage.feet();
    expect(feet.x).toBeCloseTo(feetBefore.x, 9);
    expect(feet.y).toBeCloseTo(feetBefore.y, 9);
    expect(stage._appWindow.moves()).toHaveLength(1);
    expect(stage._winPhysX).toBe(stage._appWindow.pos.x);
  });
});

describe('geometry queue', () => {
  test('tasks run in order, one at a time, and a failure neither stops the queue nor goes unreported', async () => {
    const stage = new TestStage();
    const order = [];
    const a = stage._queueWindowGeometry(async () => {
      order.push('a start');
      await settle();
      order.push('a end');
    }, 'A failed');
    const b = stage._queueWindowGeometry(async () => {
      order.push('b');
      throw new Error('boom');
    }, 'B failed');
    const c = stage._queueWindowGeometry(async () => order.push('c'), 'C failed');
    expect(stage._windowGeometryPending).toBe(3);
    expect(await Promise.all([a, b, c])).toEqual([true, false, true]);
    expect(order).toEqual(['a start', 'a end', 'b', 'c']);
    expect(stage._windowGeometryPending).toBe(0);
    expect(stage._windowGeometryRevision).toBe(3);
    expect(stage._windowGeometryError.message).toBe('boom');
    expect(stage.warnings.map(([m]) => m)).toEqual(['B failed']);
  });

  test('a pending recovery runs before the next task, and when it fails the task is skipped', async () => {
    const stage = new TestStage();
    const ran = [];
    let fail = true;
    stage._windowResizeRecovery = async (quiet) => {
      ran.push(quiet ? 'quiet' : 'normal');
      if (fail) throw new Error('no size');
      stage._windowResizeRecovery = null;
    };
    expect(await stage._queueWindowGeometry(async () => ran.push('task 1'), 'first')).toBe(false);
    fail = false;
    expect(await stage._queueWindowGeometry(async () => ran.push('task 2'), 'second')).toBe(true);
    expect(ran).toEqual(['quiet', 'quiet', 'task 2']);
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
    const raf = stage._raf;
    stage._raf = (cb) => {
      if (stage._doc.body.style.visibility === 'hidden') hiddenFrames += 1;
      raf(cb);
    };
    const run = stage._withHiddenPage(async () => {
      if (fails) throw new Error('resize failed');
      return 'done';
    });
    if (fails) await expect(stage.drive(run)).rejects.toThrow('resize failed');
    else expect(await stage.drive(run)).toBe('done');
    expect(hiddenFrames).toBe(frames);
    expect(stage._doc.body.style.visibility).toBe('');
  });
});

describe('verified position set', () => {
  test.each([
    ['applied', null, null, { x: 10, y: 20 }],
    ['answer lost, the window moved', 'ipc', { x: 10, y: 20 }, { x: 10, y: 20 }],
    ['refused', 'refused', { x: 300, y: 200 }, 'refused'],
  ])('%s', async (_, error, landed, outcome) => {
    const stage = new TestStage();
    stage._windowGeometryError = 'old';
    stage._appWindow.failSetPosition = () => {
      if (landed) stage._appWindow.pos = landed;
      return error;
    };
    const result = stage._setWindowPositionVerified({ x: 10, y: 20 });
    if (typeof outcome === 'string') {
      await expect(result).rejects.toBe(outcome);
      expect(stage._windowGeometryError).toBe('old');
    } else {
      await result;
      expect(stage._appWindow.pos).toEqual(outcome);
      expect(stage._windowGeometryError).toBeNull();
    }
    expect(stage.warnings.map(([m]) => m)).toEqual(error === 'ipc' ? ['Pet position IPC failed after native position was applied'] : []);
  });

  test('without a window it fails', async () => {
    const stage = new TestStage();
    stage._appWindow = null;
    await expect(stage._setWindowPositionVerified({ x: 0, y: 0 })).rejects.toThrow('Pet window unavailable');
  });
});

describe('rebase after a queued position change', () => {
  test.each([
    ['still the latest change: the new position', 'reset', 0, { x: 500, y: 90 }],
    ['a drag moved on meanwhile: it continues from where the window is', 'move', 1, { x: 55 + 400, y: 66 - 10 }],
    ['a newer reset: left to that reset', 'reset', 1, { x: 55, y: 66 }],
  ])('%s', (_, kind, newer, expected) => {
    const stage = new TestStage();
    stage._windowPositionRevision = 4;
    stage._windowPositionKind = kind;
    stage._winPhysX = 55;
    stage._winPhysY = 66;
    stage._rebaseWindowPosition({ x: 500, y: 90 }, { x: 100, y: 100 }, 4 - newer);
    expect({ x: stage._winPhysX, y: stage._winPhysY }).toEqual(expected);
  });
});

describe('scale changes after start-up', () => {
  function runFrames(stage, ms) {
    const end = stage.clock + ms;
    while (stage.clock < end) {
      stage.frame();
      stage._stepDesktopScale(stage.clock);
    }
  }

  test('two changes 200 ms apart make one animation that ends 300 ms after the second, saving once', async () => {
    const stage = await started();
    stage._layoutStage();
    const savesBefore = stage.savedPositions().length;
    stage.applySettings({ ...stage.settings, scale: 0.6 });
    const anim = stage._deskScale;
    expect(anim.shown).toBeCloseTo(cssScale(0.4, stage._modelFrame()), 9);
    runFrames(stage, 192);
    const input = stage.clock;
    stage.applySettings({ ...stage.settings, scale: 0.8 });
    expect(stage._deskScale).toBe(anim);
    expect(anim.target).toBeCloseTo(cssScale(0.8, stage._modelFrame()), 9);
    let ended = null;
    for (let i = 0; i < 100 && ended === null; i += 1) {
      stage.frame();
      stage._stepDesktopScale(stage.clock);
      if (!stage._deskScale) ended = stage.clock;
    }
    expect(ended - input).toBeGreaterThanOrEqual(300);
    expect(ended - input).toBeLessThan(400);
    expect(stage.savedPositions().length - savesBefore).toBe(1);
    expect(stage.savedPositions().at(-1)).toEqual(stageTopLeft(stage));
  });

  test("a scale of 8 on a small monitor is capped at the window's capacity and lays out as the whole window", async () => {
    const stage = await started({ window: new FakeAppWindow({ current: monitor({ width: 1024, height: 600 }) }) });
    stage._layoutStage();
    stage.applySettings({ ...stage.settings, scale: 8 });
    expect(stage._deskScale.target).toBeCloseTo(capacity(stage._win.innerHeight, stage._modelFrame()), 9);
    runFrames(stage, 2000);
    expect(stage._deskScale).toBeNull();
    stage._layoutStage();
    expect(stage._stageEl.style).toMatchObject({ inset: 'auto', left: '0px', top: '0px', height: `${stage._win.innerHeight}px` });
  });

  test('with reduced motion the new scale is laid out at the next frame and saved at once', async () => {
    const stage = await started({ reducedMotion: true });
    const saves = stage.savedPositions().length;
    stage.applySettings({ ...stage.settings, scale: 0.2 });
    expect(stage._deskScale).toBeNull();
    expect(stage.savedPositions()).toHaveLength(saves + 1);
    stage._layoutStage();
    const rect = stageRect(0.2, stage._win.innerWidth, stage._win.innerHeight, 1, stage._modelFrame());
    expect(parseFloat(stage._stageEl.style.height)).toBeCloseTo(rect.height, 0);
    expect(stage.savedPositions().at(-1)).toEqual(stageTopLeft(stage));
  });

  test('the stage element is written only when its rounded box changes', async () => {
    const stage = await started();
    stage._layoutStage();
    stage._stageEl.style.left = 'untouched';
    stage._layoutStage();
    expect(stage._stageEl.style.left).toBe('untouched');
    stage._prefs.current = { ...stage.settings, scale: 0.5 };
    stage._layoutStage();
    expect(stage._stageEl.style.left).toMatch(/px$/);
  });
});

describe('reset, capacity and size cycling', () => {
  test('reset centres the stage in the work area above the taskbar and saves it', async () => {
    const stage = await started({ window: new FakeAppWindow({ current: monitor({ x: 1920, bottom: 48 }) }) });
    await stage.drive(stage.resetPosition());
    const w = stage._appWindow;
    const rect = stageRect(stage.settings.scale, w.size.width, w.size.height, 1, stage._modelFrame());
    const stageCentre = { x: w.pos.x + rect.left + rect.width / 2, y: w.pos.y + rect.top + rect.height / 2 };
    expect(Math.abs(stageCentre.x - (1920 + 960))).toBeLessThanOrEqual(0.5);
    expect(Math.abs(stageCentre.y - 1032 / 2)).toBeLessThanOrEqual(0.5);
    expect(stage.savedPositions().at(-1)).toEqual(stageTopLeft(stage));
  });

  test('reset without any monitor does nothing', async () => {
    const stage = await started();
    stage._appWindow.current = null;
    const pos = { ...stage._appWindow.pos };
    await stage.drive(stage.resetPosition());
    expect(stage._appWindow.pos).toEqual(pos);
  });

  test('capacity follows the monitor a drag ended on, feet unchanged; the same monitor leaves the window alone', async () => {
    const stage = await started();
    await stage.drive(stage._refreshDesktopCapacity());
    expect(stage.calls('set_pet_bounds')).toHaveLength(1);

    const feetBefore = stage.feet();
    stage._appWindow.current = monitor({ x: 1920, width: 1280, height: 720 });
    await stage.drive(stage._refreshDesktopCapacity());
    expect(stage.calls('set_pet_bounds')).toHaveLength(2);
    expect(stage._appWindow.size).toEqual(fullSize(stage));
    const feet = stage.feet();
    expect(feet.x).toBeCloseTo(feetBefore.x, 9);
    expect(feet.y).toBeCloseTo(feetBefore.y, 9);
  });

  test("size cycling takes the next step of the monitor's range and tells the settings window", async () => {
    const stage = await started({ reducedMotion: true });
    await stage._cycleSize();
    const { minS, maxS } = stage._scaleLimitsFrom(stage._appWindow.current);
    expect(stage.settings.scale).toBeCloseTo(minS + (maxS - minS) * 0.5, 9);
    expect(stage.broadcasts).toBe(1);
  });

  // Where the character stands on screen: on its feet, 1 / 1.3 of the stage high and as wide
  // as the model's bounds at that height.
  function characterOnScreen(stage) {
    const w = stage._appWindow;
    const height = Math.min(BASE_HEIGHT * stage.settings.scale * w.factor, w.size.height) / 1.3;
    const width = (height * (MODEL_BOUNDS.maxX - MODEL_BOUNDS.minX)) / (MODEL_BOUNDS.maxY - MODEL_BOUNDS.minY);
    const feet = stage.feet();
    return { left: feet.x - width / 2, right: feet.x + width / 2, top: feet.y - height, bottom: feet.y };
  }

  test.each([
    ['under the top edge', { posX: 800, posY: -40 }, true],
    ['at the left edge', { posX: 0, posY: 300 }, true],
    ['at the right edge', { posX: 1733, posY: 300 }, true],
    ['standing on the taskbar', { posX: 800, posY: 750 }, false],
  ])('at every size step the whole character stays on the work area: %s', async (_, saved, moves) => {
    const stage = await started({ reducedMotion: true, settings: saved });
    const before = characterOnScreen(stage);
    expect(before.top).toBeGreaterThanOrEqual(0);
    expect(before.left).toBeGreaterThanOrEqual(0);
    expect(before.right).toBeLessThanOrEqual(1920);
    const { minS, maxS } = stage._scaleLimitsFrom(stage._appWindow.current);
    const movesBefore = stage._appWindow.moves().length;
    for (const percent of [55, 100, 10, 55, 100]) {
      await stage.drive(stage._cycleSize());
      expect(stage.settings.scale).toBeCloseTo(percentToScale(percent, minS, maxS), 9);
      const box = characterOnScreen(stage);
      expect(box.top, `${percent} %`).toBeGreaterThanOrEqual(0);
      expect(box.bottom, `${percent} %`).toBeLessThanOrEqual(1040);
      expect(box.left, `${percent} %`).toBeGreaterThanOrEqual(0);
      expect(box.right, `${percent} %`).toBeLessThanOrEqual(1920);
      expect(stage.savedPositions().at(-1)).toEqual(stageTopLeft(stage));
    }
    expect(stage._appWindow.moves().length > movesBefore).toBe(moves);
  });

  test('the first-run scale reads the current monitor, else the primary one', async () => {
    const stage = new TestStage({ window: new FakeAppWindow({ current: null, primary: monitor() }) });
    expect(await stage._defaultScale()).toBeCloseTo(0.50336, 4);
    stage._appWindow.primary = null;
    expect(await stage._defaultScale()).toBeNull();
  });
});

describe('metrics and chat', () => {
  test('a metrics read does not overwrite a position that a task is changing', async () => {
    const stage = new TestStage();
    stage._winPhysX = 5;
    const task = stage._queueWindowGeometry(async () => {
      await settle();
    }, 'x');
    await stage._syncWindowMetrics();
    expect(stage._metricsSynced).toBe(false);
    await task;
    stage._dragging = true;
    await stage._syncWindowMetrics();
    expect(stage._metricsSynced).toBe(true);
    expect(stage._winPhysX).toBe(5);
    stage._dragging = false;
    await stage._syncWindowMetrics();
    expect(stage._winPhysX).toBe(300);
    expect(stage.calls('sync_chat_anchor')).toHaveLength(1);
  });

  test('the chat anchor covers the character as fractions of the window, its revision always growing', async () => {
    const stage = await started();
    stage.clock = 0; // the epoch clock goes back
    stage._syncChatAnchor();
    await settle();
    const [first, second] = stage.calls('sync_chat_anchor').slice(-2);
    expect(second.revision).toBe(first.revision + 1);
    const page = { width: stage._win.innerWidth, height: stage._win.innerHeight };
    const rect = stageRect(stage.settings.scale, page.width, page.height, 1, stage._modelFrame());
    expect(second.x).toBeCloseTo(rect.left / page.width, 9);
    expect(second.w).toBeCloseTo(rect.width / page.width, 9);
    const k = rect.height / 1.3 / 1.7;
    expect(second.y).toBeCloseTo((rect.top + rect.height / 2 - 0.8 * k) / page.height, 9);
    expect(second.h).toBeCloseTo((1.7 * k) / page.height, 9);
  });

  test('a failed anchor is logged; the chat width is sent only when it changes', async () => {
    const stage = await started();
    stage.failCommand.sync_chat_anchor = 'chat 窗口未预创建';
    stage._syncChatAnchor();
    await settle();
    expect(stage.warnings).toContainEqual(['Failed to synchronize local chat anchor', 'chat 窗口未预创建']);
    stage._reportChatLayout();
    stage._reportChatLayout();
    await settle();
    const rect = stage._shownStageRect();
    expect(stage.calls('set_chat_layout')).toEqual([{ width: Math.round(rect.width * 1.18) }]);
  });
});
