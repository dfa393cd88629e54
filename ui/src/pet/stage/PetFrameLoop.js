// The pet page's frame loop: pacing under a frame-rate cap, pausing while hidden, the first
// frame's readiness and the reload after a lost graphics context.
import { clamp } from '../../platform/clamp.js';
import { nextStepMs } from './framePace.js';

const DEFAULT_FPS = 30;
export const BATTERY_SAVER_FPS = 15;
const SCALE_ANIMATION_FPS = 60;
// Frames run on a timer that ends when the next one is due, not in animation frames: those come
// at the display's rate whatever the cap, and each one wakes WebKit's rendering machinery even
// when the frame then draws nothing. A frame that draws is shown at the next display refresh.
// A timer may end this much early.
const FRAME_TOLERANCE_MS = 1;
const GL_RECOVERY_KEY = 'glRecovery';
const GL_RECOVERY_BURST_MS = 120000;
const GL_RECOVERY_MAX_RELOADS = 3;

const clampFps = (v) => clamp(v, 5, 60);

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

/**
 * Runs the frame's steps under the cap in force (60 frames a second while animation, the
 * PetScaleAnimation, says a scale animation runs), as often as her motion needs (framePace.js):
 * steps.advance(ts, dt) moves everything on, steps.render() draws (answers whether it drew anew),
 * steps.change() tells how far that frame had changed from the one on the screen,
 * steps.suddenInMs() how soon something that changes her at once is due, and steps.place() lays
 * the page out around what was drawn. The page is marked ready once the GPU has finished the first
 * frame; onPause() ends what a hidden page must not keep. surface (PetSurface: gl, contextLost)
 * holds the canvas's WebGL context.
 */
export class PetFrameLoop {
  constructor({ window: win, document: doc, now, epochNow, sessionStorage, requestAnimationFrame, timers, surface, animation, steps, onPause }) {
    this._win = win;
    this._doc = doc;
    this._now = now;
    this._epochNow = epochNow;
    this._sessionStorage = sessionStorage;
    this._raf = requestAnimationFrame;
    this._timers = timers;
    this._surface = surface;
    this._animation = animation;
    this._steps = steps;
    this._onPause = onPause;
    this._running = false;
    // Paused while the page is hidden or nobody can see the screen.
    this._paused = false;
    this._hidden = false;
    this._unseen = false;
    this._frameQueued = false;
    this._frameTimer = null;
    this._lastFrameTime = 0;
    this._baseFpsCap = baseFpsCap(win?.location?.search);
    this._fpsCap = this._baseFpsCap;
    // The last step, which paces the next one; roused: the next one comes at the cap.
    this._lastStep = { change: Infinity, sinceDrawnMs: 0, drawn: true, suddenInMs: Infinity };
    this._drawnAt = 0;
    this._roused = false;
    this._readyReported = false;
    this._firstFrameFence = null;
    this._firstFrameFenceTried = false;
  }

  get running() {
    return this._running;
  }

  get paused() {
    return this._paused;
  }

  // The cap the page address asked for, or the default.
  get baseFpsCap() {
    return this._baseFpsCap;
  }

  start() {
    this._running = true;
    this._lastFrameTime = this._now();
    this._scheduleFrame();
    this._doc.addEventListener('visibilitychange', () => {
      const hidden = this._doc.visibilityState === 'hidden';
      this.setPaused(hidden);
      if (!hidden) this.reloadAfterContextLoss();
    });
    // A press may start a reaction: it shows at the cap's pace, not after a calm step's wait.
    this._doc.addEventListener('pointerdown', () => this.wake(), { capture: true, passive: true });
  }

  setFpsCap(v) {
    this._fpsCap = clampFps(v);
  }

  _frameInterval() {
    const capMs = 1000 / (this._animation.scaling ? SCALE_ANIMATION_FPS : this._fpsCap);
    return this._roused ? capMs : nextStepMs({ capMs, ...this._lastStep });
  }

  _scheduleFrame() {
    if (this._frameQueued) return;
    this._frameQueued = true;
    // In whole milliseconds, rounded up, so that the timer never ends before the frame is due.
    const early = this._lastFrameTime + this._frameInterval() - FRAME_TOLERANCE_MS - this._now();
    this._frameTimer = this._timers.setTimeout(() => this._runFrame(), early > 0 ? Math.floor(early) + 1 : 0);
  }

  _runFrame() {
    this._frameTimer = null;
    this._frame(this._now());
  }

  // A change that must show soon: the next step comes at the cap's pace (or at once, when that
  // is already due), whatever the last step's motion.
  wake() {
    this._roused = true;
    if (this._frameTimer === null) return;
    this._timers.clearTimeout(this._frameTimer);
    this._frameTimer = this._timers.setTimeout(() => this._runFrame(), 0);
  }

  _frame(ts) {
    this._frameQueued = false;
    if (!this._running || this._paused) return;
    const interval = this._frameInterval();
    if (ts - this._lastFrameTime < interval - FRAME_TOLERANCE_MS) {
      this._scheduleFrame();
      return;
    }
    this._lastFrameTime += interval;
    // A late frame does not start a burst of catch-up frames.
    if (ts - this._lastFrameTime > 2 * interval) this._lastFrameTime = ts;
    this._steps.advance(ts, interval / 1000);
    const drawn = this._steps.render() === true;
    this._lastStep = { change: this._steps.change(), sinceDrawnMs: ts - this._drawnAt, drawn, suddenInMs: this._steps.suddenInMs() };
    if (drawn) this._drawnAt = ts;
    this._roused = false;
    if (!this._readyReported) this._checkFirstFrameShown();
    this._steps.place();
    this._scheduleFrame();
  }

  // The page is marked ready only once the GPU has finished the first frame.
  _checkFirstFrameShown() {
    const gl = this._surface.gl;
    if (!this._firstFrameFenceTried) {
      this._firstFrameFenceTried = true;
      this._firstFrameFence = gl?.fenceSync?.(gl.SYNC_GPU_COMMANDS_COMPLETE, 0) ?? null;
      gl?.flush?.();
      if (this._firstFrameFence) return;
    } else if (this._firstFrameFence && !this._surface.contextLost) {
      if (gl.getSyncParameter(this._firstFrameFence, gl.SYNC_STATUS) !== gl.SIGNALED) return;
    }
    if (this._firstFrameFence) gl.deleteSync(this._firstFrameFence);
    this._firstFrameFence = null;
    this._readyReported = true;
    this._raf(() => this._doc.body.classList.add('pet-ready'));
  }

  // The page is hidden, or shown again.
  setPaused(paused) {
    this._hidden = Boolean(paused);
    this._applyPause();
  }

  // Nobody can see the screen (its saver runs, it is powered down or the session is locked), or
  // someone can again: the same sleep as a hidden page's.
  setUnseen(unseen) {
    this._unseen = Boolean(unseen);
    this._applyPause();
  }

  _applyPause() {
    const next = this._hidden || this._unseen;
    if (next === this._paused) return;
    this._paused = next;
    if (next) {
      if (this._frameTimer !== null) {
        // A hidden page schedules nothing.
        this._timers.clearTimeout(this._frameTimer);
        this._frameTimer = null;
        this._frameQueued = false;
      }
      this._onPause();
    } else if (this._running) {
      this._lastFrameTime = this._now();
      this._roused = true;
      this._scheduleFrame();
    }
  }

  // Reloads at most three times in a burst of losses less than 120 s apart.
  reloadAfterContextLoss() {
    if (!this._surface.contextLost) return;
    try {
      const next = nextRecovery(this._sessionStorage.getItem(GL_RECOVERY_KEY), this._epochNow());
      this._sessionStorage.setItem(GL_RECOVERY_KEY, JSON.stringify(next));
      if (next.n > GL_RECOVERY_MAX_RELOADS) return;
    } catch {
      // Without session storage the burst cannot be counted; reload anyway.
    }
    this._win.location.reload();
  }
}
