// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { FakeBubble, FakeCoordinator, FakeIdle, FakeManager, FakeModel, fakeGl, makeStage, placeCanvas } from './stageFakes.js';

const MOUSE = { pointerId: 1, pointerType: 'mouse', isPrimary: true };
const TOUCH = { pointerId: 5, pointerType: 'touch', isPrimary: true };

function inputStage({ opaque = true } = {}) {
  const made = makeStage();
  const { stage } = made;
  stage._model = new FakeModel();
  stage._gl = fakeGl({ alphaAt: () => (opaque ? 255 : 0) });
  const canvas = placeCanvas(stage, { left: 0, top: 0, width: 200, height: 300 });
  const manager = new FakeManager();
  stage.interaction = manager;
  stage._coordination = new FakeCoordinator();
  stage._idle = new FakeIdle();
  stage._bubble = new FakeBubble();
  const masks = [];
  stage._hitMask = { isOnCharacter: () => opaque, publish: () => masks.push(stage._isPointerInteracting()) };
  stage._wirePointerEvents();
  const fire = (type, init) => canvas.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, clientX: 100, clientY: 100, ...init }));
  return { ...made, stage, canvas, manager, masks, fire };
}

describe('presses', () => {
  it('takes a right press on the character as petting that never drags, however far it moves', () => {
    const { stage, manager, fire } = inputStage();
    fire('pointerdown', { ...MOUSE, button: 2, buttons: 2, screenX: 10, screenY: 10 });
    for (let x = 20; x <= 200; x += 20) fire('pointermove', { ...MOUSE, buttons: 2, screenX: x, screenY: 10 });
    fire('pointerup', { ...MOUSE, button: 2, buttons: 0, screenX: 200, screenY: 10 });
    expect(manager.onPointerDown.mock.calls[0][0]).toMatchObject({ isSecondary: true, leftPressed: false });
    expect(manager.onPointerMove.mock.calls.every(([ctx]) => ctx.isSecondary)).toBe(true);
    expect(manager.onPointerUp.mock.calls[0][0]).toMatchObject({ isSecondary: true });
    expect(manager.dragReaction.beginDrag).not.toHaveBeenCalled();
    expect(manager.onClick).not.toHaveBeenCalled();
    expect(stage._dragging).toBe(false);
    expect(stage._leftDown).toBe(false);
  });

  it('lets a press on a transparent pixel reach nothing, and turns only a pen or touch gaze there', () => {
    const { stage, manager, masks, fire } = inputStage({ opaque: false });
    fire('pointerdown', { ...MOUSE, button: 0 });
    fire('pointerup', { ...MOUSE, button: 0 });
    fire('pointerdown', { ...TOUCH, button: 0, clientX: 50, clientY: 150 });
    expect(manager.onPointerDown).not.toHaveBeenCalled();
    expect(stage._activePointerId).toBe(null);
    expect(stage._coordination.activity).toHaveBeenCalledTimes(3);
    expect(stage._idle.updateLookTarget.mock.calls).toEqual([[0.25, 0.5]]);
    expect(masks).toEqual([false]);
  });

  it('makes a left click of a press released after 4 px, and a drag of one moved 5 px', () => {
    const click = inputStage();
    click.fire('pointerdown', { ...MOUSE, button: 0, buttons: 1, screenX: 10, screenY: 10 });
    expect(click.manager.onPointerDown.mock.calls[0][0]).toMatchObject({ isSecondary: false });
    click.fire('pointermove', { ...MOUSE, buttons: 1, screenX: 14, screenY: 10 });
    click.fire('pointerup', { ...MOUSE, button: 0, screenX: 14, screenY: 10 });
    expect(click.manager.dragReaction.beginDrag).not.toHaveBeenCalled();
    expect(click.manager.onClick).toHaveBeenCalledTimes(1);
    expect(click.manager.onClick.mock.calls[0][1]).toBe(false);

    const drag = inputStage();
    drag.fire('pointerdown', { ...MOUSE, button: 0, buttons: 1, screenX: 10, screenY: 10 });
    drag.fire('pointermove', { ...MOUSE, buttons: 1, screenX: 13, screenY: 14 });
    expect(drag.manager.dragReaction.beginDrag).toHaveBeenCalledTimes(1);
    expect(drag.stage._idle.isDragging).toBe(true);
    drag.fire('pointerup', { ...MOUSE, button: 0, screenX: 13, screenY: 14 });
    expect(drag.manager.onClick.mock.calls.map(([, dragged]) => dragged)).toEqual([true]);
    expect(drag.stage._dragging).toBe(false);
  });

  it('leaves a left press that the manager took to the manager', () => {
    const { manager, fire } = inputStage();
    manager.takesDown = true;
    fire('pointerdown', { ...MOUSE, button: 0, buttons: 1, screenX: 10, screenY: 10 });
    fire('pointermove', { ...MOUSE, buttons: 1, screenX: 40, screenY: 10 });
    fire('pointerup', { ...MOUSE, button: 0, screenX: 40, screenY: 10 });
    expect(manager.dragReaction.beginDrag).not.toHaveBeenCalled();
    expect(manager.onClick).not.toHaveBeenCalled();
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
    made.stage._hitAreas.headZone = true;
    made.manager.onPointerDown.mockImplementation(() => {
      made.manager.petting.state = 'pressed';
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
    expect(manager.petting.exitPettingMode).toHaveBeenCalledWith('modeChanged');
    expect(manager.onClick.mock.calls.map(([, dragged]) => dragged)).toEqual([false]);
  });

  it('keeps a touch that moved 5 px as petting, without a click or a drag', () => {
    const { stage, manager, fire } = touchStage();
    fire('pointerdown', { ...TOUCH, button: 0, screenX: 50, screenY: 50 });
    fire('pointermove', { ...TOUCH, buttons: 1, screenX: 55, screenY: 50 });
    fire('pointerup', { ...TOUCH, button: 0, screenX: 55, screenY: 50 });
    expect(manager.petting.exitPettingMode).not.toHaveBeenCalled();
    expect(manager.onClick).not.toHaveBeenCalled();
    expect(manager.dragReaction.beginDrag).not.toHaveBeenCalled();
    expect(stage._touchPetting).toBe(false);
  });

  it('takes a touch outside the head zone as a left press', () => {
    const { stage, manager, fire } = touchStage();
    stage._hitAreas.headZone = false;
    manager.onPointerDown.mockImplementation(() => false);
    fire('pointerdown', { ...TOUCH, button: 0, screenX: 50, screenY: 50 });
    expect(manager.onPointerDown.mock.calls[0][0]).toMatchObject({ isSecondary: false });
    expect(stage._leftDown).toBe(true);
    expect(stage._dragCandidate).toBe(true);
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
    expect(t.stage._activePointerId).toBe(null);
    expect(t.stage._leftDown).toBe(false);
    expect(t.masks).toEqual([true, false]);
  });

  it('cancels the bubble on Escape, and ignores a lost capture when nothing is under way', () => {
    const t = inputStage();
    t.fire('lostpointercapture', { ...MOUSE });
    expect(t.manager.cancel).not.toHaveBeenCalled();
    t.win.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
    expect(t.stage._bubble.cancel).not.toHaveBeenCalled();
    t.win.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(t.stage._bubble.cancel).toHaveBeenCalledTimes(1);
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
    const { stage, clock, manager, fire } = inputStage();
    fire('pointerdown', { ...MOUSE, button: 2, buttons: 2 });
    clock.t = 40;
    fire('pointermove', { ...MOUSE, buttons: 2 });
    fire('pointermove', { ...MOUSE, buttons: 2 });
    clock.t = 5000;
    fire('pointerup', { ...MOUSE, button: 2 });
    const dts = [manager.onPointerDown, manager.onPointerMove, manager.onPointerUp].flatMap((fn) => fn.mock.calls.map(([ctx]) => ctx.dtSeconds));
    expect(dts).toEqual([0.016, 0.04, 0.001, 0.2]);
    expect(stage._lastMoveEventMs).toBe(5000);
  });

  it.each([
    [false, 150, 150, 0.5 + 150 / (100 * 1.22 * 0.8)],
    [true, 150, 150, 0.5 + 50 / (100 * 1.22 * 0.8)],
    [false, 75, 150, 0.5],
  ])('maps a pointer to the hit areas of the drawn model (mirrored %s) at (%i, %i)', (mirror, x, y, nx) => {
    const { stage } = inputStage();
    placeCanvas(stage, { left: 0, top: 0, width: 200, height: 300, backing: [400, 600] });
    stage._hitAreas.referenceRenderMargin = 1.22;
    stage._renderer.viewportTransform = () => ({ scale: 100, originX: 150, originY: 300 });
    stage._settings = { ...stage._settings, mirror };
    const ctx = stage._ctx({ clientX: x, clientY: y }, false);
    expect(ctx.normX).toBeCloseTo(nx, 9);
    expect(ctx.normY).toBeCloseTo(0.5, 9);
    expect([ctx.pxX, ctx.pxY]).toEqual([2 * x, 2 * y]);
  });

  it('gives canvas fractions, clamped, while the model is not ready', () => {
    const { stage } = inputStage();
    stage._model.ready = false;
    expect(stage._hitEventNorm({ clientX: 50, clientY: 450 })).toEqual({ x: 0.25, y: 1 });
  });
});
