// The texture's mipmap levels, premultiplied RGBA8, ready to upload: the page uploads them as they
// are instead of decoding the PNG and letting the GL build the levels, which on a software GL
// leaves a decoded copy and the level builder's working memory behind (about 8 MB for the
// 1024² texture) and compiles a shader before her first frame.
//
// Layout: the magic "NUVMIPS1", width and height as unsigned 32-bit little-endian integers, then
// every level from the full size down to 1 x 1, rows top first, 4 bytes a pixel.
const MIPS_MAGIC = 'NUVMIPS1';
const HEADER_BYTES = 16;

// The next level down: each texel the rounded mean of the (up to) 2 x 2 texels it covers.
function halve(pixels, width, height) {
  const w = Math.max(1, width >> 1);
  const h = Math.max(1, height >> 1);
  const out = new Uint8Array(w * h * 4);
  const sx = width > 1 ? 2 : 1;
  const sy = height > 1 ? 2 : 1;
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      for (let c = 0; c < 4; c++) {
        let sum = 0;
        for (let dy = 0; dy < sy; dy++) {
          for (let dx = 0; dx < sx; dx++) sum += pixels[((y * sy + dy) * width + x * sx + dx) * 4 + c];
        }
        const n = sx * sy;
        out[(y * w + x) * 4 + c] = Math.floor((sum + n / 2) / n);
      }
    }
  }
  return { pixels: out, width: w, height: h };
}

/** The file for premultiplied RGBA `pixels` of width x height (each a power of two). */
export function encodeMips(pixels, width, height) {
  if (width & (width - 1) || height & (height - 1)) throw new Error(`mips: ${width} x ${height} is not a power of two`);
  const levels = [{ pixels: Uint8Array.from(pixels), width, height }];
  while (levels.at(-1).width > 1 || levels.at(-1).height > 1) {
    const last = levels.at(-1);
    levels.push(halve(last.pixels, last.width, last.height));
  }
  const header = Buffer.alloc(HEADER_BYTES);
  header.write(MIPS_MAGIC, 0, 'ascii');
  header.writeUInt32LE(width, 8);
  header.writeUInt32LE(height, 12);
  return Buffer.concat([header, ...levels.map((level) => Buffer.from(level.pixels.buffer))]);
}
