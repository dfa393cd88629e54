// Shared easing for the parameter layers.

export const smoothstep = (t) => {
  const x = Math.min(1, Math.max(0, t));
  return x * x * (3 - 2 * x);
};

// v moves towards g with time constant tau over dt.
export const approach = (v, g, dt, tau) => v + (g - v) * (1 - Math.exp(-dt / tau));

// Negative or non-finite frame times count as 0.
export const safeDt = (dt) => (Number.isFinite(dt) && dt > 0 ? dt : 0);

export const finiteOr = (v, fallback) => {
  const n = Number(v);
  return Number.isFinite(n) ? n : fallback;
};
