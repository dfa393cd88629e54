// Reads a texture's mipmap levels as tools/character/mips.mjs writes them: the magic "NUVMIPS1",
// width and height (unsigned 32-bit little-endian), then every level from the full size down to
// 1 x 1, premultiplied RGBA8, rows top first.
const MAGIC = 'NUVMIPS1';
const HEADER_BYTES = 16;
// Larger than any texture a WebGL2 context takes.
const MAX_SIDE = 16384;

const isPowerOfTwo = (n) => n >= 1 && (n & (n - 1)) === 0;

/**
 * The levels of `buffer` (an ArrayBuffer) as {width, height, levels: [{width, height, pixels}]},
 * each `pixels` a view into the buffer; throws on a file that is not one, or not whole.
 */
export function readMips(buffer) {
  if (buffer.byteLength < HEADER_BYTES) throw new Error('mips: too short');
  const bytes = new Uint8Array(buffer);
  if (String.fromCharCode(...bytes.subarray(0, 8)) !== MAGIC) throw new Error('mips: not a mipmap file');
  const view = new DataView(buffer);
  const width = view.getUint32(8, true);
  const height = view.getUint32(12, true);
  if (!isPowerOfTwo(width) || !isPowerOfTwo(height) || width > MAX_SIDE || height > MAX_SIDE) {
    throw new Error(`mips: unusable size ${width} x ${height}`);
  }
  const levels = [];
  let at = HEADER_BYTES;
  for (let w = width, h = height; ; w = Math.max(1, w >> 1), h = Math.max(1, h >> 1)) {
    const length = w * h * 4;
    if (at + length > buffer.byteLength) throw new Error('mips: truncated');
    levels.push({ width: w, height: h, pixels: bytes.subarray(at, at + length) });
    at += length;
    if (w === 1 && h === 1) break;
  }
  if (at !== buffer.byteLength) throw new Error('mips: trailing bytes');
  return { width, height, levels };
}
