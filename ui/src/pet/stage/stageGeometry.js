// The pet stage's window geometry: the window is as large as the monitor
// allows, the character is laid out inside it at the user's scale with its
// feet at a fixed point, and every bounds or position change of the window
// goes through one serial queue.
import {
  BASE_HEIGHT,
  DESK_SCALE_SETTLE_MS,
  SCALE_EASE_MS,
  WINDOW_MARGIN_RATIO,
  baseSize,
  capacity,
  centredTarget,
  characterBand,
  characterBox,
  cssScale,
  cycledScale,
  firstRunScale,
  footPoint,
  modelFrame,
  roundToDevicePixels,
  scaleFromCss,
  scaleLimitsFrom,
  shiftIntoArea,
  stageRect,
  wholeRect,
  windowSize,
  windowTarget,
} from './geometry.js';

const SCALE_EPSILON = 0.001;
const MAX_SCALE_STEP_MS = 64;
const PAGE_SIZE_FRAMES = 20;
const REDUCED_MOTION = '(prefers-reduced-motion: reduce)';

export function initGeometryState(stage) {
  stage._winPhysX = 0;
  stage._winPhysY = 0;
  stage._scaleFactor = 1;
  stage._metricsSynced = false;
  stage._deskCapacityReady = false;
  stage._deskScale = null;
  stage._deskRestScale = 0;
  stage._windowSettingsRevision = 0;
  stage._windowPositionRevision = 0;
  stage._windowPositionKind = null;
  stage._windowGeometryRevision = 0;
  stage._windowGeometryPending = 0;
  stage._windowSettingsTask = Promise.resolve(true);
  stage._windowMoveTask = null;
  stage._windowResizeRecovery = null;
  stage._windowGeometryError = null;
  stage._windowResizeRemainder = { x: 0, y: 0 };
  stage._chatAnchorRevision = 0;
  stage._chatLayoutWidth = 0;
  // Until a size application has reached the window, the saved position
  // still waits to be restored, whichever application gets there first.
  stage._windowSizeApplied = false;
  stage._stageLayoutKey = '';
}

export function logger(stage) {
  return stage._console ?? globalThis.console;
}

export function nextFrame(stage) {
  return new Promise((resolve) => stage._raf(resolve));
}

export function prefersReducedMotion(win) {
  try {
    return win?.matchMedia?.(REDUCED_MOTION)?.matches === true;
  } catch {
    return false;
  }
}

function requireWindow(stage) {
  if (!stage._appWindow) throw new Error('Pet window unavailable');
  return stage._appWindow;
}

function modelReady(stage) {
  return stage._model?.isReady?.() === true;
}

// A monitor that cannot be read counts as no monitor information.
export async function readMonitor(stage, fallbackToPrimary = true) {
  const win = stage._appWindow;
  if (!win) return null;
  const current = await win.currentMonitor().catch(() => null);
  if (current || !fallbackToPrimary) return current;
  return win.primaryMonitor().catch(() => null);
}

// The stage rectangle in physical pixels for a window of `size` (physical);
// the whole window until the stage is laid out on its own.
export function physicalStageRect(stage, size) {
  if (!stage._deskCapacityReady || !modelReady(stage)) return wholeRect(size.width, size.height);
  return stage._stageRect(stage._prefs.current.scale, size.width, size.height, stage._scaleFactor);
}

function pageSize(stage) {
  return { width: stage._win.innerWidth, height: stage._win.innerHeight };
}

function sendQuietly(stage, cmd, args, onError) {
  Promise.resolve()
    .then(() => stage._invoke(cmd, args))
    .catch((error) => onError?.(error));
}

// After a resize the web view may still report the old page size for a few
// frames; the page stays hidden until it has caught up.
async function settlePageSize(stage) {
  const win = stage._appWindow;
  if (!win) return;
  const [inner, factor] = await Promise.all([win.innerSize(), win.scaleFactor()]);
  const expected = inner.height / factor;
  for (let i = 0; i < PAGE_SIZE_FRAMES && Math.abs(stage._win.innerHeight - expected) > 1; i += 1) {
    await nextFrame(stage);
  }
  await nextFrame(stage);
}

export const geometryMethods = {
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

  _modelFrame() {
    return modelFrame(this._model, this._prefs.current.mirror === true);
  },

  _stageRect(s, width, height, unit) {
    return stageRect(s, width, height, unit, this._modelFrame());
  },

  _scaleLimitsFrom(monitor) {
    return scaleLimitsFrom(monitor, this._modelFrame());
  },

  // The stage rectangle as drawn now (CSS px): at the animation's shown scale
  // while one runs, else at the preference.
  _shownStageRect() {
    const frame = this._modelFrame();
    const page = pageSize(this);
    const s = this._deskScale ? scaleFromCss(this._deskScale.shown, frame) : this._prefs.current.scale;
    return stageRect(s, page.width, page.height, 1, frame);
  },

  _mayAnimateScale() {
    return modelReady(this) && this._metricsSynced && this._canvas?.isConnected === true && !prefersReducedMotion(this._win);
  },

  // The geometry side of applying preferences; the record is already stored.
  _applySettingsGeometry(initial = false) {
    this._windowSettingsRevision += 1;
    const settings = this._prefs.current;
    const win = this._appWindow;
    if (!win) return Promise.resolve(true);
    win.setAlwaysOnTop(settings.alwaysOnTop).catch(() => {});
    if (initial || !this._deskCapacityReady || !this._windowSizeApplied) {
      this._deskScale = null;
      const revision = this._windowSettingsRevision;
      const positionRevision = this._windowPositionRevision;
      const saved =
        !this._windowSizeApplied && Number.isFinite(settings.posX) && Number.isFinite(settings.posY) ? { x: settings.posX, y: settings.posY } : null;
      return this._queueWindowGeometry(
        () =>
          this._withHiddenPage(() => {
            this._deskCapacityReady = true;
            return this._applyDesktopGeometry(settings, revision, positionRevision, saved, false);
          }),
        'Failed to apply pet window settings',
      );
    }
    if (this._mayAnimateScale()) {
      this._setDesktopScaleTarget(settings.scale);
    } else {
      this._deskScale = null;
      this._persistDesktopPos();
      this._syncChatAnchor();
    }
    return Promise.resolve(true);
  },

  // Resolves true when the task ran through, false when it failed (the
  // failure is stored and logged).
  _queueWindowGeometry(task, message) {
    this._windowGeometryPending += 1;
    this._windowGeometryRevision += 1;
    const run = async () => {
      try {
        const recovery = this._windowResizeRecovery;
        if (recovery) await recovery(true);
        await task();
        return true;
      } catch (error) {
        this._windowGeometryError = error;
        logger(this).warn(message, error);
        return false;
      } finally {
        this._windowGeometryPending -= 1;
      }
    };
    const next = this._windowSettingsTask.then(run);
    this._windowSettingsTask = next;
    return next;
  },

  async _withHiddenPage(task) {
    const body = this._doc?.body;
    if (body) body.style.visibility = 'hidden';
    try {
      await nextFrame(this);
      return await task();
    } finally {
      await settlePageSize(this).catch(() => {});
      if (body) body.style.visibility = '';
    }
  },

  async _applyDesktopGeometry(settings, settingsRevision, positionRevision, saved = null, force = false) {
    const win = requireWindow(this);
    const superseded = () => !force && settingsRevision !== this._windowSettingsRevision;
    if (superseded()) return;
    const frame = this._modelFrame();
    const monitor = await readMonitor(this);
    if (superseded()) return;
    const maxS = scaleLimitsFrom(monitor, frame)?.maxS ?? settings.scale;
    const [outer, inner] = await Promise.all([win.outerPosition(), win.innerSize()]);
    if (superseded()) return;
    const foot = footPoint(inner.width, inner.height, frame);
    const rest = this._windowResizeRemainder;
    const feet = { x: outer.x + foot.x + rest.x, y: outer.y + foot.y + rest.y };
    const factor = await win.scaleFactor();
    const size = windowSize(maxS, factor, frame);
    const target = windowTarget({ saved, feet, box: size, scale: settings.scale, scaleFactor: factor, frame });

    // Aligns the window to the feet (or the saved point) at whatever size it
    // really got; stays pending until it has run through.
    const recovery = async (quiet) => {
      const [real, realFactor] = await Promise.all([win.innerSize(), win.scaleFactor()]);
      const realFrame = this._modelFrame();
      const aligned = windowTarget({ saved, feet, box: real, scale: settings.scale, scaleFactor: realFactor, frame: realFrame });
      const now = await win.outerPosition();
      if (now.x !== aligned.x || now.y !== aligned.y) await this._setWindowPositionVerified(aligned);
      const realFoot = footPoint(real.width, real.height, realFrame);
      this._windowResizeRemainder = saved ? { x: 0, y: 0 } : { x: feet.x - aligned.x - realFoot.x, y: feet.y - aligned.y - realFoot.y };
      this._rebaseWindowPosition(aligned, outer, positionRevision);
      this._scaleFactor = realFactor;
      this._metricsSynced = true;
      this._windowGeometryError = null;
      if (this._windowResizeRecovery === recovery) this._windowResizeRecovery = null;
      if (quiet) return;
      const latest = positionRevision === this._windowPositionRevision;
      if (latest && !this._dragging && settingsRevision === this._windowSettingsRevision) this._persistDesktopPos(real);
      this._syncChatAnchor({ width: real.width / realFactor, height: real.height / realFactor });
    };
    this._windowResizeRecovery = recovery;
    try {
      await this._invoke('set_pet_bounds', { x: target.x, y: target.y, w: size.width, h: size.height });
    } catch (error) {
      this._windowSizeApplied = true;
      await recovery(false).catch(() => {});
      throw error;
    }
    this._windowSizeApplied = true;
    await recovery(false);
  },

  async _setWindowPositionVerified(p) {
    const win = requireWindow(this);
    try {
      await win.setPosition(p.x, p.y);
    } catch (error) {
      let back;
      try {
        back = await win.outerPosition();
      } catch {
        throw error;
      }
      if (back.x !== Math.round(p.x) || back.y !== Math.round(p.y)) throw error;
      logger(this).warn('Pet position IPC failed after native position was applied', error);
    }
    this._windowGeometryError = null;
  },

  // A drag that moved on while a queued change ran continues from where the
  // window really is.
  _rebaseWindowPosition(next, old, revision) {
    if (revision === this._windowPositionRevision) {
      this._winPhysX = next.x;
      this._winPhysY = next.y;
    } else if (this._windowPositionKind === 'move') {
      this._winPhysX += next.x - old.x;
      this._winPhysY += next.y - old.y;
    }
  },

  _setDesktopScaleTarget(s) {
    const frame = this._modelFrame();
    const cap = capacity(this._win.innerHeight, frame);
    const target = Math.min(cssScale(s, frame), cap);
    const now = this._now();
    if (!this._deskScale) {
      const start = Math.min(cssScale(this._deskRestScale || s, frame), cap);
      if (Math.abs(start / target - 1) < SCALE_EPSILON) {
        this._persistDesktopPos();
        return;
      }
      this._deskScale = { shown: start, target, last: now, input: now };
      this._loop.wake();
    }
    this._deskScale.target = target;
    this._deskScale.input = now;
  },

  _stepDesktopScale(t) {
    const anim = this._deskScale;
    if (!anim) return;
    const dt = Math.min(MAX_SCALE_STEP_MS, Math.max(0, t - anim.last));
    anim.last = t;
    const before = anim.shown;
    anim.shown += (anim.target - anim.shown) * (1 - Math.exp(-dt / SCALE_EASE_MS));
    if (Math.abs(anim.shown / anim.target - 1) < SCALE_EPSILON) anim.shown = anim.target;
    if (anim.shown !== before) this._syncChatAnchor();
    if (anim.shown === anim.target && t - anim.input >= DESK_SCALE_SETTLE_MS) {
      this._deskScale = null;
      this._persistDesktopPos();
      this._syncChatAnchor();
    }
  },

  _layoutStage() {
    const el = this._stageEl;
    if (!el || !this._deskCapacityReady || !modelReady(this)) return;
    const page = pageSize(this);
    let rect;
    if (this._deskScale) {
      rect = wholeRect(page.width, page.height);
    } else {
      this._deskRestScale = Math.min(this._prefs.current.scale, page.height / BASE_HEIGHT);
      rect = this._stageRect(this._deskRestScale, page.width, page.height, 1);
    }
    const dpr = this._win.devicePixelRatio || 1;
    const [left, top, width, height] = [rect.left, rect.top, rect.width, rect.height].map((v) => roundToDevicePixels(v, dpr));
    const key = `${left}:${top}:${width}:${height}`;
    if (key === this._stageLayoutKey) return;
    this._stageLayoutKey = key;
    Object.assign(el.style, { inset: 'auto', left: `${left}px`, top: `${top}px`, width: `${width}px`, height: `${height}px` });
  },

  // size: the window's physical size, when known better than the page's.
  _persistDesktopPos(size) {
    if (this._dragging || this._windowResizeRecovery || this._windowGeometryError) return;
    const factor = this._scaleFactor;
    const box = size ?? {
      width: Math.round(this._win.innerWidth * factor),
      height: Math.round(this._win.innerHeight * factor),
    };
    const rect = physicalStageRect(this, box);
    this._prefs.moveTo(this._winPhysX + Math.round(rect.left), this._winPhysY + Math.round(rect.top));
  },

  async _syncWindowMetrics() {
    const win = this._appWindow;
    if (!win || this._windowGeometryPending > 0 || this._windowResizeRecovery) return;
    const token = this._snapAnimToken;
    const revision = this._windowGeometryRevision;
    try {
      const [pos, factor] = await Promise.all([win.outerPosition(), win.scaleFactor()]);
      if (revision !== this._windowGeometryRevision) return;
      this._scaleFactor = factor;
      this._metricsSynced = true;
      if (token !== this._snapAnimToken || this._dragging || this._windowMoveTask || this._snapAnimation) return;
      this._winPhysX = pos.x;
      this._winPhysY = pos.y;
      this._syncChatAnchor();
    } catch (error) {
      logger(this).warn('Failed to read pet window metrics', error);
    }
  },

  // cssSize: the window's CSS size when the page has not caught up with it.
  _syncChatAnchor(cssSize) {
    if (!this._metricsSynced) return;
    const { width: W, height: H } = cssSize ?? pageSize(this);
    if (!(W > 0) || !(H > 0)) return;
    let rect;
    if (this._deskCapacityReady && modelReady(this)) {
      rect = cssSize ? this._stageRect(this._prefs.current.scale, W, H, 1) : this._shownStageRect();
    } else if (cssSize) {
      rect = wholeRect(W, H);
    } else {
      if (!this._canvas) return;
      const box = this._canvas.getBoundingClientRect();
      rect = { left: box.left, top: box.top, width: box.width, height: box.height };
    }
    rect = characterBand(rect, this._modelFrame());
    const revision = Math.max(this._chatAnchorRevision + 1, Math.round(this._epochNow() * 1000));
    this._chatAnchorRevision = revision;
    sendQuietly(this, 'sync_chat_anchor', { x: rect.left / W, y: rect.top / H, w: rect.width / W, h: rect.height / H, revision }, (error) =>
      logger(this).warn('Failed to synchronize local chat anchor', error),
    );
  },

  _reportChatLayout() {
    if (!this._metricsSynced || !modelReady(this)) return;
    const width = this._deskCapacityReady ? this._shownStageRect().width : (this._stageEl?.getBoundingClientRect().width ?? 0);
    if (!(width > 0)) return;
    const w = Math.round(width * WINDOW_MARGIN_RATIO);
    if (w === this._chatLayoutWidth) return;
    this._chatLayoutWidth = w;
    sendQuietly(this, 'set_chat_layout', { width: w });
  },

  resetPosition() {
    this._stopSnapping();
    this._windowPositionRevision += 1;
    this._windowPositionKind = 'reset';
    const revision = this._windowPositionRevision;
    const latest = () => revision === this._windowPositionRevision;
    return this._queueWindowGeometry(async () => {
      const win = requireWindow(this);
      const monitor = await readMonitor(this);
      if (!monitor || !latest()) return;
      const [size, pos] = await Promise.all([win.outerSize(), win.outerPosition()]);
      if (!latest()) return;
      const target = centredTarget(monitor.workArea, physicalStageRect(this, size));
      await this._setWindowPositionVerified(target);
      this._windowResizeRemainder = { x: 0, y: 0 };
      this._rebaseWindowPosition(target, pos, revision);
      if (latest()) this._persistDesktopPos();
      this._syncChatAnchor();
    }, 'Failed to reset pet position');
  },

  // After a drag: a monitor of another size gets a window of its own capacity.
  _refreshDesktopCapacity() {
    if (!this._deskCapacityReady || this._deskScale || !modelReady(this)) return Promise.resolve(true);
    return this._queueWindowGeometry(async () => {
      const win = requireWindow(this);
      const frame = this._modelFrame();
      const maxS = scaleLimitsFrom(await readMonitor(this), frame)?.maxS ?? this._prefs.current.scale;
      const [inner, factor] = await Promise.all([win.innerSize(), win.scaleFactor()]);
      if (Math.abs(inner.height - baseSize(frame).height * maxS * factor) <= 2) return;
      await this._withHiddenPage(() => this._applyDesktopGeometry(this._prefs.current, this._windowSettingsRevision, this._windowPositionRevision, null, true));
    }, 'Failed to refresh pet window capacity');
  },

  // The next size step; the whole character stays on the work area at it.
  async _cycleSize() {
    const limits = this._scaleLimitsFrom(await readMonitor(this));
    const scale = cycledScale(this._prefs.current.scale, limits);
    this.applySettings({ ...this._prefs.current, scale }, false);
    this._broadcastSettings?.();
    return this._keepCharacterOnWorkArea();
  },

  // Moves the window so that the character at the preferred scale stands inside the work area:
  // a larger size grows from the feet and may reach past an edge.
  _keepCharacterOnWorkArea() {
    if (!this._deskCapacityReady || !modelReady(this)) return Promise.resolve(true);
    this._windowPositionRevision += 1;
    this._windowPositionKind = 'reset';
    const revision = this._windowPositionRevision;
    const latest = () => revision === this._windowPositionRevision;
    return this._queueWindowGeometry(async () => {
      const win = requireWindow(this);
      const monitor = await readMonitor(this);
      if (!monitor || !latest()) return;
      const [size, pos] = await Promise.all([win.innerSize(), win.outerPosition()]);
      if (!latest()) return;
      const box = characterBox(physicalStageRect(this, size), this._modelFrame());
      const shift = shiftIntoArea({ ...box, left: pos.x + box.left, top: pos.y + box.top }, monitor.workArea);
      if (shift.x === 0 && shift.y === 0) return;
      const target = { x: pos.x + shift.x, y: pos.y + shift.y };
      await this._setWindowPositionVerified(target);
      this._rebaseWindowPosition(target, pos, revision);
      if (latest()) this._persistDesktopPos();
      this._syncChatAnchor();
    }, 'Failed to keep the pet on the work area');
  },

  async _defaultScale() {
    return firstRunScale(await readMonitor(this));
  },
};
