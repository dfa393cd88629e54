import { describe, expect, test } from 'vitest';
import { BASE_HEIGHT, cssScale, rectFeet, stageRect } from '../../../src/pet/stage/geometry.js';
import { FakeAppWindow, monitor, settle, stageTopLeft, tightSize, started } from './windowHarness.js';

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

  test.each([
    ['with reduced motion', { reducedMotion: true }, () => {}],
    ['with the canvas off the page', {}, (stage) => (stage.canvas.isConnected = false)],
  ])('%s the window takes the new size at once and the stage is laid out for it', async (_, options, arrange) => {
    const stage = await started(options);
    arrange(stage);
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
