// motion3.json motions: curve segments (linear, Bezier, stepped, inverse stepped) and fades.
import { easeSine } from './math.js';
import { idString } from './framework.js';

const SegmentType = { Linear: 0, Bezier: 1, Stepped: 2, InverseStepped: 3 };

const lerp = (a, b, t) => a + (b - a) * t;

function bezierPoint(p0, p1, p2, p3, t) {
  const a = lerp(p0, p1, t);
  const b = lerp(p1, p2, t);
  const c = lerp(p2, p3, t);
  return lerp(lerp(a, b, t), lerp(b, c, t), t);
}

// Parses the flat Segments array into {type, points: [[t, v], ...]} with the shared start point first.
export function parseSegments(flat) {
  if (!Array.isArray(flat) || flat.length < 2) throw new Error('curve without points');
  const segs = [];
  let last = [flat[0], flat[1]];
  let i = 2;
  while (i < flat.length) {
    const type = flat[i];
    const n = type === SegmentType.Bezier ? 3 : 1;
    if (![0, 1, 2, 3].includes(type) || i + n * 2 >= flat.length + 1) throw new Error('bad segment');
    const points = [last];
    for (let k = 0; k < n; k++) points.push([flat[i + 1 + k * 2], flat[i + 2 + k * 2]]);
    if (points.some(([t, v]) => !Number.isFinite(t) || !Number.isFinite(v))) throw new Error('non-finite point');
    segs.push({ type, points });
    last = points[points.length - 1];
    i += 1 + n * 2;
  }
  return { first: [flat[0], flat[1]], segs };
}

function evaluateSegment(seg, time, restricted) {
  const p = seg.points;
  const t0 = p[0][0];
  const t1 = p[p.length - 1][0];
  switch (seg.type) {
    case SegmentType.Linear: {
      const t = t1 > t0 ? (time - t0) / (t1 - t0) : 1;
      return lerp(p[0][1], p[1][1], Math.max(0, Math.min(1, t)));
    }
    case SegmentType.Stepped:
      return p[0][1];
    case SegmentType.InverseStepped:
      return p[1][1];
    default: {
      let s;
      if (restricted) {
        s = t1 > t0 ? (time - t0) / (t1 - t0) : 1;
      } else {
        // Solve x(s) = time by bisection; x(s) is monotonic for well-formed handles.
        let lo = 0;
        let hi = 1;
        for (let k = 0; k < 40; k++) {
          const mid = (lo + hi) / 2;
          if (bezierPoint(p[0][0], p[1][0], p[2][0], p[3][0], mid) < time) lo = mid;
          else hi = mid;
        }
        s = (lo + hi) / 2;
      }
      s = Math.max(0, Math.min(1, s));
      return bezierPoint(p[0][1], p[1][1], p[2][1], p[3][1], s);
    }
  }
}

export function evaluateCurve(curve, time, restricted) {
  if (curve.segs.length === 0 || time <= curve.first[0]) return curve.first[1];
  for (const seg of curve.segs) {
    if (time < seg.points[seg.points.length - 1][0]) return evaluateSegment(seg, time, restricted);
  }
  const last = curve.segs[curve.segs.length - 1].points;
  return last[last.length - 1][1];
}

export function fadeWeight(entry, userTime, fadeIn, fadeOut) {
  const wIn = fadeIn <= 0 ? 1 : easeSine((userTime - entry.getFadeInStartTime()) / fadeIn);
  const end = entry.getEndTime();
  const wOut = fadeOut <= 0 || end < 0 ? 1 : easeSine((end - userTime) / fadeOut);
  return wIn * wOut;
}

export class CubismMotion {
  static create(buffer, onFinished = null) {
    const text = typeof buffer === 'string' ? buffer : new TextDecoder('utf-8').decode(buffer);
    const json = JSON.parse(text);
    const m = new CubismMotion();
    const meta = json.Meta || {};
    if (!Number.isFinite(meta.Duration) || meta.Duration < 0) throw new Error('motion without duration');
    m._duration = meta.Duration;
    m._loop = meta.Loop === true;
    m._restricted = meta.AreBeziersRestricted === true;
    m._fadeIn = Number.isFinite(meta.FadeInTime) && meta.FadeInTime >= 0 ? meta.FadeInTime : 1;
    m._fadeOut = Number.isFinite(meta.FadeOutTime) && meta.FadeOutTime >= 0 ? meta.FadeOutTime : 1;
    m._curves = (Array.isArray(json.Curves) ? json.Curves : []).map((c) => ({
      target: c.Target,
      id: String(c.Id),
      fadeIn: Number.isFinite(c.FadeInTime) ? c.FadeInTime : -1,
      fadeOut: Number.isFinite(c.FadeOutTime) ? c.FadeOutTime : -1,
      ...parseSegments(c.Segments),
    }));
    m._onFinished = onFinished;
    return m;
  }

  constructor() {
    this._eyeBlinkIds = [];
    this._lipSyncIds = [];
    this._weight = 1;
  }

  setEffectIds(eyeBlinkIds, lipSyncIds) {
    this._eyeBlinkIds = (eyeBlinkIds || []).map(idString);
    this._lipSyncIds = (lipSyncIds || []).map(idString);
  }

  setFadeInTime(s) {
    this._fadeIn = s;
  }

  setFadeOutTime(s) {
    this._fadeOut = s;
  }

  getFadeInTime() {
    return this._fadeIn;
  }

  getFadeOutTime() {
    return this._fadeOut;
  }

  // -1 for a looping motion.
  getDuration() {
    return this._loop ? -1 : this._duration;
  }

  getLoopDuration() {
    return this._duration;
  }

  getCurves() {
    return this._curves;
  }

  // Sets every parameter the motion moves to its value `time` seconds in, at full weight.
  applyPose(model, time) {
    for (const c of this._curves) {
      if (c.target !== 'Parameter') continue;
      const index = model.getParameterIndex(c.id);
      if (index >= 0) model.setParameterValueByIndex(index, evaluateCurve(c, time, this._restricted));
    }
  }

  updateParameters(model, entry, userTime) {
    if (!entry.isStarted()) {
      entry.setIsStarted(true);
      entry.setStartTime(userTime);
      entry.setFadeInStartTime(userTime);
      if (entry.getEndTime() < 0 && !this._loop) entry.setEndTime(userTime + this._duration);
    }
    const weight = this._weight * fadeWeight(entry, userTime, this._fadeIn, this._fadeOut);
    let time = userTime - entry.getStartTime();
    if (this._loop && this._duration > 0) time %= this._duration;
    else time = Math.min(time, this._duration);

    let eyeBlink = null;
    let lipSync = null;
    for (const c of this._curves) {
      if (c.target !== 'Model') continue;
      if (c.id === 'EyeBlink') eyeBlink = evaluateCurve(c, time, this._restricted);
      if (c.id === 'LipSync') lipSync = evaluateCurve(c, time, this._restricted);
    }
    for (const c of this._curves) {
      if (c.target !== 'Parameter') continue;
      const index = model.getParameterIndex(c.id);
      if (index < 0) continue;
      const source = model.getParameterValueByIndex(index);
      let value = evaluateCurve(c, time, this._restricted);
      if (eyeBlink !== null && this._eyeBlinkIds.includes(c.id)) value *= eyeBlink;
      if (lipSync !== null && this._lipSyncIds.includes(c.id)) value += lipSync;
      let w = weight;
      if (c.fadeIn >= 0 || c.fadeOut >= 0) {
        w = this._weight * fadeWeight(entry, userTime, c.fadeIn >= 0 ? c.fadeIn : this._fadeIn, c.fadeOut >= 0 ? c.fadeOut : this._fadeOut);
      }
      model.setParameterValueByIndex(index, source + (value - source) * w);
    }
    if (entry.getEndTime() >= 0 && entry.getEndTime() <= userTime) {
      entry.setIsFinished(true);
      if (this._onFinished) this._onFinished(this);
    }
  }
}
