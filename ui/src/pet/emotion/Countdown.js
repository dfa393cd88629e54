// One pending one-shot timer at a time; starting it again replaces the pending one.
import { pageClearTimeout, pageSetTimeout } from '../../platform/timers.js';

export class Countdown {
  // The page's timers unless others are given; they are called unbound, as the window's own allow.
  constructor(setTimeout = pageSetTimeout, clearTimeout = pageClearTimeout) {
    this._setTimeout = setTimeout;
    this._clearTimeout = clearTimeout;
    this._id = null;
  }

  get pending() {
    return this._id !== null;
  }

  start(ms, fire) {
    this.cancel();
    const set = this._setTimeout;
    this._id = set(() => {
      this._id = null;
      fire();
    }, ms);
  }

  cancel() {
    const clear = this._clearTimeout;
    if (this._id !== null) clear(this._id);
    this._id = null;
  }
}
