// The pet window's parts and the drag over fakes of the page, the window and
// the native commands, wired as the stage wires them; clock, frames and timers are driven
// by the test.
import { PET_PREFS_KEY, DEFAULT_PET_PREFS } from '../../../src/platform/petPrefs.js';
import { footPoint, rectFeet, stageRect, windowBox, windowSize } from '../../../src/pet/stage/geometry.js';
import { PetDrag } from '../../../src/pet/stage/PetDrag.js';
import { PetChatAnchor } from '../../../src/pet/stage/PetChatAnchor.js';
import { PetHandling } from '../../../src/pet/stage/PetHandling.js';
import { PetPositionSaver } from '../../../src/pet/stage/PetPositionSaver.js';
import { PetScaleAnimation } from '../../../src/pet/stage/PetScaleAnimation.js';
import { PetSnapHint } from '../../../src/pet/stage/PetSnapHint.js';
import { PetStageLayout } from '../../../src/pet/stage/PetStageLayout.js';
import { PetStageScale } from '../../../src/pet/stage/PetStageScale.js';
import { PetWindowConnection } from '../../../src/pet/stage/PetWindowConnection.js';
import { PetWindowHandle } from '../../../src/pet/stage/PetWindowHandle.js';
import { PetWindowMetrics } from '../../../src/pet/stage/PetWindowMetrics.js';
import { PetWindowPosition } from '../../../src/pet/stage/PetWindowPosition.js';
import { PetWindowQueue } from '../../../src/pet/stage/PetWindowQueue.js';
import { PetWindowSettings } from '../../../src/pet/stage/PetWindowSettings.js';
import { PetWindowSize } from '../../../src/pet/stage/PetWindowSize.js';

export const MODEL_BOUNDS = Object.freeze({ minX: -0.4, minY: -0.9, maxX: 0.6, maxY: 0.8 });

export function monitor({ x = 0, y = 0, width = 1920, height = 1080, bottom = 40, scaleFactor = 1 } = {}) {
  return {
    name: 'm',
    position: { x, y },
    size: { width, height },
    scaleFactor,
    workArea: { position: { x, y }, size: { width, height: height - bottom } },
  };
}

export class FakeAppWindow {
  constructor({ pos = { x: 300, y: 200 }, size = { width: 400, height: 600 }, scaleFactor = 1, current = monitor(), primary = null } = {}) {
    this.pos = { ...pos };
    this.size = { ...size };
    this.factor = scaleFactor;
    this.current = current;
    this.primary = primary;
    this.ops = [];
    this.failSetPosition = null; // (x, y) => error or null
  }

  _answer(op, value) {
    this.ops.push(op);
    return Promise.resolve(structuredClone(value));
  }

  outerPosition() {
    return this._answer('outerPosition', this.pos);
  }

  innerSize() {
    return this._answer('innerSize', this.size);
  }

  outerSize() {
    return this._answer('outerSize', this.size);
  }

  scaleFactor() {
    return this._answer('scaleFactor', this.factor);
  }

  currentMonitor() {
    return this._answer('currentMonitor', this.current);
  }

  primaryMonitor() {
    return this._answer('primaryMonitor', this.primary);
  }

  setAlwaysOnTop(value) {
    return this._answer(['setAlwaysOnTop', value], null);
  }

  setPosition(x, y) {
    this.ops.push(['setPosition', x, y]);
    const error = this.failSetPosition?.(x, y);
    if (error) return Promise.reject(error);
    this.pos = { x, y };
    return Promise.resolve(null);
  }

  onMoved(handler) {
    this.movedHandler = handler;
    return Promise.resolve(() => {});
  }

  onScaleChanged(handler) {
    this.scaleHandler = handler;
    return Promise.resolve(() => {});
  }

  onWorkAreaChanged(handler) {
    this.workAreaHandler = handler;
    return Promise.resolve(() => {});
  }

  holdFrame() {
    return this._answer('holdFrame', null);
  }

  releaseFrame() {
    return this._answer('releaseFrame', null);
  }

  moves() {
    return this.ops.filter((op) => Array.isArray(op) && op[0] === 'setPosition').map(([, x, y]) => ({ x, y }));
  }
}

class FakeClassList {
  constructor() {
    this.names = new Set();
  }
  add(n) {
    this.names.add(n);
  }
  remove(n) {
    this.names.delete(n);
  }
  contains(n) {
    return this.names.has(n);
  }
}

function fakeDocument() {
  const attributes = new Map();
  return {
    documentElement: {},
    timeline: {},
    body: {
      style: {},
      classList: new FakeClassList(),
      offsetWidth: 0,
      setAttribute: (k, v) => attributes.set(k, String(v)),
      getAttribute: (k) => attributes.get(k) ?? null,
      removeAttribute: (k) => attributes.delete(k),
    },
  };
}

export class TestStage {
  constructor({ window: appWindow = new FakeAppWindow(), settings = {}, model = readyModel(), reducedMotion = false } = {}) {
    this.clock = 1000;
    this.frames = [];
    this.timers = [];
    this.invokes = [];
    this.warnings = [];
    this.stored = [];
    this.animations = [];
    this.failCommand = {};
    this.pageHeight = null; // a page that has not caught up with its window
    this.reducedMotion = reducedMotion;
    this.broadcasts = 0;
    const stage = this;
    this.appWindow = appWindow;
    this.win = {
      get innerWidth() {
        return stage.appWindow.size.width / stage.appWindow.factor;
      },
      get innerHeight() {
        return stage.pageHeight ?? stage.appWindow.size.height / stage.appWindow.factor;
      },
      get devicePixelRatio() {
        return stage.appWindow.factor;
      },
      matchMedia: (query) => ({ matches: query === '(prefers-reduced-motion: reduce)' && stage.reducedMotion }),
      getComputedStyle: () => ({ getPropertyValue: () => ' linear ' }),
      KeyframeEffect: fakeKeyframeEffect(stage),
      Animation: fakeAnimation(stage),
    };
    this.doc = fakeDocument();
    this.raf = (cb) => stage.frames.push(cb);
    // Replaceable by a test that watches the commands.
    this.invoke = (cmd, args) => {
      stage.invokes.push([cmd, args]);
      if (stage.failCommand[cmd]) return Promise.reject(stage.failCommand[cmd]);
      if (cmd === 'set_pet_bounds') {
        appWindow.ops.push('set_pet_bounds');
        appWindow.pos = { x: args.x, y: args.y };
        appWindow.size = stage.resizeTo?.(args) ?? { width: args.w, height: args.h };
      }
      return Promise.resolve(null);
    };
    const log = { warn: (...args) => stage.warnings.push(args), error: (...args) => stage.warnings.push(args) };
    this.canvas = { isConnected: true, getBoundingClientRect: () => ({ left: 0, top: 0, width: stage.win.innerWidth, height: stage.win.innerHeight }) };
    this.stageEl = { style: {}, getBoundingClientRect: () => ({ width: 0 }) };
    // The record in force; a saved position goes to storage as the stage's store writes it.
    this.prefs = {
      current: { ...DEFAULT_PET_PREFS, ...settings },
      moveTo(posX, posY) {
        this.current = { ...this.current, posX, posY };
        stage.stored.push([PET_PREFS_KEY, JSON.parse(JSON.stringify(this.current))]);
      },
    };
    this.clicks = [];
    this.reactions = [];
    const interaction = {
      onClick: (ctx, dragged) => stage.clicks.push(dragged),
      beginDrag: () => stage.reactions.push('beginDrag'),
      onDragMove: (speed) => stage.reactions.push(['move', speed]),
      cancelDrag: () => stage.reactions.push('cancel'),
    };
    this.idle = { isDragging: false };
    // The stage's holders as the parts read them.
    const surface = {
      get canvas() {
        return stage.canvas;
      },
      get stageElement() {
        return stage.stageEl;
      },
    };
    const character = {
      model,
      interaction,
      get idle() {
        return stage.idle;
      },
    };
    const hint = new PetSnapHint({
      document: this.doc,
      setTimeout: (fn, ms) => {
        const timer = { fn, at: stage.clock + ms };
        stage.timers.push(timer);
        return timer;
      },
      clearTimeout: (timer) => {
        stage.timers = stage.timers.filter((t) => t !== timer);
      },
    });
    this.handling = new PetHandling({ hint });
    this.windowQueue = new PetWindowQueue({ console: log });
    this.metrics = new PetWindowMetrics();
    this.handle = new PetWindowHandle();
    this.scale = new PetStageScale({ prefs: this.prefs, metrics: this.metrics, character });
    this.layout = new PetStageLayout({ window: this.win, scale: this.scale, surface });
    this.saver = new PetPositionSaver({
      window: this.win,
      prefs: this.prefs,
      queue: this.windowQueue,
      metrics: this.metrics,
      handling: this.handling,
      scale: this.scale,
    });
    this.anchor = new PetChatAnchor({
      window: this.win,
      epochNow: () => 1_700_000_000_000 + stage.clock,
      console: log,
      invoke: (cmd, args) => stage.invoke(cmd, args),
      metrics: this.metrics,
      scale: this.scale,
      layout: this.layout,
      surface,
    });
    this.position = new PetWindowPosition({
      console: log,
      handle: this.handle,
      queue: this.windowQueue,
      metrics: this.metrics,
      handling: this.handling,
      scale: this.scale,
      saver: this.saver,
      anchor: this.anchor,
    });
    this.size = new PetWindowSize({
      window: this.win,
      document: this.doc,
      requestAnimationFrame: (cb) => stage.raf(cb),
      invoke: (cmd, args) => stage.invoke(cmd, args),
      prefs: this.prefs,
      handle: this.handle,
      queue: this.windowQueue,
      metrics: this.metrics,
      handling: this.handling,
      scale: this.scale,
      layout: this.layout,
      position: this.position,
      saver: this.saver,
      anchor: this.anchor,
    });
    this.animation = new PetScaleAnimation({
      window: this.win,
      now: () => stage.clock,
      // The loop is driven by frame() here; nothing sleeps.
      wake: () => {},
      surface,
      metrics: this.metrics,
      scale: this.scale,
      layout: this.layout,
      size: this.size,
      saver: this.saver,
      anchor: this.anchor,
    });
    this.windowSettings = new PetWindowSettings({
      prefs: this.prefs,
      handle: this.handle,
      scale: this.scale,
      size: this.size,
      animation: this.animation,
      position: this.position,
      saver: this.saver,
      anchor: this.anchor,
      applyRecord: (record) => stage.applySettings(record, false),
      broadcastSettings: () => {
        stage.broadcasts += 1;
      },
    });
    this.connection = new PetWindowConnection({
      currentWindow: async () => appWindow,
      handle: this.handle,
      metrics: this.metrics,
      handling: this.handling,
      position: this.position,
      size: this.size,
    });
    this.drag = new PetDrag({
      window: this.win,
      document: this.doc,
      requestAnimationFrame: (cb) => stage.raf(cb),
      console: log,
      prefs: this.prefs,
      handling: this.handling,
      hint,
      queue: this.windowQueue,
      metrics: this.metrics,
      handle: this.handle,
      position: this.position,
      scale: this.scale,
      size: this.size,
      saver: this.saver,
      anchor: this.anchor,
      character,
    });
    if (appWindow) this.connection.attach(appWindow);
  }

  get settings() {
    return this.prefs.current;
  }

  // As the stage applies a record: snapping stops, the record is stored, the window follows.
  applySettings(record, initial = false) {
    this.drag.stopSnapping();
    const current = this.prefs.current;
    this.prefs.current = initial ? { ...record } : { ...record, posX: current.posX, posY: current.posY };
    return this.windowSettings.applySettings(initial);
  }

  resetPosition() {
    return this.position.resetPosition();
  }

  calls(cmd) {
    return this.invokes.filter(([c]) => c === cmd).map(([, args]) => args);
  }

  savedPositions() {
    return this.stored.filter(([key]) => key === PET_PREFS_KEY).map(([, r]) => ({ x: r.posX, y: r.posY }));
  }

  // Runs one animation frame, the clock 16 ms on.
  frame(ms = 16) {
    this.clock += ms;
    const due = this.frames.splice(0);
    for (const cb of due) cb(this.clock);
  }

  advance(ms) {
    this.clock += ms;
    const due = this.timers.filter((t) => t.at <= this.clock);
    this.timers = this.timers.filter((t) => t.at > this.clock);
    for (const t of due) t.fn();
  }

  // Settles the promise, running frames while it waits for them.
  async drive(promise) {
    let done = false;
    let value;
    let failure;
    promise.then(
      (v) => {
        done = true;
        value = v;
      },
      (e) => {
        done = true;
        failure = e;
      },
    );
    for (let i = 0; i < 1000; i += 1) {
      await settle();
      if (done) break;
      if (this.frames.length === 0) throw new Error('stalled: no frame requested');
      this.frame();
    }
    if (!done) throw new Error('did not settle');
    if (failure) throw failure;
    return value;
  }

  // The screen position of the character's feet, from the window and its remainder: the feet of
  // the stage at `scale` (null: the stage fills the window, as before the window has its size)
  // standing on the window's bottom edge.
  feet(scale = null) {
    const { width, height } = this.appWindow.size;
    const frame = this.scale.frame();
    const f = scale == null ? footPoint(width, height, frame) : rectFeet(stageRect(scale, width, height, this.appWindow.factor, frame), frame);
    const r = this.position.resizeRemainder;
    return { x: this.appWindow.pos.x + f.x + r.x, y: this.appWindow.pos.y + f.y + r.y };
  }

  // Which ops the window saw in order, of the given names.
  windowOps(...names) {
    return this.appWindow.ops.map((op) => (Array.isArray(op) ? op[0] : op)).filter((name) => names.includes(name));
  }
}

// reach: the bounds her poses draw into, the static ones unless given.
export function readyModel(bounds = MODEL_BOUNDS, reach = bounds) {
  return { isReady: () => true, getStaticBounds: () => ({ ...bounds }), getReachBounds: () => ({ ...reach }) };
}

export function settle() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

function fakeKeyframeEffect(stage) {
  return class {
    constructor(target, frames, timing) {
      this.timing = timing;
      this.start = stage.clock;
      this.stage = stage;
    }
    getComputedTiming() {
      return { progress: Math.min(1, (this.stage.clock - this.start) / this.timing.duration) };
    }
  };
}

function fakeAnimation(stage) {
  return class {
    constructor(effect) {
      this.effect = effect;
      this.playState = 'idle';
      stage.animations.push(this);
    }
    play() {
      this.playState = 'running';
    }
    cancel() {
      this.playState = 'idle';
      this.cancelled = true;
    }
  };
}

// The scale the window is made for: the preference, as far as the work area holds it.
export function fitted(stage) {
  return Math.min(stage.settings.scale, stage.scale.scaleLimitsFrom(stage.appWindow.current).maxS);
}

// Where the stage's top-left stands on the screen, as the saved position gives it.
export function stageTopLeft(stage) {
  const w = stage.appWindow;
  const rect = stageRect(fitted(stage), w.size.width, w.size.height, w.factor, stage.scale.frame());
  return { x: w.pos.x + Math.round(rect.left), y: w.pos.y + Math.round(rect.top) };
}

// The stage at the scale and nothing else: the test's window has no bubble room.
export function tightSize(stage, s = fitted(stage)) {
  return windowSize(windowBox(s, stage.scale.frame(), { width: 0, height: 0 }), stage.appWindow.factor);
}

// A stage after its first application of the preferences.
export async function started(options) {
  const stage = new TestStage(options);
  await stage.drive(stage.applySettings(stage.settings, true));
  return stage;
}
