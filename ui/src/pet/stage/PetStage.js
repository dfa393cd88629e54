// The pet page's stage: one class, its methods gathered from files of one job each.
import { DESKTOP, currentPlatform } from '../../platform/platform.js';
import { pageClearTimeout, pageSetTimeout } from '../../platform/timers.js';
import { PET_COMPONENTS } from './components.js';
import { DESK_SCALE_SETTLE_MS, RENDER_MARGIN_RATIO, SCALE_EASE_MS, WINDOW_MARGIN_RATIO } from './geometry.js';
import { HIT_MASK_ALPHA_THRESHOLD, HIT_MASK_COLS, clipRect, unionRect } from './hitMaskGrid.js';
import { dragMethods, dragStatics, initDragState } from './stageDrag.js';
import { geometryMethods, initGeometryState } from './stageGeometry.js';
import { LAUNCHER_GAP_PX, initPlacementState, placementMethods } from './stagePlacement.js';
import { startupMethods } from './stageStartup.js';
import { PetChatLauncher } from './PetChatLauncher.js';
import { PetFrameLoop } from './PetFrameLoop.js';
import { PetGaze } from './PetGaze.js';
import { PetHitMaskReporter } from './PetHitMaskReporter.js';
import { PetPointerInput } from './PetPointerInput.js';
import { PetPrefsStore } from './PetPrefsStore.js';
import { PetRenderer } from './PetRenderer.js';
import { PetSettingsSync } from './PetSettingsSync.js';
import { PetSpeech } from './PetSpeech.js';
import { SHELL_SYNC_ERROR_ID } from './notices.js';

function pageStorage(win, name) {
  try {
    return win[name] ?? null;
  } catch {
    return null;
  }
}

// The framework's page modules are loaded on first use.
const loadCommands = () => import('../../platform/bridge/core.js').then((m) => m.invoke);
const loadEvents = () => import('../../platform/bridge/event.js');
const loadCurrentWindow = () => import('../../platform/bridge/window.js').then((m) => m.currentWindow());

export class PetStage {
  static _renderMarginRatio = RENDER_MARGIN_RATIO;
  static _windowMarginRatio = WINDOW_MARGIN_RATIO;
  static _scaleEaseMs = SCALE_EASE_MS;
  static _deskScaleSettleMs = DESK_SCALE_SETTLE_MS;
  static _hitMaskCols = HIT_MASK_COLS;
  static _hitMaskAlphaThreshold = HIT_MASK_ALPHA_THRESHOLD;
  static _launcherGapCss = LAUNCHER_GAP_PX;
  static _dragThresholdPx = dragStatics._dragThresholdPx;
  static _snapZonePx = dragStatics._snapZonePx;
  static _snapAxis = dragStatics._snapAxis;
  static _unionRect = (rects) => unionRect(rects);
  static _clipRect = (rect, w, h) => clipRect(rect, w, h);

  // components: the classes and helpers the stage builds on (see components.js).
  constructor({
    window: win = globalThis,
    document: doc = globalThis.document,
    storage = pageStorage(win, 'localStorage'),
    sessionStorage = pageStorage(win, 'sessionStorage'),
    now = () => performance.now(),
    epochNow = () => Date.now(),
    random = Math.random,
    requestAnimationFrame = (fn) => win.requestAnimationFrame(fn),
    setTimeout = pageSetTimeout,
    clearTimeout = pageClearTimeout,
    // The frame loop's sleep between drawn frames.
    frameTimers = { setTimeout, clearTimeout },
    console: log = globalThis.console,
    fetch: fetchFn = (...args) => globalThis.fetch(...args),
    isDesktop = currentPlatform === DESKTOP,
    invoke,
    listen,
    emitTo,
    currentWindow = loadCurrentWindow,
    components = PET_COMPONENTS,
  } = {}) {
    this._win = win;
    this._doc = doc;
    this._storage = storage;
    this._sessionStorage = sessionStorage;
    this._now = now;
    this._epochNow = epochNow;
    this._random = random;
    this._raf = requestAnimationFrame;
    this._setTimeout = setTimeout;
    this._clearTimeout = clearTimeout;
    this._frameTimers = frameTimers;
    this._console = log;
    this._fetch = fetchFn;
    this._isDesktop = isDesktop;
    this._components = components;
    this._loadCommands = invoke ? () => Promise.resolve(invoke) : loadCommands;
    this._invoke = (cmd, args) => this._loadCommands().then((call) => call(cmd, args));
    this._listen = listen ?? ((event, handler) => loadEvents().then((m) => m.listenOwn(event, handler)));
    this._emitTo = emitTo ?? ((target, event, payload) => loadEvents().then((m) => m.emitTo(target, event, payload)));
    this._loadCurrentWindow = currentWindow;
    this._prefs = new PetPrefsStore(storage);

    this._appWindow = null;
    this._windowConnection = Promise.resolve();
    this._canvas = null;
    this._gl = null;
    this._frameBuffer = null;
    this._stageEl = null;
    this._model = null;
    this.interaction = null;
    this.dialogue = new components.DialogueLibrary({ fetch: fetchFn, epochNow, random });
    this._hitAreas = new components.HitAreas({ fetch: fetchFn });
    this._bubble = null;
    this._idle = null;
    this._moodEngine = null;
    this._petAI = null;
    this._coordination = null;

    initGeometryState(this);
    initDragState(this);
    initPlacementState(this);
    this._chat = new PetChatLauncher({
      document: doc,
      storage,
      now,
      setTimeout,
      clearTimeout,
      invoke: this._invoke,
      listen: this._listen,
      ChatPerformance: components.ChatPerformance,
      petAI: () => this._petAI,
      busy: () => this._dragging === true || this._leftDown === true || this.interaction?.isBusy === true,
      paused: () => this._loop.paused,
      cancelSpeech: () => this._bubble?.cancel(),
    });
    this._renderer = new PetRenderer({
      window: win,
      canvas: () => this._canvas,
      gl: () => this._liveGl(),
      readyModel: () => this._readyModel(),
      shownScale: () => this._deskScale?.shown ?? null,
    });
    this._loop = new PetFrameLoop({
      window: win,
      document: doc,
      now,
      epochNow,
      sessionStorage,
      requestAnimationFrame,
      timers: frameTimers,
      gl: () => this._gl,
      fast: () => this._deskScale !== null,
      steps: {
        advance: (ts, dt) => this._advanceFrame(ts, dt),
        render: () => this._renderer.render(),
        place: () => this._placeAroundFrame(),
      },
      onPause: () => {
        this._input.abort();
        this._bubble?.cancel();
        this._chat.cancelPerformance();
      },
    });
    this._gaze = new PetGaze({
      isDesktop,
      canvas: () => this._canvas,
      idle: () => this._idle,
      window: () => ({ synced: this._metricsSynced, x: this._winPhysX, y: this._winPhysY, scaleFactor: this._scaleFactor }),
    });
    this._speech = new PetSpeech({
      dialogue: this.dialogue,
      bubble: () => this._bubble,
      coordination: () => this._coordination,
      chat: () => this._chat.state,
      interacting: () => this._leftDown === true || this._dragging === true || this.interaction?.isBusy === true,
      halted: () => this._loop.paused || !this._loop.running,
    });
    this._hitMask = new PetHitMaskReporter({
      window: win,
      document: doc,
      now,
      isDesktop,
      canvas: () => this._canvas,
      gl: () => this._liveGl(),
      readyModel: () => this._readyModel(),
      mirrored: () => this._prefs.current.mirror === true,
      windowOrigin: () => ({ x: this._winPhysX, y: this._winPhysY }),
      scaleFactor: () => this._scaleFactor,
      interacting: () => this._input.isPressing(),
      extraElements: () => [this._chat.element, doc.getElementById(SHELL_SYNC_ERROR_ID)],
    });
    this._input = new PetPointerInput({
      window: win,
      now,
      canvas: () => this._canvas,
      interaction: () => this.interaction,
      hitAreas: () => this._hitAreas,
      readyModel: () => this._readyModel(),
      viewportTransform: () => this._renderer.viewportTransform(),
      mirrored: () => this._prefs.current.mirror === true,
      hitMask: this._hitMask,
      gaze: this._gaze,
      drag: {
        stopSnapping: () => this._stopSnapping(),
        pressLeft: () => this._pressLeft(),
        beginCandidate: (x, y) => this._beginDragCandidate(x, y),
        follow: (x, y) => this._followPointer(x, y),
        move: (x, y, dt) => this._dragPointerMove(x, y, dt),
        leftRelease: (ctx, taken) => this._onLeftRelease(ctx, taken),
        finish: () => {
          if (this._dragging) this._onDragFinished();
        },
        reset: () => this._resetDragState(),
        leftDown: () => this._leftDown,
      },
      activity: () => this._coordination?.activity(),
      cancelSpeech: () => this._bubble?.cancel(),
    });
    this._settingsSync = new PetSettingsSync({
      prefs: this._prefs,
      listen: this._listen,
      emitTo: this._emitTo,
      listeners: () => this._gaze.listeners(),
      idle: () => this._idle,
      hitAreas: () => this._hitAreas,
      fps: { set: (v) => this.setFpsCap(v), base: () => this._loop.baseFpsCap },
      setMirrored: (on) => this.setMirrored(on),
      stopSnapping: () => this._stopSnapping(),
      applyGeometry: (initial) => this._applySettingsGeometry(initial),
      actions: {
        cycleSize: () => this._cycleSize(),
        resetPosition: () => this.resetPosition(),
        petAI: () => this._petAI,
        playRandom: (kind) => this._speech.playRandom(kind),
      },
    });
  }

  get model() {
    return this._model;
  }

  get settings() {
    return this._prefs.current;
  }

  getCanvas() {
    return this._canvas;
  }

  applySettings(record, initial = false) {
    return this._settingsSync.apply(record, initial);
  }

  onShellAction(action) {
    this._settingsSync.onShellAction(action);
  }

  setMirrored(mirrored) {
    if (this._canvas) this._canvas.style.transform = mirrored ? 'scaleX(-1)' : 'none';
  }

  setFpsCap(v) {
    this._loop.setFpsCap(v);
  }

  setPaused(paused) {
    this._loop.setPaused(paused);
  }

  // The geometry's size steps tell the settings window of the new record.
  _broadcastSettings() {
    this._settingsSync.broadcast();
  }

  _readyModel() {
    return this._model?.isReady() ? this._model : null;
  }

  _liveGl() {
    return this._loop.contextLost ? null : this._gl;
  }

  // A frame's work before drawing: the scale animation, the layout, and the character's behaviour.
  _advanceFrame(ts, dt) {
    this._stepDesktopScale(ts);
    this._layoutStage();
    this._renderer.resizeCanvas();
    this._gaze.followDesktopCursor();
    this._chat.tick();
    this.interaction?.tick(dt * 1000);
    this._moodEngine?.tick(dt);
    this._model?.update(dt);
    this._reportChatLayout();
  }

  // After drawing: what is placed around the character, and the click-through grid.
  _placeAroundFrame() {
    this._positionBubble();
    this._positionChatLauncher();
    this._hitMask.report();
  }
}

Object.assign(PetStage.prototype, geometryMethods, dragMethods, placementMethods, startupMethods);
