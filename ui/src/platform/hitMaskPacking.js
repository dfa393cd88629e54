// The grid command's packed forms of cells and rectangles, which the pet and chat pages share.

// The cells as the grid command takes them packed: one bit each, eight to a byte with the first
// cell in the highest bit, in base64. The native side reads this string in microseconds, where an
// array of thousands of numbers costs it milliseconds.
export function packCells(cells) {
  const bytes = new Uint8Array((cells.length + 7) >> 3);
  for (let i = 0; i < cells.length; i++) if (cells[i]) bytes[i >> 3] |= 0x80 >> (i & 7);
  return base64(bytes);
}

function base64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x1000) text += String.fromCharCode(...bytes.subarray(i, i + 0x1000));
  return btoa(text);
}

// Rectangles as the grid command takes an outline: base64 of little-endian 16-bit x, y, w, h each.
export function packRects(rects) {
  const bytes = new Uint8Array(rects.length * 8);
  const view = new DataView(bytes.buffer);
  rects.forEach((r, i) => {
    [r.x, r.y, r.w, r.h].forEach((v, j) => view.setUint16(i * 8 + j * 2, Math.max(0, Math.min(0xffff, Math.round(v))), true));
  });
  return base64(bytes);
}
