// The chat window's click-through grid: the cells under the visible panels take the mouse.

export const CHAT_HIT_MASK_COLS = 64;

// Rows that keep the viewport's aspect with square cells.
export function chatHitMaskRows(iw, ih) {
  return Math.max(1, Math.round((CHAT_HIT_MASK_COLS * ih) / Math.max(1, iw)));
}

// rects: {left, top, width, height} in CSS pixels of an iw x ih viewport.
export function chatHitMaskCells(rects, iw, ih) {
  const cols = CHAT_HIT_MASK_COLS;
  const rows = chatHitMaskRows(iw, ih);
  const data = new Array(cols * rows).fill(0);
  for (const r of rects) {
    const firstCol = Math.max(0, Math.floor((r.left / iw) * cols));
    const lastCol = Math.min(cols - 1, Math.floor(((r.left + r.width) / iw) * cols));
    const firstRow = Math.max(0, Math.floor((r.top / ih) * rows));
    const lastRow = Math.min(rows - 1, Math.floor(((r.top + r.height) / ih) * rows));
    for (let row = firstRow; row <= lastRow; row++) {
      for (let col = firstCol; col <= lastCol; col++) data[row * cols + col] = 1;
    }
  }
  return { rows, data };
}

// Changes whenever the window moves or resizes or a panel changes its box.
export function chatHitMaskKey({ x, y, w, h }, iw, ih, rects) {
  const boxes = rects.map((r) => [r.left, r.top, r.width, r.height].map(Math.trunc));
  return JSON.stringify([x, y, w, h, iw, ih, boxes]);
}
