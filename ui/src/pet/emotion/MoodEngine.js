// The character's current mood: shows its face and lets it run out back to neutral in frame time.
import { MOOD_TABLE, isMoodName } from './moodTable.js';

export class MoodEngine {
  constructor(model) {
    this._model = model ?? null;
    this._name = 'neutral';
    this._elapsed = 0;
    this._duration = Infinity;
    this._listeners = new Set();
  }

  get current() {
    return { name: this._name, elapsedSeconds: this._elapsed };
  }

  setMood(name, durationSeconds) {
    if (!isMoodName(name)) return false;
    const previous = this._name;
    const row = MOOD_TABLE[name];
    this._name = name;
    this._elapsed = 0;
    this._duration = typeof durationSeconds === 'number' && !Number.isNaN(durationSeconds) ? durationSeconds : row.durationSeconds;
    this._model?.startExpression(row.expression);
    if (name !== previous) {
      const current = this.current;
      for (const listener of [...this._listeners]) {
        try {
          listener(current, previous);
        } catch {
          // One broken listener must not keep the others from hearing of the change.
        }
      }
    }
    return true;
  }

  tick(dt) {
    if (this._name === 'neutral' || !Number.isFinite(dt)) return;
    this._elapsed += dt;
    if (this._elapsed >= this._duration) this.setMood('neutral');
  }

  onMoodChanged(listener) {
    if (typeof listener !== 'function') return () => {};
    this._listeners.add(listener);
    return () => {
      this._listeners.delete(listener);
    };
  }

  actionWeights() {
    return { ...MOOD_TABLE[this._name].actionBias };
  }
}
