// Turns the chat reply's performance cues into the character's face and motions: the cue's
// expression is held for the whole performance, stepping aside while the user handles the pet.

const sameFace = (current, held) => (current ?? 'neutral') === held;

export class ChatPerformance {
  static ACTION_SPACING_MS = 4000;

  // host: expressions(), actions(), expression(), express(name), clearExpression(), play(name), busy().
  constructor(host, { now = () => performance.now() } = {}) {
    this._host = host;
    this._now = now;
    this._held = null;
    this._applied = false;
    this._lastActionAt = -Infinity;
  }

  get active() {
    return this._held !== null;
  }

  /** @param {{ expression?: string, action?: string }} cue a cue as the chat renderer's parseCue gives it */
  cue(cue) {
    const host = this._host;
    const expression = cue?.expression;
    if (typeof expression === 'string' && expression !== this._held && host.expressions().includes(expression)) {
      this._held = expression;
      this._applied = false;
    }
    const action = cue?.action;
    if (
      typeof action === 'string' &&
      !host.busy() &&
      this._now() - this._lastActionAt >= ChatPerformance.ACTION_SPACING_MS &&
      host.actions().includes(action)
    ) {
      host.play(action);
      this._lastActionAt = this._now();
    }
    this.tick();
  }

  tick() {
    if (this._held === null) return;
    const host = this._host;
    if (host.busy()) {
      if (this._applied) {
        host.clearExpression();
        this._applied = false;
      }
      return;
    }
    // The model reports the neutral face as null.
    if (!sameFace(host.expression(), this._held)) {
      host.express(this._held);
      this._applied = true;
    }
  }

  cancel() {
    if (this._applied) this._host.clearExpression();
    this._held = null;
    this._applied = false;
  }
}
