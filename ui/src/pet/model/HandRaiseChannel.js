// Raises and waves the free hand for 3.2 s after each trigger, through the wave rig or arm segments.
import { approach, safeDt, smoothstep } from './smoothing.js';

export class HandRaiseChannel {
  static SEGMENTS = 5;
  static SWAY_AMPS = [2, 3, 4, 5.5, 7];
  static TAU_SECONDS = 0.12;

  constructor(segmentIds, rig) {
    this.name = 'hand-raise';
    this.segmentIds = segmentIds.slice(0, HandRaiseChannel.SEGMENTS);
    this.rig = rig; // { enabled, forearm, hand } or null
    this.raise = 0;
    this.target = 0;
    this.sinceTrigger = -1;
    this.phase = 0;
  }

  get raising() {
    return this.raise;
  }

  trigger() {
    if (this.raise <= 0.001) this.phase = 0;
    this.sinceTrigger = 0;
  }

  release() {
    this.sinceTrigger = -1;
  }

  apply(model, dt) {
    const step = safeDt(dt);
    this.phase += step;
    if (this.sinceTrigger >= 0) {
      this.sinceTrigger += step;
      const e = this.sinceTrigger;
      const rise = Math.min(e / 0.45, 1);
      const hold = e < 2.55 ? 1 : Math.max(0, 1 - (e - 2.55) / 0.6);
      this.target = smoothstep(rise) * smoothstep(hold);
      if (e > 3.2) this.sinceTrigger = -1;
    } else {
      this.target = 0;
    }
    this.raise = approach(this.raise, this.target, step, HandRaiseChannel.TAU_SECONDS);
    if (this.raise <= 0.001) this.raise = 0;

    if (this.rig) {
      const r = this.raise;
      model.setParameterValueById(this.rig.enabled, r);
      model.setParameterValueById(this.rig.forearm, r > 0 ? Math.sin(10 * this.phase) * 0.65 * r : 0);
      model.setParameterValueById(this.rig.hand, r > 0 ? Math.sin(10 * this.phase - 0.6) * 0.8 * r : 0);
      return;
    }
    if (this.raise === 0) return;
    const t = Math.max(this.sinceTrigger, 0);
    const n = Math.min(this.segmentIds.length, HandRaiseChannel.SEGMENTS);
    for (let k = 0; k < n; k++) {
      model.addParameterValueById(this.segmentIds[k], -45 * this.raise + Math.sin(13.8 * t - 0.6 * k) * HandRaiseChannel.SWAY_AMPS[k] * this.raise);
    }
  }
}
