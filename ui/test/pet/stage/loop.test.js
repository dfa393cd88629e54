// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { baseFpsCap, nextRecovery } from '../../../src/pet/stage/stageLoop.js';
import { memoryStorage } from '../../support/storage.js';
import { Clock, FakeModel, fakeGl, makeStage, placeCanvas } from './stageFakes.js';

const HZ60 = 1000 / 60;

function runningStage(options = {}) {
  const made = makeStage(options);
  const { stage } = made;
  stage._model = new FakeModel();
  stage._gl = fakeGl();
  placeCanvas(stage);
  stage._startLoop();
  return { ...made, model: stage._model };
}

function setVisibility(doc, state) {
  Object.defineProperty(doc, 'visibilityState', { value: state, configurable: true });
  doc.dispatchEvent(new Event('visibilitychange'));
}

describe('frame pacing', () => {
  it('draws every second frame of a 60 Hz display at cap 30, each advancing the model by 1/30 s', () => {
    const { frames, model } = runningStage();
    for (let k = 1; k <= 60; k++) frames.run(k * HZ60 + (k % 3) * 0.4);
    expect(model.update).toHaveBeenCalledTimes(30);
    expect(new Set(model.update.mock.calls.map(([dt]) => dt))).toEqual(new Set([1 / 30]));
    expect(model.draw).toHaveBeenCalledTimes(30);
  });

  it('steps by the nominal interval after a late frame and does not catch up in a burst', () => {
    const { frames, model } = runningStage();
    frames.run(2 * HZ60);
    frames.run(400); // a long stall
    frames.run(400 + HZ60);
    frames.run(400 + 2 * HZ60);
    expect(model.update.mock.calls).toEqual([[1 / 30], [1 / 30], [1 / 30]]);
  });

  it('resumes after 10 s hidden with its clock at the resume time', () => {
    const { stage, frames, clock, model } = runningStage();
    frames.run(2 * HZ60);
    setVisibility(stage._doc, 'hidden');
    frames.run(3 * HZ60);
    expect(frames.pending()).toBe(0);
    clock.t = 10_000;
    setVisibility(stage._doc, 'visible');
    frames.run(10_000 + HZ60);
    expect(model.update).toHaveBeenCalledTimes(1);
    for (let k = 2; k <= 61; k++) frames.run(10_000 + k * HZ60);
    expect(model.update).toHaveBeenCalledTimes(31);
  });

  it('runs at 60 frames a second while a scale animation runs', () => {
    const { stage, frames, model } = runningStage();
    stage._stepDesktopScale = vi.fn();
    stage._deskScale = { shown: 1, target: 2, last: 0, input: 0 };
    stage._wakeFrame();
    for (let k = 1; k <= 6; k++) frames.run(k * HZ60);
    expect(model.update).toHaveBeenCalledTimes(6);
    expect(model.update.mock.calls[0]).toEqual([1 / 60]);
    expect(stage._stepDesktopScale).toHaveBeenCalledTimes(6);
  });

  it.each([
    [30, 30],
    [15, 15],
  ])('at cap %i on a 60 Hz display draws %i frames a second and asks for few more animation frames', (cap, drawn) => {
    const { stage, frames, model } = runningStage();
    stage.setFpsCap(cap);
    for (let k = 1; k <= 120; k++) frames.run(k * HZ60 + (k % 3) * 0.4);
    expect(model.draw).toHaveBeenCalledTimes(2 * drawn);
    // Waking at the display's rate would be 120 requests in these two seconds.
    expect(frames.requested).toBeLessThanOrEqual(2 * drawn + 2);
  });

  it('starts a scale animation at the display rate without waiting out the sleep of cap 15', () => {
    const { stage, frames, model } = runningStage();
    stage.setFpsCap(15);
    frames.run(5 * HZ60);
    expect(model.update).toHaveBeenCalledTimes(1);
    stage._stepDesktopScale = vi.fn();
    stage._deskScale = { shown: 1, target: 2, last: 0, input: 0 };
    stage._wakeFrame();
    for (let k = 6; k <= 9; k++) frames.run(k * HZ60);
    expect(model.update).toHaveBeenCalledTimes(5);
  });

  it.each([
    ['', 30],
    ['?fps=45', 45],
    ['?fps=120', 60],
    ['?fps=2', 5],
    ['?fps=0', 30],
    ['?fps=-10', 30],
    ['?fps=fast', 30],
  ])('takes the base cap from the address %j: %i', (search, cap) => {
    expect(baseFpsCap(search)).toBe(cap);
  });

  it('orders a frame: chat performance, manager, mood engine, model, then drawing', () => {
    const { stage, frames, model } = runningStage();
    const order = [];
    stage._performance = { tick: () => order.push('performance') };
    stage.interaction = { tick: (ms) => order.push(`manager ${ms.toFixed(3)}`) };
    stage._moodEngine = { tick: (s) => order.push(`mood ${s.toFixed(4)}`) };
    model.update.mockImplementation(() => order.push('model'));
    model.draw.mockImplementation(() => order.push('draw'));
    frames.run(2 * HZ60);
    expect(order).toEqual(['performance', 'manager 33.333', 'mood 0.0333', 'model', 'draw']);
  });
});

describe('gaze and canvas size', () => {
  it('turns the eyes toward the desktop cursor, in fractions of the canvas, beyond it too', () => {
    const { stage, frames } = runningStage();
    stage._idle = { updateLookTarget: vi.fn() };
    placeCanvas(stage, { left: 10, top: 20, width: 200, height: 300 });
    stage._globalMouse = { x: 1220, y: 2640 };
    frames.run(2 * HZ60);
    expect(stage._idle.updateLookTarget).not.toHaveBeenCalled();
    Object.assign(stage, { _metricsSynced: true, _scaleFactor: 2, _winPhysX: 1000, _winPhysY: 2000 });
    frames.run(4 * HZ60);
    expect(stage._idle.updateLookTarget).toHaveBeenLastCalledWith((1220 - 1000 - 20) / 400, (2640 - 2000 - 40) / 600);
    stage._globalMouse = { x: 0, y: 2000 };
    frames.run(6 * HZ60);
    expect(stage._idle.updateLookTarget).toHaveBeenLastCalledWith(-1020 / 400, -40 / 600);
  });

  it.each([
    [1, [200, 300]],
    [1.5, [300, 450]],
    [3, [400, 600]],
  ])('sizes the backing store at %s device pixels per CSS pixel, at most 2', (dpr, backing) => {
    const { stage, win } = runningStage();
    win.devicePixelRatio = dpr;
    stage._resizeCanvas();
    expect([stage.getCanvas().width, stage.getCanvas().height]).toEqual(backing);
    expect(stage._dpr).toBe(Math.min(dpr, 2));
  });
});

describe('drawing', () => {
  it('places the model so that its bounds fill 1 / 1.3 of the canvas height, centred', () => {
    const { stage, frames, model } = runningStage();
    frames.run(2 * HZ60);
    const picked = (matrix) => [0, 5, 12, 13].map((i) => matrix.getArray()[i]);
    const scale = 300 / 1.3 / 1;
    const close = (actual, expected) => actual.forEach((v, i) => expect(v).toBeCloseTo(expected[i], 4));
    close(picked(model.matrix), [scale, -scale, 100, 150]);
    close(picked(model.draw.mock.calls[0][0]), [2 / 200, -2 / 300, -1, 1]);
    expect(stage._gl.clearColor).toHaveBeenCalledWith(0, 0, 0, 0);
  });

  it('grows the model about its feet during a scale animation', () => {
    const { stage } = runningStage();
    stage._dpr = 1;
    const natural = 300 / 1.3;
    stage._deskScale = { shown: natural / 2, target: natural, last: 0, input: 0 };
    const t = stage._modelViewportTransform();
    // The feet, (centre x, centre y + 0.5 x natural), stay where they are.
    expect(t.scale).toBeCloseTo(natural / 2, 9);
    expect(t.originX + 0 * t.scale).toBeCloseTo(100, 9);
    expect(t.originY + 0.5 * t.scale).toBeCloseTo(150 + 0.5 * natural, 9);
  });

  it('skips drawing while the context is lost', () => {
    const { stage, frames, model } = runningStage();
    stage._onContextLost({ preventDefault: vi.fn() });
    frames.run(2 * HZ60);
    expect(model.draw).not.toHaveBeenCalled();
    expect(model.update).toHaveBeenCalledTimes(1);
  });
});

describe('first frame', () => {
  it('marks the page ready on the frame after the GPU has finished the first frame', () => {
    const { stage, frames } = runningStage();
    stage._gl.fenceSync.mockReturnValue({ fence: 1 });
    frames.run(2 * HZ60);
    frames.run(4 * HZ60);
    expect(stage._doc.body.classList.contains('pet-ready')).toBe(false);
    stage._gl.signalled = true;
    frames.run(6 * HZ60);
    expect(stage._gl.deleteSync).toHaveBeenCalledTimes(1);
    expect(stage._doc.body.classList.contains('pet-ready')).toBe(false);
    frames.run(7 * HZ60);
    expect(stage._doc.body.classList.contains('pet-ready')).toBe(true);
  });

  it('counts the first frame as shown when no fence can be made', () => {
    const { stage, frames } = runningStage();
    frames.run(2 * HZ60);
    frames.run(3 * HZ60);
    expect(stage._doc.body.classList.contains('pet-ready')).toBe(true);
    expect(stage._gl.fenceSync).toHaveBeenCalledTimes(1);
  });
});

describe('pausing', () => {
  it('cancels the interaction, the bubble and the performance once per change', () => {
    const { stage } = runningStage();
    stage.interaction = { cancel: vi.fn(), dragReaction: { cancel: vi.fn() } };
    stage._bubble = { cancel: vi.fn() };
    stage._performance = { cancel: vi.fn() };
    stage.setPaused(true);
    stage.setPaused(true);
    expect(stage.interaction.cancel).toHaveBeenCalledTimes(1);
    expect(stage._bubble.cancel).toHaveBeenCalledTimes(1);
    expect(stage._performance.cancel).toHaveBeenCalledTimes(1);
  });
});

describe('lost graphics context', () => {
  const lose = (stage) => stage._onContextLost({ preventDefault: vi.fn() });

  it('reloads at most three times in a burst of losses less than 120 s apart', () => {
    const clock = new Clock();
    const { stage, win } = makeStage({ clock, sessionStorage: memoryStorage() });
    lose(stage);
    for (const t of [0, 50_000, 100_000, 150_000]) {
      clock.t = t;
      stage._reloadAfterContextLoss();
    }
    expect(win.location.reload).toHaveBeenCalledTimes(3);
    clock.t = 271_000;
    stage._reloadAfterContextLoss();
    expect(win.location.reload).toHaveBeenCalledTimes(4);
  });

  it('does nothing without a lost context, and reloads when session storage fails', () => {
    const broken = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {},
    };
    const { stage, win } = makeStage({ sessionStorage: broken });
    stage._reloadAfterContextLoss();
    expect(win.location.reload).not.toHaveBeenCalled();
    lose(stage);
    stage._reloadAfterContextLoss();
    expect(win.location.reload).toHaveBeenCalledTimes(1);
  });

  it('runs the recovery when the page becomes visible again', () => {
    const { stage, win } = runningStage();
    lose(stage);
    setVisibility(stage._doc, 'hidden');
    expect(win.location.reload).not.toHaveBeenCalled();
    setVisibility(stage._doc, 'visible');
    expect(win.location.reload).toHaveBeenCalledTimes(1);
  });

  it.each([
    [null, 1000, { n: 1, t: 1000 }],
    ['{"n":2,"t":1000}', 121_000, { n: 3, t: 121_000 }],
    ['{"n":3,"t":1000}', 121_001, { n: 1, t: 121_001 }],
    ['not json', 5, { n: 1, t: 5 }],
  ])('counts the burst from %j at %i', (stored, now, next) => {
    expect(nextRecovery(stored, now)).toEqual(next);
  });
});
