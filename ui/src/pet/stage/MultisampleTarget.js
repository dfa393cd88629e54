// Multisampling only where it shows. Her frame is not multisampled: the software rasteriser
// would clear, blend and resolve four samples of every pixel of every drawn frame, and at the
// character's usual and larger sizes her outline comes from the soft edges of her textures, so a
// plain frame shows the same pixels. A small character is drawn into a multisampled target and
// resolved into her frame, where the few mesh edges that cut through opaque art (the bottom of
// her body) would otherwise step visibly; there it costs little.

// A canvas of at most this many device pixels is drawn multisampled (the default size's canvas
// holds about 71,000).
export const MULTISAMPLE_MAX_PIXELS = 50000;
const SAMPLES = 4;

export class MultisampleTarget {
  constructor(gl) {
    this._gl = gl;
    this._target = null;
    // A size the GL could not make a target of, not asked for again.
    this._refused = null;
  }

  get gl() {
    return this._gl;
  }

  /**
   * The multisampled frame buffer to draw a frame of w x h device pixels into for a small canvas,
   * else null (the frame is drawn without multisampling, as it is where the GL cannot).
   */
  frameBufferFor(w, h) {
    if (this._target?.w === w && this._target?.h === h) return this._target.fbo;
    this._drop();
    const size = `${w}x${h}`;
    if (w * h > MULTISAMPLE_MAX_PIXELS || size === this._refused) return null;
    this._target = this._make(w, h);
    if (!this._target) this._refused = size;
    return this._target?.fbo ?? null;
  }

  _make(w, h) {
    const gl = this._gl;
    const samples = Math.min(SAMPLES, gl.getParameter(gl.MAX_SAMPLES) || 0);
    if (samples < 2) return null;
    const colour = gl.createRenderbuffer();
    gl.bindRenderbuffer(gl.RENDERBUFFER, colour);
    gl.renderbufferStorageMultisample(gl.RENDERBUFFER, samples, gl.RGBA8, w, h);
    gl.bindRenderbuffer(gl.RENDERBUFFER, null);
    const fbo = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, fbo);
    gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.RENDERBUFFER, colour);
    const complete = gl.checkFramebufferStatus(gl.FRAMEBUFFER) === gl.FRAMEBUFFER_COMPLETE;
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    if (complete) return { fbo, colour, w, h };
    gl.deleteFramebuffer(fbo);
    gl.deleteRenderbuffer(colour);
    return null;
  }

  // Resolves what was drawn into the multisampled target into the frame buffer `into` (null: the
  // canvas), which stays bound.
  resolve(into) {
    const gl = this._gl;
    const t = this._target;
    if (!t) return;
    gl.bindFramebuffer(gl.READ_FRAMEBUFFER, t.fbo);
    gl.bindFramebuffer(gl.DRAW_FRAMEBUFFER, into);
    gl.blitFramebuffer(0, 0, t.w, t.h, 0, 0, t.w, t.h, gl.COLOR_BUFFER_BIT, gl.NEAREST);
    gl.bindFramebuffer(gl.FRAMEBUFFER, into);
  }

  _drop() {
    if (!this._target) return;
    this._gl.deleteFramebuffer(this._target.fbo);
    this._gl.deleteRenderbuffer(this._target.colour);
    this._target = null;
  }
}
