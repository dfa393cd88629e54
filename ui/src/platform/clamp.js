// v held within lo..hi (lo ≤ hi); NaN stays NaN, so a caller that must not pass it on tests for it.
export function clamp(v, lo, hi) {
  return Math.min(hi, Math.max(lo, v));
}
