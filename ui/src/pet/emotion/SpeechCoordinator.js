// Decides whether the pet may idle or speak right now, from the stage's state and recent activity.

export class SpeechCoordinator {
  static QUIET_MS = 2500;

  // getState answers the stage's { interacting, speaking, paused }.
  constructor(getState, { now = () => performance.now() } = {}) {
    this._getState = typeof getState === 'function' ? getState : () => ({});
    this._now = now;
    this._quietUntil = 0;
  }

  activity() {
    this._quietUntil = this._now() + SpeechCoordinator.QUIET_MS;
  }

  canIdle() {
    const s = this._state();
    return !s.paused && !s.interacting && !s.speaking && this._now() >= this._quietUntil;
  }

  canSpeak(kind) {
    const s = this._state();
    if (s.paused || s.speaking) return false;
    if (kind === 'manual') return !s.interacting;
    if (kind === 'ambient') return this.canIdle();
    return true;
  }

  _state() {
    return this._getState() ?? {};
  }
}
