import { describe, expect, test } from 'vitest';
import { characterBox, stageRect } from '../../../src/pet/stage/geometry.js';
import { loadPetModel } from '../../helpers/model.js';
import { FakeAppWindow, TestStage, monitor, settle, fitted, stageTopLeft, tightSize, started } from './windowHarness.js';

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

describe('reset', () => {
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
});

describe('metrics', () => {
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
