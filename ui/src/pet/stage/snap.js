// Pure decisions of edge snapping, in physical screen pixels.

export const SNAP_ZONE_PX = 48;

// One axis: near the low edge (at or beyond min + zone) or the high edge;
// the nearer edge wins, the low one on a tie.
export function snapAxis(v, min, max, zone) {
  const high = Math.max(min, max);
  const nearLow = v <= min + zone;
  const nearHigh = v >= high - zone;
  if (nearLow && (!nearHigh || Math.abs(v - min) <= Math.abs(v - high))) return { value: min, edge: 'min' };
  if (nearHigh) return { value: high, edge: 'max' };
  return { value: v, edge: null };
}

// The window positions that put the stage rectangle flush with each edge of
// the work area.
function snapLimits(workArea, rect) {
  const { x, y } = workArea.position;
  const { width, height } = workArea.size;
  return {
    minX: x - Math.round(rect.left),
    minY: y - Math.round(rect.top),
    maxX: x + width - Math.round(rect.left + rect.width),
    maxY: y + height - Math.round(rect.top + rect.height),
  };
}

// Where a window at `pos` whose stage is `rect` snaps on `monitor`, and which
// sides it touches, x first.
export function snapTarget(pos, rect, monitor) {
  const zone = Math.round(SNAP_ZONE_PX * monitor.scaleFactor);
  const limits = snapLimits(monitor.workArea, rect);
  const x = snapAxis(pos.x, limits.minX, limits.maxX, zone);
  const y = snapAxis(pos.y, limits.minY, limits.maxY, zone);
  const sides = [];
  if (x.edge) sides.push(x.edge === 'min' ? 'left' : 'right');
  if (y.edge) sides.push(y.edge === 'min' ? 'top' : 'bottom');
  return { x: x.value, y: y.value, sides };
}
