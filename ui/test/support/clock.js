// Time that moves only when the test moves it.

/** A clock whose timers and animation frames run only when the test says so. */
export function manualClock(start = 1_700_000_000_000) {
  const timers = new Map();
  const frames = new Map();
  let next = 1;
  return {
    time: start,
    timers,
    frames,
    now() {
      return this.time;
    },
    setTimeout(fn, ms) {
      timers.set(next, { fn, at: this.time + ms });
      return next++;
    },
    clearTimeout(id) {
      timers.delete(id);
    },
    requestAnimationFrame(fn) {
      frames.set(next, fn);
      return next++;
    },
    cancelAnimationFrame(id) {
      frames.delete(id);
    },
    advance(ms) {
      this.time += ms;
      for (const [id, timer] of [...timers]) {
        if (timer.at <= this.time) {
          timers.delete(id);
          timer.fn();
        }
      }
    },
    /** Runs the frames asked for so far, each `ms` after the last. */
    frame(ms = 16) {
      this.time += ms;
      const due = [...frames];
      frames.clear();
      for (const [, fn] of due) fn(this.time);
    },
  };
}

/** Timers without a time: the test fires those of one delay, or all of them. */
export function manualTimers() {
  const active = new Map();
  let nextId = 1;
  return {
    active,
    setTimeout: (fn, ms) => {
      const id = nextId++;
      active.set(id, { fn, ms });
      return id;
    },
    clearTimeout: (id) => {
      active.delete(id);
    },
    fire(ms) {
      for (const [id, entry] of [...active]) {
        if (ms !== undefined && entry.ms !== ms) continue;
        active.delete(id);
        entry.fn();
      }
    },
  };
}
