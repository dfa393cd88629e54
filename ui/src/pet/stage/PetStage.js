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
import { PetCharacter } from './PetCharacter.js';
import { PetCharacterBuilder } from './PetCharacterBuilder.js';
import { PetChatCues } from './PetChatCues.js';
import { PetChatWindow } from './PetChatWindow.js';
import { DRAG_THRESHOLD_PX, PetDrag } from './PetDrag.js';
import { PetFrameLoop } from './PetFrameLoop.js';
import { PetGaze } from './PetGaze.js';
import { PetHandling } from './PetHandling.js';
import { PetHitMaskReporter } from './PetHitMaskReporter.js';
import { LAUNCHER_GAP_PX, PetPlacement, bubbleRoom } from './PetPlacement.js';
import { PetPointerInput } from './PetPointerInput.js';
import { PetPrefsStore } from './PetPrefsStore.js';
import { PetRenderer } from './PetRenderer.js';
import { PetSettingsSync } from './PetSettingsSync.js';
import { PetShellActions } from './PetShellActions.js';
import { PetShellEvents } from './PetShellEvents.js';
import { PetSnapHint } from './PetSnapHint.js';
import { PetSpeech } from './PetSpeech.js';
import { PetSurface } from './PetSurface.js';
import { PetUnseen } from './PetUnseen.js';
import { PetWindowMetrics } from './PetWindowMetrics.js';
import { PetWindowQueue } from './PetWindowQueue.js';
import { PetChatAnchor } from './PetChatAnchor.js';
import { PetPositionSaver } from './PetPositionSaver.js';
import { PetScaleAnimation } from './PetScaleAnimation.js';
import { PetStageLayout } from './PetStageLayout.js';
import { PetStageScale } from './PetStageScale.js';
import { PetWindowConnection } from './PetWindowConnection.js';
import { PetWindowHandle } from './PetWindowHandle.js';
import { PetWindowPosition } from './PetWindowPosition.js';
import { PetWindowSettings } from './PetWindowSettings.js';
import { PetWindowSize } from './PetWindowSize.js';
import { NO_TRAY_ID, SHELL_SYNC_ERROR_ID, showStartupNotice } from './notices.js';
import { SNAP_ZONE_PX, snapAxis } from './snap.js';

const SHELL_SYNC_MESSAGE = '设置/托盘同步暂不可用，桌宠本地互动仍可使用。';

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
    this._console = log;
    this._isDesktop = isDesktop;
    this._loadCommands = () => Promise.resolve(invoke ?? pageInvoke);
    this._invoke = (cmd, args) => this._loadCommands().then((call) => call(cmd, args));
    this._listen = listen ?? listenOwn;
    this._emitTo = emitTo ?? pageEmitTo;
    this._prefs = new PetPrefsStore(storage);

    this._windowConnected = Promise.resolve();
    this._surface = new PetSurface({ document: doc });
    this._character = new PetCharacter();
    this.dialogue = new components.DialogueLibrary({ fetch: fetchFn, epochNow, random });
    this._hitAreas = new components.HitAreas({ fetch: fetchFn });

    const snapHint = new PetSnapHint({ document: doc, setTimeout, clearTimeout });
    this._handling = new PetHandling({ hint: snapHint });
    this._windowQueue = new PetWindowQueue({ console: log });
    this._metrics = new PetWindowMetrics();
    this._windowHandle = new PetWindowHandle();
    this._stageScale = new PetStageScale({ prefs: this._prefs, metrics: this._metrics, character: this._character });
    this._stageLayout = new PetStageLayout({ window: win, scale: this._stageScale, surface: this._surface });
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
      surface: this._surface,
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
      surface: this._surface,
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
      character: this._character,
    });
    this._renderer = new PetRenderer({ window: win, surface: this._surface, character: this._character, layout: this._stageLayout });
    this._loop = new PetFrameLoop({
      window: win,
      document: doc,
      now,
      epochNow,
      sessionStorage,
      requestAnimationFrame,
      timers: frameTimers,
      surface: this._surface,
      animation: this._scaleAnimation,
      steps: {
        advance: (ts, dt) => this._advanceFrame(ts, dt),
        render: () => this._renderer.render(),
        change: () => this._renderer.change,
        suddenInMs: () => this._character.model?.suddenChangeInMs() ?? Infinity,
        place: () => this._placeAroundFrame(),
      },
      onPause: () => {
        this._input.abort();
        this._character.bubble?.cancel();
        this._chatCues.cancel();
      },
    });
    this._chatCues = new PetChatCues({
      now,
      ChatPerformance: components.ChatPerformance,
      character: this._character,
      handling: this._handling,
      loop: this._loop,
    });
    this._chatWindow = new PetChatWindow({
      document: doc,
      storage,
      setTimeout,
      clearTimeout,
      invoke: this._invoke,
      listen: this._listen,
      cues: this._chatCues,
      character: this._character,
    });
    this._unseen = new PetUnseen({ loop: this._loop, character: this._character });
    this._gaze = new PetGaze({
      isDesktop,
      surface: this._surface,
      character: this._character,
      metrics: this._metrics,
      wake: () => this._loop.wake(),
    });
    this._speech = new PetSpeech({
      dialogue: this.dialogue,
      character: this._character,
      chat: this._chatWindow,
      handling: this._handling,
      loop: this._loop,
    });
    this._hitMask = new PetHitMaskReporter({
      window: win,
      now,
      isDesktop,
      surface: this._surface,
      renderer: this._renderer,
      character: this._character,
      mirrored: () => this._prefs.current.mirror === true,
      metrics: this._metrics,
      interacting: () => this._input.isPressing(),
      extraElements: () => [this._chatWindow.element, doc.getElementById(SHELL_SYNC_ERROR_ID), doc.getElementById(NO_TRAY_ID)],
    });
    this._input = new PetPointerInput({
      window: win,
      now,
      surface: this._surface,
      character: this._character,
      hitAreas: this._hitAreas,
      renderer: this._renderer,
      mirrored: () => this._prefs.current.mirror === true,
      hitMask: this._hitMask,
      gaze: this._gaze,
      drag: this._drag,
    });
    this._settingsSync = new PetSettingsSync({
      prefs: this._prefs,
      emitTo: this._emitTo,
      character: this._character,
      hitAreas: this._hitAreas,
      loop: this._loop,
      surface: this._surface,
      drag: this._drag,
      windowSettings: this._windowSettings,
    });
    this._shellActions = new PetShellActions({
      prefs: this._prefs,
      settings: this._settingsSync,
      windowSettings: this._windowSettings,
      position: this._windowPosition,
      character: this._character,
      speech: this._speech,
      document: doc,
      surface: this._surface,
    });
    this._shellEvents = new PetShellEvents({
      listen: this._listen,
      settings: this._settingsSync,
      actions: this._shellActions,
      sources: [this._gaze, this._unseen],
    });
    this._placement = new PetPlacement({
      window: win,
      surface: this._surface,
      character: this._character,
      renderer: this._renderer,
      chat: this._chatWindow,
      shownStageRect: () => (this._stageScale.capacityReady ? this._stageLayout.shownStageRect() : null),
      bubbleFontSize: components.bubbleFontSize,
      fitBubble: components.fitBubble,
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
      settings: this._settingsSync,
    });
  }

  get model() {
    return this._character.model;
  }

  get interaction() {
    return this._character.interaction;
  }

  get settings() {
    return this._prefs.current;
  }

  getCanvas() {
    return this._surface.canvas;
  }

  // Answers whether WebGL2 is available.
  initialize() {
    if (!this._surface.mount()) {
      this._console.error('[pet] WebGL2 not available');
      return false;
    }
    this._surface.canvas.addEventListener('webglcontextrestored', () => this._loop.reloadAfterContextLoss());
    this._renderer.resizeCanvas();
    this._windowConnected = this._windowConnection.connect();
    if (this._isDesktop) this._connectHitMaskSender();
    CubismFramework.startUp();
    CubismFramework.initialize();
    return true;
  }

  async loadModel(url) {
    this._shellActions.hold();
    // The listeners register while the files load; both are done before anything is wired.
    const syncing = this._wireShellSyncWithNotice();
    const files = this._builder.loadFiles(url, {
      gl: this._surface.gl,
      frameBuffer: this._surface.frameBuffer,
      onModel: (model) => this._character.adoptModel(model),
    });
    await syncing;
    const model = await files.model;
    await files.texts;
    this._adoptCharacter(this._builder.build(model));
    if (this._isDesktop) {
      this._chatCues.start();
      this._chatWindow.start();
    }
    this._input.wire();
    this._loop.start();
    this._console.log('[pet] model + logic layer ready');
    await this._placeFirst();
    this._shellActions.release();
  }

  _adoptCharacter(built) {
    this._character.adopt(built);
    this._handling.adopt(built.interaction);
    this._unseen.adopt(built.idle);
    this._win.petAI = built.petAI;
    this._win.__mood = built.moods;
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
      await this._shellEvents.wire();
      this._doc.getElementById(SHELL_SYNC_ERROR_ID)?.remove();
    } catch (error) {
      this._console.warn('[pet] shell event registration failed', error);
      showStartupNotice(SHELL_SYNC_ERROR_ID, SHELL_SYNC_MESSAGE, error, () => this._shellEvents.wire(), {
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
    this._shellActions.onShellAction(action);
  }

  resetPosition() {
    return this._windowPosition.resetPosition();
  }

  setMirrored(mirrored) {
    this._surface.mirror(mirrored);
  }

  setFpsCap(v) {
    this._loop.setFpsCap(v);
  }

  setPaused(paused) {
    this._loop.setPaused(paused);
  }

  // A frame's work before drawing: the scale animation, the layout, and the character's behaviour.
  _advanceFrame(ts, dt) {
    this._scaleAnimation.stepScale(ts);
    this._stageLayout.layoutStage();
    this._renderer.resizeCanvas();
    this._gaze.followDesktopCursor();
    this._chatCues.tick();
    const character = this._character;
    character.interaction?.tick(dt * 1000);
    character.moods?.tick(dt);
    character.model?.update(dt);
    this._chatAnchor.reportChatLayout();
  }

  // After drawing: what is placed around the character, and the click-through grid.
  _placeAroundFrame() {
    this._placement.placeBubble();
    this._placement.placeLauncher();
    this._hitMask.report();
  }
}
