// The view's current screen and the screen operation that may still change it.

/**
 * Owns the screen ("connect", "sessions" or "ready") and the abort controller and counter of
 * the current screen operation: each new operation aborts the one before, so only the latest
 * ever changes the screen. env, parts: as PanelLayout's.
 */
export class ScreenOperations {
  constructor(env, parts) {
    this._env = env;
    this._parts = parts;
    this._screen = 'connect';
    this._operation = new AbortController();
    this._sequence = 0;
    this._resetting = false;
  }

  get screen() {
    return this._screen;
  }

  get operation() {
    return this._operation;
  }

  get sequence() {
    return this._sequence;
  }

  /** The model is being stopped by a reset; what its change report would start waits for the next screen. */
  get resetting() {
    return this._resetting;
  }

  show(screen) {
    this._screen = screen;
  }

  /** Aborts the current operation without starting another (the sign-in's cancel button). */
  abort() {
    this._operation.abort();
  }

  /** Starts a screen operation: everything older is aborted and its results are ignored. */
  reset() {
    const { controller } = this._env;
    const { composer, playback, sessions } = this._parts;
    this._operation.abort();
    this._operation = new AbortController();
    this._sequence += 1;
    composer.dropUpload();
    this._resetting = true;
    try {
      controller.stop();
    } finally {
      this._resetting = false;
    }
    playback.clearPlayback();
    playback.stopRenders();
    sessions.renderer?.cancelAll();
    return this._operation.signal;
  }
}
