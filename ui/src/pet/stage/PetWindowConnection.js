// Connects to the pet window and follows its moves, scale changes and work-area changes.
/**
 * Collaborators: currentWindow() the pet window's handle (loaded once), handle where it is kept
 * (PetWindowHandle), metrics where the window is (PetWindowMetrics), handling what the user is
 * doing with her (PetHandling), position where the window stands (PetWindowPosition), size the
 * window's size (PetWindowSize).
 */
export class PetWindowConnection {
  constructor({ currentWindow, handle, metrics, handling, position, size }) {
    this._loadCurrentWindow = currentWindow;
    this._handle = handle;
    this._metrics = metrics;
    this._handling = handling;
    this._position = position;
    this._size = size;
  }

  // Without a window the stage still draws: no geometry, no snapping, no anchor.
  connect() {
    return Promise.resolve()
      .then(() => this._loadCurrentWindow())
      .then((win) => {
        this.attach(win);
        this._position.syncMetrics();
      })
      .catch(() => {});
  }

  // Takes the window's handle and follows its moves, scale changes and work-area changes; a
  // handle that cannot report them is still used for the geometry.
  attach(win) {
    this._handle.adopt(win);
    Promise.resolve()
      .then(() =>
        win.onMoved(() => {
          if (!this._handling.dragging && !this._position.pendingMove) this._position.syncMetrics();
        }),
      )
      .catch(() => {});
    Promise.resolve()
      .then(() =>
        win.onScaleChanged((payload) => {
          if (Number.isFinite(payload?.scaleFactor) && payload.scaleFactor > 0) this._metrics.setScaleFactor(payload.scaleFactor);
          this._position.syncMetrics();
          this._size.refitWindow();
        }),
      )
      .catch(() => {});
    Promise.resolve()
      .then(() => win.onWorkAreaChanged?.(() => this._settleOnWorkArea()))
      .catch(() => {});
  }

  // The monitors or their work areas changed: the window fits what the monitor holds now, and
  // she is moved just enough to stand wholly on its work area.
  _settleOnWorkArea() {
    if (this._handling.dragging) return Promise.resolve(true);
    this._size.refitWindow();
    return this._position.keepCharacterOnWorkArea();
  }
}
