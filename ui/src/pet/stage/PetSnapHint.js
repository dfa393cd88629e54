// The hint on the page's body that she snapped to an edge: data-snap-edge names the sides, the
// snap-confirm class plays the hint's animation for a while.
export const SNAP_HINT_MS = 650;

export class PetSnapHint {
  constructor({ document: doc, setTimeout, clearTimeout }) {
    this._doc = doc;
    this._setTimeout = setTimeout;
    this._clearTimeout = clearTimeout;
    this._timer = null;
  }

  show(sides) {
    const body = this._doc?.body;
    if (!body || sides.length === 0) return;
    body.setAttribute('data-snap-edge', sides.join(' '));
    body.classList.remove('snap-confirm');
    void body.offsetWidth; // restarts the hint's animation
    body.classList.add('snap-confirm');
    this._stopTimer();
    this._timer = this._setTimeout(() => {
      this._timer = null;
      this._removeFromBody();
    }, SNAP_HINT_MS);
  }

  clear() {
    this._stopTimer();
    this._removeFromBody();
  }

  _stopTimer() {
    if (this._timer == null) return;
    this._clearTimeout(this._timer);
    this._timer = null;
  }

  _removeFromBody() {
    const body = this._doc?.body;
    body?.classList.remove('snap-confirm');
    body?.removeAttribute('data-snap-edge');
  }
}
