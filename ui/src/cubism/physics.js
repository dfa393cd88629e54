// physics3.json: each setting is a pendulum chain whose root follows the normalised inputs; outputs
// are the chain's joint angles. Fixed steps at the file's rate; the clock advances only by evaluate's dt.

const num = (v, d = 0) => (typeof v === 'number' && Number.isFinite(v) ? v : d);
const DAMPING_PER_SECOND = 4;
const MAX_LENGTHS_PER_SECOND = 6;
const GRAVITY = 150;
const MAX_STEPS = 8;

function normalise(v, min, def, max) {
  if (v > def) return max > def ? Math.min(1, (v - def) / (max - def)) : 0;
  if (v < def) return def > min ? Math.max(-1, (v - def) / (def - min)) : 0;
  return 0;
}

export class CubismPhysics {
  static create(buffer) {
    const text = typeof buffer === 'string' ? buffer : new TextDecoder('utf-8').decode(buffer);
    const json = JSON.parse(text);
    const p = new CubismPhysics();
    const meta = json.Meta || {};
    p._step = 1 / (num(meta.Fps, 60) > 0 ? num(meta.Fps, 60) : 60);
    const g = (meta.EffectiveForces && meta.EffectiveForces.Gravity) || { X: 0, Y: -1 };
    // Particle space has y pointing down the chain; the file's gravity is y-up.
    const gl = Math.hypot(num(g.X), num(g.Y)) || 1;
    p._gravity = [num(g.X) / gl, -num(g.Y, -1) / gl];
    p._settings = (Array.isArray(json.PhysicsSettings) ? json.PhysicsSettings : []).map((s) => {
      const n = s.Normalization || {};
      const pos = n.Position || {};
      const ang = n.Angle || {};
      const vertices = (s.Vertices || []).map((v) => ({
        rest: [num(v.Position && v.Position.X), num(v.Position && v.Position.Y)],
        mobility: num(v.Mobility, 1),
        delay: num(v.Delay, 1),
        accel: num(v.Acceleration, 1),
        radius: num(v.Radius, 0),
      }));
      return {
        inputs: (s.Input || []).map((i) => ({ id: String(i.Source && i.Source.Id), weight: num(i.Weight) / 100, type: i.Type, reflect: i.Reflect === true })),
        outputs: (s.Output || []).map((o) => ({
          id: String(o.Destination && o.Destination.Id),
          vertex: Math.trunc(num(o.VertexIndex, 1)),
          scale: num(o.Scale, 1),
          weight: Math.min(1, Math.max(0, num(o.Weight, 100) / 100)),
          reflect: o.Reflect === true,
        })),
        vertices,
        posRange: [num(pos.Minimum, -10), num(pos.Default), num(pos.Maximum, 10)],
        angRange: [num(ang.Minimum, -10), num(ang.Default), num(ang.Maximum, 10)],
        pos: vertices.map((v) => [...v.rest]),
        vel: vertices.map(() => [0, 0]),
        prevOut: null,
        curOut: null,
      };
    });
    p._acc = 0;
    return p;
  }

  getSettingCount() {
    return this._settings.length;
  }

  _inputs(model, s) {
    let x = 0;
    let angle = 0;
    for (const inp of s.inputs) {
      const i = model.getParameterIndex(inp.id);
      if (i < 0) continue;
      const n = normalise(
        model.getParameterValueByIndex(i),
        model.getParameterMinimumValue(i),
        model.getParameterDefaultValue(i),
        model.getParameterMaximumValue(i),
      );
      const sign = inp.reflect ? -1 : 1;
      const range = (r) => (n > 0 ? r[2] - r[1] : r[1] - r[0]);
      if (inp.type === 'Angle') angle += sign * n * range(s.angRange) * inp.weight;
      else x += sign * n * range(s.posRange) * inp.weight;
    }
    return { x, angle };
  }

  _step1(s, input, h) {
    const a = (-input.angle * Math.PI) / 180;
    const g = [this._gravity[0] * Math.cos(a) - this._gravity[1] * Math.sin(a), this._gravity[0] * Math.sin(a) + this._gravity[1] * Math.cos(a)];
    const pos = s.pos;
    if (pos.length === 0) return;
    pos[0] = [s.vertices[0].rest[0] + input.x, s.vertices[0].rest[1]];
    for (let i = 1; i < pos.length; i++) {
      const v = s.vertices[i];
      const old = pos[i];
      const vel = s.vel[i];
      const damp = Math.exp(-h * DAMPING_PER_SECOND * (1.5 - 0.5 * v.delay));
      let nx = old[0] + (vel[0] * damp + g[0] * GRAVITY * v.accel * h) * h * v.mobility;
      let ny = old[1] + (vel[1] * damp + g[1] * GRAVITY * v.accel * h) * h * v.mobility;
      const dx = nx - pos[i - 1][0];
      const dy = ny - pos[i - 1][1];
      const len = Math.hypot(dx, dy);
      if (len > 1e-6 && v.radius > 0) {
        nx = pos[i - 1][0] + (dx / len) * v.radius;
        ny = pos[i - 1][1] + (dy / len) * v.radius;
      }
      vel[0] = (nx - old[0]) / h;
      vel[1] = (ny - old[1]) / h;
      // Sudden input jumps would otherwise fling the chain; cap the speed to a few lengths per second.
      const speed = Math.hypot(vel[0], vel[1]);
      const cap = MAX_LENGTHS_PER_SECOND * Math.max(v.radius, 1);
      if (speed > cap) {
        vel[0] *= cap / speed;
        vel[1] *= cap / speed;
      }
      pos[i] = [nx, ny];
    }
  }

  // Joint angles in degrees: segment i against segment i - 1, the first against the chain's rest direction.
  _outputs(s) {
    const dirs = [];
    for (let i = 1; i < s.pos.length; i++) dirs.push(Math.atan2(s.pos[i][0] - s.pos[i - 1][0], s.pos[i][1] - s.pos[i - 1][1]));
    return s.outputs.map((o) => {
      const k = o.vertex - 1;
      if (k < 0 || k >= dirs.length) return 0;
      const rel = dirs[k] - (k > 0 ? dirs[k - 1] : 0);
      const wrapped = Math.atan2(Math.sin(rel), Math.cos(rel));
      return ((wrapped * 180) / Math.PI) * o.scale * (o.reflect ? -1 : 1);
    });
  }

  evaluate(model, dt) {
    const d = Number.isFinite(dt) && dt > 0 ? dt : 0;
    this._acc += d;
    let steps = Math.floor(this._acc / this._step);
    this._acc -= steps * this._step;
    steps = Math.min(steps, MAX_STEPS);
    for (const s of this._settings) {
      const input = this._inputs(model, s);
      if (!s.curOut) s.curOut = this._outputs(s);
      for (let k = 0; k < steps; k++) {
        s.prevOut = s.curOut;
        this._step1(s, input, this._step);
        s.curOut = this._outputs(s);
      }
      const prev = s.prevOut || s.curOut;
      const t = this._acc / this._step;
      s.outputs.forEach((o, j) => {
        const i = model.getParameterIndex(o.id);
        if (i < 0) return;
        const v = prev[j] + (s.curOut[j] - prev[j]) * t;
        if (!Number.isFinite(v)) return;
        const clamped = Math.min(model.getParameterMaximumValue(i), Math.max(model.getParameterMinimumValue(i), v));
        model.setParameterValueByIndex(i, clamped, o.weight);
      });
    }
  }
}
