// Every bounds or position change of the pet window runs through this one serial queue, so that
// no change reads a window another is still changing.
export class PetWindowQueue {
  constructor({ console: log } = {}) {
    this._console = log ?? globalThis.console;
    this._tail = Promise.resolve(true);
    this._revision = 0;
    this._pending = 0;
    this._error = null;
    this._recovery = null;
  }

  // Resolves true when the task ran through, false when it failed (the failure is stored and
  // logged). A resize's alignment still owed runs first.
  queue(task, message) {
    this._pending += 1;
    this._revision += 1;
    const run = async () => {
      try {
        const recovery = this._recovery;
        if (recovery) await recovery(true);
        await task();
        return true;
      } catch (error) {
        this._error = error;
        this._console.warn(message, error);
        return false;
      } finally {
        this._pending -= 1;
      }
    };
    const next = this._tail.then(run);
    this._tail = next;
    return next;
  }

  // Resolves when everything queued so far has run.
  drained() {
    return this._tail;
  }

  // A mark of the queue's state; undisturbedSince(mark) answers whether nothing was queued or
  // failed since and nothing is running.
  mark() {
    return this._revision;
  }

  undisturbedSince(mark) {
    return mark === this._revision && this._pending === 0 && !this._recovery && !this._error;
  }

  get idle() {
    return this._pending === 0;
  }

  // The last queued change's failure, cleared by the next that reaches the window.
  get lastError() {
    return this._error;
  }

  clearError() {
    this._error = null;
  }

  // The alignment a resize owes the window until it has run through: recovery(quiet).
  get recovery() {
    return this._recovery;
  }

  setRecovery(recovery) {
    this._recovery = recovery;
  }

  clearRecovery(recovery) {
    if (this._recovery === recovery) this._recovery = null;
  }
}
