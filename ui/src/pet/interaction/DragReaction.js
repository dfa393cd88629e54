// Tells, when a drag of the pet window ends, whether its fastest single move
// was quick enough to startle the character.

export class DragReaction {
  constructor() {
    this._dragging = false;
    this._maxSpeedPxPerSec = 0;
    this._fastDragSpeedThreshold = 250; // physical screen px/s
  }

  get isDragging() {
    return this._dragging;
  }

  beginDrag() {
    this._dragging = true;
    this._maxSpeedPxPerSec = 0;
  }

  onDragMove(speed) {
    // A non-finite speed (a zero interval upstream) must not make every drag "fast".
    if (!this._dragging || !Number.isFinite(speed)) return;
    const abs = Math.abs(speed);
    if (abs > this._maxSpeedPxPerSec) this._maxSpeedPxPerSec = abs;
  }

  endDrag() {
    if (!this._dragging) return false;
    const fast = this._maxSpeedPxPerSec >= this._fastDragSpeedThreshold;
    this.cancel();
    return fast;
  }

  cancel() {
    this._dragging = false;
    this._maxSpeedPxPerSec = 0;
  }
}
