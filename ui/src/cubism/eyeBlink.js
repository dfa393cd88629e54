// Automatic blinking with the framework's default timing.

const State = { First: 0, Interval: 1, Closing: 2, Closed: 3, Opening: 4 };

export class CubismEyeBlink {
  // random: a source of numbers in [0, 1).
  static create(modelSetting = null, random = Math.random) {
    const b = new CubismEyeBlink(random);
    if (modelSetting) {
      for (let i = 0; i < modelSetting.getEyeBlinkParameterCount(); i++) b._ids.push(modelSetting.getEyeBlinkParameterId(i));
    }
    return b;
  }

  constructor(random) {
    this._random = random;
    this._ids = [];
    this._state = State.First;
    this._userTime = 0;
    this._stateStart = 0;
    this._nextBlink = 0;
    this._interval = 4.0;
    this._closing = 0.1;
    this._closed = 0.05;
    this._opening = 0.15;
  }

  setParameterIds(ids) {
    this._ids = [...ids];
  }

  getParameterIds() {
    return this._ids;
  }

  setBlinkingInterval(seconds) {
    this._interval = seconds;
  }

  setBlinkingSettings(closing, closed, opening) {
    this._closing = closing;
    this._closed = closed;
    this._opening = opening;
  }

  // Seconds until the next blink begins: 0 while one runs (or before the first schedule).
  secondsUntilBlink() {
    return this._state === State.Interval ? Math.max(0, this._nextBlink - this._userTime) : 0;
  }

  _determineNext() {
    return this._userTime + this._random() * (2 * this._interval - 1);
  }

  updateParameters(model, dt) {
    this._userTime += dt;
    let value = 1;
    const elapsed = (span) => (span > 0 ? (this._userTime - this._stateStart) / span : 1);
    switch (this._state) {
      case State.Closing: {
        const t = elapsed(this._closing);
        if (t >= 1) {
          this._state = State.Closed;
          this._stateStart = this._userTime;
        }
        value = 1 - Math.min(1, t);
        break;
      }
      case State.Closed: {
        if (elapsed(this._closed) >= 1) {
          this._state = State.Opening;
          this._stateStart = this._userTime;
        }
        value = 0;
        break;
      }
      case State.Opening: {
        const t = elapsed(this._opening);
        if (t >= 1) {
          this._state = State.Interval;
          this._nextBlink = this._determineNext();
        }
        value = Math.min(1, t);
        break;
      }
      case State.Interval:
        if (this._nextBlink < this._userTime) {
          this._state = State.Closing;
          this._stateStart = this._userTime;
        }
        break;
      default:
        this._state = State.Interval;
        this._nextBlink = this._determineNext();
    }
    for (const id of this._ids) model.setParameterValueById(id, value);
  }
}
