// The click-through grid read on the GL side from her kept frame, against what a 2D canvas's
// drawImage makes of the canvas showing it (headless Chromium, WebGL2 through SwiftShader).
import { afterAll, beforeAll, describe, expect, test, vi } from 'vitest';
import { chromiumAvailable, openHarness } from '../../../../tools/character/browser.mjs';

vi.setConfig({ testTimeout: 30000 });

// At the default size and at a small one, whose frame is drawn multisampled and resolved.
describe.skipIf(!chromiumAvailable()).each([
  [221, 321],
  [44, 64],
])('the grid read on the GL side from a %i x %i frame', (width, height) => {
  let h;
  beforeAll(async () => {
    h = await openHarness({ width, height, contextAttributes: { antialias: false } });
    await h.exposeModule('/src/pet/stage/FrameGridReader.js', 'gridReader');
    await h.exposeModule('/src/pet/stage/FrameTarget.js', 'frameTarget');
  }, 90000);
  afterAll(async () => {
    if (h) await h.close();
  });

  // Both readings of the drawn character as cells (alpha over 16), top row first, and what the GL
  // bindings were before and after the GL reading.
  const readBoth = (mirrored) =>
    h.page.evaluate((flip) => {
      const canvas = document.querySelector('canvas');
      const gl = canvas.getContext('webgl2');
      window.harness.step(0.5);
      const frames = new window.frameTarget.FrameTarget(gl);
      window.harness.draw({}, frames.drawInto(canvas.width, canvas.height));
      frames.present();
      const cols = 96;
      const rows = Math.round((cols * canvas.height) / canvas.width);
      const bindings = () => [
        gl.getParameter(gl.READ_FRAMEBUFFER_BINDING),
        gl.getParameter(gl.DRAW_FRAMEBUFFER_BINDING),
        ...gl.getParameter(gl.COLOR_CLEAR_VALUE),
      ];
      const scratch = gl.createFramebuffer();
      gl.bindFramebuffer(gl.READ_FRAMEBUFFER, scratch);
      gl.clearColor(0.25, 0.5, 0.75, 1);
      const before = bindings();
      const alpha = new window.gridReader.FrameGridReader(gl).read(frames.frame, cols, rows, { x0: 0, y0: 0, x1: cols, y1: rows }, flip);
      const after = bindings();
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      const surface = document.createElement('canvas');
      surface.width = cols;
      surface.height = rows;
      const ctx = surface.getContext('2d', { willReadFrequently: true });
      if (flip) {
        ctx.translate(cols, 0);
        ctx.scale(-1, 1);
      }
      ctx.drawImage(canvas, 0, 0, cols, rows);
      const rgba = ctx.getImageData(0, 0, cols, rows).data;
      return {
        rows,
        gl: Array.from(alpha, (a) => (a > 16 ? 1 : 0)),
        canvas2d: Array.from({ length: cols * rows }, (_, i) => (rgba[i * 4 + 3] > 16 ? 1 : 0)),
        kept: before.every((v, i) => v === after[i]),
      };
    }, mirrored);

  test.each([false, true])('mirrored %s: matches a 2D canvas reduction but for at most one cell in a hundred', async (mirrored) => {
    const read = await readBoth(mirrored);
    const taken = read.canvas2d.filter(Boolean).length;
    expect(taken).toBeGreaterThan(read.gl.length * 0.1);
    const differing = read.gl.filter((c, i) => c !== read.canvas2d[i]).length;
    expect(differing).toBeLessThanOrEqual(read.gl.length * 0.01);
    expect(read.kept).toBe(true);
  });

  test('flips the character left to right when mirrored', async () => {
    const plain = await readBoth(false);
    const mirrored = await readBoth(true);
    const flipped = [];
    for (let r = 0; r < plain.rows; r++) flipped.push(...plain.gl.slice(r * 96, r * 96 + 96).reverse());
    const differing = mirrored.gl.filter((c, i) => c !== flipped[i]).length;
    expect(mirrored.gl).not.toEqual(plain.gl);
    expect(differing).toBeLessThanOrEqual(plain.gl.length * 0.01);
  });
});
