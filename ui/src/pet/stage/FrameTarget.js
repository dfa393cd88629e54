// Where a frame is drawn before the canvas shows it. WebKit's compositor samples the canvas's
// drawing buffer on a thread of its own, and a canvas whose buffer is kept between frames is
// sampled while the next frame is being drawn into it: the software rasteriser writes out what
// was drawn so far whenever the renderer switches to its mask target, so a frame could reach the
// screen with everything from her eyes on missing. So the frame is drawn here, whole, and copied
// onto the canvas in one blit; the canvas does not keep its buffer, and WebKit hands the
// compositor a buffer nobody draws into. This copy stays, the last frame drawn, for what reads
// her pixels (the click-through grid, a press's pixel test) and for frames not drawn again.
import { dropTextureTarget, makeTextureTarget } from '../model/textureTarget.js';
import { MultisampleTarget } from './MultisampleTarget.js';

export class FrameTarget {
  constructor(gl) {
    this._gl = gl;
    this._multisample = new MultisampleTarget(gl);
    this._kept = null;
    this._drawing = null;
    // A size the GL could not make a frame of, not asked for again.
    this._refused = null;
  }

  get gl() {
    return this._gl;
  }

  // The last frame drawn, {fbo, width, height}, or null before the first one.
  get frame() {
    return this._kept?.drawn ? this._kept : null;
  }

  /**
   * The frame buffer to draw a frame of w x h device pixels into: a multisampled one for a small
   * canvas, else the kept frame's own; null when the GL cannot make it (then the frame is drawn
   * onto the canvas and nothing is kept).
   */
  drawInto(w, h) {
    const kept = this._keptFor(w, h);
    if (!kept) return null;
    kept.drawn = false;
    this._drawing = this._multisample.frameBufferFor(w, h) ?? kept.fbo;
    return this._drawing;
  }

  // Ends the frame begun by drawInto: it becomes the kept frame and the canvas shows it.
  present() {
    const gl = this._gl;
    const kept = this._kept;
    if (!kept || this._drawing === null) return;
    if (this._drawing !== kept.fbo) this._multisample.resolve(kept.fbo);
    gl.bindFramebuffer(gl.READ_FRAMEBUFFER, kept.fbo);
    gl.bindFramebuffer(gl.DRAW_FRAMEBUFFER, null);
    gl.blitFramebuffer(0, 0, kept.width, kept.height, 0, 0, kept.width, kept.height, gl.COLOR_BUFFER_BIT, gl.NEAREST);
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    kept.drawn = true;
    this._drawing = null;
  }

  _keptFor(width, height) {
    if (this._kept?.width === width && this._kept?.height === height) return this._kept;
    if (this._kept) {
      dropTextureTarget(this._gl, this._kept);
      this._kept = null;
    }
    const size = `${width}x${height}`;
    if (size === this._refused) return null;
    const made = makeTextureTarget(this._gl, width, height);
    if (!made) {
      this._refused = size;
      return null;
    }
    this._kept = { ...made, drawn: false };
    return this._kept;
  }
}
