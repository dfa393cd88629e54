// exp3.json expressions (Add, Multiply, Overwrite) and their manager.
import { CubismMotionQueueManager } from './motionQueue.js';
import { fadeWeight } from './motion.js';

const BLENDS = new Set(['Add', 'Multiply', 'Overwrite']);

export class CubismExpressionMotion {
  static create(buffer) {
    const text = typeof buffer === 'string' ? buffer : new TextDecoder('utf-8').decode(buffer);
    const json = JSON.parse(text);
    if (!json || typeof json !== 'object') throw new Error('expression is not an object');
    const e = new CubismExpressionMotion();
    e._fadeIn = Number.isFinite(json.FadeInTime) && json.FadeInTime >= 0 ? json.FadeInTime : 1;
    e._fadeOut = Number.isFinite(json.FadeOutTime) && json.FadeOutTime >= 0 ? json.FadeOutTime : 1;
    e._parameters = (Array.isArray(json.Parameters) ? json.Parameters : [])
      .filter((p) => p && typeof p.Id === 'string' && Number.isFinite(p.Value))
      .map((p) => ({ id: p.Id, value: p.Value, blend: BLENDS.has(p.Blend) ? p.Blend : 'Add' }));
    return e;
  }

  getFadeInTime() {
    return this._fadeIn;
  }

  getFadeOutTime() {
    return this._fadeOut;
  }

  setFadeInTime(s) {
    this._fadeIn = s;
  }

  setFadeOutTime(s) {
    this._fadeOut = s;
  }

  getParameters() {
    return this._parameters;
  }

  // Expressions never end by themselves.
  getDuration() {
    return -1;
  }
}

// Each entry blends its targets over the result of the older entries with its fade weight, so a new
// expression takes over smoothly while the old one fades out; values end as (overwrite + add) x multiply.
export class CubismExpressionMotionManager extends CubismMotionQueueManager {
  updateMotion(model, dt) {
    this._userTimeSeconds += dt;
    const t = this._userTimeSeconds;
    const live = this._entries.filter((e) => e.getMotion());
    if (live.length === 0) return false;
    const ids = new Set();
    for (const e of live) for (const p of e.getMotion().getParameters()) ids.add(p.id);
    const acc = new Map();
    for (const id of ids) {
      const base = model.getParameterValueById(id);
      acc.set(id, { base, add: 0, mul: 1, ov: base });
    }
    for (const e of live) {
      const m = e.getMotion();
      if (!e.isStarted()) {
        e.setIsStarted(true);
        e.setStartTime(t);
        e.setFadeInStartTime(t);
      }
      const w = fadeWeight(e, t, m.getFadeInTime(), m.getFadeOutTime());
      const own = new Map(m.getParameters().map((p) => [p.id, p]));
      for (const [id, a] of acc) {
        const p = own.get(id);
        const add = p && p.blend === 'Add' ? p.value : 0;
        const mul = p && p.blend === 'Multiply' ? p.value : 1;
        const ov = p && p.blend === 'Overwrite' ? p.value : a.base;
        a.add += (add - a.add) * w;
        a.mul += (mul - a.mul) * w;
        a.ov += (ov - a.ov) * w;
      }
    }
    for (const [id, a] of acc) model.setParameterValueById(id, (a.ov + a.add) * a.mul);
    return true;
  }
}
