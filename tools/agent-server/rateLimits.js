// Per-endpoint rate limits as a Misskey server keeps them: at most `max` requests in a window of
// `durationMs` that starts with the first one; a refused request learns how long until it ends.

export class RateLimits {
  constructor(now = () => Date.now()) {
    this.now = now;
    this.limits = {};
    this.windows = new Map();
  }

  /** limits: {path: {max, durationMs}}; replaces the earlier ones and their counts. */
  set(limits) {
    this.limits = limits && typeof limits === 'object' ? limits : {};
    this.windows.clear();
  }

  /** Counts a request; answers null when it may go on, else the milliseconds until it may. */
  take(path) {
    const limit = this.limits[path];
    if (!limit) return null;
    const now = this.now();
    let window = this.windows.get(path);
    if (!window || now >= window.start + limit.durationMs) {
      window = { start: now, count: 0 };
      this.windows.set(path, window);
    }
    if (window.count >= limit.max) return window.start + limit.durationMs - now;
    window.count += 1;
    return null;
  }
}
