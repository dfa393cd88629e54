// Her drawn frame reduced to the click-through grid on the GL side: the frame is scaled down by a
// blit, and only the grid-sized result is read back.
// A 2D canvas's drawImage instead reads the whole frame back and scales it on the CPU, at two to
// three times the cost.
import { dropTextureTarget, makeTextureTarget } from '../model/textureTarget.js';

export class FrameGridReader {
  constructor(gl) {
    this._gl = gl;
    this._grid = null;
    this._pixels = new Uint8Array(0);
  }

  _gridFor(w, h) {
    const gl = this._gl;
    const known = this._grid;
    if (known && known.width === w && known.height === h) return known;
    if (known) dropTextureTarget(gl, known);
    this._grid = makeTextureTarget(gl, w, h);
    return this._grid;
  }

  /**
   * The alpha of each cell of a cols x rows grid, top row first, with the whole of `frame` (a
   * frame buffer without multisampling, {fbo, width, height}) scaled into the cells from
   * (box.x0, box.y0) to (box.x1, box.y1) (counted from the top left, flipped left to right when
   * mirrored) and 0 elsewhere; null when the GL cannot make its target. The caller's bindings,
   * clear colour and scissor are left as they were.
   */
  read(frame, cols, rows, box, mirrored) {
    const gl = this._gl;
    const { width: w, height: h } = frame;
    const saved = {
      read: gl.getParameter(gl.READ_FRAMEBUFFER_BINDING),
      draw: gl.getParameter(gl.DRAW_FRAMEBUFFER_BINDING),
      texture: gl.getParameter(gl.TEXTURE_BINDING_2D),
      clear: gl.getParameter(gl.COLOR_CLEAR_VALUE),
      scissor: gl.isEnabled(gl.SCISSOR_TEST),
    };
    try {
      const grid = this._gridFor(cols, rows);
      if (!grid) return null;
      gl.disable(gl.SCISSOR_TEST);
      gl.bindFramebuffer(gl.READ_FRAMEBUFFER, frame.fbo);
      gl.bindFramebuffer(gl.DRAW_FRAMEBUFFER, grid.fbo);
      gl.clearColor(0, 0, 0, 0);
      gl.clear(gl.COLOR_BUFFER_BIT);
      const [left, right] = mirrored ? [box.x1, box.x0] : [box.x0, box.x1];
      gl.blitFramebuffer(0, 0, w, h, left, rows - box.y1, right, rows - box.y0, gl.COLOR_BUFFER_BIT, gl.LINEAR);
      gl.bindFramebuffer(gl.READ_FRAMEBUFFER, grid.fbo);
      if (this._pixels.length !== cols * rows * 4) this._pixels = new Uint8Array(cols * rows * 4);
      gl.readPixels(0, 0, cols, rows, gl.RGBA, gl.UNSIGNED_BYTE, this._pixels);
    } finally {
      gl.bindFramebuffer(gl.READ_FRAMEBUFFER, saved.read);
      gl.bindFramebuffer(gl.DRAW_FRAMEBUFFER, saved.draw);
      gl.bindTexture(gl.TEXTURE_2D, saved.texture);
      gl.clearColor(...saved.clear);
      if (saved.scissor) gl.enable(gl.SCISSOR_TEST);
    }
    // The GL's rows run bottom up.
    const alpha = new Uint8Array(cols * rows);
    for (let y = 0; y < rows; y++) {
      const from = (rows - 1 - y) * cols * 4;
      for (let x = 0; x < cols; x++) alpha[y * cols + x] = this._pixels[from + x * 4 + 3];
    }
    return alpha;
  }
}
