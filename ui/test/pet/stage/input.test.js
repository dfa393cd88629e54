// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { PetGaze } from '../../../src/pet/stage/PetGaze.js';
import { PetPointerInput } from '../../../src/pet/stage/PetPointerInput.js';
import { PetRenderer } from '../../../src/pet/stage/PetRenderer.js';
import { Clock, FakeHitAreas, FakeIdle, FakeManager, FakeModel, fakeGl, fakeWindow, loadedStage } from './stageFakes.js';

const MOUSE = { pointerId: 1, pointerType: 'mouse', isPrimary: true };
const TOUCH = { pointerId: 5, pointerType: 'touch', isPrimary: true };

// The input over a 200 x 300 canvas with the model ready; drag, gaze and grid are recorded.
function inputStage({ opaque = true, isDesktop = true } = {}) {
  const clock = new Clock();
  const win = fakeWindow();
  const canvas = win.document.createElement('canvas');
  canvas.width = 200;
  canvas.height = 300;
  canvas.getBoundingClientRect = () => ({ left: 0, top: 0, width: 200, height: 300, right: 200, bottom: 300, x: 0, y: 0 });
  win.document.body.append(canvas);
  const scene = { canvas, model: new FakeModel(), mirrored: false, transform: null };
  const manager = new FakeManager();
  const hitAreas = new FakeHitAreas();
  const idle = new FakeIdle();
  const masks = [];
  const drag = {
    leftDown: false,
    stopSnapping: vi.fn(),
    pressLeft: vi.fn(() => (drag.leftDown = true)),
    beginCandidate: vi.fn(),
    follow: vi.fn(),
    pointerMove: vi.fn(),
    leftRelease: vi.fn(),
    finish: vi.fn(),
    reset: vi.fn(() => (drag.leftDown = false)),
  };
  const activity = vi.fn();
  const cancelSpeech = vi.fn();
  const drawn = {
    get readyModel() {
      return scene.model;
    },
  };
  const renderer = new PetRenderer({ window: win, surface: { canvas, liveGl: null }, character: drawn, layout: { shownScale: null } });
  const surface = { canvas };
  const character = {
    get readyModel() {
      return scene.model.isReady() ? scene.model : null;
    },
    interaction: manager,
    idle,
    coordination: { activity },
    bubble: { cancel: cancelSpeech },
  };
  const gaze = new PetGaze({ isDesktop, surface, character, metrics: { synced: false, position: { x: 0, y: 0 }, scaleFactor: 1 } });
  const input = new PetPointerInput({
    window: win,
    now: clock.now,
    surface,
    character,
    hitAreas,
    // A test may set the transform the model is drawn at.
    renderer: { viewportTransform: () => scene.transform ?? renderer.viewportTransform() },
    mirrored: () => scene.mirrored,
    hitMask: { isOnCharacter: () => opaque, publish: () => masks.push(input.isPressing()) },
    gaze,
    drag,
  });
  input.wire();
  const fire = (type, init) => canvas.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, clientX: 100, clientY: 100, ...init }));
  return { input, win, clock, canvas, scene, manager, hitAreas, idle, masks, drag, activity, cancelSpeech, fire };
}

describe('presses', () => {
  it('takes a right press on the character as petting that never drags, however far it moves', () => {
    const { drag, manager, fire } = inputStage();
    fire('pointerdown', { ...MOUSE, button: 2, buttons: 2, screenX: 10, screenY: 10 });
    for (let x = 20; x <= 200; x += 20) fire('pointermove', { ...MOUSE, buttons: 2, screenX: x, screenY: 10 });
    fire('pointerup', { ...MOUSE, button: 2, buttons: 0, screenX: 200, screenY: 10 });
    expect(manager.onPointerDown.mock.calls[0][0]).toMatchObject({ isSecondary: true, leftPressed: false });
    expect(manager.onPointerMove.mock.calls.every(([ctx]) => ctx.isSecondary)).toBe(true);
    expect(manager.onPointerUp.mock.calls[0][0]).toMatchObject({ isSecondary: true });
    expect(drag.pressLeft).not.toHaveBeenCalled();
    expect(drag.beginCandidate).not.toHaveBeenCalled();
    expect(drag.leftRelease).not.toHaveBeenCalled();
    expect(manager.onClick).not.toHaveBeenCalled();
  });

  it('lets a press on a transparent pixel reach nothing, and turns only a pen or touch gaze there', () => {
    const { input, manager, masks, activity, idle, drag, fire } = inputStage({ opaque: false });
    fire('pointerdown', { ...MOUSE, button: 0 });
    fire('pointerup', { ...MOUSE, button: 0 });
    fire('pointerdown', { ...TOUCH, button: 0, clientX: 50, clientY: 150 });
    expect(manager.onPointerDown).not.toHaveBeenCalled();
    expect(input.isPressing()).toBe(false);
    expect(drag.stopSnapping).not.toHaveBeenCalled();
    expect(activity).toHaveBeenCalledTimes(3);
    expect(idle.updateLookTarget.mock.calls).toEqual([[0.25, 0.5]]);
    expect(masks).toEqual([false]);
  });

  it('hands a left press the manager left alone to dragging, and its moves and release', () => {
    const { drag, manager, fire } = inputStage();
    fire('pointerdown', { ...MOUSE, button: 0, buttons: 1, screenX: 10, screenY: 10 });
    expect(manager.onPointerDown.mock.calls[0][0]).toMatchObject({ isSecondary: false, leftPressed: false });
    expect(drag.stopSnapping).toHaveBeenCalledTimes(1);
    expect(drag.beginCandidate).toHaveBeenCalledWith(10, 10);
    fire('pointermove', { ...MOUSE, buttons: 1, screenX: 14, screenY: 10 });
    expect(drag.pointerMove.mock.calls[0].slice(0, 2)).toEqual([14, 10]);
    expect(manager.onPointerMove.mock.calls[0][0]).toMatchObject({ leftPressed: true });
    manager.takesMove = true;
    fire('pointermove', { ...MOUSE, buttons: 1, screenX: 20, screenY: 10 });
    expect(drag.follow).toHaveBeenCalledWith(20, 10);
    fire('pointerup', { ...MOUSE, button: 0, screenX: 20, screenY: 10 });
    expect(drag.leftRelease).toHaveBeenCalledTimes(1);
    expect(drag.leftRelease.mock.calls[0][1]).toBe(false);
  });

  it('on the stage, makes a left click of a press released after 4 px, and a drag of one moved 5 px', async () => {
    const stageInput = async () => {
      const { built, canvas } = await loadedStage({ gl: fakeGl({ alphaAt: () => 255 }), box: { left: 0, top: 0, width: 200, height: 300 } });
      const fire = (type, init) => canvas.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, clientX: 100, clientY: 100, ...init }));
      return { manager: built.manager, idle: built.idle, fire };
    };
    const click = await stageInput();
    click.fire('pointerdown', { ...MOUSE, button: 0, buttons: 1, screenX: 10, screenY: 10 });
    click.fire('pointermove', { ...MOUSE, buttons: 1, screenX: 14, screenY: 10 });
    click.fire('pointerup', { ...MOUSE, button: 0, screenX: 14, screenY: 10 });
    expect(click.manager.beginDrag).not.toHaveBeenCalled();
    expect(click.manager.onClick).toHaveBeenCalledTimes(1);
    expect(click.manager.onClick.mock.calls[0][1]).toBe(false);

    const drag = await stageInput();
    drag.fire('pointerdown', { ...MOUSE, button: 0, buttons: 1, screenX: 10, screenY: 10 });
    drag.fire('pointermove', { ...MOUSE, buttons: 1, screenX: 13, screenY: 14 });
    expect(drag.manager.beginDrag).toHaveBeenCalledTimes(1);
    expect(drag.idle.isDragging).toBe(true);
    drag.fire('pointerup', { ...MOUSE, button: 0, screenX: 13, screenY: 14 });
    expect(drag.manager.onClick.mock.calls.map(([, dragged]) => dragged)).toEqual([true]);
    expect(drag.idle.isDragging).toBe(false);
  });

  it('leaves a left press that the manager took to the manager', () => {
    const { drag, manager, fire } = inputStage();
    manager.takesDown = true;
    fire('pointerdown', { ...MOUSE, button: 0, buttons: 1, screenX: 10, screenY: 10 });
    expect(drag.pressLeft).toHaveBeenCalledTimes(1);
    expect(drag.beginCandidate).not.toHaveBeenCalled();
  });

  it('reports the hit mask as interacting at once on a press and not after the release', () => {
    const { masks, fire } = inputStage();
    fire('pointerdown', { ...MOUSE, button: 0, buttons: 1 });
    expect(masks).toEqual([true]);
    fire('pointerup', { ...MOUSE, button: 0 });
    expect(masks).toEqual([true, false]);
  });

  it('follows only the primary pointer, and while one is active only that one', () => {
    const { manager, fire } = inputStage();
    fire('pointerdown', { ...MOUSE, isPrimary: false, button: 0 });
    expect(manager.onPointerDown).not.toHaveBeenCalled();
    fire('pointerdown', { ...MOUSE, button: 0, buttons: 1 });
    fire('pointerdown', { ...TOUCH, button: 0 });
    fire('pointermove', { ...TOUCH, buttons: 1 });
    fire('pointerup', { ...TOUCH, button: 0 });
    expect(manager.onPointerDown).toHaveBeenCalledTimes(1);
    expect(manager.onPointerMove).not.toHaveBeenCalled();
    expect(manager.onPointerUp).not.toHaveBeenCalled();
  });
});

describe('touch petting', () => {
  function touchStage() {
    const made = inputStage();
    made.hitAreas.headZone = true;
    made.manager.onPointerDown.mockImplementation(() => {
      made.manager.pettingState = 'pressed';
      return true;
    });
    return made;
  }

  it('counts a short tap in the head zone as a click', () => {
    const { manager, fire } = touchStage();
    fire('pointerdown', { ...TOUCH, button: 0, screenX: 50, screenY: 50 });
    fire('pointermove', { ...TOUCH, buttons: 1, screenX: 53, screenY: 53 });
    fire('pointerup', { ...TOUCH, button: 0, screenX: 53, screenY: 53 });
    expect(manager.onPointerDown.mock.calls[0][0]).toMatchObject({ isSecondary: true });
    expect(manager.onPointerUp.mock.calls[0][0]).toMatchObject({ isSecondary: true });
    expect(manager.tapHead.mock.calls).toEqual([[expect.objectContaining({ isSecondary: true })]]);
    expect(manager.onClick).not.toHaveBeenCalled();
  });

  it('keeps a touch that moved 5 px as petting, without a click or a drag', () => {
    const { input, drag, manager, fire } = touchStage();
    fire('pointerdown', { ...TOUCH, button: 0, screenX: 50, screenY: 50 });
    fire('pointermove', { ...TOUCH, buttons: 1, screenX: 55, screenY: 50 });
    fire('pointerup', { ...TOUCH, button: 0, screenX: 55, screenY: 50 });
    expect(manager.tapHead).not.toHaveBeenCalled();
    expect(manager.onClick).not.toHaveBeenCalled();
    expect(drag.pressLeft).not.toHaveBeenCalled();
    expect(drag.leftRelease).not.toHaveBeenCalled();
    // The petting touch is over: a lost capture now finds nothing to end.
    manager.pettingState = 'inactive';
    fire('lostpointercapture', { ...TOUCH });
    expect(manager.cancel).not.toHaveBeenCalled();
    expect(input.isPressing()).toBe(false);
  });

  it('takes a touch outside the head zone as a left press', () => {
    const { hitAreas, drag, manager, fire } = touchStage();
    hitAreas.headZone = false;
    manager.onPointerDown.mockImplementation(() => false);
    fire('pointerdown', { ...TOUCH, button: 0, screenX: 50, screenY: 50 });
    expect(manager.onPointerDown.mock.calls[0][0]).toMatchObject({ isSecondary: false });
    expect(drag.pressLeft).toHaveBeenCalledTimes(1);
    expect(drag.beginCandidate).toHaveBeenCalledWith(50, 50);
  });
});

describe('cancelling', () => {
  it.each([
    ['pointercancel', (t) => t.fire('pointercancel', { ...MOUSE })],
    ['lostpointercapture', (t) => t.fire('lostpointercapture', { ...MOUSE })],
    ['window blur', (t) => t.win.dispatchEvent(new Event('blur'))],
    ['Escape', (t) => t.win.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))],
  ])('%s ends the press under way', (_name, cancel) => {
    const t = inputStage();
    t.fire('pointerdown', { ...MOUSE, button: 0, buttons: 1, screenX: 10, screenY: 10 });
    cancel(t);
    expect(t.manager.cancel).toHaveBeenCalledTimes(1);
    expect(t.drag.finish).toHaveBeenCalledTimes(1);
    expect(t.drag.reset).toHaveBeenCalledTimes(1);
    expect(t.input.isPressing()).toBe(false);
    expect(t.masks).toEqual([true, false]);
  });

  it('cancels the bubble on Escape, and ignores a lost capture when nothing is under way', () => {
    const t = inputStage();
    t.fire('lostpointercapture', { ...MOUSE });
    expect(t.manager.cancel).not.toHaveBeenCalled();
    t.win.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
    expect(t.cancelSpeech).not.toHaveBeenCalled();
    t.win.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(t.cancelSpeech).toHaveBeenCalledTimes(1);
  });

  it('prevents the context menu on the canvas', () => {
    const t = inputStage();
    const menu = new MouseEvent('contextmenu', { cancelable: true });
    t.canvas.dispatchEvent(menu);
    expect(menu.defaultPrevented).toBe(true);
  });
});

describe('pointer contexts', () => {
  it('measures the time since the previous context, 0.016 s for the first, within 0.001 .. 0.2 s', () => {
    const { clock, manager, fire } = inputStage();
    fire('pointerdown', { ...MOUSE, button: 2, buttons: 2 });
    clock.t = 40;
    fire('pointermove', { ...MOUSE, buttons: 2 });
    fire('pointermove', { ...MOUSE, buttons: 2 });
    clock.t = 5000;
    fire('pointerup', { ...MOUSE, button: 2 });
    const dts = [manager.onPointerDown, manager.onPointerMove, manager.onPointerUp].flatMap((fn) => fn.mock.calls.map(([ctx]) => ctx.dtSeconds));
    expect(dts).toEqual([0.016, 0.04, 0.001, 0.2]);
    clock.t = 5100;
    fire('pointerdown', { ...MOUSE, button: 2, buttons: 2 });
    expect(manager.onPointerDown.mock.calls[1][0].dtSeconds).toBeCloseTo(0.1, 9);
  });

  it.each([
    [false, 150, 150, 0.5 + 150 / (100 * 1.22 * 0.8)],
    [true, 150, 150, 0.5 + 50 / (100 * 1.22 * 0.8)],
    [false, 75, 150, 0.5],
  ])('maps a pointer to the hit areas of the drawn model (mirrored %s) at (%i, %i)', (mirror, x, y, nx) => {
    const { scene, hitAreas, manager, fire } = inputStage();
    scene.canvas.width = 400;
    scene.canvas.height = 600;
    hitAreas.referenceRenderMargin = 1.22;
    scene.transform = { scale: 100, originX: 150, originY: 300 };
    scene.mirrored = mirror;
    fire('pointerdown', { ...MOUSE, button: 0, buttons: 1, clientX: x, clientY: y });
    const ctx = manager.onPointerDown.mock.calls[0][0];
    expect(ctx.normX).toBeCloseTo(nx, 9);
    expect(ctx.normY).toBeCloseTo(0.5, 9);
    expect([ctx.pxX, ctx.pxY]).toEqual([2 * x, 2 * y]);
  });

  it('gives canvas fractions, clamped, while the model is not ready', () => {
    const { input, scene } = inputStage();
    scene.model.ready = false;
    expect(input.hitAreaPoint({ clientX: 50, clientY: 450 }, scene.canvas.getBoundingClientRect())).toEqual({ x: 0.25, y: 1 });
  });
});

describe('gaze', () => {
  function gazeOf({ isDesktop = true } = {}) {
    const win = fakeWindow();
    const canvas = win.document.createElement('canvas');
    canvas.getBoundingClientRect = () => ({ left: 10, top: 20, width: 200, height: 300 });
    const scene = { idle: new FakeIdle(), metrics: { synced: false, x: 0, y: 0, scaleFactor: 1 } };
    const wake = vi.fn();
    // Where the window is, as the scene sets it.
    const metrics = {
      get synced() {
        return scene.metrics.synced;
      },
      get position() {
        return { x: scene.metrics.x, y: scene.metrics.y };
      },
      get scaleFactor() {
        return scene.metrics.scaleFactor;
      },
    };
    const character = {
      get idle() {
        return scene.idle;
      },
    };
    const gaze = new PetGaze({ isDesktop, surface: { canvas }, character, metrics, wake });
    const cursor = (payload) => gaze.listeners()['global-mouse'](payload);
    return { gaze, scene, cursor, wake };
  }

  it('asks for a prompt step when the cursor moves or leaves sight, not when it is sent again where it rests', () => {
    const { cursor, wake } = gazeOf();
    const woken = [];
    for (const payload of [
      { x: 5, y: 6 },
      { x: 5, y: 6 },
      { x: 5, y: 7 },
      { x: 5, y: 7, seen: false },
      { x: 5, y: 7, seen: false },
      { x: 5, y: 7 },
    ]) {
      wake.mockClear();
      cursor(payload);
      woken.push(wake.mock.calls.length);
    }
    expect(woken).toEqual([1, 0, 1, 1, 0, 1]);
  });

  it('turns the eyes toward the desktop cursor, in fractions of the canvas, beyond it too', () => {
    const { gaze, scene, cursor } = gazeOf();
    cursor({ x: 1220, y: 2640 });
    gaze.followDesktopCursor();
    expect(scene.idle.updateLookTarget).not.toHaveBeenCalled();
    scene.metrics = { synced: true, scaleFactor: 2, x: 1000, y: 2000 };
    gaze.followDesktopCursor();
    expect(scene.idle.updateLookTarget).toHaveBeenLastCalledWith((1220 - 1000 - 20) / 400, (2640 - 2000 - 40) / 600);
    cursor({ x: 0, y: 2000 });
    gaze.followDesktopCursor();
    expect(scene.idle.updateLookTarget).toHaveBeenLastCalledWith(-1020 / 400, -40 / 600);
  });

  it('keeps only a finite cursor position, and none before the idle behaviour exists', () => {
    const { gaze, scene, cursor } = gazeOf();
    scene.metrics = { synced: true, scaleFactor: 1, x: 0, y: 0 };
    const idle = scene.idle;
    scene.idle = null;
    cursor({ x: 10, y: 20 });
    scene.idle = idle;
    cursor({ x: 10, y: Number.NaN });
    gaze.followDesktopCursor();
    expect(idle.updateLookTarget).not.toHaveBeenCalled();
    cursor({ x: 110, y: 170 });
    gaze.followDesktopCursor();
    expect(idle.updateLookTarget).toHaveBeenCalledWith(0.5, 0.5);
  });

  it('follows a pen or touch on the canvas everywhere and a mouse only off the desktop', () => {
    const desktop = inputStage();
    desktop.fire('pointermove', { ...MOUSE, clientX: 100, clientY: 150 });
    desktop.fire('pointermove', { ...MOUSE, pointerType: 'pen', clientX: 500, clientY: 150 });
    expect(desktop.idle.updateLookTarget.mock.calls).toEqual([[1, 0.5]]);
    const page = inputStage({ isDesktop: false });
    page.fire('pointermove', { ...MOUSE, clientX: 100, clientY: 150 });
    expect(page.idle.updateLookTarget.mock.calls).toEqual([[0.5, 0.5]]);
  });
});
