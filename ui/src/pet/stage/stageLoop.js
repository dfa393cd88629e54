// The pet stage's frame loop: pacing, the per-frame order, drawing, pausing and lost contexts.
import { CubismMatrix44 } from '../../cubism/math.js';
import { RENDER_MARGIN_RATIO } from './geometry.js';

export const DEFAULT_FPS = 30;
export const BATTERY_SAVER_FPS = 15;
export const SCALE_ANIMATION_FPS = 60;
// Animation frames come at the display's rate whatever the cap; between drawn frames the page
// sleeps on a timer that ends this long before the next frame is due, so that the animation frame
// after it is the first display frame at or after the due time.
export const FRAME_WAKE_LEAD_MS = 8;
const GL_RECOVERY_KEY = 'glRecovery';
const GL_RECOVERY_BURST_MS = 120000;
const GL_RECOVERY_MAX_RELOADS = 3;

export const clampFps = (v) => Math.min(60, Math.max(5, v));

// The page address may ask for another cap with ?fps=N.
export function baseFpsCap(search) {
  let asked = NaN;
  try {
    asked = Number(new URLSearchParams(search ?? '').get('fps') ?? NaN);
  } catch {
    // An unreadable address keeps the default.
  }
  return clampFps(asked > 0 ? asked : DEFAULT_FPS);
}

// Next burst count of reloads after a lost context; a stored value that cannot
// be read counts as none.
export function nextRecovery(storedText, epochNow) {
  let last;
  try {
    last = JSON.parse(storedText ?? 'null');
  } catch {
    last = null;
  }
  const n = Number(last?.n) || 0;
  const t = Number(last?.t) || 0;
  return { n: epochNow - t > GL_RECOVERY_BURST_MS ? 1 : n + 1, t: epochNow };
}

export function initLoopState(stage) {
  stage._running = false;
  stage._paused = false;
  stage._frameQueued = false;
  stage._frameTimer = null;
  stage._lastFrameTime = 0;
  stage._baseFpsCap = baseFpsCap(stage._win?.location?.search);
  stage._fpsCap = stage._baseFpsCap;
  stage._dpr = 1;
  stage._readyReported = false;
  stage._firstFrameFence = null;
  stage._firstFrameFenceTried = false;
  stage._glContextLost = false;
  stage._globalMouse = null;
}

export const loopMethods = {
  _readyModel() {
    return this._model?.isReady() ? this._model : null;
  },

  _startLoop() {
    this._running = true;
    this._lastFrameTime = this._now();
    this._scheduleFrame();
    this._doc.addEventListener('visibilitychange', () => {
      const hidden = this._doc.visibilityState === 'hidden';
      this.setPaused(hidden);
      if (!hidden) this._reloadAfterContextLoss();
    });
  },

  _frameInterval() {
    return 1000 / (this._deskScale ? SCALE_ANIMATION_FPS : this._fpsCap);
  },

  _scheduleFrame() {
    if (this._frameQueued) return;
    this._frameQueued = true;
    const wait = this._lastFrameTime + this._frameInterval() - 1 - FRAME_WAKE_LEAD_MS - this._now();
    if (wait <= 0) {
      this._raf((ts) => this._frame(ts));
      return;
    }
    this._frameTimer = this._frameTimers.setTimeout(() => {
      this._frameTimer = null;
      this._raf((ts) => this._frame(ts));
    }, wait);
  },

  // A sleeping loop is woken at once, for a change that must show sooner than the cap allows.
  _wakeFrame() {
    if (this._frameTimer === null) return;
    this._frameTimers.clearTimeout(this._frameTimer);
    this._frameTimer = null;
    this._raf((ts) => this._frame(ts));
  },

  _frame(ts) {
    this._frameQueued = false;
    if (!this._running || this._paused) return;
    const interval = this._frameInterval();
    if (ts - this._lastFrameTime < interval - 1) {
      this._scheduleFrame();
      return;
    }
    this._lastFrameTime += interval;
    // A late frame does not start a burst of catch-up frames.
    if (ts - this._lastFrameTime > 2 * interval) this._lastFrameTime = ts;
    const dt = interval / 1000;
    const ready = this._readyModel() !== null;

    if (this._deskScale) this._stepDesktopScale(ts);
    if (this._deskCapacityReady && ready) this._layoutStage();
    this._resizeCanvas();
    this._lookAtGlobalMouse();
    this._update(dt);
    if (this._metricsSynced && ready) this._reportChatLayout();
    this._render();
    if (!this._readyReported) this._checkFirstFrameShown();
    this._positionBubble();
    this._positionChatLauncher();
    this._hitMask.report();
    this._scheduleFrame();
  },

  // The eyes follow the desktop cursor, in fractions of the canvas (beyond 0..1 outside it).
  _lookAtGlobalMouse() {
    const mouse = this._globalMouse;
    if (!mouse || !this._metricsSynced || !this._idle || !this._canvas) return;
    const rect = this._canvas.getBoundingClientRect();
    const f = this._scaleFactor;
    const w = rect.width * f;
    const h = rect.height * f;
    if (!(w > 0 && h > 0)) return;
    this._idle.updateLookTarget((mouse.x - this._winPhysX - rect.left * f) / w, (mouse.y - this._winPhysY - rect.top * f) / h);
  },

  _update(dt) {
    this._performance?.tick();
    this.interaction?.tick(dt * 1000);
    this._moodEngine?.tick(dt);
    this._model?.update(dt);
  },

  _render() {
    const gl = this._gl;
    if (!gl || this._glContextLost) return;
    const canvas = this._canvas;
    gl.viewport(0, 0, canvas.width, canvas.height);
    gl.clearColor(0, 0, 0, 0);
    gl.enable(gl.DEPTH_TEST);
    gl.depthFunc(gl.LEQUAL);
    gl.clearDepth(1);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    const model = this._readyModel();
    if (!model) return;
    const { scale, originX, originY } = this._modelViewportTransform();
    const matrix = model.getModelMatrix();
    matrix.loadIdentity();
    matrix.scale(scale, -scale);
    matrix.translate(originX, originY);
    const projection = new CubismMatrix44();
    projection.scale(2 / canvas.width, -2 / canvas.height);
    projection.translate(-1, 1);
    model.draw(projection);
  },

  // Backing pixels per model unit and the backing pixel of the model's origin.
  _modelViewportTransform() {
    const canvas = this._canvas;
    const model = this._readyModel();
    const cx = canvas.width / 2;
    const cy = canvas.height / 2;
    const natural = canvas.height / RENDER_MARGIN_RATIO / (model ? model.boundsH : 1);
    if (!this._deskScale || !model) return { scale: natural, originX: cx, originY: cy };
    // During a scale animation the model grows or shrinks about its feet.
    const i = (this._deskScale.shown * this._dpr) / natural;
    const b = model.getStaticBounds();
    const fx = cx + ((b.minX + b.maxX) / 2) * natural;
    const fy = cy - b.minY * natural;
    return { scale: natural * i, originX: fx + (cx - fx) * i, originY: fy + (cy - fy) * i };
  },

  _resizeCanvas() {
    const canvas = this._canvas;
    if (!canvas) return;
    this._dpr = Math.min(this._win.devicePixelRatio || 1, 2);
    const w = Math.max(1, Math.round(canvas.clientWidth * this._dpr));
    const h = Math.max(1, Math.round(canvas.clientHeight * this._dpr));
    if (canvas.width !== w) canvas.width = w;
    if (canvas.height !== h) canvas.height = h;
  },

  setFpsCap(v) {
    this._fpsCap = clampFps(v);
  },

  // The page is marked ready only once the GPU has finished the first frame.
  _checkFirstFrameShown() {
    const gl = this._gl;
    if (!this._firstFrameFenceTried) {
      this._firstFrameFenceTried = true;
      this._firstFrameFence = gl?.fenceSync?.(gl.SYNC_GPU_COMMANDS_COMPLETE, 0) ?? null;
      gl?.flush?.();
      if (this._firstFrameFence) return;
    } else if (this._firstFrameFence && !this._glContextLost) {
      if (gl.getSyncParameter(this._firstFrameFence, gl.SYNC_STATUS) !== gl.SIGNALED) return;
    }
    if (this._firstFrameFence) gl.deleteSync(this._firstFrameFence);
    this._firstFrameFence = null;
    this._readyReported = true;
    this._raf(() => this._doc.body.classList.add('pet-ready'));
  },

  setPaused(paused) {
    const next = Boolean(paused);
    if (next === this._paused) return;
    this._paused = next;
    if (next) {
      if (this._frameTimer !== null) {
        // A hidden page schedules nothing.
        this._frameTimers.clearTimeout(this._frameTimer);
        this._frameTimer = null;
        this._frameQueued = false;
      }
      this._abortPointerInteraction();
      this._bubble?.cancel();
      this._performance?.cancel();
    } else if (this._running) {
      this._lastFrameTime = this._now();
      this._scheduleFrame();
    }
  },

  _onContextLost(event) {
    // Cancelled, so that the browser may give the context back.
    event.preventDefault();
    this._glContextLost = true;
  },

  // Reloads at most three times in a burst of losses less than 120 s apart.
  _reloadAfterContextLoss() {
    if (!this._glContextLost) return;
    try {
      const next = nextRecovery(this._sessionStorage.getItem(GL_RECOVERY_KEY), this._epochNow());
      this._sessionStorage.setItem(GL_RECOVERY_KEY, JSON.stringify(next));
      if (next.n > GL_RECOVERY_MAX_RELOADS) return;
    } catch {
      // Without session storage the burst cannot be counted; reload anyway.
    }
    this._win.location.reload();
  },
};
