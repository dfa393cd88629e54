// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { PetFrameLoop, baseFpsCap, nextRecovery } from '../../../src/pet/stage/PetFrameLoop.js';
import { PetRenderer } from '../../../src/pet/stage/PetRenderer.js';
import { memoryStorage } from '../../support/storage.js';
import { ChatPerformance } from '../../../src/pet/performance/ChatPerformance.js';
import { Clock, FakeModel, Frames, fakeGl, fakeWindow, liveSurface, loadedStage } from './stageFakes.js';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

const HZ60 = 1000 / 60;

// A loop whose steps record what a frame did; `scene.fast` stands for a running scale animation,
// `scene` for the surface too (its gl, and contextLost once the context is lost).
// `motion(ts)`, when given, answers what a step at ts drew and how far it had changed ({drawn,
// change}); without it her change cannot be told and every step comes at the cap.
function frameLoop({ clock = new Clock(), sessionStorage = memoryStorage(), gl = fakeGl(), start = true, motion = null } = {}) {
  const win = fakeWindow();
  const frames = new Frames(clock);
  const scene = { fast: false, gl, contextLost: false, suddenInMs: Infinity, last: { drawn: true, change: Infinity } };
  const steps = {
    advance: vi.fn((ts) => {
      if (motion) scene.last = motion(ts);
    }),
    render: vi.fn(() => scene.last.drawn),
    change: () => scene.last.change,
    suddenInMs: () => scene.suddenInMs,
    place: vi.fn(),
  };
  const onPause = vi.fn();
  const loop = new PetFrameLoop({
    window: win,
    document: win.document,
    now: clock.now,
    epochNow: () => clock.t,
    sessionStorage,
    requestAnimationFrame: frames.raf,
    timers: { setTimeout: frames.setTimeout, clearTimeout: frames.clearTimeout },
    surface: scene,
    animation: {
      get scaling() {
        return scene.fast;
      },
    },
    steps,
    onPause,
  });
  if (start) loop.start();
  const drawn = () => steps.render.mock.calls.length;
  const steppedBy = () => steps.advance.mock.calls.map(([, dt]) => dt);
  return { loop, win, doc: win.document, clock, frames, scene, steps, onPause, drawn, steppedBy };
}

function setVisibility(doc, state) {
  Object.defineProperty(doc, 'visibilityState', { value: state, configurable: true });
  doc.dispatchEvent(new Event('visibilitychange'));
}

describe('frame pacing', () => {
  it('draws every second frame of a 60 Hz display at cap 30, each advancing by 1/30 s', () => {
    const { frames, drawn, steppedBy } = frameLoop();
    for (let k = 1; k <= 60; k++) frames.run(k * HZ60 + (k % 3) * 0.4);
    expect(drawn()).toBe(30);
    expect(new Set(steppedBy())).toEqual(new Set([1 / 30]));
  });

  it('steps by the nominal interval after a late frame and does not catch up in a burst', () => {
    const { frames, steppedBy } = frameLoop();
    frames.run(2 * HZ60);
    frames.stall(400);
    frames.run(400);
    frames.run(400 + HZ60);
    frames.run(400 + 2 * HZ60);
    expect(steppedBy()).toEqual([1 / 30, 1 / 30, 1 / 30]);
  });

  it('resumes after 10 s hidden with its clock at the resume time', () => {
    const { doc, frames, clock, drawn, onPause } = frameLoop();
    frames.run(2 * HZ60);
    setVisibility(doc, 'hidden');
    expect(onPause).toHaveBeenCalledTimes(1);
    frames.run(3 * HZ60);
    expect(frames.pending()).toBe(0);
    clock.t = 10_000;
    setVisibility(doc, 'visible');
    frames.run(10_000 + HZ60);
    expect(drawn()).toBe(1);
    for (let k = 2; k <= 61; k++) frames.run(10_000 + k * HZ60);
    expect(drawn()).toBe(31);
  });

  it('sleeps while the page is hidden or the screen unseen, and wakes only once neither holds', () => {
    const { loop, doc, frames, clock, drawn, onPause } = frameLoop();
    frames.run(2 * HZ60);
    expect(drawn()).toBe(1);
    loop.setUnseen(true);
    setVisibility(doc, 'hidden');
    setVisibility(doc, 'visible');
    clock.t = 5_000;
    frames.run(5_000);
    expect([drawn(), frames.pending(), loop.paused]).toEqual([1, 0, true]);
    setVisibility(doc, 'hidden');
    loop.setUnseen(false);
    frames.run(6_000);
    expect([drawn(), frames.pending(), loop.paused]).toEqual([1, 0, true]);
    clock.t = 6_000;
    setVisibility(doc, 'visible');
    frames.run(6_000 + 2 * HZ60);
    expect(drawn()).toBe(2);
    expect(onPause).toHaveBeenCalledTimes(1);
  });

  it('runs at 60 frames a second while a scale animation runs', () => {
    const { loop, scene, frames, steppedBy } = frameLoop();
    scene.fast = true;
    loop.wake();
    for (let k = 1; k <= 6; k++) frames.run(k * HZ60);
    expect(steppedBy()).toEqual(Array(6).fill(1 / 60));
  });

  it.each([
    [30, 30],
    [15, 15],
  ])('at cap %i on a 60 Hz display draws %i frames a second on its own timer', (cap, drawnPerSecond) => {
    const { loop, frames, drawn } = frameLoop();
    loop.setFpsCap(cap);
    for (let k = 1; k <= 120; k++) frames.run(k * HZ60 + (k % 3) * 0.4);
    expect(drawn()).toBe(2 * drawnPerSecond);
    // Only the first frame's readiness waits for an animation frame; each one wakes WebKit.
    expect(frames.requested).toBe(1);
  });

  it('starts a scale animation at the display rate without waiting out the sleep of cap 15', () => {
    const { loop, scene, frames, steps } = frameLoop();
    loop.setFpsCap(15);
    frames.run(5 * HZ60);
    scene.fast = true;
    loop.wake();
    for (let k = 6; k <= 9; k++) frames.run(k * HZ60);
    // The frame at 66 ms, then at once the woken one at 83 ms and one every 16.7 ms (within the
    // timer's whole milliseconds).
    const times = steps.advance.mock.calls.map(([ts]) => ts);
    expect(times.slice(0, 2).map(Math.round)).toEqual([66, 83]);
    const gaps = times.slice(2).map((t, i) => t - times[i + 1]);
    expect(gaps).toHaveLength(4);
    for (const gap of gaps) expect(Math.abs(gap - HZ60)).toBeLessThanOrEqual(1);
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

  it('runs nothing before it is started, and pausing twice pauses once', () => {
    const { loop, frames, drawn, onPause } = frameLoop({ start: false });
    frames.run(2 * HZ60);
    expect(frames.pending()).toBe(0);
    loop.setPaused(true);
    loop.setPaused(true);
    expect(onPause).toHaveBeenCalledTimes(1);
    loop.setPaused(false);
    frames.run(4 * HZ60);
    expect(drawn()).toBe(0);
    expect([loop.running, loop.paused]).toEqual([false, false]);
  });
});

describe('pacing by her motion', () => {
  // Her breath at a steady 0.03 least drawn changes a millisecond: what a step at ts shows, drawn
  // once it changed by one least change from the frame drawn before.
  function breathing() {
    let drawnAt = 0;
    return (ts) => {
      const change = 0.03 * (ts - drawnAt);
      const drawn = change >= 1;
      if (drawn) drawnAt = ts;
      return { drawn, change };
    };
  }
  const stepTimes = (steps) => steps.advance.mock.calls.map(([ts]) => ts);

  it('steps a slow motion less often than the cap, each frame changed by the pace change', () => {
    const { frames, steps } = frameLoop({ motion: breathing() });
    for (let t = 0; t <= 3000; t += 5) frames.run(t);
    const times = stepTimes(steps);
    // The first step cannot tell her motion; after it, about 60 ms apart (1.8 least changes).
    const gaps = times.slice(2).map((t, i) => t - times[i + 1]);
    expect(times.length).toBeLessThan(60);
    for (const gap of gaps) expect(gap).toBeGreaterThanOrEqual(55);
    for (const gap of gaps) expect(gap).toBeLessThanOrEqual(66);
  });

  it('steps at the cap from a press, a wake or a blink on, and calm again after', () => {
    const { loop, doc, frames, steps, scene } = frameLoop({ motion: breathing() });
    for (let t = 0; t <= 1000; t += 5) frames.run(t);
    const before = stepTimes(steps).length;
    doc.dispatchEvent(new Event('pointerdown'));
    for (let t = 1005; t <= 1010; t += 5) frames.run(t);
    // At once: the last step was more than a cap's interval ago.
    expect(stepTimes(steps).length).toBe(before + 1);
    loop.wake();
    scene.suddenInMs = 0;
    for (let t = 1015; t <= 1300; t += 1) frames.run(t);
    const during = stepTimes(steps).filter((t) => t > 1010);
    for (const [i, t] of during.slice(1).entries()) expect(t - during[i]).toBeLessThanOrEqual(35);
    scene.suddenInMs = Infinity;
    for (let t = 1301; t <= 2000; t += 1) frames.run(t);
    const after = stepTimes(steps).filter((t) => t > 1400);
    for (const [i, t] of after.slice(1).entries()) expect(t - after[i]).toBeGreaterThan(50);
  });
});

describe('a stage frame', () => {
  // A facade whose expression the model shows from its next update on; the model draws what its
  // last update showed.
  function drawingStage() {
    class Facade {
      constructor({ getModel }) {
        this.model = getModel;
      }

      expressions() {
        return ['happy'];
      }

      state() {
        return { actions: [], expression: this.model()?.expression ?? null };
      }

      express(name) {
        this.model().expression = name;
      }

      clearExpression() {
        this.model().expression = null;
      }
    }
    return loadedStage({ box: {}, components: { PetAI: Facade, ChatPerformance } });
  }

  it('draws, that frame, the face a cue held back while she was handled and the behaviour it moved on by the frame interval', async () => {
    const { built, frames, deliver } = await drawingStage();
    const drawn = [];
    const { model, manager, moods } = built;
    model.update.mockImplementation(() => (model.shown = { ...model.pose, expression: model.expression ?? null }));
    model.draw.mockImplementation(() => drawn.push(model.shown));
    manager.tick.mockImplementation((ms) => (model.pose = { ...model.pose, manager: ms.toFixed(3) }));
    moods.tick.mockImplementation((s) => (model.pose = { ...model.pose, mood: s.toFixed(4) }));
    manager.isBusy = true;
    deliver('chat-cue', { expression: 'happy' });
    expect(model.expression).toBe(undefined);
    manager.isBusy = false;
    frames.run(2 * HZ60);
    expect(drawn).toEqual([{ manager: '33.333', mood: '0.0333', expression: 'happy' }]);
  });

  // A stage whose window stands at (1000, 2000) with its scale factor and the canvas at box.
  async function gazingStage(scaleFactor, box) {
    const appWindow = {
      outerPosition: async () => ({ x: 1000, y: 2000 }),
      scaleFactor: async () => scaleFactor,
      onMoved: async () => {},
      onScaleChanged: async () => {},
      currentMonitor: async () => null,
      primaryMonitor: async () => null,
      setAlwaysOnTop: async () => null,
    };
    const made = await loadedStage({ box, currentWindow: async () => appWindow });
    await settle();
    return made;
  }

  it('turns the eyes toward the desktop cursor the native side reports', async () => {
    const { built, frames, deliver } = await gazingStage(2, { left: 10, top: 20, width: 200, height: 300 });
    deliver('global-mouse', { x: 1220, y: 2640 });
    frames.run(2 * HZ60);
    expect(built.idle.updateLookTarget).toHaveBeenLastCalledWith((1220 - 1000 - 20) / 400, (2640 - 2000 - 40) / 600);
  });

  it('lets go of a pointer the desktop no longer sees, and follows it again once it is seen', async () => {
    const { built, frames, deliver } = await gazingStage(1, { left: 0, top: 0, width: 200, height: 300 });
    const idle = built.idle;
    deliver('global-mouse', { x: 1100, y: 2150 });
    frames.run(2 * HZ60);
    expect(idle.updateLookTarget).toHaveBeenLastCalledWith(0.5, 0.5);
    // XWayland answers the last point it saw while the pointer is over a Wayland window.
    deliver('global-mouse', { seen: false, x: 1100, y: 2150 });
    idle.updateLookTarget.mockClear();
    frames.run(12 * HZ60);
    expect(idle.clearLookTarget).toHaveBeenCalled();
    expect(idle.updateLookTarget).not.toHaveBeenCalled();
    deliver('global-mouse', { x: 1100, y: 2150 });
    frames.run(14 * HZ60);
    expect(idle.updateLookTarget).toHaveBeenLastCalledWith(0.5, 0.5);
  });

  it('pausing cancels the interaction, the bubble and the performance once per change', async () => {
    const { stage, built } = await loadedStage();
    stage.setPaused(true);
    stage.setPaused(true);
    expect(built.manager.cancel).toHaveBeenCalledTimes(1);
    expect(built.bubble.cancel).toHaveBeenCalledTimes(1);
    expect(built.performance.cancel).toHaveBeenCalledTimes(1);
  });
});

// A renderer over a 200 x 300 canvas; `scene` holds what its collaborators answer.
function renderer({ devicePixelRatio = 1 } = {}) {
  const win = fakeWindow({ devicePixelRatio });
  const canvas = win.document.createElement('canvas');
  Object.defineProperty(canvas, 'clientWidth', { value: 200 });
  Object.defineProperty(canvas, 'clientHeight', { value: 300 });
  canvas.width = 200;
  canvas.height = 300;
  const scene = { gl: fakeGl(), model: new FakeModel(), shown: null };
  const drawing = new PetRenderer({
    window: win,
    surface: liveSurface(canvas, scene),
    character: {
      get readyModel() {
        return scene.model;
      },
    },
    layout: {
      get shownScale() {
        return scene.shown;
      },
    },
  });
  return { drawing, canvas, scene };
}

describe('drawing', () => {
  it.each([
    [1, [200, 300]],
    [1.5, [300, 450]],
    [3, [400, 600]],
  ])('sizes the backing store at %s device pixels per CSS pixel, at most 2', (dpr, backing) => {
    const { drawing, canvas } = renderer({ devicePixelRatio: dpr });
    drawing.resizeCanvas();
    expect([canvas.width, canvas.height]).toEqual(backing);
    expect(drawing.dpr).toBe(Math.min(dpr, 2));
  });

  it('places the model so that its bounds fill 1 / 1.3 of the canvas height, centred', () => {
    const { drawing, scene } = renderer();
    drawing.render();
    const picked = (matrix) => [0, 5, 12, 13].map((i) => matrix.getArray()[i]);
    const scale = 300 / 1.3 / 1;
    const close = (actual, expected) => actual.forEach((v, i) => expect(v).toBeCloseTo(expected[i], 4));
    close(picked(scene.model.matrix), [scale, -scale, 100, 150]);
    close(picked(scene.model.draw.mock.calls[0][0]), [2 / 200, -2 / 300, -1, 1]);
    expect(scene.gl.clearColor).toHaveBeenCalledWith(0, 0, 0, 0);
  });

  it('grows the model about its feet during a scale animation', () => {
    const { drawing, scene } = renderer();
    const natural = 300 / 1.3;
    scene.shown = natural / 2;
    const t = drawing.viewportTransform();
    // The feet, (centre x, centre y + 0.5 x natural), stay where they are.
    expect(t.scale).toBeCloseTo(natural / 2, 9);
    expect(t.originX + 0 * t.scale).toBeCloseTo(100, 9);
    expect(t.originY + 0.5 * t.scale).toBeCloseTo(150 + 0.5 * natural, 9);
  });

  it('draws nothing without a context, and clears without a ready model', () => {
    const { drawing, scene } = renderer();
    scene.gl = null;
    drawing.render();
    expect(scene.model.draw).not.toHaveBeenCalled();
    scene.gl = fakeGl();
    const model = scene.model;
    scene.model = null;
    drawing.render();
    expect(scene.gl.clear).toHaveBeenCalledTimes(1);
    expect(model.draw).not.toHaveBeenCalled();
  });

  it('leaves the canvas as it is when the frame would look the same, and counts the frames drawn', () => {
    const { drawing, scene } = renderer();
    expect(drawing.render()).toBe(true);
    expect(drawing.render()).toBe(false);
    scene.model.drawables.vertices[0][0] += 0.01;
    expect(drawing.render()).toBe(true);
    expect(scene.gl.clear).toHaveBeenCalledTimes(2);
    expect(scene.model.draw).toHaveBeenCalledTimes(2);
    expect(drawing.drawnRevision).toBe(2);
  });

  it('keeps the last frame drawn for what reads her pixels; a restored context starts without one', () => {
    const { drawing, scene } = renderer();
    expect(drawing.frame).toBe(null);
    drawing.render();
    expect(drawing.frame).toMatchObject({ width: 200, height: 300 });
    expect(drawing.render()).toBe(false);
    expect(drawing.frame).toMatchObject({ width: 200, height: 300 });
    scene.gl = fakeGl();
    expect(drawing.frame).toBe(null);
    // The same pose on the new context is drawn again.
    expect(drawing.render()).toBe(true);
    expect(drawing.frame).toMatchObject({ width: 200, height: 300 });
  });

  it('draws every frame while the model cannot draw itself yet, then keeps its first drawn frame', () => {
    const { drawing, scene } = renderer();
    scene.model.shadersReady = false;
    drawing.render();
    drawing.render();
    expect(scene.gl.clear).toHaveBeenCalledTimes(2);
    scene.model.shadersReady = true;
    drawing.render();
    drawing.render();
    expect(scene.model.draw).toHaveBeenCalledTimes(3);
  });

  it('skips drawing on the stage while the context is lost', async () => {
    const { built, canvas, frames } = await loadedStage({ box: {} });
    canvas.dispatchEvent(new Event('webglcontextlost', { cancelable: true }));
    frames.run(2 * HZ60);
    expect(built.model.draw).not.toHaveBeenCalled();
    expect(built.model.update).toHaveBeenCalledTimes(1);
  });
});

describe('first frame', () => {
  it('marks the page ready in the animation frame after the GPU has finished the first frame', () => {
    const { doc, frames, scene } = frameLoop();
    scene.gl.fenceSync.mockReturnValue({ fence: 1 });
    frames.run(2 * HZ60);
    frames.run(4 * HZ60);
    expect(doc.body.classList.contains('pet-ready')).toBe(false);
    expect(frames.requested).toBe(0);
    scene.gl.signalled = true;
    frames.run(6 * HZ60);
    expect(scene.gl.deleteSync).toHaveBeenCalledTimes(1);
    expect(frames.requested).toBe(1);
    expect(doc.body.classList.contains('pet-ready')).toBe(true);
  });

  it('counts the first frame as shown when no fence can be made', () => {
    const { doc, frames, scene } = frameLoop();
    frames.run(2 * HZ60);
    frames.run(3 * HZ60);
    expect(doc.body.classList.contains('pet-ready')).toBe(true);
    expect(scene.gl.fenceSync).toHaveBeenCalledTimes(1);
  });
});

describe('lost graphics context', () => {
  const lose = (scene) => {
    scene.contextLost = true;
  };

  it('reloads at most three times in a burst of losses less than 120 s apart', () => {
    const clock = new Clock();
    const { loop, win, scene } = frameLoop({ clock, start: false });
    lose(scene);
    for (const t of [0, 50_000, 100_000, 150_000]) {
      clock.t = t;
      loop.reloadAfterContextLoss();
    }
    expect(win.location.reload).toHaveBeenCalledTimes(3);
    clock.t = 271_000;
    loop.reloadAfterContextLoss();
    expect(win.location.reload).toHaveBeenCalledTimes(4);
  });

  it('does nothing without a lost context, and reloads when session storage fails', () => {
    const broken = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {},
    };
    const { loop, win, scene } = frameLoop({ sessionStorage: broken, start: false });
    loop.reloadAfterContextLoss();
    expect(win.location.reload).not.toHaveBeenCalled();
    lose(scene);
    loop.reloadAfterContextLoss();
    expect(win.location.reload).toHaveBeenCalledTimes(1);
  });

  it('runs the recovery when the page becomes visible again', () => {
    const { doc, win, scene } = frameLoop();
    lose(scene);
    setVisibility(doc, 'hidden');
    expect(win.location.reload).not.toHaveBeenCalled();
    setVisibility(doc, 'visible');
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
