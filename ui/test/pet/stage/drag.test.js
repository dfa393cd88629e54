import { describe, expect, test } from 'vitest';
import { stageRect } from '../../../src/pet/stage/geometry.js';
import { FakeAppWindow, TestStage, monitor, settle } from './windowHarness.js';

// A stage laid out at its full window with the stage rectangle known, ready
// for a press; the window at `pos`.
async function readyStage({ pos = { x: 600, y: 300 }, settings = {}, reducedMotion = false, current = monitor(), AppWindow = FakeAppWindow } = {}) {
  const stage = new TestStage({ window: new AppWindow({ current }), settings: { ...settings, posX: null, posY: null }, reducedMotion });
  await stage.drive(stage.applySettings(stage.settings, true));
  stage.appWindow.pos = { ...pos };
  await stage.position.syncMetrics();
  stage.appWindow.ops = [];
  return stage;
}

function stageBox(stage) {
  const w = stage.appWindow;
  return stageRect(stage.settings.scale, w.size.width, w.size.height, w.factor, stage.scale.frame());
}

function press(stage, x = 500, y = 500) {
  stage.drag.stopSnapping();
  stage.drag.pressLeft();
  return stage.drag.beginCandidate(x, y);
}

async function dragBy(stage, dx, dy, steps = 2) {
  await press(stage);
  stage.drag.pointerMove(505, 500, 0.016); // starts the drag
  for (let i = 1; i <= steps; i += 1) stage.drag.pointerMove(505 + (dx * i) / steps, 500 + (dy * i) / steps, 0.016);
  await settle();
}

// Drags the window so that its stage lands at (left, top) on screen, then ends the drag, by
// default with a release.
async function dropStageAt(stage, left, top, end = () => stage.drag.leftRelease({}, false)) {
  const box = stageBox(stage);
  const w = stage.appWindow;
  await dragBy(stage, left - (w.pos.x + Math.round(box.left)), top - (w.pos.y + Math.round(box.top)));
  await stage.drive(end());
  return box;
}

describe('press, threshold and moves', () => {
  test.each([
    ['4 px: a click, the window stays', 4, 0, false],
    ['3, 4 diagonal is 5 px: a drag', 3, 4, true],
    ['exactly 5 px: a drag', 5, 0, true],
  ])('%s', async (_, dx, dy, drags) => {
    const stage = await readyStage();
    await press(stage);
    stage.drag.pointerMove(500 + dx, 500 + dy, 0.016);
    expect(stage.drag.dragging).toBe(drags);
    expect(stage.idle.isDragging).toBe(drags);
    expect(stage.reactions).toEqual(drags ? ['beginDrag'] : []);
    const finish = stage.drag.leftRelease({}, false);
    if (finish) await stage.drive(finish);
    expect(stage.clicks).toEqual([drags]);
    expect(stage.idle.isDragging).toBe(false);
    expect([stage.drag.leftDown, stage.drag.dragging]).toEqual([false, false]);
    if (!drags) expect(stage.appWindow.moves()).toEqual([]);
  });

  test('a release the manager took is no click', async () => {
    const stage = await readyStage();
    await press(stage);
    stage.drag.leftRelease({}, true);
    expect(stage.clicks).toEqual([]);
  });

  test('the window follows in physical pixels; a burst of moves applies only the newest', async () => {
    const stage = await readyStage();
    await press(stage);
    stage.appWindow.factor = 1.5;
    await stage.position.syncMetrics();
    stage.drag.pointerMove(506, 500, 0.016);
    stage.drag.pointerMove(510, 503, 0.02);
    stage.drag.pointerMove(520, 503, 0.016);
    stage.drag.pointerMove(530, 490, 0.016);
    await settle();
    expect(stage.appWindow.moves()).toEqual([{ x: 600 + 36, y: 300 - 15 }]);
    expect(stage.reactions[1]).toEqual(['move', (5 * 1.5) / 0.02]);
  });

  test('a refused move re-reads the window metrics and the drag goes on', async () => {
    const stage = await readyStage();
    await press(stage);
    stage.appWindow.failSetPosition = () => 'Access is denied. (os error 5)';
    stage.drag.pointerMove(506, 500, 0.016);
    stage.drag.pointerMove(516, 500, 0.016);
    await settle();
    expect(stage.windowQueue.lastError).toBe('Access is denied. (os error 5)');
    expect(stage.appWindow.ops.filter((op) => op === 'scaleFactor').length).toBeGreaterThan(0);
    stage.appWindow.failSetPosition = null;
    stage.drag.pointerMove(526, 500, 0.016);
    await settle();
    expect(stage.appWindow.pos).toEqual({ x: 620, y: 300 });
    expect(stage.windowQueue.lastError).toBeNull();
    expect(stage.drag.dragging).toBe(true);
  });
});

// A window system that tells where the pointer is.
class PointerAppWindow extends FakeAppWindow {
  cursor = { x: 0, y: 0 };

  cursorPosition() {
    return this._answer('cursorPosition', this.cursor);
  }
}

describe('a drag where the window system reports a moving window late', () => {
  // A fast drag 250 px to the left as a loaded X desktop delivered it: the pointer where it was,
  // and the screen x its events carried (its client x plus a window position that lagged). The
  // first move starts the drag; the window follows the pointer from there.
  const FAST_DRAG = [
    [598, 598],
    [557, 557],
    [515, 515],
    [515, 515],
    [515, 557],
    [473, 473],
    [473, 557],
    [432, 432],
    [390, 390],
    [390, 432],
    [390, 348],
    [390, 474],
    [390, 264],
    [390, 600],
  ];

  test.each([
    ['each move as it comes', true],
    ['the moves in one burst', false],
  ])('the window moves as the pointer did since the drag started: %s', async (_, settleEach) => {
    const stage = await readyStage({ AppWindow: PointerAppWindow, pos: { x: 600, y: 300 } });
    stage.appWindow.cursor = { x: 640, y: 603 };
    await press(stage, 640, 603);
    for (const [pointerX, eventX] of FAST_DRAG) {
      stage.appWindow.cursor = { x: pointerX, y: 603 };
      stage.drag.pointerMove(eventX, 603, 0.008);
      if (settleEach) await settle();
    }
    await settle();
    expect(stage.appWindow.pos).toEqual({ x: 600 + (390 - 598), y: 300 });
    await stage.drive(stage.drag.leftRelease({}, false));
    expect(stage.appWindow.pos.x).toBe(600 + (390 - 598));
  });

  test('at twice the scale the pointer and the window are read in physical pixels', async () => {
    const stage = await readyStage({ AppWindow: PointerAppWindow, pos: { x: 1200, y: 600 } });
    stage.appWindow.factor = 2;
    await stage.position.syncMetrics();
    stage.appWindow.cursor = { x: 1280, y: 1206 };
    await press(stage, 640, 603);
    stage.drag.pointerMove(630, 603, 0.016); // starts the drag 10 CSS px (20 physical) on
    stage.appWindow.cursor = { x: 1180, y: 1206 };
    stage.drag.pointerMove(590, 603, 0.016);
    await settle();
    expect(stage.appWindow.pos).toEqual({ x: 1200 + (1180 - 1260), y: 600 });
  });

  test("a press while the window still moves: the drag goes by the events' own differences", async () => {
    const stage = await readyStage({ AppWindow: PointerAppWindow });
    stage.appWindow.cursor = { x: 900, y: 900 };
    const busy = stage.position.resetPosition();
    await press(stage);
    await busy;
    const centred = { ...stage.appWindow.pos };
    stage.drag.pointerMove(505, 500, 0.016);
    stage.drag.pointerMove(525, 500, 0.016);
    await settle();
    expect(stage.appWindow.ops).not.toContain('cursorPosition');
    expect(stage.appWindow.pos).toEqual({ x: centred.x + 20, y: centred.y });
  });
});

describe('drag finish and snapping', () => {
  test('30 px from the left edge: a glide flush left over several frames, the hint "left", the position saved', async () => {
    const stage = await readyStage();
    const box = await dropStageAt(stage, 30, 400);
    const xs = stage.appWindow.moves().map((m) => m.x);
    expect(xs.length).toBeGreaterThan(3);
    expect(xs.at(-1)).toBe(-Math.round(box.left));
    expect(xs.slice(2).every((x, i) => x <= xs[i + 1])).toBe(true);
    expect(stage.doc.body.getAttribute('data-snap-edge')).toBe('left');
    expect(stage.doc.body.classList.contains('snap-confirm')).toBe(true);
    expect(stage.savedPositions().at(-1)).toEqual({ x: 0, y: 400 });
    stage.advance(649);
    expect(stage.doc.body.classList.contains('snap-confirm')).toBe(true);
    stage.advance(1);
    expect(stage.doc.body.classList.contains('snap-confirm')).toBe(false);
    expect(stage.doc.body.getAttribute('data-snap-edge')).toBeNull();
  });

  test.each([
    ['near the bottom-right corner', (area, b) => [area.width - b.width - 20, area.height - b.height - 10], 'right bottom'],
    ['100 px beyond the right edge', (area, b) => [area.width - b.width + 100, 300], 'right'],
    ['flush with the top edge', () => [700, 0], 'top'],
  ])('%s', async (_, where, sides) => {
    const stage = await readyStage();
    const area = stage.appWindow.current.workArea.size;
    const b = stageBox(stage);
    const [left, top] = where(area, { width: Math.round(b.width), height: Math.round(b.height) });
    const movesBefore = () => stage.appWindow.moves().length;
    await dropStageAt(stage, left, top);
    expect(stage.doc.body.getAttribute('data-snap-edge')).toBe(sides);
    const saved = stage.savedPositions().at(-1);
    if (sides.includes('right')) expect(saved.x + Math.round(b.left + b.width) - Math.round(b.left)).toBe(area.width);
    if (sides.includes('bottom')) expect(saved.y + Math.round(b.top + b.height) - Math.round(b.top)).toBe(area.height);
    if (sides === 'top') {
      expect(saved).toEqual({ x: 700, y: 0 });
      expect(movesBefore()).toBe(1); // the drag's own move only: no glide
    }
  });

  test('input broken off ends a drag as a release would, and leaves a press that never dragged', async () => {
    const pressed = await readyStage();
    const saves = pressed.savedPositions().length;
    await press(pressed);
    expect(pressed.drag.finish()).toBeNull();
    expect(pressed.savedPositions()).toHaveLength(saves);
    const stage = await readyStage();
    // As the pointer input breaks off: the finish starts, the press is reset.
    await dropStageAt(stage, 30, 400, () => {
      const finish = stage.drag.finish();
      stage.drag.reset();
      return finish;
    });
    expect(stage.doc.body.getAttribute('data-snap-edge')).toBe('left');
    expect(stage.savedPositions().at(-1)).toEqual({ x: 0, y: 400 });
  });

  test('edge snapping off: no glide, no hint, the position saved', async () => {
    const stage = await readyStage({ settings: { snapEdges: false } });
    await dropStageAt(stage, 20, 20);
    expect(stage.appWindow.moves()).toHaveLength(1);
    expect(stage.doc.body.getAttribute('data-snap-edge')).toBeNull();
    expect(stage.savedPositions().at(-1)).toEqual({ x: 20, y: 20 });
  });

  test('with reduced motion the glide is one step', async () => {
    const stage = await readyStage({ reducedMotion: true });
    await dropStageAt(stage, 30, 400);
    expect(stage.appWindow.moves()).toHaveLength(2);
    expect(stage.savedPositions().at(-1)).toEqual({ x: 0, y: 400 });
  });

  test('a new press during the glide stops it where it is; nothing is saved by the finish', async () => {
    const stage = await readyStage();
    await dragBy(stage, 30 - 600 - Math.round(stageBox(stage).left), 0);
    const saves = stage.savedPositions().length;
    const finish = stage.drag.leftRelease({}, false);
    for (let i = 0; i < 4; i += 1) {
      await settle();
      stage.frame();
    }
    const moved = stage.appWindow.moves().length;
    expect(stage.handling.gliding).toBe(true);
    const animation = stage.animations.at(-1);
    await press(stage);
    await stage.drive(finish);
    expect(animation.cancelled).toBe(true);
    expect(stage.appWindow.moves().length).toBeLessThanOrEqual(moved + 1);
    expect(stage.doc.body.getAttribute('data-snap-edge')).toBeNull();
    expect(stage.savedPositions()).toHaveLength(saves);
  });

  test('a stored geometry error makes the finish do nothing', async () => {
    const stage = await readyStage();
    await dragBy(stage, -560, 0);
    await stage.windowQueue.queue(async () => {
      throw new Error('earlier');
    }, 'an earlier change failed');
    const saves = stage.savedPositions().length;
    const moves = stage.appWindow.moves().length;
    await stage.drive(stage.drag.leftRelease({}, false));
    expect(stage.appWindow.moves()).toHaveLength(moves);
    expect(stage.savedPositions()).toHaveLength(saves);
  });

  test('without a monitor the drag ends unsnapped but saved', async () => {
    const stage = await readyStage();
    stage.appWindow.current = null;
    stage.appWindow.primary = monitor();
    await dropStageAt(stage, 10, 10);
    expect(stage.appWindow.moves()).toHaveLength(1);
    expect(stage.savedPositions().at(-1)).toEqual({ x: 10, y: 10 });
  });

  test.each([
    ['holds her at her size: the window stays', 720, 0],
    ['is too low for her size: the window shrinks to what it holds', 300, 1],
  ])('a drag onto a monitor that %s', async (_, height, resizes) => {
    const stage = await readyStage();
    const bounds = stage.calls('set_pet_bounds').length;
    stage.appWindow.current = monitor({ width: 1280, height });
    await dropStageAt(stage, 300, 200);
    await stage.drive(stage.windowQueue.drained());
    expect(stage.calls('set_pet_bounds')).toHaveLength(bounds + resizes);
    expect(stage.appWindow.size.height).toBeLessThanOrEqual(height - 40);
  });
});
