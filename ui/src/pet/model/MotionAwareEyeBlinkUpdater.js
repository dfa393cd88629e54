// Eye blink that yields to a motion's eyes and blends back into blinking over 0.18 s after it.
import { CubismEyeBlinkUpdater } from '../../cubism/updaters.js';
import { safeDt, smoothstep } from './smoothing.js';

const RELEASE_SECONDS = 0.18;

export class MotionAwareEyeBlinkUpdater extends CubismEyeBlinkUpdater {
  constructor(motionActive, eyeBlink) {
    super(motionActive, eyeBlink);
    this._motionActive = motionActive;
    this.wasMotion = false;
    this.releaseElapsed = 1;
    this.held = [];
    this.from = [];
  }

  // Seconds until the eyes next change at once: 0 while they blink or blend back after a motion.
  secondsUntilChange() {
    return this.releaseElapsed < RELEASE_SECONDS ? 0 : this._eyeBlink.secondsUntilBlink();
  }

  onLateUpdate(model, dt) {
    if (!model) return;
    const step = safeDt(dt);
    const ids = this._eyeBlink.getParameterIds();
    const motion = Boolean(this._motionActive());
    const read = motion ? ids.map((id) => model.getParameterValueById(id)) : null;
    this._eyeBlink.updateParameters(model, step);
    if (motion) {
      ids.forEach((id, i) => model.setParameterValueById(id, read[i]));
      this.held = read;
    } else {
      if (this.wasMotion) {
        this.from = this.held.slice();
        this.releaseElapsed = 0;
      }
      this.releaseElapsed = Math.min(this.releaseElapsed + step, RELEASE_SECONDS);
      if (this.releaseElapsed < RELEASE_SECONDS) {
        const k = smoothstep(this.releaseElapsed / RELEASE_SECONDS);
        ids.forEach((id, i) => {
          if (i >= this.from.length) return;
          const blink = model.getParameterValueById(id);
          model.setParameterValueById(id, this.from[i] + (blink - this.from[i]) * k);
        });
      }
    }
    this.wasMotion = motion;
  }
}
