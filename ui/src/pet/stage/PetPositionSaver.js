// Saves where the stage's top-left stands on the screen, unless the user holds her or a window
// change has not run through.
/**
 * Collaborators: the page's window, prefs the preference store, queue the window's serial queue
 * (PetWindowQueue), metrics where the window is (PetWindowMetrics), handling what the user is
 * doing with her (PetHandling), scale the stage's scales (PetStageScale).
 */
export class PetPositionSaver {
  constructor({ window: win, prefs, queue, metrics, handling, scale }) {
    this._win = win;
    this._prefs = prefs;
    this._queue = queue;
    this._metrics = metrics;
    this._handling = handling;
    this._scale = scale;
  }

  // size: the window's physical size, when known better than the page's.
  persistPosition(size) {
    if (this._handling.dragging || this._queue.recovery || this._queue.lastError) return;
    const factor = this._metrics.scaleFactor;
    const box = size ?? {
      width: Math.round(this._win.innerWidth * factor),
      height: Math.round(this._win.innerHeight * factor),
    };
    const rect = this._scale.physicalStageRect(box);
    const { x, y } = this._metrics.position;
    this._prefs.moveTo(x + Math.round(rect.left), y + Math.round(rect.top));
  }
}
