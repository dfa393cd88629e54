import { describe, expect, test } from 'vitest';
import { BASE_HEIGHT } from '../../../src/pet/stage/geometry.js';
import { percentToScale } from '../../../src/platform/petPrefs.js';
import { FakeAppWindow, MODEL_BOUNDS, TestStage, monitor, fitted, stageTopLeft, started } from './windowHarness.js';

describe('size cycling and the first-run scale', () => {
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
