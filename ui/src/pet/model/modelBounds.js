// Boxes of the character in model units: what her drawn vertices cover.

// Her box before she has loaded, or for a model that draws nothing.
export const UNIT_BOUNDS = Object.freeze({ minX: -0.5, minY: -0.5, maxX: 0.5, maxY: 0.5 });

export const joinBounds = (a, b) => ({
  minX: Math.min(a.minX, b.minX),
  minY: Math.min(a.minY, b.minY),
  maxX: Math.max(a.maxX, b.maxX),
  maxY: Math.max(a.maxY, b.maxY),
});

export const isBox = (box) => ['minX', 'minY', 'maxX', 'maxY'].every((key) => Number.isFinite(box?.[key]));

// The box of every drawable's vertices in the core model's current pose, or null with none.
export function scanBounds(model) {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (let d = 0; d < model.getDrawableCount(); d++) {
    const v = model.getDrawableVertices(d);
    for (let i = 0; i + 1 < v.length; i += 2) {
      if (v[i] < minX) minX = v[i];
      if (v[i] > maxX) maxX = v[i];
      if (v[i + 1] < minY) minY = v[i + 1];
      if (v[i + 1] > maxY) maxY = v[i + 1];
    }
  }
  return minX <= maxX ? { minX, minY, maxX, maxY } : null;
}
