// Drives eye openness towards targets (0.1 s in, 0.18 s back to the underlying value on release).
import { safeDt, smoothstep } from './smoothing.js';

const IN_SECONDS = 0.1;
const OUT_SECONDS = 0.18;

export class EyeOverrideChannel {
  constructor(leftId, rightId) {
    this.name = 'eye-override';
    this._enabled = false;
    this.side = 'both';
    this.left = 1;
    this.right = 1;
    this._eyes = [
      { id: leftId, key: 'left', active: false, elapsed: 1, from: 1, last: null },
      { id: rightId, key: 'right', active: false, elapsed: 1, from: 1, last: null },
    ];
  }

  get enabled() {
    return this._enabled;
  }

  set enabled(v) {
    const on = Boolean(v);
    if (this._enabled && !on) {
      for (const e of this._eyes) {
        if (!e.active) continue;
        e.from = e.last ?? 1;
        e.active = false;
        e.elapsed = 0;
      }
    }
    this._enabled = on;
  }

  apply(model, dt) {
    const step = safeDt(dt);
    for (const e of this._eyes) {
      const wanted = this._enabled && this.side !== (e.key === 'left' ? 'right' : 'left');
      const current = model.getParameterValueById(e.id);
      if (wanted !== e.active) {
        e.from = e.last ?? current;
        e.elapsed = 0;
        e.active = wanted;
      }
      if (wanted || e.elapsed < OUT_SECONDS) {
        const span = wanted ? IN_SECONDS : OUT_SECONDS;
        e.elapsed = Math.min(e.elapsed + step, span);
        const target = Number.isFinite(this[e.key]) ? this[e.key] : 1;
        const goal = wanted ? target : current;
        const value = e.from + (goal - e.from) * smoothstep(e.elapsed / span);
        model.setParameterValueById(e.id, value);
        e.last = value;
      } else {
        e.last = current;
      }
    }
  }
}
