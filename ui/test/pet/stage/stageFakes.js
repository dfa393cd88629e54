// Stand-ins for what the pet stage builds on: a clock, animation frames, a WebGL context,
// the model and the behaviour parts. Only the members the stage reaches are modelled.
import { vi } from 'vitest';
import { CubismMatrix44 } from '../../../src/cubism/math.js';
import { bubbleBox, bubbleFontSize } from '../../../src/pet/bubble/DialogueBubble.js';
import { PetStage } from '../../../src/pet/stage/PetStage.js';
import { memoryStorage } from '../../support/storage.js';

export class Clock {
  constructor(t = 0) {
    this.t = t;
    this.now = () => this.t;
  }
}

// Animation frames run only when the test says so: run(ts) is a display frame at ts. Timers run
// on the same clock, in their order, just before the display frame that follows their time.
export class Frames {
  constructor(clock) {
    this.clock = clock;
    this.queue = [];
    this.requested = 0;
    this.raf = (fn) => {
      this.requested++;
      this.queue.push(fn);
    };
    this.timers = new Map();
    this.nextTimer = 1;
    this.setTimeout = (fn, ms) => {
      const id = this.nextTimer++;
      this.timers.set(id, { fn, at: this.clock.t + Math.max(0, ms) });
      return id;
    };
    this.clearTimeout = (id) => this.timers.delete(id);
  }

  // Frames requested or timers waiting to request one.
  pending() {
    return this.queue.length + this.timers.size;
  }

  // The page was busy until ts: nothing ran meanwhile.
  stall(ts) {
    this.clock.t = ts;
  }

  run(ts) {
    // Timers set while others run are run too once they are due.
    for (;;) {
      let next = null;
      for (const entry of this.timers) if (entry[1].at <= ts && (next === null || entry[1].at < next[1].at)) next = entry;
      if (next === null) break;
      this.timers.delete(next[0]);
      this.clock.t = Math.max(this.clock.t, next[1].at);
      next[1].fn();
    }
    this.clock.t = ts;
    const due = this.queue;
    this.queue = [];
    for (const fn of due) fn(ts);
    return due.length;
  }
}

// alphaAt(x, y): the alpha of a drawing-buffer pixel, y counted from the bottom.
// A WebGL context whose pixels answer alphaAt(x, y, the frame buffer bound for reading).
export function fakeGl({ alphaAt = () => 0, fence = null } = {}) {
  let reading = null;
  return {
    SYNC_GPU_COMMANDS_COMPLETE: 0x9117,
    SYNC_STATUS: 0x9114,
    SIGNALED: 0x9119,
    UNSIGNALED: 0x9118,
    DEPTH_TEST: 0x0b71,
    LEQUAL: 0x0203,
    COLOR_BUFFER_BIT: 0x4000,
    DEPTH_BUFFER_BIT: 0x0100,
    RGBA: 0x1908,
    UNSIGNED_BYTE: 0x1401,
    FRAMEBUFFER_BINDING: 0x8ca6,
    FRAMEBUFFER: 0x8d40,
    READ_FRAMEBUFFER: 0x8ca8,
    DRAW_FRAMEBUFFER: 0x8ca9,
    READ_FRAMEBUFFER_BINDING: 0x8caa,
    FRAMEBUFFER_COMPLETE: 0x8cd5,
    SCISSOR_TEST: 0x0c11,
    COLOR_CLEAR_VALUE: 0x0c22,
    TEXTURE_2D: 0x0de1,
    TEXTURE_BINDING_2D: 0x8069,
    LINEAR: 0x2601,
    signalled: false,
    bindFramebuffer: vi.fn(function (target, fbo) {
      if (target === this.FRAMEBUFFER || target === this.READ_FRAMEBUFFER) reading = fbo;
    }),
    createTexture: vi.fn(() => ({})),
    bindTexture: vi.fn(),
    texStorage2D: vi.fn(),
    deleteTexture: vi.fn(),
    createFramebuffer: vi.fn(() => ({})),
    framebufferTexture2D: vi.fn(),
    checkFramebufferStatus: () => 0x8cd5,
    deleteFramebuffer: vi.fn(),
    blitFramebuffer: vi.fn(),
    viewport: vi.fn(),
    clearColor: vi.fn(),
    enable: vi.fn(),
    depthFunc: vi.fn(),
    clearDepth: vi.fn(),
    clear: vi.fn(),
    flush: vi.fn(),
    getParameter(name) {
      if (name === this.COLOR_CLEAR_VALUE) return [0, 0, 0, 0];
      return name === this.READ_FRAMEBUFFER_BINDING ? reading : null;
    },
    isEnabled: () => false,
    disable: vi.fn(),
    fenceSync: vi.fn(() => fence),
    deleteSync: vi.fn(),
    getSyncParameter(_sync, name) {
      return name === this.SYNC_STATUS && this.signalled ? this.SIGNALED : this.UNSIGNALED;
    },
    readPixels(x, y, w, h, _format, _type, out) {
      for (let j = 0; j < h; j++) for (let i = 0; i < w; i++) out[(j * w + i) * 4 + 3] = alphaAt(x + i, y + j, reading);
    },
  };
}

// The drawables of a model's core: a quad and a triangle in model units, fully opaque.
// The canvas's surface with whatever context `scene.gl` holds at the time it is asked.
export function liveSurface(canvas, scene) {
  return {
    canvas,
    get liveGl() {
      return scene.gl;
    },
  };
}

export class FakeDrawables {
  constructor() {
    this.vertices = [new Float32Array([-0.4, -0.5, 0.4, -0.5, 0.4, 0.5, -0.4, 0.5]), new Float32Array([0, 0, 0.1, 0, 0, 0.1])];
    this.opacities = [1, 1];
    this.orders = new Int32Array([0, 1]);
  }

  getDrawableCount() {
    return this.vertices.length;
  }

  getDrawableVertices(i) {
    return this.vertices[i];
  }

  getDrawableOpacity(i) {
    return this.opacities[i];
  }

  getDrawableRenderOrders() {
    return this.orders;
  }
}

export class FakeModel {
  constructor({ bounds = { minX: -0.4, minY: -0.5, maxX: 0.4, maxY: 0.5 }, ready = true } = {}) {
    this.bounds = bounds;
    this.ready = ready;
    this.drawables = new FakeDrawables();
    this.shadersReady = true;
    this.matrix = new CubismMatrix44();
    this.update = vi.fn();
    this.draw = vi.fn();
    this.playAction = vi.fn(() => true);
    this.actionManifest = [{ name: 'nod' }];
  }

  isReady() {
    return this.ready;
  }

  canDraw() {
    return this.ready && this.shadersReady;
  }

  // No blinks.
  suddenChangeInMs() {
    return Infinity;
  }

  getModel() {
    return this.drawables;
  }

  get boundsW() {
    return this.bounds.maxX - this.bounds.minX;
  }

  get boundsH() {
    return this.bounds.maxY - this.bounds.minY;
  }

  getStaticBounds() {
    return this.ready ? { ...this.bounds } : null;
  }

  getReachBounds() {
    return this.ready ? { ...this.bounds } : null;
  }

  getDynamicBounds() {
    return this.ready ? { ...this.bounds } : null;
  }

  getModelMatrix() {
    return this.matrix;
  }
}

export class FakeManager {
  constructor() {
    this.pettingState = 'inactive';
    this.isPetting = () => this.pettingState === 'pressed' || this.pettingState === 'petting';
    this.isHeadPressed = () => this.pettingState === 'pressed';
    this.tapHead = vi.fn();
    this.beginDrag = vi.fn();
    this.onDragMove = vi.fn();
    this.cancelDrag = vi.fn();
    this.isBusy = false;
    this.takesDown = false;
    this.takesMove = false;
    this.onPointerDown = vi.fn(() => this.takesDown);
    this.onPointerMove = vi.fn(() => this.takesMove);
    this.onPointerUp = vi.fn(() => false);
    this.onClick = vi.fn(() => true);
    this.cancel = vi.fn();
    this.tick = vi.fn();
  }
}

export class FakeHitAreas {
  constructor() {
    this.referenceRenderMargin = 1;
    this.mirrored = false;
    this.headZone = false;
    this.load = vi.fn(async () => {});
  }

  isInHeadPetZone() {
    return this.headZone;
  }
}

export class FakeDialogue {
  constructor() {
    this.loadAll = vi.fn(async () => {});
    this.resolveSceneTag = vi.fn((scene, tag) => ({ entryId: `${scene}:${tag}`, finalText: tag, pages: [{ index: 0, text: tag }] }));
    this.resolveRandom = vi.fn(() => ({ entryId: 'random', finalText: '你好', pages: [{ index: 0, text: '你好' }] }));
  }
}

export class FakeBubble {
  constructor() {
    this.isActive = false;
    this.el = { textContent: '', style: { setProperty: vi.fn() } };
    this.play = vi.fn();
    this.cancel = vi.fn();
  }
}

export class FakeIdle {
  constructor() {
    this.updateLookTarget = vi.fn();
    this.clearLookTarget = vi.fn();
    this.refreshRandomSpeech = vi.fn();
    this.setActionMeta = vi.fn();
    this.start = vi.fn();
    this.setMood = vi.fn();
    this.notifyManualAction = vi.fn();
    this.isDragging = false;
  }
}

export class FakeCoordinator {
  constructor() {
    this.activity = vi.fn();
    this.allowed = true;
    this.canSpeak = vi.fn(() => this.allowed);
    this.canIdle = vi.fn(() => this.allowed);
  }
}

export const fakeComponents = (overrides = {}) => ({
  DialogueLibrary: FakeDialogue,
  HitAreas: FakeHitAreas,
  bubbleBox,
  bubbleFontSize,
  ...overrides,
});

// A page window of its own for each stage, so that listeners of one test never see another's events.
export function fakeWindow({ innerWidth = 400, innerHeight = 600, devicePixelRatio = 1, search = '' } = {}) {
  const win = new EventTarget();
  Object.assign(win, {
    innerWidth,
    innerHeight,
    devicePixelRatio,
    location: { search, reload: vi.fn() },
    matchMedia: () => ({ matches: false }),
  });
  win.document = document.implementation.createHTMLDocument('pet');
  return win;
}

// A stage with its surroundings faked, ready as after model loading unless told otherwise.
export function makeStage({ clock = new Clock(), storage = memoryStorage(), window: win = fakeWindow(), components, ...options } = {}) {
  const frames = new Frames(clock);
  const invoke = vi.fn(async () => null);
  const emitTo = vi.fn(async () => null);
  const listeners = new Map();
  const listen = vi.fn(async (event, handler) => {
    listeners.set(event, handler);
    return () => listeners.delete(event);
  });
  const log = { log: vi.fn(), warn: vi.fn(), error: vi.fn() };
  const stage = new PetStage({
    window: win,
    document: win.document,
    storage,
    sessionStorage: memoryStorage(),
    now: clock.now,
    epochNow: () => 1_700_000_000_000 + clock.t,
    random: () => 0.5,
    requestAnimationFrame: frames.raf,
    frameTimers: { setTimeout: frames.setTimeout, clearTimeout: frames.clearTimeout },
    setTimeout: vi.fn(() => 1),
    clearTimeout: vi.fn(),
    console: log,
    isDesktop: true,
    invoke,
    listen,
    emitTo,
    currentWindow: async () => null,
    components: fakeComponents(components),
    ...options,
  });
  const deliver = (event, payload) => listeners.get(event)?.({ event, payload, target: 'pet' });
  return { stage, win, clock, frames, invoke, emitTo, listen, listeners, deliver, storage, log };
}

// The stage's canvas gets its WebGL context from gl and, when box is given, that client rectangle.
export function stageWindow({ gl = fakeGl(), box = null, ...options } = {}) {
  const win = fakeWindow(options);
  const doc = win.document;
  doc.body.innerHTML = '<div id="stage"></div>';
  const createElement = doc.createElement.bind(doc);
  doc.createElement = (tag, ...rest) => {
    const el = createElement(tag, ...rest);
    if (String(tag).toLowerCase() !== 'canvas') return el;
    el.getContext = vi.fn(() => gl);
    if (box) {
      const { left = 0, top = 0, width = 200, height = 300 } = box;
      el.getBoundingClientRect = () => ({ left, top, width, height, right: left + width, bottom: top + height, x: left, y: top });
      Object.defineProperty(el, 'clientWidth', { value: width });
      Object.defineProperty(el, 'clientHeight', { value: height });
    }
    return el;
  };
  return win;
}

// Stand-ins for every part loadModel builds, each recorded in built as it is made.
export function characterParts() {
  const built = {};
  class Model extends FakeModel {
    constructor(options) {
      super();
      this.options = options;
      this.ready = false;
      built.model = this;
    }

    async loadFromSetting(bytes, size, dir, options) {
      this.loaded = { bytes, size, dir, options };
      this.ready = true;
    }
  }
  const record = (name, Base) =>
    class extends Base {
      constructor(...args) {
        super();
        this.args = args;
        built[name] = this;
      }
    };
  class Moods {
    constructor(model) {
      this.model = model;
      this.listeners = [];
      this.tick = vi.fn();
      built.moods = this;
    }

    onMoodChanged(fn) {
      this.listeners.push(fn);
    }
  }
  class Facade {
    constructor(deps, options) {
      this.deps = deps;
      this.options = options;
      this.play = vi.fn();
      built.petAI = this;
    }
  }
  class Performance {
    constructor(host) {
      this.host = host;
      this.cue = vi.fn();
      this.cancel = vi.fn();
      this.tick = vi.fn();
      built.performance = this;
    }
  }
  const components = {
    PetModel: Model,
    DialogueBubble: record('bubble', FakeBubble),
    SpeechCoordinator: record('coordinator', FakeCoordinator),
    InteractionManager: record('manager', FakeManager),
    IdleBehaviour: record('idle', FakeIdle),
    MoodEngine: Moods,
    PetAI: Facade,
    ChatPerformance: Performance,
    bubbleFontSize: () => 20,
    fitBubble: () => ({ width: 100, height: 40 }),
  };
  return { built, components };
}

// A stage as the page starts it: initialized on its canvas, then the model loaded from a fetch that
// answers 8 bytes. built holds the character's parts; components replaces some of them.
export async function loadedStage({ gl = fakeGl(), box = null, window: win = stageWindow({ gl, box }), components = {}, ...options } = {}) {
  const parts = characterParts();
  const bytes = new ArrayBuffer(8);
  const fetch = vi.fn(async () => ({ ok: true, status: 200, arrayBuffer: async () => bytes }));
  const made = makeStage({ window: win, fetch, ...options, components: { ...parts.components, ...components } });
  made.stage.initialize();
  await made.stage.loadModel('/live2d/nuvel/16.model3.json');
  return { ...made, gl, built: parts.built, fetch, bytes, canvas: made.stage.getCanvas() };
}
