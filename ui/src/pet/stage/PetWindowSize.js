// The pet window's geometry: the window is no larger than the character's stage at the user's
// scale and the speech bubble's room above her head (a compositor that keeps windows on the
// screen then never holds her back from an edge), the window changes size about her feet, and
// every bounds or position change of the window goes through one serial queue.
import { COMMANDS } from '../../platform/bridgeNames.js';
import { prefersReducedMotion } from '../../platform/reducedMotion.js';
import {
  DESK_SCALE_SETTLE_MS,
  SCALE_EASE_MS,
  WINDOW_MARGIN_RATIO,
  centredTarget,
  characterBand,
  characterBox,
  cssScale,
  cycledScale,
  firstRunScale,
  modelFrame,
  rectFeet,
  roundToDevicePixels,
  scaleFromCss,
  scaleLimitsFrom,
  shiftIntoArea,
  stageOnFeet,
  stageRect,
  wholeRect,
  windowBox,
  windowSize,
  windowTarget,
} from './geometry.js';

const SCALE_EPSILON = 0.001;
const MAX_SCALE_STEP_MS = 64;
const PAGE_SIZE_FRAMES = 20;
// Frames after the page took its new size before the window shows its frames again: one to draw
// the new layout, one for WebKit to hand it over.
const SHOWN_AFTER_FRAMES = 2;
const SIZE_TOLERANCE_PX = 2;

function logger(geo) {
  return geo._console ?? globalThis.console;
}

function nextFrame(geo) {
  return new Promise((resolve) => geo._raf(resolve));
}

function requireWindow(geo) {
  if (!geo._appWindow) throw new Error('Pet window unavailable');
  return geo._appWindow;
}

function modelReady(geo) {
  return geo._model()?.isReady?.() === true;
}

// A monitor that cannot be read counts as no monitor information.
async function readMonitor(geo, fallbackToPrimary = true) {
  const win = geo._appWindow;
  if (!win) return null;
  const current = await win.currentMonitor().catch(() => null);
  if (current || !fallbackToPrimary) return current;
  return win.primaryMonitor().catch(() => null);
}

// The stage rectangle in physical pixels for a window of `size` (physical): the stage at the
// preferred scale, on the feet of the stage the window was made for; the whole window until the
// stage is laid out on its own.
function physicalStageRect(geo, size) {
  if (!geo._deskCapacityReady || !modelReady(geo)) return wholeRect(size.width, size.height);
  const frame = geo.modelFrame();
  const factor = geo._metrics.scaleFactor;
  const made = stageRect(geo._windowScale, size.width, size.height, factor, frame);
  return stageOnFeet(geo.fittedScale(), made, factor, frame);
}

function pageSize(geo) {
  return { width: geo._win.innerWidth, height: geo._win.innerHeight };
}

function sendQuietly(geo, cmd, args, onError) {
  Promise.resolve()
    .then(() => geo._invoke(cmd, args))
    .catch((error) => onError?.(error));
}

// After a resize the web view may still report the old page size for a few frames; from then
// on the stage is laid out for the window's new size, whatever size the page has by then.
async function settlePageSize(geo) {
  const win = geo._appWindow;
  if (!win) return;
  const [inner, factor] = await Promise.all([win.innerSize(), win.scaleFactor()]);
  const expected = inner.height / factor;
  for (let i = 0; i < PAGE_SIZE_FRAMES && Math.abs(geo._win.innerHeight - expected) > 1; i += 1) {
    await nextFrame(geo);
  }
  geo._adoptPendingLayout(true);
  await nextFrame(geo);
}

// A window that cannot hold its frame shows its page's frames as they come.
function holdFrame(geo) {
  return Promise.resolve()
    .then(() => geo._appWindow?.holdFrame?.())
    .catch(() => {});
}

function releaseFrame(geo) {
  return Promise.resolve()
    .then(() => geo._appWindow?.releaseFrame?.())
    .catch(() => {});
}

/**
 * Collaborators: the page's window and document, the clock (now, epochNow), requestAnimationFrame,
 * console, invoke(cmd, args) the native commands, currentWindow() the pet window's handle (loaded
 * once), prefs the preference store, queue the window's serial queue (PetWindowQueue), metrics
 * where the window is (PetWindowMetrics), handling what the user is doing with her (PetHandling),
 * model(), canvas() and stageElement() (null until built), wake() the frame loop,
 * applyRecord(record) the stage's whole settings application, broadcastSettings(),
 * bubbleRoom(s) the room (CSS px, {width, height}) the speech bubble needs above the head at
 * scale s.
 */
export class PetWindowGeometry {
  constructor({
    window: win,
    document: doc,
    now,
    epochNow,
    requestAnimationFrame,
    console: log,
    invoke,
    currentWindow,
    prefs,
    queue,
    metrics,
    handling,
    model,
    canvas,
    stageElement,
    wake,
    applyRecord,
    broadcastSettings,
    bubbleRoom = () => ({ width: 0, height: 0 }),
  }) {
    this._win = win;
    this._doc = doc;
    this._now = now;
    this._epochNow = epochNow;
    this._raf = requestAnimationFrame;
    this._console = log;
    this._invoke = invoke;
    this._loadCurrentWindow = currentWindow;
    this._prefs = prefs;
    this._model = model;
    this._canvas = canvas;
    this._stageEl = stageElement;
    this._wake = wake;
    this._queue = queue;
    this._metrics = metrics;
    this._handling = handling;
    this._applyRecord = applyRecord;
    this._broadcastSettings = broadcastSettings;
    this._bubbleRoom = bubbleRoom;
    this._appWindow = null;
    this._deskCapacityReady = false;
    this._deskScale = null;
    // The scale the window was last asked to fit, the one the page lays the stage out at, and
    // the window the page waits to take (its CSS size) before it lays out at that scale.
    this._windowScale = 0;
    this._layoutScale = 0;
    this._pendingLayout = null;
    // The largest scale the monitor's work area holds, as last read.
    this._maxScale = null;
    this._windowSettingsRevision = 0;
    this._windowPositionRevision = 0;
    this._windowPositionKind = null;
    this._windowMoveTask = null;
    this._windowResizeRemainder = { x: 0, y: 0 };
    this._chatAnchorRevision = 0;
    this._chatLayoutWidth = 0;
    // Until a size application has reached the window, the saved position
    // still waits to be restored, whichever application gets there first.
    this._windowSizeApplied = false;
    this._stageLayoutKey = '';
  }

  // The pet window's handle, null until connected (or without one).
  get appWindow() {
    return this._appWindow;
  }

  // Whether the window has its full size and the stage is laid out inside it.
  get capacityReady() {
    return this._deskCapacityReady;
  }

  // The scale animation's shown CSS scale while one runs, else null.
  get shownScale() {
    return this._deskScale?.shown ?? null;
  }

  get scaling() {
    return this._deskScale !== null;
  }

  // The move queued last, while it has not run through.
  get pendingMove() {
    return this._windowMoveTask;
  }

  readMonitor(fallbackToPrimary = true) {
    return readMonitor(this, fallbackToPrimary);
  }

  physicalStageRect(size) {
    return physicalStageRect(this, size);
  }

  nextFrame() {
    return nextFrame(this);
  }

  moveBy(dx, dy) {
    const metrics = this._metrics;
    if (!metrics.synced) return;
    metrics.shift(dx * metrics.scaleFactor, dy * metrics.scaleFactor);
    this.submitPosition().then((ok) => {
      if (!ok) this.syncMetrics();
    });
  }

  // Queues a move to the known position; of a burst of moves only the newest
  // reaches the window.
  submitPosition() {
    this._windowPositionRevision += 1;
    this._windowPositionKind = 'move';
    const revision = this._windowPositionRevision;
    const task = this._queue.queue(async () => {
      if (revision !== this._windowPositionRevision) return;
      const { x, y } = this._metrics.position;
      await this.setPositionVerified({ x: Math.round(x), y: Math.round(y) });
      this._windowResizeRemainder = { x: 0, y: 0 };
    }, 'Failed to move pet window');
    this._windowMoveTask = task;
    task.then(() => {
      if (this._windowMoveTask === task) this._windowMoveTask = null;
    });
    return task;
  }

  // The sub-pixel rest of the feet's position that the window could not take.
  get resizeRemainder() {
    return { ...this._windowResizeRemainder };
  }

  // Without a window the stage still draws: no geometry, no snapping, no anchor.
  connect() {
    return Promise.resolve()
      .then(() => this._loadCurrentWindow())
      .then((win) => {
        this.attach(win);
        this.syncMetrics();
      })
      .catch(() => {});
  }

  // Takes the window's handle and follows its moves, scale changes and work-area changes; a
  // handle that cannot report them is still used for the geometry.
  attach(win) {
    this._appWindow = win;
    Promise.resolve()
      .then(() =>
        win.onMoved(() => {
          if (!this._handling.dragging && !this._windowMoveTask) this.syncMetrics();
        }),
      )
      .catch(() => {});
    Promise.resolve()
      .then(() =>
        win.onScaleChanged((payload) => {
          if (Number.isFinite(payload?.scaleFactor) && payload.scaleFactor > 0) this._metrics.setScaleFactor(payload.scaleFactor);
          this.syncMetrics();
          this.refitWindow();
        }),
      )
      .catch(() => {});
    Promise.resolve()
      .then(() => win.onWorkAreaChanged?.(() => this.settleOnWorkArea()))
      .catch(() => {});
  }

  modelFrame() {
    return modelFrame(this._model(), this._prefs.current.mirror === true);
  }

  stageRect(s, width, height, unit) {
    return stageRect(s, width, height, unit, this.modelFrame());
  }

  scaleLimitsFrom(monitor) {
    return scaleLimitsFrom(monitor, this.modelFrame());
  }

  // The preferred scale as far as the monitor's work area holds it.
  fittedScale(scale = this._prefs.current.scale) {
    return this._maxScale == null ? scale : Math.min(scale, this._maxScale);
  }

  // The stage as the page lays it out now (CSS px): at the scale its window was made for.
  _laidOutRect() {
    const page = pageSize(this);
    return stageRect(this._layoutScale || this.fittedScale(), page.width, page.height, 1, this.modelFrame());
  }

  // The stage rectangle as drawn now (CSS px): at the animation's shown scale while one runs, else
  // at the preference, standing on the laid-out stage's feet.
  shownStageRect() {
    const frame = this.modelFrame();
    const s = this._deskScale ? scaleFromCss(this._deskScale.shown, frame) : this.fittedScale();
    return stageOnFeet(s, this._laidOutRect(), 1, frame);
  }

  _mayAnimateScale() {
    return modelReady(this) && this._metrics.synced && this._canvas()?.isConnected === true && !prefersReducedMotion(this._win);
  }

  // The geometry side of applying preferences; the record is already stored.
  applySettings(initial = false) {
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
      const applied = this._queue.queue(
        () =>
          this.withHiddenPage(() => {
            this._deskCapacityReady = true;
            return this._applyDesktopGeometry(settings, revision, positionRevision, saved, false);
          }),
        'Failed to apply pet window settings',
      );
      if (!saved) return applied;
      // A position saved on a monitor that is gone, or on a larger screen, comes back onto one.
      return applied.then((ok) => this._keepCharacterOnWorkArea().then((kept) => ok && kept));
    }
    if (this._mayAnimateScale()) {
      this._setScaleTarget(this.fittedScale(settings.scale));
    } else {
      this._deskScale = null;
      this._resizeForScale(this.fittedScale(settings.scale));
      this.persistPosition();
      this.syncChatAnchor();
    }
    return Promise.resolve(true);
  }

  async withHiddenPage(task) {
    const body = this._doc?.body;
    if (body) body.style.visibility = 'hidden';
    try {
      await nextFrame(this);
      return await task();
    } finally {
      await settlePageSize(this).catch(() => {});
      if (body) body.style.visibility = '';
    }
  }

  // While the window takes a new size the screen keeps its present picture, until the page has
  // laid the stage out for the new size and drawn it.
  async _withHeldFrame(task) {
    await holdFrame(this);
    try {
      return await task();
    } finally {
      await settlePageSize(this).catch(() => {});
      for (let i = 0; i < SHOWN_AFTER_FRAMES; i += 1) await nextFrame(this);
      await releaseFrame(this);
    }
  }

  // Sizes the window for the stage at scale s (the preference, or a running animation's larger
  // end), its feet where they are or its stage on a saved point.
  async _applyDesktopGeometry(settings, settingsRevision, positionRevision, saved = null, force = false, scale = null) {
    const win = requireWindow(this);
    const superseded = () => !force && settingsRevision !== this._windowSettingsRevision;
    if (superseded()) return;
    const frame = this.modelFrame();
    const monitor = await readMonitor(this);
    if (superseded()) return;
    this._maxScale = scaleLimitsFrom(monitor, frame)?.maxS ?? this._maxScale;
    const s = scale ?? this.fittedScale(settings.scale);
    const [outer, inner] = await Promise.all([win.outerPosition(), win.innerSize()]);
    if (superseded()) return;
    const factor = await win.scaleFactor();
    // Until the window first has its size the stage fills it.
    const before = this._windowScale ? stageRect(this._windowScale, inner.width, inner.height, factor, frame) : wholeRect(inner.width, inner.height);
    const foot = rectFeet(before, frame);
    const rest = this._windowResizeRemainder;
    const feet = { x: outer.x + foot.x + rest.x, y: outer.y + foot.y + rest.y };
    const box = windowBox(s, frame, this._bubbleRoom(s));
    const size = windowSize(box, factor);
    const target = windowTarget({ saved, feet, box: size, scale: s, scaleFactor: factor, frame });
    this._windowScale = s;
    this._pendingLayout = { scale: s, width: size.width / factor, height: size.height / factor };

    // Aligns the window to the feet (or the saved point) at whatever size it really got; stays
    // pending until it has run through.
    const recovery = async (quiet) => {
      const [real, realFactor] = await Promise.all([win.innerSize(), win.scaleFactor()]);
      const realFrame = this.modelFrame();
      const aligned = windowTarget({ saved, feet, box: real, scale: s, scaleFactor: realFactor, frame: realFrame });
      const now = await win.outerPosition();
      if (now.x !== aligned.x || now.y !== aligned.y) await this.setPositionVerified(aligned);
      const realFeet = rectFeet(stageRect(s, real.width, real.height, realFactor, realFrame), realFrame);
      this._windowResizeRemainder = saved ? { x: 0, y: 0 } : { x: feet.x - aligned.x - realFeet.x, y: feet.y - aligned.y - realFeet.y };
      this.rebasePosition(aligned, outer, positionRevision);
      this._metrics.read(realFactor);
      this._queue.clearError();
      this._queue.clearRecovery(recovery);
      if (quiet) return;
      const latest = positionRevision === this._windowPositionRevision;
      // A running animation saves the position when it ends.
      if (latest && !this._handling.dragging && !this._deskScale && settingsRevision === this._windowSettingsRevision) this.persistPosition(real);
      this.syncChatAnchor({ width: real.width / realFactor, height: real.height / realFactor });
    };
    this._queue.setRecovery(recovery);
    try {
      await this._invoke(COMMANDS.SET_PET_BOUNDS, { x: target.x, y: target.y, w: size.width, h: size.height });
    } catch (error) {
      this._windowSizeApplied = true;
      await recovery(false).catch(() => {});
      throw error;
    }
    this._windowSizeApplied = true;
    await recovery(false);
  }

  // Queues a new size of the window for the stage at scale s, with the screen's picture held
  // while it changes; nothing when the window is already that size.
  _resizeForScale(s, message = 'Failed to apply pet window settings') {
    if (!this._deskCapacityReady || Math.abs(s / (this._windowScale || s) - 1) < SCALE_EPSILON) return Promise.resolve(true);
    const revision = this._windowSettingsRevision;
    const positionRevision = this._windowPositionRevision;
    return this._queue.queue(
      () => this._withHeldFrame(() => this._applyDesktopGeometry(this._prefs.current, revision, positionRevision, null, true, s)),
      message,
    );
  }

  async setPositionVerified(p) {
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
    this._queue.clearError();
  }

  // A drag that moved on while a queued change ran continues from where the
  // window really is.
  rebasePosition(next, old, revision) {
    if (revision === this._windowPositionRevision) {
      this._metrics.take(next);
    } else if (this._windowPositionKind === 'move') {
      this._metrics.shift(next.x - old.x, next.y - old.y);
    }
  }

  // A scale larger than the window first grows the window (the character drawn meanwhile at the
  // size she has); a smaller one shrinks it once the animation has come down to it.
  _setScaleTarget(s) {
    const frame = this.modelFrame();
    const target = cssScale(s, frame);
    const now = this._now();
    if (!this._deskScale) {
      const start = cssScale(this._layoutScale || s, frame);
      if (Math.abs(start / target - 1) < SCALE_EPSILON) {
        this.persistPosition();
        return;
      }
      this._deskScale = { shown: start, target, scale: s, last: now, input: now, resizing: 0 };
      this._wake();
    }
    Object.assign(this._deskScale, { target, scale: s, input: now });
    if (s > this._windowScale * (1 + SCALE_EPSILON)) this._resizeDuringAnimation(this._deskScale, s);
  }

  // The animation holds still while its window changes size, and goes on from there.
  _resizeDuringAnimation(anim, s) {
    anim.resizing += 1;
    this._resizeForScale(s).then(() => {
      anim.resizing -= 1;
      if (anim.resizing === 0) anim.last = anim.input = this._now();
    });
  }

  stepScale(t) {
    const anim = this._deskScale;
    if (!anim) return;
    if (anim.resizing > 0) {
      anim.last = t;
      return;
    }
    const dt = Math.min(MAX_SCALE_STEP_MS, Math.max(0, t - anim.last));
    anim.last = t;
    const before = anim.shown;
    anim.shown += (anim.target - anim.shown) * (1 - Math.exp(-dt / SCALE_EASE_MS));
    if (Math.abs(anim.shown / anim.target - 1) < SCALE_EPSILON) anim.shown = anim.target;
    if (anim.shown !== before) this.syncChatAnchor();
    if (anim.shown === anim.target && t - anim.input >= DESK_SCALE_SETTLE_MS) this._endAnimation(anim);
  }

  // Done, once a window larger than the stage needs now has shrunk to it, the character shown at
  // her new size meanwhile.
  _endAnimation(anim) {
    if (anim.scale < this._windowScale * (1 - SCALE_EPSILON)) {
      this._resizeDuringAnimation(anim, anim.scale);
      return;
    }
    this._deskScale = null;
    this.persistPosition();
    this.syncChatAnchor();
  }

  // The stage is laid out for the window's last size once the page has that size (or, forced,
  // whatever size it has).
  _adoptPendingLayout(force = false) {
    const pending = this._pendingLayout;
    if (!pending) return;
    const page = pageSize(this);
    if (!force && (Math.abs(page.width - pending.width) > 1 || Math.abs(page.height - pending.height) > 1)) return;
    this._layoutScale = pending.scale;
    this._pendingLayout = null;
  }

  layoutStage() {
    const el = this._stageEl();
    if (!el || !this._deskCapacityReady || !modelReady(this)) return;
    // The page takes the window's new size a few frames late: until it has, the stage stays laid
    // out for the size it has.
    this._adoptPendingLayout();
    const rect = this._laidOutRect();
    const dpr = this._win.devicePixelRatio || 1;
    const [left, top, width, height] = [rect.left, rect.top, rect.width, rect.height].map((v) => roundToDevicePixels(v, dpr));
    const key = `${left}:${top}:${width}:${height}`;
    if (key === this._stageLayoutKey) return;
    this._stageLayoutKey = key;
    Object.assign(el.style, { inset: 'auto', left: `${left}px`, top: `${top}px`, width: `${width}px`, height: `${height}px` });
  }

  // size: the window's physical size, when known better than the page's.
  persistPosition(size) {
    if (this._handling.dragging || this._queue.recovery || this._queue.lastError) return;
    const factor = this._metrics.scaleFactor;
    const box = size ?? {
      width: Math.round(this._win.innerWidth * factor),
      height: Math.round(this._win.innerHeight * factor),
    };
    const rect = physicalStageRect(this, box);
    const { x, y } = this._metrics.position;
    this._prefs.moveTo(x + Math.round(rect.left), y + Math.round(rect.top));
  }

  async syncMetrics() {
    const win = this._appWindow;
    if (!win || !this._queue.idle || this._queue.recovery) return;
    const handling = this._handling;
    const token = handling.snapToken;
    const mark = this._queue.mark();
    try {
      const [pos, factor] = await Promise.all([win.outerPosition(), win.scaleFactor()]);
      if (mark !== this._queue.mark()) return;
      this._metrics.read(factor);
      if (token !== handling.snapToken || handling.dragging || this._windowMoveTask || handling.gliding) return;
      this._metrics.take(pos);
      this.syncChatAnchor();
    } catch (error) {
      logger(this).warn('Failed to read pet window metrics', error);
    }
  }

  // cssSize: the window's CSS size when the page has not caught up with it.
  syncChatAnchor(cssSize) {
    if (!this._metrics.synced) return;
    const { width: W, height: H } = cssSize ?? pageSize(this);
    if (!(W > 0) || !(H > 0)) return;
    let rect;
    if (this._deskCapacityReady && modelReady(this)) {
      rect = cssSize ? stageOnFeet(this.fittedScale(), this.stageRect(this._windowScale, W, H, 1), 1, this.modelFrame()) : this.shownStageRect();
    } else if (cssSize) {
      rect = wholeRect(W, H);
    } else {
      if (!this._canvas()) return;
      const box = this._canvas().getBoundingClientRect();
      rect = { left: box.left, top: box.top, width: box.width, height: box.height };
    }
    rect = characterBand(rect, this.modelFrame());
    const revision = Math.max(this._chatAnchorRevision + 1, Math.round(this._epochNow() * 1000));
    this._chatAnchorRevision = revision;
    sendQuietly(this, COMMANDS.SYNC_CHAT_ANCHOR, { x: rect.left / W, y: rect.top / H, w: rect.width / W, h: rect.height / H, revision }, (error) =>
      logger(this).warn('Failed to synchronize local chat anchor', error),
    );
  }

  reportChatLayout() {
    if (!this._metrics.synced || !modelReady(this)) return;
    const width = this._deskCapacityReady ? this.shownStageRect().width : (this._stageEl()?.getBoundingClientRect().width ?? 0);
    if (!(width > 0)) return;
    const w = Math.round(width * WINDOW_MARGIN_RATIO);
    if (w === this._chatLayoutWidth) return;
    this._chatLayoutWidth = w;
    sendQuietly(this, COMMANDS.SET_CHAT_LAYOUT, { width: w });
  }

  resetPosition() {
    this._handling.stopSnapping();
    return this._queueReset('Failed to reset pet position', async (win, area) => {
      const [size, pos] = await Promise.all([win.outerSize(), win.outerPosition()]);
      // Centred afresh: no sub-pixel rest of the old feet carries over.
      return { from: pos, target: centredTarget(area, physicalStageRect(this, size)), freshFeet: true };
    });
  }

  // A position change of kind "reset": placeIn(window, work area) says where the window is and
  // goes ({from, target}; the same place: it stays, and where it is becomes the known position);
  // a newer position change at any wait ends it.
  _queueReset(message, placeIn) {
    this._windowPositionRevision += 1;
    this._windowPositionKind = 'reset';
    const revision = this._windowPositionRevision;
    const latest = () => revision === this._windowPositionRevision;
    return this._queue.queue(async () => {
      const win = requireWindow(this);
      const monitor = await readMonitor(this);
      if (!monitor || !latest()) return;
      const placed = await placeIn(win, monitor.workArea);
      if (!latest()) return;
      if (placed.target.x !== placed.from.x || placed.target.y !== placed.from.y) await this.setPositionVerified(placed.target);
      if (placed.freshFeet) this._windowResizeRemainder = { x: 0, y: 0 };
      this.rebasePosition(placed.target, placed.from, revision);
      if (latest()) this.persistPosition();
      this.syncChatAnchor();
    }, message);
  }

  // After a drag, a change of the scale factor or of the work area: the window fits the stage as
  // large as the monitor now holds it, about her feet.
  refitWindow() {
    if (!this._deskCapacityReady || this._deskScale || !modelReady(this)) return Promise.resolve(true);
    return this._queue.queue(async () => {
      const win = requireWindow(this);
      const frame = this.modelFrame();
      this._maxScale = scaleLimitsFrom(await readMonitor(this), frame)?.maxS ?? this._maxScale;
      const s = this.fittedScale();
      const [inner, factor] = await Promise.all([win.innerSize(), win.scaleFactor()]);
      const size = windowSize(windowBox(s, frame, this._bubbleRoom(s)), factor);
      if (Math.abs(inner.width - size.width) <= SIZE_TOLERANCE_PX && Math.abs(inner.height - size.height) <= SIZE_TOLERANCE_PX) return;
      await this._withHeldFrame(() =>
        this._applyDesktopGeometry(this._prefs.current, this._windowSettingsRevision, this._windowPositionRevision, null, true, s),
      );
    }, 'Failed to refresh pet window capacity');
  }

  // The monitors or their work areas changed: the window fits what the monitor holds now, and
  // she is moved just enough to stand wholly on its work area.
  settleOnWorkArea() {
    if (this._handling.dragging) return Promise.resolve(true);
    this.refitWindow();
    return this._keepCharacterOnWorkArea();
  }

  // The next size step; the whole character stays on the work area at it.
  async cycleSize() {
    const limits = this.scaleLimitsFrom(await readMonitor(this));
    const scale = cycledScale(this._prefs.current.scale, limits);
    this._applyRecord({ ...this._prefs.current, scale }, false);
    this._broadcastSettings();
    return this._keepCharacterOnWorkArea();
  }

  // Moves the window so that the character at the preferred scale stands inside the work area:
  // a larger size grows from the feet and may reach past an edge.
  _keepCharacterOnWorkArea() {
    if (!this._deskCapacityReady || !modelReady(this)) return Promise.resolve(true);
    return this._queueReset('Failed to keep the pet on the work area', async (win, area) => {
      const [size, pos] = await Promise.all([win.innerSize(), win.outerPosition()]);
      const box = characterBox(physicalStageRect(this, size), this.modelFrame());
      const shift = shiftIntoArea({ ...box, left: pos.x + box.left, top: pos.y + box.top }, area);
      return { from: pos, target: { x: pos.x + shift.x, y: pos.y + shift.y } };
    });
  }

  async defaultScale() {
    return firstRunScale(await readMonitor(this));
  }
}
