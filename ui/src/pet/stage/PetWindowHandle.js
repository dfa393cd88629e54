// The pet window's handle (null until connected, or without one) and the reads and frame holds
// the window's parts ask of it.
export class PetWindowHandle {
  constructor() {
    this._window = null;
  }

  get current() {
    return this._window;
  }

  adopt(win) {
    this._window = win;
  }

  require() {
    if (!this._window) throw new Error('Pet window unavailable');
    return this._window;
  }

  // A monitor that cannot be read counts as no monitor information.
  async readMonitor(fallbackToPrimary = true) {
    const win = this._window;
    if (!win) return null;
    const current = await win.currentMonitor().catch(() => null);
    if (current || !fallbackToPrimary) return current;
    return win.primaryMonitor().catch(() => null);
  }

  // A window that cannot hold its frame shows its page's frames as they come.
  holdFrame() {
    return Promise.resolve()
      .then(() => this._window?.holdFrame?.())
      .catch(() => {});
  }

  releaseFrame() {
    return Promise.resolve()
      .then(() => this._window?.releaseFrame?.())
      .catch(() => {});
  }
}
