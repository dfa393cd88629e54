// Dragging the pet window with the left button, and the glide flush to a
// work-area edge when the drag ends there.
import { SNAP_ZONE_PX, snapAxis, snapTarget } from './snap.js';
import { logger, nextFrame, physicalStageRect, prefersReducedMotion, readMonitor } from './stageGeometry.js';

export const DRAG_THRESHOLD_PX = 5;
export const SNAP_ANIMATION_MS = 220;
export const SNAP_HINT_MS = 650;

// For the statics of the stage class.
export const dragStatics = Object.freeze({
  _dragThresholdPx: DRAG_THRESHOLD_PX,
  _snapZonePx: SNAP_ZONE_PX,
  _snapAxis: snapAxis,
});

export function initDragState(stage) {
  stage._leftDown = false;
  stage._dragCandidate = false;
  stage._dragging = false;
  stage._downScreenX = 0;
  stage._downScreenY = 0;
  stage._lastScreenX = 0;
  stage._lastScreenY = 0;
  stage._snapAnimToken = 0;
  stage._snapAnimation = null;
  stage._snapHintTimer = null;
}

// A keyframe-less animation gives the glide the theme's easing on the
// document timeline; none where the page cannot make one.
function startGlideTiming(stage, duration) {
  const win = stage._win;
  const doc = stage._doc;
  if (typeof win?.KeyframeEffect !== 'function' || typeof win?.Animation !== 'function') return null;
  const root = doc?.documentElement;
  const easing = root ? win.getComputedStyle?.(root)?.getPropertyValue('--nv-ease')?.trim() : '';
  let effect;
  try {
    effect = new win.KeyframeEffect(null, null, { duration, fill: 'both', easing: easing || 'linear' });
  } catch {
    effect = new win.KeyframeEffect(null, null, { duration, fill: 'both' });
  }
  const animation = new win.Animation(effect, doc?.timeline);
  animation.play();
  return animation;
}

function glideProgress(animation) {
  if (!animation || animation.playState === 'finished') return 1;
  const p = animation.effect?.getComputedTiming().progress;
  return p == null ? 1 : Math.min(1, Math.max(0, p));
}

function clearSnapHint(stage) {
  const body = stage._doc?.body;
  body?.classList.remove('snap-confirm');
  body?.removeAttribute('data-snap-edge');
}

export const dragMethods = {
  // A left press on the character, whether or not it may become a drag.
  _pressLeft() {
    this._leftDown = true;
  },

  // A pointer move the interaction manager took: a drag goes on from here.
  _followPointer(screenX, screenY) {
    this._lastScreenX = screenX;
    this._lastScreenY = screenY;
  },

  // A left press on the character that the interaction manager left alone.
  _beginDragCandidate(screenX, screenY) {
    this._dragCandidate = true;
    this._dragging = false;
    this._downScreenX = this._lastScreenX = screenX;
    this._downScreenY = this._lastScreenY = screenY;
    return this._syncWindowMetrics();
  },

  // A pointer move that the interaction manager did not take.
  _dragPointerMove(screenX, screenY, dtSeconds) {
    if (this._dragCandidate && this._leftDown) {
      if (!this._dragging) {
        if (Math.hypot(screenX - this._downScreenX, screenY - this._downScreenY) >= DRAG_THRESHOLD_PX) {
          this._dragging = true;
          this.interaction?.procedural?.cancelAll();
          this.interaction?.dragReaction?.beginDrag();
          if (this._idle) this._idle.isDragging = true;
        }
      } else {
        const dx = screenX - this._lastScreenX;
        const dy = screenY - this._lastScreenY;
        if (dtSeconds > 0) this.interaction?.dragReaction?.onDragMove((Math.hypot(dx, dy) * this._scaleFactor) / dtSeconds);
        this._moveWindowBy(dx, dy);
      }
    }
    this._lastScreenX = screenX;
    this._lastScreenY = screenY;
  },

  // A left release that is not petting input; upTaken: the manager's
  // onPointerUp took it. Answers the drag finish when one runs.
  _onLeftRelease(ctx, upTaken) {
    let finish = null;
    if (this._dragging) {
      this.interaction?.onClick(ctx, true);
      finish = this._onDragFinished();
    } else if (this._dragCandidate && !upTaken) {
      this.interaction?.onClick(ctx, false);
    }
    this._resetDragState();
    return finish;
  },

  _resetDragState() {
    const dragged = this._dragging;
    this._leftDown = false;
    this._dragCandidate = false;
    this.interaction?.dragReaction?.cancel();
    if (dragged && this._idle) this._idle.isDragging = false;
    this._dragging = false;
  },

  _moveWindowBy(dx, dy) {
    if (!this._metricsSynced) return;
    this._winPhysX += dx * this._scaleFactor;
    this._winPhysY += dy * this._scaleFactor;
    this._submitWindowPos().then((ok) => {
      if (!ok) this._syncWindowMetrics();
    });
  },

  // Queues a move to the known position; of a burst of moves only the newest
  // reaches the window.
  _submitWindowPos() {
    this._windowPositionRevision += 1;
    this._windowPositionKind = 'move';
    const revision = this._windowPositionRevision;
    const task = this._queueWindowGeometry(async () => {
      if (revision !== this._windowPositionRevision) return;
      await this._setWindowPositionVerified({ x: Math.round(this._winPhysX), y: Math.round(this._winPhysY) });
      this._windowResizeRemainder = { x: 0, y: 0 };
    }, 'Failed to move pet window');
    this._windowMoveTask = task;
    task.then(() => {
      if (this._windowMoveTask === task) this._windowMoveTask = null;
    });
    return task;
  },

  async _onDragFinished() {
    try {
      this._stopSnapping();
      const token = this._snapAnimToken;
      const move = this._windowMoveTask;
      if (move) await move;
      await this._windowSettingsTask;
      const revision = this._windowGeometryRevision;
      const undisturbed = () =>
        token === this._snapAnimToken &&
        revision === this._windowGeometryRevision &&
        this._windowGeometryPending === 0 &&
        !this._windowResizeRecovery &&
        !this._windowGeometryError;
      const win = this._appWindow;
      if (!win || !undisturbed()) return;
      const pos = await win.outerPosition();
      if (!undisturbed()) return;
      this._winPhysX = pos.x;
      this._winPhysY = pos.y;
      if (this._prefs.current.snapEdges) {
        const [monitor, size] = await Promise.all([readMonitor(this, false), win.outerSize()]);
        if (!undisturbed()) return;
        if (monitor) {
          const snap = snapTarget(pos, physicalStageRect(this, size), monitor);
          if (snap.x !== pos.x || snap.y !== pos.y) {
            await this._animateSnap({ x: snap.x, y: snap.y });
            if (token !== this._snapAnimToken) return;
          }
          this._showSnapHint(snap.sides);
        }
      }
      if (token === this._snapAnimToken && this._windowGeometryPending === 0) {
        this._persistDesktopPos();
        this._refreshDesktopCapacity();
      }
    } catch (error) {
      logger(this).warn('Failed to finish pet drag', error);
    }
  },

  // Resolves true when the window reached the target without being overtaken.
  async _animateWindowToPhys(target, duration) {
    const token = this._snapAnimToken;
    const start = { x: this._winPhysX, y: this._winPhysY };
    const animation = prefersReducedMotion(this._win) ? null : startGlideTiming(this, duration);
    // Marks the glide as running even when it has no timing of its own.
    const running = animation ?? { cancel() {} };
    this._snapAnimation = running;
    try {
      for (;;) {
        await nextFrame(this);
        if (token !== this._snapAnimToken) return false;
        const p = glideProgress(animation);
        this._winPhysX = Math.round(start.x + (target.x - start.x) * p);
        this._winPhysY = Math.round(start.y + (target.y - start.y) * p);
        await this._submitWindowPos();
        if (p >= 1) return token === this._snapAnimToken;
      }
    } finally {
      running.cancel();
      if (this._snapAnimation === running) this._snapAnimation = null;
    }
  },

  async _animateSnap(target) {
    const reached = await this._animateWindowToPhys(target, SNAP_ANIMATION_MS);
    if (reached) this._syncChatAnchor();
    return reached;
  },

  _showSnapHint(sides) {
    const body = this._doc?.body;
    if (!body || sides.length === 0) return;
    body.setAttribute('data-snap-edge', sides.join(' '));
    body.classList.remove('snap-confirm');
    void body.offsetWidth; // restarts the hint's animation
    body.classList.add('snap-confirm');
    if (this._snapHintTimer != null) this._clearTimeout(this._snapHintTimer);
    this._snapHintTimer = this._setTimeout(() => {
      this._snapHintTimer = null;
      clearSnapHint(this);
    }, SNAP_HINT_MS);
  },

  // Every stop makes older snap work give up at its next wait.
  _cancelSnapAnimation() {
    this._snapAnimToken += 1;
    this._snapAnimation?.cancel();
    this._snapAnimation = null;
    if (this._snapHintTimer != null) {
      this._clearTimeout(this._snapHintTimer);
      this._snapHintTimer = null;
    }
    clearSnapHint(this);
  },

  _stopSnapping() {
    this._cancelSnapAnimation();
  },
};
