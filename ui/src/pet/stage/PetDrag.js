// Dragging the pet window with the left button, and the glide flush to a
// work-area edge when the drag ends there.
import { prefersReducedMotion } from '../../platform/reducedMotion.js';
import { snapTarget } from './snap.js';

export const DRAG_THRESHOLD_PX = 5;
const SNAP_ANIMATION_MS = 220;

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

/**
 * Collaborators: the page's window and document, requestAnimationFrame, console, prefs the
 * preference store, handling what the user is doing with her (PetHandling: the drag's state), hint
 * the snap hint (PetSnapHint), queue the window's serial queue, metrics where the window is,
 * handle the pet window's handle (PetWindowHandle), position where the window stands
 * (PetWindowPosition), scale the stage's scales (PetStageScale), size the window's size
 * (PetWindowSize), saver (PetPositionSaver), anchor the chat anchor (PetChatAnchor), character
 * (PetCharacter: interaction and idle, the interaction manager and idle behaviour, null until
 * built).
 */
export class PetDrag {
  constructor({
    window: win,
    document: doc,
    requestAnimationFrame,
    console: log,
    prefs,
    handling,
    hint,
    queue,
    metrics,
    handle,
    position,
    scale,
    size,
    saver,
    anchor,
    character,
  }) {
    this._win = win;
    this._doc = doc;
    this._raf = requestAnimationFrame;
    this._console = log ?? globalThis.console;
    this._prefs = prefs;
    this._handling = handling;
    this._hint = hint;
    this._queue = queue;
    this._metrics = metrics;
    this._handle = handle;
    this._position = position;
    this._scale = scale;
    this._size = size;
    this._saver = saver;
    this._anchor = anchor;
    this._character = character;
    this._dragCandidate = false;
    this._downScreenX = 0;
    this._downScreenY = 0;
    this._lastScreenX = 0;
    this._lastScreenY = 0;
  }

  get leftDown() {
    return this._handling.leftDown;
  }

  get dragging() {
    return this._handling.dragging;
  }

  // A left press on the character, whether or not it may become a drag.
  pressLeft() {
    this._handling.leftDown = true;
  }

  // A pointer move the interaction manager took: a drag goes on from here.
  follow(screenX, screenY) {
    this._lastScreenX = screenX;
    this._lastScreenY = screenY;
  }

  // A left press on the character that the interaction manager left alone.
  beginCandidate(screenX, screenY) {
    this._dragCandidate = true;
    this._handling.dragging = false;
    this._downScreenX = this._lastScreenX = screenX;
    this._downScreenY = this._lastScreenY = screenY;
    return Promise.all([this._position.syncMetrics(), this._position.grabPointer()]);
  }

  // A pointer move that the interaction manager did not take.
  pointerMove(screenX, screenY, dtSeconds) {
    const handling = this._handling;
    if (this._dragCandidate && handling.leftDown) {
      if (!handling.dragging) {
        if (Math.hypot(screenX - this._downScreenX, screenY - this._downScreenY) >= DRAG_THRESHOLD_PX) {
          handling.dragging = true;
          this._position.dragStarted(screenX - this._downScreenX, screenY - this._downScreenY);
          this._character.interaction?.beginDrag();
          const idle = this._character.idle;
          if (idle) idle.isDragging = true;
        }
      } else {
        const dx = screenX - this._lastScreenX;
        const dy = screenY - this._lastScreenY;
        if (dtSeconds > 0) this._character.interaction?.onDragMove((Math.hypot(dx, dy) * this._metrics.scaleFactor) / dtSeconds);
        this._position.moveBy(dx, dy);
      }
    }
    this._lastScreenX = screenX;
    this._lastScreenY = screenY;
  }

  // A left release that is not petting input; upTaken: the manager's
  // onPointerUp took it. Answers the drag finish when one runs.
  leftRelease(ctx, upTaken) {
    let finish = null;
    if (this._handling.dragging) {
      this._character.interaction?.onClick(ctx, true);
      finish = this.finishDrag();
    } else if (this._dragCandidate && !upTaken) {
      this._character.interaction?.onClick(ctx, false);
    }
    this.reset();
    return finish;
  }

  reset() {
    const handling = this._handling;
    const dragged = handling.dragging;
    handling.leftDown = false;
    this._dragCandidate = false;
    this._position.releaseGrab();
    this._character.interaction?.cancelDrag();
    const idle = this._character.idle;
    if (dragged && idle) idle.isDragging = false;
    handling.dragging = false;
  }

  // Input broken off: a drag under way ends as a release would end it. Answers that finish, or
  // null when no drag runs.
  finish() {
    return this._handling.dragging ? this.finishDrag() : null;
  }

  async finishDrag() {
    try {
      const handling = this._handling;
      handling.stopSnapping();
      const token = handling.snapToken;
      const move = this._position.pendingMove;
      if (move) await move;
      await this._queue.drained();
      const mark = this._queue.mark();
      const undisturbed = () => token === handling.snapToken && this._queue.undisturbedSince(mark);
      const win = this._handle.current;
      if (!win || !undisturbed()) return;
      const pos = await win.outerPosition();
      if (!undisturbed()) return;
      this._metrics.take(pos);
      if (this._prefs.current.snapEdges) {
        const [monitor, size] = await Promise.all([this._handle.readMonitor(false), win.outerSize()]);
        if (!undisturbed()) return;
        if (monitor) {
          const snap = snapTarget(pos, this._scale.physicalStageRect(size), monitor);
          if (snap.x !== pos.x || snap.y !== pos.y) {
            await this._animateSnap({ x: snap.x, y: snap.y });
            if (token !== handling.snapToken) return;
          }
          this._hint.show(snap.sides);
        }
      }
      if (token === handling.snapToken && this._queue.idle) {
        this._saver.persistPosition();
        this._size.refitWindow();
      }
    } catch (error) {
      this._console.warn('Failed to finish pet drag', error);
    }
  }

  // Resolves true when the window reached the target without being overtaken.
  async _glideTo(target, duration) {
    const handling = this._handling;
    const token = handling.snapToken;
    const start = this._metrics.position;
    const animation = prefersReducedMotion(this._win) ? null : startGlideTiming(this._win, this._doc, duration);
    // Marks the glide as running even when it has no timing of its own.
    const running = animation ?? { cancel() {} };
    handling.startGlide(running);
    try {
      for (;;) {
        await new Promise((resolve) => this._raf(resolve));
        if (token !== handling.snapToken) return false;
        const p = glideProgress(animation);
        this._metrics.take({ x: Math.round(start.x + (target.x - start.x) * p), y: Math.round(start.y + (target.y - start.y) * p) });
        await this._position.submitPosition();
        if (p >= 1) return token === handling.snapToken;
      }
    } finally {
      running.cancel();
      handling.endGlide(running);
    }
  }

  async _animateSnap(target) {
    const reached = await this._glideTo(target, SNAP_ANIMATION_MS);
    if (reached) this._anchor.syncChatAnchor();
    return reached;
  }

  // Every stop makes older snap work give up at its next wait.
  stopSnapping() {
    this._handling.stopSnapping();
  }
}
