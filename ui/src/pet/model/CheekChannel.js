// Blush from interactions and from the shy action; the larger of the two and the current value wins.
import { approach, safeDt, smoothstep } from './smoothing.js';

const ACTION_TAIL_SECONDS = 1.2;
const ACTION_FADE_SECONDS = 0.6;

export class CheekChannel {
  constructor(cheekId) {
    this.name = 'cheek';
    this.cheekId = cheekId;
    this.enabled = false;
    this.value = 0;
    this.actionRemaining = 0;
    this.actionLevel = 0;
    this.interactionLevel = 0;
  }

  triggerAction(duration) {
    const d = Number.isFinite(duration) ? duration : 0;
    this.actionRemaining = Math.max(0, d - ACTION_TAIL_SECONDS);
  }

  releaseAction() {
    this.actionRemaining = 0;
  }

  apply(model, dt) {
    const step = safeDt(dt);
    this.actionRemaining = Math.max(0, this.actionRemaining - step);
    const actionGoal = smoothstep(Math.min(this.actionRemaining / ACTION_FADE_SECONDS, 1));
    const interactionGoal = this.enabled && Number.isFinite(this.value) ? Math.min(1, Math.max(0, this.value)) : 0;
    this.actionLevel = approach(this.actionLevel, actionGoal, step, actionGoal >= this.actionLevel ? 0.1 : 0.18);
    this.interactionLevel = approach(this.interactionLevel, interactionGoal, step, 0.1);
    if (this.actionLevel < 0.001) this.actionLevel = 0;
    if (this.interactionLevel < 0.0001) this.interactionLevel = 0;
    if (this.actionLevel === 0 && this.interactionLevel === 0) return;
    const current = model.getParameterValueById(this.cheekId);
    model.setParameterValueById(this.cheekId, Math.min(1, Math.max(current, this.interactionLevel, this.actionLevel)));
  }
}
