// Watches the rhythm of clicks on the character: a burst makes it doubtful,
// a longer one makes it comment, a barrage silences it for a while.

export const ClickSequenceResult = Object.freeze({ none: 0, doubt: 1, comment: 2, cooldown: 3 });

const HISTORY_MS = 6000;
const DOUBT = { clicks: 3, windowMs: 3000 };
const COMMENT = { clicks: 5, windowMs: 4000 };
const COOLDOWN = { clicks: 8, windowMs: 6000, lastsMs: 3000 };

export class ClickSequenceClassifier {
  constructor({ now = () => performance.now() } = {}) {
    this._now = now;
    this._clicks = [];
    this._cooldownUntilMs = 0;
  }

  get isInCooldown() {
    return this._now() < this._cooldownUntilMs;
  }

  reset() {
    this._clicks.length = 0;
    this._cooldownUntilMs = 0;
  }

  registerClick() {
    const now = this._now();
    // Clicks during a cooldown are not recorded, so the barrage cannot extend it.
    if (now < this._cooldownUntilMs) return ClickSequenceResult.cooldown;
    if (this._cooldownUntilMs > 0) this.reset();

    const clicks = this._clicks;
    clicks.push(now);
    while (now - clicks[0] > HISTORY_MS) clicks.shift();

    if (this._countWithin(now, COOLDOWN.windowMs) >= COOLDOWN.clicks) {
      this._cooldownUntilMs = now + COOLDOWN.lastsMs;
      return ClickSequenceResult.cooldown;
    }
    if (this._countWithin(now, COMMENT.windowMs) >= COMMENT.clicks) return ClickSequenceResult.comment;
    if (this._countWithin(now, DOUBT.windowMs) >= DOUBT.clicks) return ClickSequenceResult.doubt;
    return ClickSequenceResult.none;
  }

  _countWithin(now, windowMs) {
    let count = 0;
    for (let i = this._clicks.length - 1; i >= 0 && now - this._clicks[i] <= windowMs; i--) count++;
    return count;
  }
}
