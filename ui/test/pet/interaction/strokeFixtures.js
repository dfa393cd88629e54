// Pointer paths for the petting tests, sampled at a fixed interval.

// A back-and-forth between x0 and x0 + amp at a steady speed, starting rightwards.
export function rubX(t, { amp = 30, speed = 200, x0 = 100 } = {}) {
  const phase = (t * speed) % (2 * amp);
  return x0 + (phase <= amp ? phase : 2 * amp - phase);
}

// Contexts of a path given as a function of time, `seconds` long, one every `dt`.
export function pathContexts(at, seconds, dt = 1 / 60, extra = {}) {
  const out = [];
  for (let i = 1; i <= Math.round(seconds / dt); i++) {
    const [pxX, pxY] = at(i * dt);
    out.push({ pxX, pxY, dtSeconds: dt, normX: 0.5, normY: 0.2, isSecondary: true, ...extra });
  }
  return out;
}

// Contexts that visit the given x positions in turn, one every `dt`.
export function pointsContexts(xs, dt = 1 / 60, y = 200) {
  return xs.map((pxX) => ({ pxX, pxY: y, dtSeconds: dt, normX: 0.5, normY: 0.2, isSecondary: true }));
}

// x positions from `from` to `to` in steps of `step` px (the end included).
export function sweep(from, to, step) {
  const xs = [];
  const dir = Math.sign(to - from);
  for (let x = from + dir * step; dir * (to - x) > 1e-9; x += dir * step) xs.push(x);
  xs.push(to);
  return xs;
}
