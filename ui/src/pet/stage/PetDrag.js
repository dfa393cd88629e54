// Dragging the pet window with the left button, and the glide flush to a
// work-area edge when the drag ends there.
import { prefersReducedMotion } from './PetWindowGeometry.js';
import { snapTarget } from './snap.js';

export const DRAG_THRESHOLD_PX = 5;
export const SNAP_ANIMATION_MS = 220;
export const SNAP_HINT_MS = 650;

// A keyframe-less animation gives the glide the theme's easing on the
// document timeline; none where the page cannot make one.
function startGlideTiming(win, doc, duration) {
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

function clearSnapHint(doc) {
  const body = doc?.body;
  body?.classList.remove('snap-confirm');
  body?.removeAttribute('data-snap-edge');
}

/**
 * Collaborators: the page's window and document, setTimeout/clearTimeout, console, prefs the
 * preference store, geometry the window geometry part (PetWindowGeometry), interaction() and
 * idle() the character's interaction manager and idle behaviour (null until built).
 */
export class PetDrag {
  constructor({ window: win, document: doc, setTimeout, clearTimeout, console: log, prefs, geometry, interaction, idle }) {
    this._win = win;
    this._doc = doc;
    this._setTimeout = setTimeout;
    this._clearTimeout = clearTimeout;
    this._console = log ?? globalThis.console;
    this._prefs = prefs;
    this._geometry = geometry;
    this._interaction = interaction;
    this._idle = idle;
    this._leftDown = false;
    this._dragCandidate = false;
    this._dragging = false;
    this._downScreenX = 0;
    this._downScreenY = 0;
    this._lastScreenX = 0;
    this._lastScreenY = 0;
    this._snapAnimToken = 0;
    this._snapAnimation = null;
    this._snapHintTimer = null;
  }

  get leftDown() {
    return this._leftDown;
  }

  get dragging() {
    return this._dragging;
  }

  // Every stop of snapping moves the token on; work that began under an older one gives up.
  get snapToken() {
    return this._snapAnimToken;
  }

  // Whether a glide to an edge is running.
  get gliding() {
    return this._snapAnimation !== null;
  }

  // A left press on the character, whether or not it may become a drag.
  pressLeft() {
    this._leftDown = true;
  }

  // A pointer move the interaction manager took: a drag goes on from here.
  follow(screenX, screenY) {
    this._lastScreenX = screenX;
    this._lastScreenY = screenY;
  }

  // A left press on the character that the interaction manager left alone.
  beginCandidate(screenX, screenY) {
    this._dragCandidate = true;
    this._dragging = false;
    this._downScreenX = this._lastScreenX = screenX;
    this._downScreenY = this._lastScreenY = screenY;
    return this._geometry.syncMetrics();
  }

  // A pointer move that the interaction manager did not take.
  pointerMove(screenX, screenY, dtSeconds) {
    if (this._dragCandidate && this._leftDown) {
      if (!this._dragging) {
        if (Math.hypot(screenX - this._downScreenX, screenY - this._downScreenY) >= DRAG_THRESHOLD_PX) {
          this._dragging = true;
          this._interaction()?.beginDrag();
          if (this._idle()) this._idle().isDragging = true;
        }
      } else {
        const dx = screenX - this._lastScreenX;
        const dy = screenY - this._lastScreenY;
        if (dtSeconds > 0) this._interaction()?.onDragMove((Math.hypot(dx, dy) * this._geometry.scaleFactor) / dtSeconds);
        this._geometry.moveBy(dx, dy);
      }
    }
    this._lastScreenX = screenX;
    this._lastScreenY = screenY;
  }

  // A left release that is not petting input; upTaken: the manager's
  // onPointerUp took it. Answers the drag finish when one runs.
  leftRelease(ctx, upTaken) {
    let finish = null;
    if (this._dragging) {
      this._interaction()?.onClick(ctx, true);
      finish = this.finishDrag();
    } else if (this._dragCandidate && !upTaken) {
      this._interaction()?.onClick(ctx, false);
    }
    this.reset();
    return finish;
  }

  reset() {
    const dragged = this._dragging;
    this._leftDown = false;
    this._dragCandidate = false;
    this._interaction()?.cancelDrag();
    if (dragged && this._idle()) this._idle().isDragging = false;
    this._dragging = false;
  }

  async finishDrag() {
    try {
      this.stopSnapping();
      const token = this._snapAnimToken;
      const move = this._geometry.pendingMove;
      if (move) await move;
      await this._geometry.drained();
      const mark = this._geometry.mark();
      const undisturbed = () => token === this._snapAnimToken && this._geometry.undisturbedSince(mark);
      const win = this._geometry.appWindow;
      if (!win || !undisturbed()) return;
      const pos = await win.outerPosition();
      if (!undisturbed()) return;
      this._geometry.adoptPosition(pos);
      if (this._prefs.current.snapEdges) {
        const [monitor, size] = await Promise.all([this._geometry.readMonitor(false), win.outerSize()]);
        if (!undisturbed()) return;
        if (monitor) {
          const snap = snapTarget(pos, this._geometry.physicalStageRect(size), monitor);
          if (snap.x !== pos.x || snap.y !== pos.y) {
            await this._animateSnap({ x: snap.x, y: snap.y });
            if (token !== this._snapAnimToken) return;
          }
          this._showSnapHint(snap.sides);
        }
      }
      if (token === this._snapAnimToken && this._geometry.idle) {
        this._geometry.persistPosition();
        this._geometry.refitWindow();
      }
    } catch (error) {
      this._console.warn('Failed to finish pet drag', error);
    }
  }

  // Resolves true when the window reached the target without being overtaken.
  async _animateWindowToPhys(target, duration) {
    const token = this._snapAnimToken;
    const start = this._geometry.position;
    const animation = prefersReducedMotion(this._win) ? null : startGlideTiming(this._win, this._doc, duration);
    // Marks the glide as running even when it has no timing of its own.
    const running = animation ?? { cancel() {} };
    this._snapAnimation = running;
    try {
      for (;;) {
        await this._geometry.nextFrame();
        if (token !== this._snapAnimToken) return false;
        const p = glideProgress(animation);
        this._geometry.adoptPosition({ x: Math.round(start.x + (target.x - start.x) * p), y: Math.round(start.y + (target.y - start.y) * p) });
        await this._geometry.submitPosition();
        if (p >= 1) return token === this._snapAnimToken;
      }
    } finally {
      running.cancel();
      if (this._snapAnimation === running) this._snapAnimation = null;
    }
  }

  async _animateSnap(target) {
    const reached = await this._animateWindowToPhys(target, SNAP_ANIMATION_MS);
    if (reached) this._geometry.syncChatAnchor();
    return reached;
  }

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
      clearSnapHint(this._doc);
    }, SNAP_HINT_MS);
  }

  // Every stop makes older snap work give up at its next wait.
  _cancelSnapAnimation() {
    this._snapAnimToken += 1;
    this._snapAnimation?.cancel();
    this._snapAnimation = null;
    if (this._snapHintTimer != null) {
      this._clearTimeout(this._snapHintTimer);
      this._snapHintTimer = null;
    }
    clearSnapHint(this._doc);
  }

  stopSnapping() {
    this._cancelSnapAnimation();
  }
}
