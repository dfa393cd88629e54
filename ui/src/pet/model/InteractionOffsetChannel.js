// Smoothed head and body angle offsets added on top of everything else.
import { approach, safeDt } from './smoothing.js';

const TAU = 0.06;

export class InteractionOffsetChannel {
  constructor(ids) {
    this.name = 'interaction-offset';
    this.ids = ids; // { angleX, angleY, angleZ, bodyX }
    this.angleX = 0;
    this.angleY = 0;
    this.angleZ = 0;
    this.bodyX = 0;
    this._smoothed = { angleX: 0, angleY: 0, angleZ: 0, bodyX: 0 };
  }

  apply(model, dt) {
    const step = safeDt(dt);
    for (const key of ['angleX', 'angleY', 'angleZ', 'bodyX']) {
      const target = Number.isFinite(this[key]) ? this[key] : 0;
      let v = approach(this._smoothed[key], target, step, TAU);
      if (Math.abs(v) < 0.0001) v = 0;
      this._smoothed[key] = v;
      if (v !== 0) model.addParameterValueById(this.ids[key], v);
    }
  }
}
