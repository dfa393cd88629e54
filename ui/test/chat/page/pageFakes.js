// Stand-ins for the chat page's surroundings: animation frames, a slow timer and panel elements.

// Animation frames run only when the test says so.
export class Frames {
  constructor() {
    this.queue = [];
    this.raf = (fn) => this.queue.push(fn);
  }

  run() {
    const due = this.queue;
    this.queue = [];
    for (const fn of due) fn();
    return due.length;
  }
}

export class Timers {
  constructor() {
    this.repeating = [];
    this.setInterval = (fn, ms) => this.repeating.push({ fn, ms });
  }

  tick(ms) {
    for (const timer of this.repeating) if (timer.ms === ms) timer.fn();
  }
}

export class FakeResizeObserver {
  static all = [];

  constructor(callback) {
    this.callback = callback;
    this.observed = [];
    FakeResizeObserver.all.push(this);
  }

  observe(el) {
    this.observed.push(el);
  }

  fire() {
    this.callback([]);
  }
}

// Gives an element a layout: a box and, unless hidden, an offset parent.
export function layOut(el, box, { hidden = false } = {}) {
  el.box = box;
  el.hiddenFromLayout = hidden;
  Object.defineProperty(el, 'offsetParent', { configurable: true, get: () => (el.hiddenFromLayout ? null : el.parentElement) });
  el.getBoundingClientRect = () => ({ ...el.box, right: el.box.left + el.box.width, bottom: el.box.top + el.box.height });
  return el;
}

export const flush = () => new Promise((resolve) => setImmediate(resolve));
