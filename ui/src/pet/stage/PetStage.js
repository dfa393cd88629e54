// The pet page's stage: the names the page and the shell use, over parts that each own one job.
import { COMMANDS } from '../../platform/bridgeNames.js';
import { currentWindow as pageWindow, emitTo as pageEmitTo, invoke as pageInvoke, listenOwn } from '../../platform/pageBridge.js';
import { pageStorage } from '../../platform/pageStorage.js';
import { DESKTOP, currentPlatform } from '../../platform/platform.js';
import { pageClearTimeout, pageSetTimeout } from '../../platform/timers.js';
import { CubismFramework } from '../../cubism/framework.js';
import { PET_COMPONENTS } from './components.js';
import { DESK_SCALE_SETTLE_MS, RENDER_MARGIN_RATIO, SCALE_EASE_MS, WINDOW_MARGIN_RATIO } from './geometry.js';
import { HIT_MASK_ALPHA_THRESHOLD, HIT_MASK_COLS, clipRect, unionRect } from './hitMaskGrid.js';
import { PetCharacterBuilder } from './PetCharacterBuilder.js';
import { PetChatAnchor } from './PetChatAnchor.js';
import { PetChatLauncher } from './PetChatLauncher.js';
import { DRAG_THRESHOLD_PX, PetDrag } from './PetDrag.js';
import { PetFrameLoop } from './PetFrameLoop.js';
import { PetGaze } from './PetGaze.js';
import { PetHandling } from './PetHandling.js';
import { PetHitMaskReporter } from './PetHitMaskReporter.js';
import { LAUNCHER_GAP_PX, PetPlacement, bubbleRoom } from './PetPlacement.js';
import { PetPointerInput } from './PetPointerInput.js';
import { PetPositionSaver } from './PetPositionSaver.js';
import { PetPrefsStore } from './PetPrefsStore.js';
import { PetRenderer } from './PetRenderer.js';
import { PetScaleAnimation } from './PetScaleAnimation.js';
import { PetSettingsSync } from './PetSettingsSync.js';
import { PetSnapHint } from './PetSnapHint.js';
import { PetSpeech } from './PetSpeech.js';
import { PetStageLayout } from './PetStageLayout.js';
import { PetStageScale } from './PetStageScale.js';
import { PetUnseen } from './PetUnseen.js';
import { PetWindowConnection } from './PetWindowConnection.js';
import { PetWindowHandle } from './PetWindowHandle.js';
import { PetWindowMetrics } from './PetWindowMetrics.js';
import { PetWindowPosition } from './PetWindowPosition.js';
import { PetWindowQueue } from './PetWindowQueue.js';
import { PetWindowSettings } from './PetWindowSettings.js';
import { PetWindowSize } from './PetWindowSize.js';
import { NO_TRAY_ID, NO_TRAY_MESSAGE, SHELL_SYNC_ERROR_ID, showNotice, showStartupNotice } from './notices.js';
import { SNAP_ZONE_PX, snapAxis } from './snap.js';

const SHELL_SYNC_MESSAGE = '设置/托盘同步暂不可用，桌宠本地互动仍可使用。';
// No depth buffer: the character is drawn back to front without a depth test. No multisampling on
// the canvas: the renderer multisamples where it shows (MultisampleTarget.js). The drawing buffer
// is not kept: each frame is drawn whole elsewhere and copied onto the canvas, which keeps the
// compositor off a buffer being drawn into (FrameTarget.js).
const GL_ATTRIBUTES = Object.freeze({ alpha: true, premultipliedAlpha: true, antialias: false, preserveDrawingBuffer: false, depth: false });

export class PetStage {
  // The stage's constants and rectangle helpers under the names it has always known them by; the
  // parts read them from their own modules.
  static _renderMarginRatio = RENDER_MARGIN_RATIO;
  static _windowMarginRatio = WINDOW_MARGIN_RATIO;
  static _scaleEaseMs = SCALE_EASE_MS;
  static _deskScaleSettleMs = DESK_SCALE_SETTLE_MS;
  static _hitMaskCols = HIT_MASK_COLS;
  static _hitMaskAlphaThreshold = HIT_MASK_ALPHA_THRESHOLD;
  static _launcherGapCss = LAUNCHER_GAP_PX;
  static _dragThresholdPx = DRAG_THRESHOLD_PX;
  static _snapZonePx = SNAP_ZONE_PX;
  static _snapAxis = snapAxis;
  static _unionRect = (rects) => unionRect(rects);
  static _clipRect = (rect, w, h) => clipRect(rect, w, h);

  // components: the classes and helpers the stage builds on (see components.js).
  constructor({
    window: win = globalThis,
    document: doc = globalThis.document,
    storage = pageStorage('localStorage', win),
    sessionStorage = pageStorage('sessionStorage', win),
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
    currentWindow = pageWindow,
    components = PET_COMPONENTS,
  } = {}) {
    this._win = win;
    this._doc = doc;
    this._now = now;
    this._epochNow = epochNow;
    this._raf = requestAnimationFrame;
    this._setTimeout = setTimeout;
    this._clearTimeout = clearTimeout;
    this._console = log;
    this._isDesktop = isDesktop;
    this._loadCommands = () => Promise.resolve(invoke ?? pageInvoke);
    this._invoke = (cmd, args) => this._loadCommands().then((call) => call(cmd, args));
    this._listen = listen ?? listenOwn;
    this._emitTo = emitTo ?? pageEmitTo;
    this._loadCurrentWindow = currentWindow;
    this._prefs = new PetPrefsStore(storage);

    this._windowConnected = Promise.resolve();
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

    const snapHint = new PetSnapHint({ document: doc, setTimeout, clearTimeout });
    this._handling = new PetHandling({ hint: snapHint });
    this._windowQueue = new PetWindowQueue({ console: log });
    this._metrics = new PetWindowMetrics();
    this._windowHandle = new PetWindowHandle();
    this._stageScale = new PetStageScale({ prefs: this._prefs, metrics: this._metrics, model: () => this._model });
    this._stageLayout = new PetStageLayout({ window: win, scale: this._stageScale, stageElement: () => this._stageEl });
    this._positionSaver = new PetPositionSaver({
      window: win,
      prefs: this._prefs,
      queue: this._windowQueue,
      metrics: this._metrics,
      handling: this._handling,
      scale: this._stageScale,
    });
    this._chatAnchor = new PetChatAnchor({
      window: win,
      epochNow,
      console: log,
      invoke: this._invoke,
      metrics: this._metrics,
      scale: this._stageScale,
      layout: this._stageLayout,
      canvas: () => this._canvas,
      stageElement: () => this._stageEl,
    });
    this._windowPosition = new PetWindowPosition({
      console: log,
      handle: this._windowHandle,
      queue: this._windowQueue,
      metrics: this._metrics,
      handling: this._handling,
      scale: this._stageScale,
      saver: this._positionSaver,
      anchor: this._chatAnchor,
    });
    this._windowSize = new PetWindowSize({
      window: win,
      document: doc,
      requestAnimationFrame,
      invoke: this._invoke,
      prefs: this._prefs,
      handle: this._windowHandle,
      queue: this._windowQueue,
      metrics: this._metrics,
      handling: this._handling,
      scale: this._stageScale,
      layout: this._stageLayout,
      position: this._windowPosition,
      saver: this._positionSaver,
      anchor: this._chatAnchor,
      bubbleRoom: (s) => {
        const font = components.bubbleFontSize(s);
        return bubbleRoom(components.bubbleBox(font), font);
      },
    });
    this._scaleAnimation = new PetScaleAnimation({
      window: win,
      now,
      wake: () => this._loop.wake(),
      canvas: () => this._canvas,
      metrics: this._metrics,
      scale: this._stageScale,
      layout: this._stageLayout,
      size: this._windowSize,
      saver: this._positionSaver,
      anchor: this._chatAnchor,
    });
    this._windowSettings = new PetWindowSettings({
      prefs: this._prefs,
      handle: this._windowHandle,
      scale: this._stageScale,
      size: this._windowSize,
      animation: this._scaleAnimation,
      position: this._windowPosition,
      saver: this._positionSaver,
      anchor: this._chatAnchor,
      applyRecord: (record) => this.applySettings(record, false),
      broadcastSettings: () => this._settingsSync.broadcast(),
    });
    this._windowConnection = new PetWindowConnection({
      currentWindow,
      handle: this._windowHandle,
      metrics: this._metrics,
      handling: this._handling,
      position: this._windowPosition,
      size: this._windowSize,
    });
    this._drag = new PetDrag({
      window: win,
      document: doc,
      requestAnimationFrame,
      console: log,
      prefs: this._prefs,
      handling: this._handling,
      hint: snapHint,
      queue: this._windowQueue,
      metrics: this._metrics,
      handle: this._windowHandle,
      position: this._windowPosition,
      scale: this._stageScale,
      size: this._windowSize,
      saver: this._positionSaver,
      anchor: this._chatAnchor,
      interaction: () => this.interaction,
      idle: () => this._idle,
    });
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
      busy: () => this._handling.interacting,
      paused: () => this._loop.paused,
      cancelSpeech: () => this._bubble?.cancel(),
    });
    this._renderer = new PetRenderer({
      window: win,
      canvas: () => this._canvas,
      gl: () => this._liveGl(),
      readyModel: () => this._readyModel(),
      shownScale: () => this._stageLayout.shownScale,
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
      fast: () => this._scaleAnimation.scaling,
      steps: {
        advance: (ts, dt) => this._advanceFrame(ts, dt),
        render: () => this._renderer.render(),
        change: () => this._renderer.change,
        suddenInMs: () => this._model?.suddenChangeInMs() ?? Infinity,
        place: () => this._placeAroundFrame(),
      },
      onPause: () => {
        this._input.abort();
        this._bubble?.cancel();
        this._chat.cancelPerformance();
      },
    });
    this._unseen = new PetUnseen({ loop: this._loop, idle: () => this._idle });
    this._gaze = new PetGaze({
      isDesktop,
      canvas: () => this._canvas,
      idle: () => this._idle,
      metrics: this._metrics,
      wake: () => this._loop.wake(),
    });
    this._speech = new PetSpeech({
      dialogue: this.dialogue,
      bubble: () => this._bubble,
      coordination: () => this._coordination,
      chat: () => this._chat.state,
      interacting: () => this._handling.interacting,
      halted: () => this._loop.paused || !this._loop.running,
    });
    this._hitMask = new PetHitMaskReporter({
      window: win,
      now,
      isDesktop,
      canvas: () => this._canvas,
      gl: () => this._liveGl(),
      frame: () => this._renderer.frame,
      readyModel: () => this._readyModel(),
      mirrored: () => this._prefs.current.mirror === true,
      metrics: this._metrics,
      interacting: () => this._input.isPressing(),
      extraElements: () => [this._chat.element, doc.getElementById(SHELL_SYNC_ERROR_ID), doc.getElementById(NO_TRAY_ID)],
      drawnRevision: () => this._renderer.drawnRevision,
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
      drag: this._drag,
      activity: () => this._coordination?.activity(),
      cancelSpeech: () => this._bubble?.cancel(),
    });
    this._settingsSync = new PetSettingsSync({
      prefs: this._prefs,
      listen: this._listen,
      emitTo: this._emitTo,
      listeners: () => ({ ...this._gaze.listeners(), ...this._unseen.listeners() }),
      idle: () => this._idle,
      hitAreas: () => this._hitAreas,
      fps: { set: (v) => this.setFpsCap(v), base: () => this._loop.baseFpsCap },
      setMirrored: (on) => this.setMirrored(on),
      stopSnapping: () => this._drag.stopSnapping(),
      applyGeometry: (initial) => this._windowSettings.applySettings(initial),
      actions: {
        cycleSize: () => this._windowSettings.cycleSize(),
        resetPosition: () => this.resetPosition(),
        petAI: () => this._petAI,
        playRandom: (kind) => this._speech.playRandom(kind),
        // Over the character: the window hands over only damaged areas, and a change of the page
        // outside her canvas was seen never to reach the screen.
        trayMissing: () => showNotice(NO_TRAY_ID, NO_TRAY_MESSAGE, { document: doc, parent: this._stageEl ?? doc.body }),
      },
    });
    this._placement = new PetPlacement({
      window: win,
      canvas: () => this._canvas,
      readyModel: () => this._readyModel(),
      renderer: this._renderer,
      bubble: () => this._bubble,
      launcher: () => this._chat.element,
      shownStageRect: () => (this._stageScale.capacityReady ? this._stageLayout.shownStageRect() : null),
      bubbleFontSize: (factor) => components.bubbleFontSize(factor),
      fitBubble: (el, options) => components.fitBubble(el, options),
    });
    this._builder = new PetCharacterBuilder({
      components,
      fetch: fetchFn,
      random,
      now,
      epochNow,
      document: doc,
      window: win,
      timers: { setTimeout, clearTimeout },
      dialogue: this.dialogue,
      hitAreas: this._hitAreas,
      speech: this._speech,
      broadcastMood: (name) => this._settingsSync.broadcastMood(name),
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

  // Answers whether WebGL2 is available.
  initialize() {
    const doc = this._doc;
    this._stageEl = doc.getElementById('stage');
    const canvas = doc.createElement('canvas');
    this._stageEl.append(canvas);
    this._canvas = canvas;
    const gl = canvas.getContext('webgl2', GL_ATTRIBUTES);
    if (!gl) {
      this._console.error('[pet] WebGL2 not available');
      return false;
    }
    this._gl = gl;
    this._frameBuffer = gl.getParameter(gl.FRAMEBUFFER_BINDING);
    canvas.style.touchAction = 'none';
    canvas.style.userSelect = 'none';
    canvas.style.webkitUserSelect = 'none';
    canvas.addEventListener('webglcontextlost', (e) => this._loop.onContextLost(e));
    canvas.addEventListener('webglcontextrestored', () => this._loop.reloadAfterContextLoss());
    this._renderer.resizeCanvas();
    this._windowConnected = this._windowConnection.connect();
    if (this._isDesktop) this._connectHitMaskSender();
    CubismFramework.startUp();
    CubismFramework.initialize();
    return true;
  }

  async loadModel(url) {
    this._settingsSync.holdActions();
    // The listeners register while the files load; both are done before anything is wired.
    const syncing = this._wireShellSyncWithNotice();
    const files = this._builder.loadFiles(url, {
      gl: this._gl,
      frameBuffer: this._frameBuffer,
      onModel: (model) => {
        this._model = model;
      },
    });
    await syncing;
    const model = await files.model;
    await files.texts;
    this._adoptCharacter(this._builder.build(model));
    if (this._isDesktop) this._chat.start();
    this._input.wire();
    this._loop.start();
    this._console.log('[pet] model + logic layer ready');
    await this._placeFirst();
    this._settingsSync.releaseActions();
  }

  _adoptCharacter({ bubble, coordination, interaction, idle, moods, petAI }) {
    this._bubble = bubble;
    this._coordination = coordination;
    this.interaction = interaction;
    this._handling.adopt(interaction);
    this._idle = idle;
    this._unseen.adopt(idle);
    this._moodEngine = moods;
    this._petAI = petAI;
    this._win.petAI = petAI;
    this._win.__mood = moods;
  }

  // The first placement needs the window; its loading never fails. A first run takes the
  // monitor's default scale.
  async _placeFirst() {
    await this._windowConnected;
    let record = this._prefs.current;
    if (!this._prefs.hasStored()) {
      const scale = await this._windowSettings.defaultScale();
      if (scale != null) record = { ...record, scale };
    }
    this.applySettings(record, true);
  }

  async _wireShellSyncWithNotice() {
    try {
      await this._settingsSync.wire();
      this._doc.getElementById(SHELL_SYNC_ERROR_ID)?.remove();
    } catch (error) {
      this._console.warn('[pet] shell event registration failed', error);
      showStartupNotice(SHELL_SYNC_ERROR_ID, SHELL_SYNC_MESSAGE, error, () => this._settingsSync.wire(), {
        document: this._doc,
        console: this._console,
      });
    }
  }

  _connectHitMaskSender() {
    Promise.resolve()
      .then(() => this._loadCommands())
      .then((invoke) => {
        this._hitMask.connect((mask) => Promise.resolve().then(() => invoke(COMMANDS.UPDATE_HIT_MASK, mask)));
      })
      .catch(() => {});
  }

  applySettings(record, initial = false) {
    return this._settingsSync.apply(record, initial);
  }

  onShellAction(action) {
    this._settingsSync.onShellAction(action);
  }

  resetPosition() {
    return this._windowPosition.resetPosition();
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

  _readyModel() {
    return this._model?.isReady() ? this._model : null;
  }

  _liveGl() {
    return this._loop.contextLost ? null : this._gl;
  }

  // A frame's work before drawing: the scale animation, the layout, and the character's behaviour.
  _advanceFrame(ts, dt) {
    this._scaleAnimation.stepScale(ts);
    this._stageLayout.layoutStage();
    this._renderer.resizeCanvas();
    this._gaze.followDesktopCursor();
    this._chat.tick();
    this.interaction?.tick(dt * 1000);
    this._moodEngine?.tick(dt);
    this._model?.update(dt);
    this._chatAnchor.reportChatLayout();
  }

  // After drawing: what is placed around the character, and the click-through grid.
  _placeAroundFrame() {
    this._placement.placeBubble();
    this._placement.placeLauncher();
    this._hitMask.report();
  }
}
