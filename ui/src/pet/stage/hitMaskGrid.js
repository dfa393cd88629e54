// Pure pieces of the click-through grid: rectangles, grid size, cell thresholds and pixel tests.

export const HIT_MASK_COLS = 96;
export const HIT_MASK_ALPHA_THRESHOLD = 16;

const EMPTY_RECT = Object.freeze({ left: 0, top: 0, width: 0, height: 0 });

const hasArea = (r) => Boolean(r) && r.width > 0 && r.height > 0;

// The smallest rectangle holding every given rectangle with a positive area;
// the empty rectangle when there is none.
export function unionRect(rects) {
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const r of rects) {
    if (!hasArea(r)) continue;
    left = Math.min(left, r.left);
    top = Math.min(top, r.top);
    right = Math.max(right, r.left + r.width);
    bottom = Math.max(bottom, r.top + r.height);
  }
  if (left > right) return { ...EMPTY_RECT };
  return { left, top, width: right - left, height: bottom - top };
}

// Clipped to the page; a sliver under one pixel falls back to the whole page.
export function clipRect(rect, pageW, pageH) {
  const left = Math.max(0, rect.left);
  const top = Math.max(0, rect.top);
  const right = Math.min(pageW, rect.left + rect.width);
  const bottom = Math.min(pageH, rect.top + rect.height);
  if (right - left < 1 || bottom - top < 1) return { left: 0, top: 0, width: pageW, height: pageH };
  return { left, top, width: right - left, height: bottom - top };
}

// Rows of a grid that keeps the region's aspect with square cells.
export function hitMaskRows(regionW, regionH, cols = HIT_MASK_COLS) {
  return Math.max(1, Math.round((cols * regionH) / Math.max(1, regionW)));
}

// One byte per cell from one alpha per cell: 1 where the alpha exceeds the threshold.
export function thresholdCells(alpha, threshold = HIT_MASK_ALPHA_THRESHOLD) {
  const cells = new Uint8Array(alpha.length);
  for (let i = 0; i < cells.length; i++) cells[i] = alpha[i] > threshold ? 1 : 0;
  return cells;
}

// Marks the cells of a box of whole cells (left, top, width, height) taken, clipped to the grid.
export function fillCells(cells, cols, rows, { left, top, width, height }) {
  const x0 = Math.max(0, left);
  const x1 = Math.min(cols, left + width);
  for (let y = Math.max(0, top); y < Math.min(rows, top + height); y++) cells.fill(1, y * cols + x0, Math.max(y * cols + x0, y * cols + x1));
}

export function sameCells(a, b) {
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// The cell of a point of the page, for a grid covering the region.
export function gridCellAt(region, rows, x, y, cols = HIT_MASK_COLS) {
  const col = Math.floor(((x - region.left) / Math.max(1, region.width)) * cols);
  const row = Math.floor(((y - region.top) / Math.max(1, region.height)) * rows);
  return Math.min(rows - 1, Math.max(0, row)) * cols + Math.min(cols - 1, Math.max(0, col));
}

// The box of whole pixels around (x, y) with radius r, clipped to a w x h
// buffer; null when nothing of it lies inside.
export function probeBox(x, y, r, w, h) {
  const x0 = Math.max(0, Math.floor(x - r));
  const y0 = Math.max(0, Math.floor(y - r));
  const x1 = Math.min(w, Math.ceil(x + r));
  const y1 = Math.min(h, Math.ceil(y + r));
  if (x1 <= x0 || y1 <= y0) return null;
  return { x: x0, y: y0, width: x1 - x0, height: y1 - y0 };
}

// Whether a pixel of the box (RGBA rows from the box's first row) whose
// centre lies within r of (x, y) has an alpha above the threshold.
export function opaqueWithin(rgba, box, x, y, r, threshold = HIT_MASK_ALPHA_THRESHOLD) {
  const r2 = r * r;
  for (let j = 0; j < box.height; j++) {
    const dy = box.y + j + 0.5 - y;
    for (let i = 0; i < box.width; i++) {
      const dx = box.x + i + 0.5 - x;
      if (dx * dx + dy * dy > r2) continue;
      if (rgba[(j * box.width + i) * 4 + 3] > threshold) return true;
    }
  }
  return false;
}

// The outline a desktop without a compositing manager shows of the window: the pixels above half
// coverage, where the eye puts the edge of a soft outline.
const OUTLINE_ALPHA_THRESHOLD = 127;

// The pixels of a cols x rows alpha image above the threshold as rectangles {x, y, w, h}: the runs
// of each row, and a run that repeats the row above it grows that rectangle instead.
export function outlineRects(alpha, cols, rows, threshold = OUTLINE_ALPHA_THRESHOLD) {
  const rects = [];
  let above = new Map(); // "x:w" of the previous row's runs -> their rectangle
  for (let y = 0; y < rows; y++) {
    const here = new Map();
    let x = 0;
    while (x < cols) {
      if (alpha[y * cols + x] <= threshold) {
        x++;
        continue;
      }
      const start = x;
      while (x < cols && alpha[y * cols + x] > threshold) x++;
      const key = `${start}:${x - start}`;
      let rect = above.get(key);
      if (rect) {
        rect.h++;
      } else {
        rect = { x: start, y, w: x - start, h: 1 };
        rects.push(rect);
      }
      here.set(key, rect);
    }
    above = here;
  }
  return rects;
}
