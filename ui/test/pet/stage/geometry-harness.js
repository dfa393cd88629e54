// A small stage with the geometry and drag mixins over fakes of the page,
// the window and the native commands; clock, frames and timers are driven
// by the test.
import { PET_PREFS_KEY, DEFAULT_PET_PREFS } from '../../../src/platform/pet-prefs.js';
import { footPoint } from '../../../src/pet/stage/geometry.js';
import { geometryMethods, initGeometryState } from '../../../src/pet/stage/stageGeometry.js';
import { dragMethods, initDragState } from '../../../src/pet/stage/stageDrag.js';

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
    this.failCommand = {};
    this.pageHeight = null; // a page that has not caught up with its window
    this.reducedMotion = reducedMotion;
    const stage = this;
    // The loop is driven by frame() here; nothing sleeps.
    this._loop = { wake() {} };
    this._appWindow = appWindow;
    this._win = {
      get innerWidth() {
        return stage._appWindow.size.width / stage._appWindow.factor;
      },
      get innerHeight() {
        return stage.pageHeight ?? stage._appWindow.size.height / stage._appWindow.factor;
      },
      get devicePixelRatio() {
        return stage._appWindow.factor;
      },
      matchMedia: (query) => ({ matches: query === '(prefers-reduced-motion: reduce)' && stage.reducedMotion }),
      getComputedStyle: () => ({ getPropertyValue: () => ' linear ' }),
      KeyframeEffect: fakeKeyframeEffect(stage),
      Animation: FakeAnimation,
    };
    this._doc = fakeDocument();
    this._storage = {
      getItem: () => null,
      setItem: (key, text) => stage.stored.push([key, JSON.parse(text)]),
    };
    this._console = { warn: (...args) => stage.warnings.push(args), error: (...args) => stage.warnings.push(args) };
    this._now = () => stage.clock;
    this._epochNow = () => 1_700_000_000_000 + stage.clock;
    this._raf = (cb) => stage.frames.push(cb);
    this._setTimeout = (fn, ms) => {
      const timer = { fn, at: stage.clock + ms };
      stage.timers.push(timer);
      return timer;
    };
    this._clearTimeout = (timer) => {
      stage.timers = stage.timers.filter((t) => t !== timer);
    };
    this._invoke = (cmd, args) => {
      stage.invokes.push([cmd, args]);
      if (stage.failCommand[cmd]) return Promise.reject(stage.failCommand[cmd]);
      if (cmd === 'set_pet_bounds') {
        appWindow.pos = { x: args.x, y: args.y };
        appWindow.size = stage.resizeTo?.(args) ?? { width: args.w, height: args.h };
      }
      return Promise.resolve(null);
    };
    this._model = model;
    this._canvas = { isConnected: true, getBoundingClientRect: () => ({ left: 0, top: 0, width: this._win.innerWidth, height: this._win.innerHeight }) };
    this._stageEl = { style: {}, getBoundingClientRect: () => ({ width: 0 }) };
    // The record in force; a saved position goes to storage as the stage's store writes it.
    this._prefs = {
      current: { ...DEFAULT_PET_PREFS, ...settings },
      moveTo(posX, posY) {
        this.current = { ...this.current, posX, posY };
        stage._storage.setItem(PET_PREFS_KEY, JSON.stringify(this.current));
      },
    };
    this.clicks = [];
    this.reactions = [];
    this.interaction = {
      onClick: (ctx, dragged) => stage.clicks.push(dragged),
      procedural: { cancelAll: () => stage.reactions.push('cancelAll') },
      dragReaction: {
        beginDrag: () => stage.reactions.push('beginDrag'),
        onDragMove: (speed) => stage.reactions.push(['move', speed]),
        cancel: () => stage.reactions.push('cancel'),
      },
    };
    this._idle = { isDragging: false };
    this.broadcasts = 0;
    initGeometryState(this);
    initDragState(this);
  }

  get settings() {
    return this._prefs.current;
  }

  applySettings(record, initial = false) {
    this._stopSnapping();
    const current = this._prefs.current;
    this._prefs.current = initial ? { ...record } : { ...record, posX: current.posX, posY: current.posY };
    return this._applySettingsGeometry(initial);
  }

  _broadcastSettings() {
    this.broadcasts += 1;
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

  // The screen position of the character's feet, from the window and its remainder.
  feet() {
    const f = footPoint(this._appWindow.size.width, this._appWindow.size.height, this._modelFrame());
    const r = this._windowResizeRemainder;
    return { x: this._appWindow.pos.x + f.x + r.x, y: this._appWindow.pos.y + f.y + r.y };
  }
}
Object.assign(TestStage.prototype, geometryMethods, dragMethods);

export function readyModel(bounds = MODEL_BOUNDS) {
  return { isReady: () => true, getStaticBounds: () => ({ ...bounds }) };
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

class FakeAnimation {
  constructor(effect) {
    this.effect = effect;
    this.playState = 'idle';
  }
  play() {
    this.playState = 'running';
  }
  cancel() {
    this.playState = 'idle';
    this.cancelled = true;
  }
}
