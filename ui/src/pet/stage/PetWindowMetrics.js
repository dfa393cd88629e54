// Where the pet window is (physical pixels) and its scale factor, as last read from the window or
// moved to; synced once they have been read.
export class PetWindowMetrics {
  constructor() {
    this._x = 0;
    this._y = 0;
    this._scaleFactor = 1;
    this._synced = false;
  }

  get position() {
    return { x: this._x, y: this._y };
  }

  get scaleFactor() {
    return this._scaleFactor;
  }

  get synced() {
    return this._synced;
  }

  // The known position taken as the window's own (after reading it back, or a glide step).
  take(p) {
    this._x = p.x;
    this._y = p.y;
  }

  shift(dx, dy) {
    this._x += dx;
    this._y += dy;
  }

  setScaleFactor(factor) {
    this._scaleFactor = factor;
  }

  // The scale factor as read from the window.
  read(factor) {
    this._scaleFactor = factor;
    this._synced = true;
  }
}
