// Preparing the stage: the WebGL canvas, the window, the model and the behaviour parts around it.
import { CubismFramework } from '../../cubism/framework.js';
import { SHELL_SYNC_ERROR_ID, showStartupNotice } from './notices.js';

export const SHADER_PATH = '/shaders/';
export const SHELL_SYNC_MESSAGE = '设置/托盘同步暂不可用，桌宠本地互动仍可使用。';

// The character's texture also ships at half its size, on the same atlas layout. Until the
// character is drawn taller than this many device pixels the two give the same pixels (mipmapping
// samples the larger one at half size anyway), and the smaller decodes, uploads and stays in
// memory at a quarter of the cost.
export const SMALL_TEXTURE_MAX_DRAWN_PX = 1100;
const SMALL_TEXTURES = Object.freeze({ 'nuvel.2048/texture_00.png': '16.1024/texture_00.png' });

// The tallest the character can be drawn is the screen's available height.
export function textureFileFor(file, screenHeightPx) {
  const small = SMALL_TEXTURES[file];
  return small && screenHeightPx > 0 && screenHeightPx <= SMALL_TEXTURE_MAX_DRAWN_PX ? small : file;
}

const GL_ATTRIBUTES = Object.freeze({ alpha: true, premultipliedAlpha: true, antialias: true, preserveDrawingBuffer: true });

async function fetchBytes(fetchFn, url) {
  const response = await fetchFn(url);
  if (!response.ok) throw new Error(`failed to load ${url}: HTTP ${response.status}`);
  return response.arrayBuffer();
}

export const startupMethods = {
  // Answers whether WebGL2 is available.
  initialize() {
    const doc = this._doc;
    this._stageEl = doc.getElementById('stage');
    const canvas = doc.createElement('canvas');
    this._stageEl.append(canvas);
    this._canvas = canvas;
    // The drawing buffer is kept for the pixel read-backs of the hit tests.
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
    this._windowConnection = this._connectWindow();
    if (this._isDesktop) this._connectHitMaskSender();
    CubismFramework.startUp();
    CubismFramework.initialize();
    return true;
  },

  // Without a window the stage still draws: no geometry, no snapping, no anchor.
  _connectWindow() {
    return Promise.resolve()
      .then(() => this._loadCurrentWindow())
      .then((win) => {
        this._appWindow = win;
        this._syncWindowMetrics();
        Promise.resolve(
          win.onMoved(() => {
            if (!this._dragging && !this._windowMoveTask) this._syncWindowMetrics();
          }),
        ).catch(() => {});
        Promise.resolve(
          win.onScaleChanged((payload) => {
            if (Number.isFinite(payload?.scaleFactor) && payload.scaleFactor > 0) this._scaleFactor = payload.scaleFactor;
            this._syncWindowMetrics();
          }),
        ).catch(() => {});
      })
      .catch(() => {});
  },

  _connectHitMaskSender() {
    Promise.resolve()
      .then(() => this._loadCommands())
      .then((invoke) => {
        this._hitMask.connect((mask) => {
          Promise.resolve()
            .then(() => invoke('update_hit_mask', mask))
            .catch(() => {});
        });
      })
      .catch(() => {});
  },

  async _wireSettingsSyncWithNotice() {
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
  },

  _tallestDrawnPx() {
    const dpr = Math.min(this._win.devicePixelRatio || 1, 2);
    return (Number(this._win.screen?.availHeight) || 0) * dpr;
  },

  async loadModel(url) {
    this._settingsSync.holdActions();
    // The listeners register while the files load; both are done before anything is wired.
    const syncing = this._wireSettingsSyncWithNotice();
    const C = this._components;
    const model = new C.PetModel({ fetch: this._fetch, random: this._random });
    const loaded = fetchBytes(this._fetch, url).then((bytes) => {
      this._model = model;
      return model.loadFromSetting(bytes, bytes.byteLength, url.slice(0, url.lastIndexOf('/') + 1), {
        gl: this._gl,
        frameBuffer: this._frameBuffer,
        shaderPath: SHADER_PATH,
        textureFile: (file) => textureFileFor(file, this._tallestDrawnPx()),
      });
    });
    const texts = Promise.all([this.dialogue.loadAll(), this._hitAreas.load()]);
    // Both are awaited below; a failure while the other is awaited is not unhandled.
    loaded.catch(() => {});
    texts.catch(() => {});
    await syncing;
    await loaded;
    await texts;

    const timers = { setTimeout: this._setTimeout, clearTimeout: this._clearTimeout };
    const ready = () => (this._model?.isReady() ? this._model : null);
    this._bubble = new C.DialogueBubble({ document: this._doc, window: this._win, now: this._now, random: this._random, ...timers });
    this._coordination = new C.SpeechCoordinator(() => this._speech.state(), { now: this._now });

    const manager = new C.InteractionManager({
      hitAreas: this._hitAreas,
      getTarget: ready,
      dialogue: this.dialogue,
      pettingHost: {
        isDialogueActive: () => this._bubble.isActive,
        playPettingDialogue: (line) => this._speech.speak(line, 'interaction'),
      },
      playCharacterAction: (name) => model.playAction(name),
      now: this._now,
      random: this._random,
      epochNow: this._epochNow,
    });
    manager.playClickDialogue = (tag) => this._speech.playInteraction(tag);
    manager.isDialogueActive = () => this._bubble.isActive;
    this.interaction = manager;

    const idle = new C.IdleBehaviour(ready, { random: this._random, ...timers });
    idle.canIdle = () => this._coordination.canIdle();
    idle.onRandomSpeech = () => this._speech.playRandom('ambient');
    idle.setActionMeta(model.actionManifest);
    idle.start();
    this._idle = idle;

    const moods = new C.MoodEngine(model);
    moods.onMoodChanged((current) => {
      this._idle.setMood(current.name);
      this._settingsSync.broadcastMood(current.name);
    });
    this._moodEngine = moods;

    this._petAI = new C.PetAI(
      {
        getModel: ready,
        getMoodEngine: () => this._moodEngine,
        playAction: (name) => {
          const played = ready()?.playAction(name) === true;
          if (played) this._idle.notifyManualAction();
          return played;
        },
      },
      { ...timers, eventTarget: this._win },
    );
    this._win.petAI = this._petAI;
    this._win.__mood = moods;

    if (this._isDesktop) this._chat.start();
    this._input.wire();
    this._loop.start();
    this._console.log('[pet] model + logic layer ready');

    // The first placement needs the window; its loading never fails.
    await this._windowConnection;
    let record = this._prefs.current;
    if (!this._prefs.hasStored()) {
      const scale = await this._defaultScale();
      if (scale != null) record = { ...record, scale };
    }
    this.applySettings(record, true);
    this._settingsSync.releaseActions();
  },
};
