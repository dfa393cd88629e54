import { describe, expect, test } from 'vitest';
import { BASE_HEIGHT, characterBox, cssScale, rectFeet, stageRect, windowBox, windowSize } from '../../../src/pet/stage/geometry.js';
import { percentToScale } from '../../../src/platform/petPrefs.js';
import { loadPetModel } from '../../helpers/model.js';
import { FakeAppWindow, MODEL_BOUNDS, TestStage, monitor, settle } from './geometryHarness.js';

// The scale the window is made for: the preference, as far as the work area holds it.
function fitted(stage) {
  return Math.min(stage.settings.scale, stage.scale.scaleLimitsFrom(stage.appWindow.current).maxS);
}

function stageTopLeft(stage) {
  const w = stage.appWindow;
  const rect = stageRect(fitted(stage), w.size.width, w.size.height, w.factor, stage.scale.frame());
  return { x: w.pos.x + Math.round(rect.left), y: w.pos.y + Math.round(rect.top) };
}

// The stage at the scale and nothing else: the test's window has no bubble room.
function tightSize(stage, s = fitted(stage)) {
  return windowSize(windowBox(s, stage.scale.frame(), { width: 0, height: 0 }), stage.appWindow.factor);
}

async function started(options) {
  const stage = new TestStage(options);
  await stage.drive(stage.applySettings(stage.settings, true));
  return stage;
}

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

describe('geometry queue', () => {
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

describe('verified position set', () => {
  test.each([
    ['applied', null, null, { x: 10, y: 20 }],
    ['answer lost, the window moved', 'ipc', { x: 10, y: 20 }, { x: 10, y: 20 }],
    ['refused', 'refused', { x: 300, y: 200 }, 'refused'],
  ])('%s', async (_, error, landed, outcome) => {
    const stage = new TestStage();
    await stage.windowQueue.queue(async () => {
      throw 'old';
    }, 'an older change failed');
    stage.warnings.length = 0;
    stage.appWindow.failSetPosition = () => {
      if (landed) stage.appWindow.pos = landed;
      return error;
    };
    const result = stage.position.setPositionVerified({ x: 10, y: 20 });
    if (typeof outcome === 'string') {
      await expect(result).rejects.toBe(outcome);
      expect(stage.windowQueue.lastError).toBe('old');
    } else {
      await result;
      expect(stage.appWindow.pos).toEqual(outcome);
      expect(stage.windowQueue.lastError).toBeNull();
    }
    expect(stage.warnings.map(([m]) => m)).toEqual(error === 'ipc' ? ['Pet position IPC failed after native position was applied'] : []);
  });

  test('without a window it fails', async () => {
    const stage = new TestStage({ window: null });
    await expect(stage.position.setPositionVerified({ x: 0, y: 0 })).rejects.toThrow('Pet window unavailable');
  });
});

describe('rebase after a queued position change', () => {
  test.each([
    ['still the latest change: the new position', 'reset', 0, { x: 500, y: 90 }],
    ['a drag moved on meanwhile: it continues from where the window is', 'move', 1, { x: 55 + 400, y: 66 - 10 }],
    ['a newer reset: left to that reset', 'reset', 1, { x: 55, y: 66 }],
  ])('%s', (_, kind, newer, expected) => {
    const stage = new TestStage();
    stage.metrics.take({ x: 55, y: 66 });
    const revision = 0; // the change's own, as it was queued
    if (newer && kind === 'move') stage.position.submitPosition();
    if (newer && kind === 'reset') stage.position.resetPosition();
    stage.position.rebasePosition({ x: 500, y: 90 }, { x: 100, y: 100 }, revision);
    expect(stage.metrics.position).toEqual(expected);
  });
});

describe('scale changes after start-up', () => {
  function runFrames(stage, ms) {
    const end = stage.clock + ms;
    while (stage.clock < end) {
      stage.frame();
      stage.animation.stepScale(stage.clock);
    }
  }

  // Runs frames until the animation ends (and the window has the size it ends at): when, and the
  // scale it showed last.
  async function runUntilSettled(stage) {
    let last = null;
    for (let i = 0; i < 300 && stage.animation.scaling; i += 1) {
      last = stage.layout.shownScale;
      stage.frame();
      stage.layout.layoutStage();
      stage.animation.stepScale(stage.clock);
      await settle();
    }
    await stage.drive(stage.windowQueue.drained());
    return { ended: stage.animation.scaling ? null : stage.clock, last };
  }

  // Where the character is drawn on the screen (physical px): the shown stage rectangle of the
  // page, in the window.
  function shownOnScreen(stage) {
    const rect = stage.layout.shownStageRect();
    const { pos, factor } = stage.appWindow;
    return { left: pos.x + rect.left * factor, top: pos.y + rect.top * factor, width: rect.width * factor, height: rect.height * factor };
  }

  test.each([
    ['up', 0.4, 0.8],
    ['down', 0.8, 0.4],
  ])('a size step %s animates about the feet and changes the window once, its picture held meanwhile; she never jumps', async (_, from, to) => {
    const stage = await started({ settings: { scale: from } });
    stage.layout.layoutStage();
    const feet = stage.feet(from);
    const ops = stage.appWindow.ops.length;
    stage.applySettings({ ...stage.settings, scale: to });
    let before = shownOnScreen(stage);
    let steps = 0;
    for (let i = 0; i < 300 && stage.animation.scaling; i += 1) {
      stage.frame();
      stage.layout.layoutStage();
      stage.animation.stepScale(stage.clock);
      await settle();
      const now = shownOnScreen(stage);
      // Each frame keeps her feet within a pixel and grows her by a share of the step only.
      const [a, b] = [before, now].map((r) => rectFeet(r, stage.scale.frame()));
      expect(Math.hypot(b.x - a.x, b.y - a.y)).toBeLessThan(1);
      expect(Math.abs(now.height - before.height)).toBeLessThan(Math.abs(to - from) * BASE_HEIGHT * 0.5);
      before = now;
      steps += 1;
    }
    await stage.drive(stage.windowQueue.drained());
    expect(steps).toBeGreaterThan(5);
    expect(stage.windowOps('holdFrame', 'set_pet_bounds', 'releaseFrame').slice(-3)).toEqual(['holdFrame', 'set_pet_bounds', 'releaseFrame']);
    expect(stage.calls('set_pet_bounds')).toHaveLength(2);
    expect(stage.appWindow.ops.slice(ops).filter((op) => op === 'set_pet_bounds')).toHaveLength(1);
    expect(stage.appWindow.size).toEqual(tightSize(stage, to));
    const after = stage.feet(to);
    expect(Math.abs(after.x - feet.x)).toBeLessThanOrEqual(0.5);
    expect(Math.abs(after.y - feet.y)).toBeLessThanOrEqual(0.5);
    expect(stage.savedPositions().at(-1)).toEqual(stageTopLeft(stage));
  });

  test('a step back up while the window shrinks at the end of a step down: she grows again to the size asked', async () => {
    const stage = await started({ settings: { scale: 0.8 } });
    stage.layout.layoutStage();
    stage.applySettings({ ...stage.settings, scale: 0.4 });
    const holds = stage.windowOps('holdFrame').length;
    for (let i = 0; i < 300 && stage.windowOps('holdFrame').length === holds; i += 1) {
      stage.frame();
      stage.layout.layoutStage();
      stage.animation.stepScale(stage.clock);
      await settle();
    }
    expect(stage.windowOps('holdFrame').length).toBe(holds + 1);
    stage.applySettings({ ...stage.settings, scale: 0.8 });
    const { last } = await runUntilSettled(stage);
    expect(last / cssScale(0.8, stage.scale.frame())).toBeCloseTo(1, 2);
    expect(stage.appWindow.size).toEqual(tightSize(stage, 0.8));
    expect(stage.savedPositions().at(-1)).toEqual(stageTopLeft(stage));
  });

  test('two changes 200 ms apart make one animation that ends at least 300 ms after the second, saving once', async () => {
    const stage = await started();
    stage.layout.layoutStage();
    const savesBefore = stage.savedPositions().length;
    stage.applySettings({ ...stage.settings, scale: 0.6 });
    expect(stage.layout.shownScale).toBeCloseTo(cssScale(0.4, stage.scale.frame()), 9);
    runFrames(stage, 192);
    await stage.drive(stage.windowQueue.drained());
    const input = stage.clock;
    const shown = stage.layout.shownScale;
    stage.applySettings({ ...stage.settings, scale: 0.8 });
    // The running animation turns to the new target from where it is.
    expect(stage.layout.shownScale).toBe(shown);
    const { ended, last } = await runUntilSettled(stage);
    expect(last / cssScale(0.8, stage.scale.frame())).toBeCloseTo(1, 2);
    expect(ended - input).toBeGreaterThanOrEqual(300);
    expect(stage.savedPositions().length - savesBefore).toBe(1);
    expect(stage.savedPositions().at(-1)).toEqual(stageTopLeft(stage));
  });

  test('a scale of 8 on a small monitor takes the largest the work area holds; the stage fills the window', async () => {
    const stage = await started({ window: new FakeAppWindow({ current: monitor({ width: 1024, height: 600 }) }) });
    stage.layout.layoutStage();
    stage.applySettings({ ...stage.settings, scale: 8 });
    await runUntilSettled(stage);
    expect(stage.animation.scaling).toBe(false);
    expect(stage.appWindow.size.height).toBeLessThanOrEqual(560);
    expect(stage.appWindow.size.width).toBeLessThanOrEqual(1024);
    stage.layout.layoutStage();
    expect(stage.stageEl.style).toMatchObject({ inset: 'auto', top: '0px', height: `${stage.win.innerHeight}px` });
  });

  test('with reduced motion the window takes the new size at once and the stage is laid out for it', async () => {
    const stage = await started({ reducedMotion: true });
    stage.applySettings({ ...stage.settings, scale: 0.2 });
    expect(stage.animation.scaling).toBe(false);
    await stage.drive(stage.windowQueue.drained());
    expect(stage.appWindow.size).toEqual(tightSize(stage, 0.2));
    stage.layout.layoutStage();
    const rect = stageRect(0.2, stage.win.innerWidth, stage.win.innerHeight, 1, stage.scale.frame());
    expect(parseFloat(stage.stageEl.style.height)).toBeCloseTo(rect.height, 0);
    expect(stage.savedPositions().at(-1)).toEqual(stageTopLeft(stage));
  });

  test('until the page has taken the new size the stage stays laid out for the old one; the element is written only on a change', async () => {
    const stage = await started({ reducedMotion: true });
    stage.layout.layoutStage();
    const old = stage.stageEl.style.height;
    stage.stageEl.style.left = 'untouched';
    stage.layout.layoutStage();
    expect(stage.stageEl.style.left).toBe('untouched');
    stage.pageHeight = stage.win.innerHeight; // the page lags behind its window
    stage.applySettings({ ...stage.settings, scale: 0.6 });
    await settle();
    await settle();
    stage.layout.layoutStage();
    expect(stage.stageEl.style.height).toBe(old);
    stage.pageHeight = null;
    await stage.drive(stage.windowQueue.drained());
    stage.layout.layoutStage();
    expect(stage.stageEl.style.height).not.toBe(old);
  });
});

describe('reset, capacity and size cycling', () => {
  test('reset centres the stage in the work area above the taskbar and saves it', async () => {
    const stage = await started({ window: new FakeAppWindow({ current: monitor({ x: 1920, bottom: 48 }) }) });
    await stage.drive(stage.resetPosition());
    const w = stage.appWindow;
    const rect = stageRect(stage.settings.scale, w.size.width, w.size.height, 1, stage.scale.frame());
    const stageCentre = { x: w.pos.x + rect.left + rect.width / 2, y: w.pos.y + rect.top + rect.height / 2 };
    expect(Math.abs(stageCentre.x - (1920 + 960))).toBeLessThanOrEqual(0.5);
    expect(Math.abs(stageCentre.y - 1032 / 2)).toBeLessThanOrEqual(0.5);
    expect(stage.savedPositions().at(-1)).toEqual(stageTopLeft(stage));
  });

  test('reset without any monitor does nothing', async () => {
    const stage = await started();
    stage.appWindow.current = null;
    const pos = { ...stage.appWindow.pos };
    await stage.drive(stage.resetPosition());
    expect(stage.appWindow.pos).toEqual(pos);
  });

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

  test("size cycling takes the next step of the monitor's range and tells the settings window", async () => {
    const stage = await started({ reducedMotion: true });
    await stage.drive(stage.windowSettings.cycleSize());
    const { minS, maxS } = stage.scale.scaleLimitsFrom(stage.appWindow.current);
    expect(stage.settings.scale).toBeCloseTo(minS + (maxS - minS) * 0.5, 9);
    expect(stage.broadcasts).toBe(1);
  });

  // Where the character stands on screen: on its feet, 1 / 1.3 of the stage high and as wide
  // as the model's bounds at that height.
  function characterOnScreen(stage) {
    const w = stage.appWindow;
    const height = Math.min(BASE_HEIGHT * fitted(stage) * w.factor, w.size.height) / 1.3;
    const width = (height * (MODEL_BOUNDS.maxX - MODEL_BOUNDS.minX)) / (MODEL_BOUNDS.maxY - MODEL_BOUNDS.minY);
    const feet = stage.feet(fitted(stage));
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
    const { minS, maxS } = stage.scale.scaleLimitsFrom(stage.appWindow.current);
    const movesBefore = stage.appWindow.moves().length;
    for (const percent of [55, 100, 10, 55, 100]) {
      await stage.drive(stage.windowSettings.cycleSize());
      expect(stage.settings.scale).toBeCloseTo(percentToScale(percent, minS, maxS), 9);
      const box = characterOnScreen(stage);
      expect(box.top, `${percent} %`).toBeGreaterThanOrEqual(0);
      expect(box.bottom, `${percent} %`).toBeLessThanOrEqual(1040);
      expect(box.left, `${percent} %`).toBeGreaterThanOrEqual(0);
      expect(box.right, `${percent} %`).toBeLessThanOrEqual(1920);
      expect(stage.savedPositions().at(-1)).toEqual(stageTopLeft(stage));
    }
    expect(stage.appWindow.moves().length > movesBefore).toBe(moves);
  });

  test('the first-run scale reads the current monitor, else the primary one', async () => {
    const stage = new TestStage({ window: new FakeAppWindow({ current: null, primary: monitor() }) });
    expect(await stage.windowSettings.defaultScale()).toBeCloseTo(0.50336, 4);
    stage.appWindow.primary = null;
    expect(await stage.windowSettings.defaultScale()).toBeNull();
  });
});

describe('never lost off the screen', () => {
  // Her character box on the screen (physical px): as drawn at the scale the window is for.
  function character(stage) {
    const w = stage.appWindow;
    const frame = stage.scale.frame();
    const rect = stageRect(fitted(stage), w.size.width, w.size.height, w.factor, frame);
    const box = characterBox(rect, frame);
    return { left: w.pos.x + box.left, top: w.pos.y + box.top, right: w.pos.x + box.left + box.width, bottom: w.pos.y + box.top + box.height };
  }

  function inside(box, area) {
    const { position: p, size } = area;
    return box.left >= p.x - 0.5 && box.top >= p.y - 0.5 && box.right <= p.x + size.width + 0.5 && box.bottom <= p.y + size.height + 0.5;
  }

  test.each([
    ['the screen shrinks under her (another mode)', { posX: 1500, posY: 600 }, monitor({ width: 1024, height: 768 }), true],
    ['the monitor she stood on is unplugged', { posX: 2500, posY: 300 }, monitor({ width: 1920, height: 1080 }), true],
    [
      'a panel takes the top of the screen',
      { posX: 800, posY: 2 },
      { ...monitor(), workArea: { position: { x: 0, y: 120 }, size: { width: 1920, height: 920 } } },
      true,
    ],
    ['the area still holds her', { posX: 300, posY: 300 }, monitor({ width: 1280, height: 800 }), false],
  ])('%s: she is moved just enough to stand wholly on the work area', async (_, saved, after, moves) => {
    const before = monitor({ width: 3840, height: 1080 });
    const stage = await started({ window: new FakeAppWindow({ current: before }), settings: { scale: 0.5, ...saved } });
    stage.appWindow.current = after;
    const movesBefore = stage.appWindow.moves().length;
    const from = character(stage);
    await stage.drive(stage.appWindow.workAreaHandler(after));
    const to = character(stage);
    expect(inside(to, after.workArea)).toBe(true);
    expect(stage.appWindow.moves().length > movesBefore).toBe(moves);
    // Just enough: one edge of her box meets the area's, or she did not move at all.
    const area = after.workArea;
    const touching = [
      to.left - area.position.x,
      to.top - area.position.y,
      area.position.x + area.size.width - to.right,
      area.position.y + area.size.height - to.bottom,
    ];
    if (moves) expect(Math.min(...touching.map(Math.abs))).toBeLessThanOrEqual(1);
    else expect(to).toEqual(from);
    expect(stage.savedPositions().at(-1)).toEqual(stageTopLeft(stage));
  });

  // Her drawn extent on the screen (physical px) for model bounds b, at the scale the window is for.
  function drawn(stage, b) {
    const w = stage.appWindow;
    const frame = stage.scale.frame();
    const rect = stageRect(fitted(stage), w.size.width, w.size.height, w.factor, frame);
    const k = rect.height / 1.3 / frame.boundsH;
    const originY = w.pos.y + rect.top + rect.height / 2;
    return { top: originY - b.maxY * k, bottom: originY - b.minY * k };
  }

  test.each([
    ['the screen shrinks under her', 'sway', { posX: 300, posY: 700 }],
    ['a restart on the small screen', 'shy_sway', { posX: 300, posY: 900 }],
  ])('%s: her hem stays on the work area while she acts (%s)', async (_, action, saved) => {
    const { model } = await loadPetModel();
    const big = monitor({ width: 1280, height: 800, bottom: 0 });
    const small = monitor({ width: 1024, height: 600, bottom: 0 });
    const restart = saved.posY > 800;
    const stage = await started({ model, window: new FakeAppWindow({ current: restart ? small : big }), settings: { scale: 0.5, ...saved } });
    if (!restart) {
      stage.appWindow.current = small;
      await stage.drive(stage.appWindow.workAreaHandler(small));
    }
    model.playAction(action);
    let lowest = -Infinity;
    for (let t = 0; t < 7; t += 1 / 30) {
      model.update(1 / 30);
      lowest = Math.max(lowest, drawn(stage, model.getDynamicBounds()).bottom);
    }
    expect(lowest).toBeLessThanOrEqual(600.5);
    expect(lowest).toBeGreaterThan(590);
  });

  test('a position saved on a monitor that is gone brings her back on the one that is there', async () => {
    const stage = await started({ settings: { posX: 4200, posY: -900 } });
    expect(inside(character(stage), stage.appWindow.current.workArea)).toBe(true);
    expect(stage.savedPositions().at(-1)).toEqual(stageTopLeft(stage));
  });

  test('at the largest size her head never stands above the top of the work area', async () => {
    const area = monitor({ width: 1280, height: 800, bottom: 0 });
    const maxS = new TestStage().scale.scaleLimitsFrom(area).maxS;
    for (const posY of [-300, 0, 400]) {
      const stage = await started({ window: new FakeAppWindow({ current: area }), settings: { scale: maxS, posX: 400, posY } });
      expect(character(stage).top, `saved at ${posY}`).toBeGreaterThanOrEqual(0);
      expect(character(stage).bottom, `saved at ${posY}`).toBeLessThanOrEqual(800.5);
    }
  });

  test('a screen that shrinks below her size shrinks her window to what it holds, feet on the area', async () => {
    const stage = await started({ settings: { scale: 1.2, posX: 300, posY: 0 } });
    const small = monitor({ width: 800, height: 600 });
    stage.appWindow.current = small;
    await stage.drive(stage.appWindow.workAreaHandler(small));
    await stage.drive(stage.windowQueue.drained());
    expect(stage.appWindow.size).toEqual(tightSize(stage));
    expect(stage.appWindow.size.height).toBeLessThanOrEqual(560);
    expect(inside(character(stage), small.workArea)).toBe(true);
  });
});

describe('metrics and chat', () => {
  test('a metrics read does not overwrite a position that a task is changing', async () => {
    const stage = new TestStage();
    const task = stage.windowQueue.queue(async () => {
      await settle();
    }, 'x');
    await stage.position.syncMetrics();
    expect(stage.metrics.synced).toBe(false);
    await task;
    stage.handling.dragging = true;
    await stage.position.syncMetrics();
    expect(stage.metrics.synced).toBe(true);
    expect(stage.metrics.position.x).toBe(0);
    stage.handling.dragging = false;
    await stage.position.syncMetrics();
    expect(stage.metrics.position.x).toBe(300);
    expect(stage.calls('sync_chat_anchor')).toHaveLength(1);
  });

  test('the chat anchor covers the character as fractions of the window, its revision always growing', async () => {
    const stage = await started();
    stage.clock = 0; // the epoch clock goes back
    stage.anchor.syncChatAnchor();
    await settle();
    const [first, second] = stage.calls('sync_chat_anchor').slice(-2);
    expect(second.revision).toBe(first.revision + 1);
    const page = { width: stage.win.innerWidth, height: stage.win.innerHeight };
    const rect = stageRect(stage.settings.scale, page.width, page.height, 1, stage.scale.frame());
    expect(second.x).toBeCloseTo(rect.left / page.width, 9);
    expect(second.w).toBeCloseTo(rect.width / page.width, 9);
    const k = rect.height / 1.3 / 1.7;
    expect(second.y).toBeCloseTo((rect.top + rect.height / 2 - 0.8 * k) / page.height, 9);
    expect(second.h).toBeCloseTo((1.7 * k) / page.height, 9);
  });

  test('a failed anchor is logged; the chat width is sent only when it changes', async () => {
    const stage = await started();
    stage.failCommand.sync_chat_anchor = 'chat 窗口未预创建';
    stage.anchor.syncChatAnchor();
    await settle();
    expect(stage.warnings).toContainEqual(['Failed to synchronize local chat anchor', 'chat 窗口未预创建']);
    stage.anchor.reportChatLayout();
    stage.anchor.reportChatLayout();
    await settle();
    const rect = stage.layout.shownStageRect();
    expect(stage.calls('set_chat_layout')).toEqual([{ width: Math.round(rect.width * 1.18) }]);
  });
});
