// Where the pet window stands: moves during a drag, a reset to the work area's centre, a shift
// that keeps her wholly on the work area, and reading back where the window really is. Every
// change goes through the window's serial queue; of a burst of them only the newest runs.
//
// A drag's moves follow the pointer as the window system reads it when each move runs, from where
// the press held the window: a pointer event's screen coordinates are its client coordinates plus
// where the window system last said the window was, which lags a window on the move, and their
// differences add that lag up along a fast drag.
import { centredTarget, characterBox, shiftIntoArea } from './geometry.js';

/**
 * Collaborators: console, handle the pet window's handle (PetWindowHandle), queue the window's
 * serial queue (PetWindowQueue), metrics where the window is (PetWindowMetrics), handling what the
 * user is doing with her (PetHandling), scale the stage's scales (PetStageScale), saver
 * (PetPositionSaver), anchor the chat anchor (PetChatAnchor).
 */
export class PetWindowPosition {
  constructor({ console: log, handle, queue, metrics, handling, scale, saver, anchor }) {
    this._console = log ?? globalThis.console;
    this._handle = handle;
    this._queue = queue;
    this._metrics = metrics;
    this._handling = handling;
    this._scale = scale;
    this._saver = saver;
    this._anchor = anchor;
    // Every position change queued moves the revision on; its kind says whether a drag or a
    // reset queued the newest.
    this._revision = 0;
    this._kind = null;
    this._moveTask = null;
    this._remainder = { x: 0, y: 0 };
    // The pointer's offset from the window's position at the press that may start a drag, and the
    // pointer's way from the press to where the drag started (CSS px), which the window keeps
    // behind it.
    this._grab = null;
    this._lag = { x: 0, y: 0 };
  }

  get revision() {
    return this._revision;
  }

  // The move queued last, while it has not run through.
  get pendingMove() {
    return this._moveTask;
  }

  // The sub-pixel rest of the feet's position that the window could not take.
  get resizeRemainder() {
    return { ...this._remainder };
  }

  setResizeRemainder(rest) {
    this._remainder = rest;
  }

  // A press on her with the window at rest: where the pointer holds the window. Without a pointer
  // reading the drag goes by the pointer events' own coordinates.
  async grabPointer() {
    this._grab = null;
    this._lag = { x: 0, y: 0 };
    const win = this._handle.current;
    if (!win?.cursorPosition || !this._queue.idle) return;
    try {
      const [pointer, pos] = await Promise.all([win.cursorPosition(), win.outerPosition()]);
      this._grab = { x: pointer.x - pos.x, y: pointer.y - pos.y };
    } catch (error) {
      this._console.warn('Failed to read the pointer at a press', error);
    }
  }

  // The drag starts (CSS px from the press): the window follows from here on.
  dragStarted(dx, dy) {
    this._lag = { x: dx, y: dy };
  }

  releaseGrab() {
    this._grab = null;
  }

  _dragGrab() {
    if (!this._grab) return null;
    const { scaleFactor } = this._metrics;
    return { x: this._grab.x + this._lag.x * scaleFactor, y: this._grab.y + this._lag.y * scaleFactor };
  }

  // A drag's move by the pointer events' difference (CSS px).
  moveBy(dx, dy) {
    const metrics = this._metrics;
    if (!metrics.synced) return;
    metrics.shift(dx * metrics.scaleFactor, dy * metrics.scaleFactor);
    this.submitPosition(this._dragGrab()).then((ok) => {
      if (!ok) this.syncMetrics();
    });
  }

  // Queues a move to the known position, or given the grab to the pointer less the grab; of a
  // burst of moves only the newest reaches the window.
  submitPosition(grab = null) {
    this._revision += 1;
    this._kind = 'move';
    const revision = this._revision;
    const task = this._queue.queue(async () => {
      if (revision !== this._revision) return;
      if (grab) {
        const pointer = await this._handle.require().cursorPosition();
        if (revision !== this._revision) return;
        this._metrics.take({ x: pointer.x - grab.x, y: pointer.y - grab.y });
      }
      const { x, y } = this._metrics.position;
      await this.setPositionVerified({ x: Math.round(x), y: Math.round(y) });
      this._remainder = { x: 0, y: 0 };
    }, 'Failed to move pet window');
    this._moveTask = task;
    task.then(() => {
      if (this._moveTask === task) this._moveTask = null;
    });
    return task;
  }

  async setPositionVerified(p) {
    const win = this._handle.require();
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
      this._console.warn('Pet position IPC failed after native position was applied', error);
    }
    this._queue.clearError();
  }

  // A drag that moved on while a queued change ran continues from where the
  // window really is.
  rebasePosition(next, old, revision) {
    if (revision === this._revision) {
      this._metrics.take(next);
    } else if (this._kind === 'move') {
      this._metrics.shift(next.x - old.x, next.y - old.y);
    }
  }

  resetPosition() {
    this._handling.stopSnapping();
    return this._queueReset('Failed to reset pet position', async (win, area) => {
      const [size, pos] = await Promise.all([win.outerSize(), win.outerPosition()]);
      // Centred afresh: no sub-pixel rest of the old feet carries over.
      return { from: pos, target: centredTarget(area, this._scale.physicalStageRect(size)), freshFeet: true };
    });
  }

  // Moves the window so that the character at the preferred scale stands inside the work area:
  // a larger size grows from the feet and may reach past an edge.
  keepCharacterOnWorkArea() {
    const scale = this._scale;
    if (!scale.capacityReady || !scale.modelReady) return Promise.resolve(true);
    return this._queueReset('Failed to keep the pet on the work area', async (win, area) => {
      const [size, pos] = await Promise.all([win.innerSize(), win.outerPosition()]);
      const box = characterBox(scale.physicalStageRect(size), scale.frame());
      const shift = shiftIntoArea({ ...box, left: pos.x + box.left, top: pos.y + box.top }, area);
      return { from: pos, target: { x: pos.x + shift.x, y: pos.y + shift.y } };
    });
  }

  // A position change of kind "reset": placeIn(window, work area) says where the window is and
  // goes ({from, target}; the same place: it stays, and where it is becomes the known position);
  // a newer position change at any wait ends it.
  _queueReset(message, placeIn) {
    this._revision += 1;
    this._kind = 'reset';
    const revision = this._revision;
    const latest = () => revision === this._revision;
    return this._queue.queue(async () => {
      const win = this._handle.require();
      const monitor = await this._handle.readMonitor();
      if (!monitor || !latest()) return;
      const placed = await placeIn(win, monitor.workArea);
      if (!latest()) return;
      if (placed.target.x !== placed.from.x || placed.target.y !== placed.from.y) await this.setPositionVerified(placed.target);
      if (placed.freshFeet) this._remainder = { x: 0, y: 0 };
      this.rebasePosition(placed.target, placed.from, revision);
      if (latest()) this._saver.persistPosition();
      this._anchor.syncChatAnchor();
    }, message);
  }

  // Reads where the window is and its scale factor, unless a change of it is under way.
  async syncMetrics() {
    const win = this._handle.current;
    if (!win || !this._queue.idle || this._queue.recovery) return;
    const handling = this._handling;
    const token = handling.snapToken;
    const mark = this._queue.mark();
    try {
      const [pos, factor] = await Promise.all([win.outerPosition(), win.scaleFactor()]);
      if (mark !== this._queue.mark()) return;
      this._metrics.read(factor);
      if (token !== handling.snapToken || handling.dragging || this._moveTask || handling.gliding) return;
      this._metrics.take(pos);
      this._anchor.syncChatAnchor();
    } catch (error) {
      this._console.warn('Failed to read pet window metrics', error);
    }
  }
}
